/*
 * Answers the task list's requests: HandleRequest reads "sub", "rowid", "ownedBy" and
 * "delegatedTo" and picks the blank or filled task form, storing a new or edited task, the
 * sidebar, the popup, one task's page or a list of all tasks or of one person's. Each page is one
 * of the templates below, copied with its placeholders replaced, while the page-frame ones pass
 * through for the server. Links carry row ids and names as Base64, which FromBase64 turns back
 * before Task or NamedList reads the database. The saves go through PostedFields and WriteFailed,
 * with kFields and kColumns keeping field and column order in step; nothing is kept between
 * requests.
 */
#include "VxPortlet_Tasks.h"

#include "VxModelDB_Qvzt.h"
#include "core/VxTools.h"

namespace {

// The slot for the rows, in the list, the sidebar and the popup templates alike.
const QString kItems = QStringLiteral("[[portletItems]]");
// Only kList has this slot, filled by GetArticleList and NamedList with the heading of the list.
const QString kExplanation = QStringLiteral("[[explanation]]");

// The name is pasted into the literal at compile time, so it must itself be a string literal; the
// image comes from the server's "emb" operation.
#define TASK_IMAGE(name)                                                                                          \
    "<img src='/qel?op=emb&amp;name=" name "' alt='' style='width:1.2em; height:1.2em;' class='imgNoBorderCentered'/>"
// One radio button of the shared group "TaskSeverity"; the placeholder name becomes "[[name]]",
// which filledForm replaces by "checked='checked'" or by nothing.
#define SEVERITY(value, placeholder, image)                                                                       \
    "<input class='xsmall' type='radio' name='TaskSeverity' value='" value "' size='60' maxlength='60' "            \
    "[[" placeholder "]]>" TASK_IMAGE(image) "</input>\r"

// The page-frame placeholders ("[[head]]", "[[foot]]", "[[companyLogo]]",
// "[[styles]]", "[[time]]") are the server's to fill.
const QString kForm = QStringLiteral(
    "[[head]]\r"
    "<div class='subMenuButtons'></div>\r"
    "<div class='contentArea'>\r"
    "<form action='qel' method='post'>\r"
    "<fieldset width='400'>\r"
    "<legend>New Task Properties</legend>\r"
    "<input class='xsmall' type='hidden' name='op' value='tasks'/>\r"
    "<input class='xsmall' type='hidden' name='sub' value='[[opSubCode]]'/>\r"
    "<input class='xsmall' type='hidden' name='rowid' value='[[task.rowid]]'/>\r"
    "<p><label for='TaskSeverity' accesskey='T'>Severity</label>\r"
    SEVERITY("2", "vTaskServerityCheckedUp2", "up2.png")
    SEVERITY("1", "vTaskServerityCheckedUp1", "up1.png")
    SEVERITY("0", "vTaskServerityCheckedUpDown", "updown.png")
    SEVERITY("-1", "vTaskServerityCheckedDown1", "down1.png")
    SEVERITY("-2", "vTaskServerityCheckedDown2", "down2.png")
    "</p>\r"
    "<p><label for='TaskTitle' accesskey='T'>Title of Task</label></p>\r"
    "<input class='xsmall' type='text' id='TaskTitle' name='TaskTitle' value='[[vTaskTitle]]' size='60' "
    "maxlength='60'/>\r"
    "<p><label for='TaskOwner' accesskey='T'>Owner and Delegate of Task</label></p>\r"
    "<input class='xsmall' type='text' id='TaskOwner' name='TaskOwner' value='[[vTaskOwner]]' size='30' "
    "maxlength='60'/> "
    "<input class='xsmall' type='text' id='TaskDelegate' name='TaskDelegate' value='[[vTaskDelegate]]' size='30' "
    "maxlength='60'/>\r"
    "<p><label for='TaskTeaser' accesskey='S'>Short Summary of Task</label></p>\r"
    "<input class='xsmall' type='text' id='TaskTeaser' name='TaskTeaser' value='[[vTaskTeaser]]' SIZE='60' "
    "maxlength='60'/>\r"
    "<p><label for='TaskDescription' accesskey='F'>Description of Task</label></p>\r"
    // Browsers drop one line end right after the opening tag: this one, so
    // that a description's own first line end stays.
    "<textarea id='TaskDescription' name='TaskDescription' rows='20' cols='60'>\r[[vTaskDescription]]</textarea>\r"
    "</fieldset>\r"
    "<a href='javascript:document.forms[0].submit();' style='text-decoration:none;'>"
    "<div class='aquaSquareButton'><div class='aquaSquareLeft'></div><div class='aquaSquareMiddle'>Save</div>"
    "<div class='aquaSquareRight'></div></div></a>\r"
    "</form>\r"
    "</div>\r"
    "[[foot]]");

// The shared list page: "All Tasks" or the owner's or delegate's name goes into the headline.
const QString kList = QStringLiteral(
    "[[head]]\r"
    "<div class='subMenuButtons'>\r"
    "<div class='subMenuUp'><a href='qel?op=tasks'>Overview</a></div>\r"
    "<div class='subMenuUp'><a href='qel?op=tasks&amp;sub=form'>New...</a></div>\r"
    "</div>\r"
    "[[companyLogo]]\r"
    "<div class='contentArea'>\r"
    "<span class='headline'>Tasks : [[explanation]]</span>\r"
    "[[portletItems]]\r"
    "</div>\r"
    "[[foot]]");

// The head's link opens the popup ("sub=singlePortlet") in a 300 by 400 window named "Tasks"; a
// second click reuses that window.
const QString kSidebar = QStringLiteral(
    "<div class='sidebar'>\r"
    "<div class='sidebarHead'><span style='float:left;'>Tasks</span><span style='float:right;'>"
    "<a class='noIcon' href='#' "
    "onclick=\"window.open('qel?op=tasks&amp;sub=singlePortlet','Tasks','width=300,height=400')\">"
    TASK_IMAGE("circleshow.png") "Child</a></span></div>\r"
    "<div class='pBody'>[[portletItems]]</div>\r"
    "</div>\r");

// A page of its own, without "[[head]]" and "[[foot]]": the refresh meta reloads it every 10
// seconds, and "[[styles]]" and "[[time]]" are left for the server.
const QString kPopup = QStringLiteral(
    "<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Strict//EN\" "
    "\"http://www.w3.org/TR/xhtml1/DTD/xhtml1-strict.dtd\">\r"
    "<html xmlns=\"http://www.w3.org/1999/xhtml\" lang=\"de\" xml:lang=\"de\">\r"
    "<head>\r"
    "<title>Corvello</title>\r"
    "<meta http-equiv=\"refresh\" content=\"10\"/>\r"
    "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=UTF-8\"/>\r"
    "[[styles]]\r"
    "</head>\r"
    "<body>\r"
    "<div class='singlePortlet'>\r"
    "<div class='pHead'><div style='float:left;'>[[portletTitle]]</div>"
    "<div style='float:right;'><a href='javascript: window.location.reload()'>Refresh</a></div></div>\r"
    "<div class='pBody'>[[portletItems]]<div class='pTime'>[[time]]</div></div>\r"
    "</div>\r"
    "</body>\r"
    "</html>\r");

// "[[rowid]]" receives the link-encoded Base64 id, so the Edit link comes back to EditForm as a
// "rowid" FromBase64 can read.
const QString kDetail = QStringLiteral(
    "[[head]]\r"
    "<div class='subMenuButtons'>\r"
    "<div class='subMenuUp'><a href='qel?op=tasks'>Overview</a></div>\r"
    "<div class='subMenuUp'><a href='qel?op=tasks&amp;sub=edit&amp;rowid=[[rowid]]'>Edit</a></div>\r"
    "<div class='subMenuUp'><a href='qel?op=tasks&amp;sub=form'>New</a></div>\r"
    "</div>\r"
    "[[companyLogo]]\r"
    "<div class='contentArea'>\r"
    "<div class='textarea'>\r"
    "<span class='headline'>[[task.title]]</span>\r"
    "<div class='hLine'> </div>\r"
    "<span class='headline'>[[task.teaser]]</span><br/>\r"
    "<span class='normal'>[[task.description]]</span>\r"
    "<div class='hLine'> </div>\r"
    "<span class='normal'>Owned by &#039;[[task.owner]]&#039;. Delegated to &#039;[[task.delegate]]&#039;.</span>\r"
    "</div>\r"
    "</div>\r"
    "[[foot]]");

#undef SEVERITY
#undef TASK_IMAGE

// kColumns[i] is the column of kFields[i]; SaveEdit relies on that pairing and NewTask and
// UpdateTaskRecord take the values in this order, so the two lists change only together.
const QStringList kFields{QStringLiteral("TaskTitle"), QStringLiteral("TaskTeaser"), QStringLiteral("TaskDescription"),
                          QStringLiteral("TaskOwner"), QStringLiteral("TaskDelegate")};
const char *const kColumns[] = {"title", "teaser", "description", "owner", "delegate"};

QString text(const Dictionary &row, const char *column) { return row.value(QLatin1String(column)).toString(); }
// Escaped text of a column, for anywhere it lands in page text.
QString escaped(const Dictionary &row, const char *column) { return VxTools::HTMLForText(text(row, column)); }

// The opening tag of the link to a task's page.
QString taskLink(const Dictionary &row, const QString &attributes = QString())
{
    // The attributes are appended right after the closing quote of href, so they must start with a
    // space, as " target='main'" does.
    return QStringLiteral("<a href='qel?op=tasks&amp;rowid=") + VxPortlet::Base64ForLink(text(row, "rowid"))
           + QLatin1Char('\'') + attributes + QLatin1Char('>');
}

// " [ 'owner' to 'delegate' ]"
QString parties(const Dictionary &row)
{
    // Both names are escaped and quoted with the entity for "'": owner "ops" and delegate "none"
    // give " [ &#039;ops&#039; to &#039;none&#039; ]".
    return QStringLiteral(" [ &#039;") + escaped(row, "owner") + QStringLiteral("&#039; to &#039;")
           + escaped(row, "delegate") + QStringLiteral("&#039; ]");
}

// The rows of a list page, coloured and plain in turn from a coloured first;
// the link names the task's owner and delegate too when asked.
QString listRows(const QList<Dictionary> &rows, bool withParties)
{
    QString items;
    // Row 0 is coloured, row 1 plain, row 2 coloured, and so on; the columns take 10 and 90
    // percent of 500 pixels, 50 and 450.
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const Dictionary &row = rows[i];
        const QString link = taskLink(row) + escaped(row, "title")
                             + (withParties ? parties(row) + QLatin1Char(' ') : QString()) + QStringLiteral("</a>");
        // The id and its ": " are escaped together as one text in the narrow column.
        items += VxPortlet::htRow(VxPortlet::htColumn(10, VxTools::HTMLForText(text(row, "rowid") + QStringLiteral(": ")))
                                      + VxPortlet::htColumn(90, link),
                                  i % 2 == 0);
    }
    return items;
}

// Only the empty text becomes "none"; a name of blanks is kept. Owner and delegate are stored this
// way in NewTask and SaveEdit.
QString nobodyIfEmpty(const QString &name) { return name.isEmpty() ? QStringLiteral("none") : name; }

// The task form: "new" for the blank form, "editSave" for a task's values
// (column name to text, "rowid" included).
QString filledForm(const QString &subCode, const Dictionary &values)
{
    // Any other code than "new" counts as a filled form: the id goes in and no severity is
    // preselected.
    const bool blank = subCode == QLatin1String("new");
    QString page = kForm;
    // Plain Base64 here, not link-encoded, since the hidden field is posted and read back by
    // FromBase64 in SaveEdit; the blank form has no id, and StoreTask reads none.
    page.replace(QStringLiteral("[[task.rowid]]"), blank ? QString() : VxPortlet::Base64(text(values, "rowid")));
    // The values go back into the form as the visitor wrote them: no markup
    // for line ends, which would come back as text when saved.
    page.replace(QStringLiteral("[[vTaskTitle]]"), VxPortlet::TextForField(text(values, "title")));
    page.replace(QStringLiteral("[[vTaskTeaser]]"), VxPortlet::TextForField(text(values, "teaser")));
    page.replace(QStringLiteral("[[vTaskDescription]]"), VxPortlet::TextForField(text(values, "description")));
    page.replace(QStringLiteral("[[vTaskOwner]]"), VxPortlet::TextForField(text(values, "owner")));
    page.replace(QStringLiteral("[[vTaskDelegate]]"), VxPortlet::TextForField(text(values, "delegate")));
    // "new" makes the post reach StoreTask, "editSave" SaveEdit.
    page.replace(QStringLiteral("[[opSubCode]]"), subCode);
    // Only the blank form checks the middle button; "TaskSeverity" is not among the fields read on
    // a post.
    page.replace(QStringLiteral("[[vTaskServerityCheckedUpDown]]"), blank ? QStringLiteral("checked='checked'") : QString());
    // Each remaining severity placeholder is cleared, so no "[[...]]" is left in the radio tags.
    for (const char *other : {"[[vTaskServerityCheckedUp2]]", "[[vTaskServerityCheckedUp1]]",
                              "[[vTaskServerityCheckedDown1]]", "[[vTaskServerityCheckedDown2]]"})
        page.replace(QLatin1String(other), QString());
    return page;
}

} // namespace

// "sub" wins over every other parameter, each ParamIs comparing the whole word without letter
// case; without it, "rowid" comes before "ownedBy", then "delegatedTo", then the list of all
// tasks.
QString VxPortlet_Tasks::HandleRequest(VxPortletRequest &request)
{
    const QString sub = QStringLiteral("sub");
    if (request.HasParam(sub)) {
        if (request.ParamIs(sub, "editSave"))
            return SaveEdit(request);
        if (request.ParamIs(sub, "edit"))
            return EditForm(request);
        if (request.ParamIs(sub, "new"))
            return StoreTask(request);
        if (request.ParamIs(sub, "form"))
            return filledForm(QStringLiteral("new"), Dictionary());
        if (request.ParamIs(sub, "portlet"))
            return Listed(request, GetPortletHTML(kSidebar, QString()));
        if (request.ParamIs(sub, "singlePortlet"))
            return Listed(request, GetSinglePortletHTML(kPopup, QString()));
        return QString();
    }
    if (request.HasParam(QStringLiteral("rowid"))) {
        // Links carry the id as Base64; Found sets 503 or 404 before first() could be reached on
        // nothing.
        const Rows rows = Task(FromBase64(request.Param(QStringLiteral("rowid"))));
        return Found(request, rows) ? TaskPage(kDetail, rows->first()) : QString();
    }
    if (request.HasParam(QStringLiteral("ownedBy")))
        return Listed(request, GetTaskOwnedByList(kList, request.Param(QStringLiteral("ownedBy"))));
    if (request.HasParam(QStringLiteral("delegatedTo")))
        return Listed(request, GetTaskesDelegatedToList(kList, request.Param(QStringLiteral("delegatedTo"))));
    // GetArticleList is the list of all tasks, here as on the board.
    return Listed(request, GetArticleList(kList, QString()));
}

QString VxPortlet_Tasks::EditForm(VxPortletRequest &request)
{
    // An edit needs the id; without it the answer is the empty text with 400, as for any missing
    // field.
    if (!request.HasParam(QStringLiteral("rowid"))) {
        request.status = 400;
        return QString();
    }
    const Rows rows = Task(FromBase64(request.Param(QStringLiteral("rowid"))));
    if (!Found(request, rows))
        return QString();
    // The form names the stored row, whatever form of its id the request used.
    return filledForm(QStringLiteral("editSave"), rows->first());
}

QString VxPortlet_Tasks::SaveEdit(VxPortletRequest &request)
{
    // "rowid" goes first, so f[0] is the Base64 id and f[1] to f[5] follow kFields.
    const std::optional<QStringList> fields = PostedFields(request, QStringList{QStringLiteral("rowid")} + kFields);
    if (!fields)
        return QString();
    // The task must still exist: Found answers 404 or 503 otherwise. Since Task gives an empty
    // list without a database, Database() is never null past this check.
    const Rows rows = Task(FromBase64(fields->first()));
    if (!Found(request, rows))
        return QString();
    // The id as stored, not as posted, is what the update and the re-read use.
    const QString rowID = text(rows->first(), "rowid");
    const QStringList &f = *fields;
    // Owner and delegate get the same "none" rule as a new task.
    if (Database()->UpdateTaskRecord(rowID, f[1], f[2], f[3], nobodyIfEmpty(f[4]), nobodyIfEmpty(f[5]))) {
        // Reading the row back shows what the database holds now; if it cannot be read, Found sets
        // the status and the page is empty.
        const Rows saved = Task(rowID);
        return Found(request, saved) ? TaskPage(kDetail, saved->first()) : QString();
    }
    // The visitor gets the form back with what was written, to try again.
    Dictionary submitted;
    // The form is refilled from the posted values, f[i + 1] under kColumns[i], as typed, so an
    // empty owner stays empty rather than "none".
    submitted.setValue(QStringLiteral("rowid"), rowID);
    for (int i = 0; i < kFields.size(); ++i)
        submitted.setValue(QLatin1String(kColumns[i]), f[i + 1]);
    return WriteFailed(request, [&submitted] { return filledForm(QStringLiteral("editSave"), submitted); },
                       QStringLiteral("The task could not be stored."));
}

QString VxPortlet_Tasks::StoreTask(VxPortletRequest &request)
{
    // Indices 0 to 4 follow kFields, the order NewTask takes.
    const std::optional<QStringList> fields = PostedFields(request, kFields);
    if (!fields)
        return QString();
    const QStringList &f = *fields;
    // After a new task the full list follows, as after a new article.
    if (NewTask(f[0], f[1], f[2], f[3], f[4]))
        return Listed(request, GetArticleList(kList, QString()));
    return WriteFailed(request, [this] { return GetArticleList(kList, QString()); },
                       QStringLiteral("The task could not be stored."));
}

bool VxPortlet_Tasks::NewTask(const QString &title, const QString &teaser, const QString &description,
                              const QString &owner, const QString &delegate)
{
    // Without a database the write counts as refused, and StoreTask answers through WriteFailed.
    return Database()
           && Database()->NewTaskRecord(title, teaser, description, nobodyIfEmpty(owner), nobodyIfEmpty(delegate));
}

VxPortlet_Tasks::Rows VxPortlet_Tasks::Task(const QString &rowID)
{
    // Without a database no task can be found, so Found gives 404 rather than 503.
    return Database() ? Database()->TaskUsingID(rowID) : QList<Dictionary>();
}

// Both the sidebar and the popup use this; inMainWindow is true only for the popup.
std::optional<QString> VxPortlet_Tasks::SidebarItems(bool inMainWindow)
{
    // The first eleven tasks.
    const Rows rows = Database() ? Database()->TaskTitles(11) : QList<Dictionary>();
    // Nothing propagates as an empty page, which Listed turns into 503; without a database the
    // empty list gives "No Tasks." instead.
    if (!rows)
        return std::nullopt;
    if (rows->isEmpty())
        return QStringLiteral("No Tasks.");
    QString items;
    for (const Dictionary &row : *rows) {
        if (!items.isEmpty())
            items += QStringLiteral("<br/>");
        // In the popup the target sends the link to the window named "main" rather than the popup
        // itself; id and title are escaped as one text.
        items += taskLink(row, inMainWindow ? QStringLiteral(" target='main'") : QString())
                 + VxTools::HTMLForText(text(row, "rowid") + QStringLiteral(": ") + text(row, "title")) + parties(row)
                 + QStringLiteral("</a>");
    }
    return items;
}

QString VxPortlet_Tasks::GetPortletHTML(const QString &templateText, const QString &)
{
    const std::optional<QString> items = SidebarItems(false);
    return items ? QString(templateText).replace(kItems, *items) : QString();
}

QString VxPortlet_Tasks::GetSinglePortletHTML(const QString &templateText, const QString &)
{
    const std::optional<QString> items = SidebarItems(true);
    // The title goes in before the rows, so no row text is searched for "[[portletTitle]]".
    return items ? QString(templateText)
                       .replace(QStringLiteral("[[portletTitle]]"), QStringLiteral("Tasks"))
                       .replace(kItems, *items)
                 : QString();
}

QString VxPortlet_Tasks::GetArticleList(const QString &templateText, const QString &)
{
    // No count is passed here, unlike the eleven of the sidebar.
    const Rows rows = Database() ? Database()->TaskTitles() : QList<Dictionary>();
    if (!rows)
        return QString();
    // "No Tasks." stands alone, while rows go into a 600-pixel table with owner and delegate in
    // each link.
    const QString items = rows->isEmpty() ? QStringLiteral("No Tasks.") : htTabular(listRows(*rows, true), 600);
    return QString(templateText).replace(kItems, items).replace(kExplanation, QStringLiteral("All Tasks"));
}

QString VxPortlet_Tasks::NamedList(const QString &templateText, const QString &name, bool owner)
{
    // Starts as an empty list, so without a database the page says "No Tasks." with 200 rather
    // than 503.
    Rows rows = QList<Dictionary>();
    if (Database())
        rows = owner ? Database()->TaskTitlesOwnedBy(name) : Database()->TaskTitlesDelegatedTo(name);
    if (!rows)
        return QString();
    const QString items = rows->isEmpty() ? QStringLiteral("No Tasks.") : listRows(*rows, false);
    // The name inside the heading is escaped, between quote entities.
    const QString heading = owner ? QStringLiteral("Owned by &#039;") : QStringLiteral("Delegated to &#039;");
    // Here even "No Tasks." is wrapped in the table, unlike GetArticleList.
    return QString(templateText)
        .replace(kItems, htTabular(items, 600))
        .replace(kExplanation, heading + VxTools::HTMLForText(name) + QStringLiteral("&#039;"));
}

// The name comes Base64 from a link, as TaskPage writes it; NamedList gets it decoded.
QString VxPortlet_Tasks::GetTaskOwnedByList(const QString &templateText, const QString &base64Name)
{
    return NamedList(templateText, FromBase64(base64Name), true);
}

QString VxPortlet_Tasks::GetTaskesDelegatedToList(const QString &templateText, const QString &base64Name)
{
    return NamedList(templateText, FromBase64(base64Name), false);
}

// Sets no status: a failed read and an unknown id both give the empty text.
QString VxPortlet_Tasks::GetArticleHTML(const QString &templateText, const QString &base64RowID)
{
    const Rows rows = Task(FromBase64(base64RowID));
    return rows && !rows->isEmpty() ? TaskPage(templateText, rows->first()) : QString();
}

QString VxPortlet_Tasks::TaskPage(const QString &templateText, const Dictionary &row)
{
    // The raw stored id, shown before the title and, Base64 and link-encoded, in the Edit link.
    const QString rowID = text(row, "rowid");
    // A link to the list for the same name: "ownedBy" or "delegatedTo" carries the name Base64 and
    // link-encoded, and the visible text is the escaped name.
    const auto nameLink = [&row](const char *parameter, const char *column) {
        return QStringLiteral("<a href='qel?op=tasks&amp;") + QLatin1String(parameter) + QLatin1Char('=')
               + Base64ForLink(text(row, column)) + QStringLiteral("' >") + escaped(row, column)
               + QStringLiteral("</a>");
    };
    // Stored texts are escaped, "[" included, so none of them can bring a
    // placeholder of a later step.
    return QString(templateText)
        .replace(QStringLiteral("[[task.title]]"), VxTools::HTMLForText(rowID + QStringLiteral(": ") + text(row, "title")))
        .replace(QStringLiteral("[[task.teaser]]"), escaped(row, "teaser"))
        .replace(QStringLiteral("[[task.description]]"), escaped(row, "description"))
        .replace(QStringLiteral("[[task.owner]]"), nameLink("ownedBy", "owner"))
        .replace(QStringLiteral("[[task.delegate]]"), nameLink("delegatedTo", "delegate"))
        .replace(QStringLiteral("[[rowid]]"), Base64ForLink(rowID));
}
