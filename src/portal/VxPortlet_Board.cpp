/*
 * Answers the board's requests: HandleRequest reads "sub" and "article" and picks the sidebar, the
 * blank form, a posted article, one article's page or the full list, setting the status through
 * the base class's Listed, Found, PostedFields and WriteFailed. Every page is one of the templates
 * below, copied and with its own placeholders replaced; the page-frame placeholders pass through
 * for the server. Items builds the link list both list pages share, Article and ArticlePage make
 * an article's page, and NewArticle is the one write. Nothing is kept between calls, and a missing
 * database gives a notice text, no row, or a refused write.
 */
#include "VxPortlet_Board.h"

#include "VxModelDB_Qvzt.h"
#include "core/VxTools.h"

namespace {

// Filled by GetPortletHTML and GetArticleList with the output of Items; both the sidebar and the
// list template carry it once.
const QString kItems = QStringLiteral("[[portletItems]]");

// The page-frame placeholders ("[[head]]", "[[foot]]", "[[companyLogo]]",
// "[[host]]") are the server's to fill.
const QString kSidebar = QStringLiteral(
    "<div class='sidebar'>\r"
    "<div class='sidebarHead'>From the board </div>\r"
    "<div class='pBody'>[[portletItems]] </div>\r"
    "</div>\r");

// The full list of articles; its links lead back to this portlet, without "sub" for the list and
// with "sub=form" for the form.
const QString kList = QStringLiteral(
    "[[head]]\r"
    "<div class='subMenuButtons'>\r"
    "<div class='subMenuUp'><a href='qel?op=board'>Overview</a></div>\r"
    "<div class='subMenuUp'><a href='qel?op=board&amp;sub=form'>New...</a></div>\r"
    "</div>\r"
    "[[companyLogo]]\r"
    "<div class='contentArea'>\r"
    "<span class='headline'>Board : Articles</span>\r"
    "[[portletItems]]\r"
    "</div>\r"
    "[[foot]]");

// The hidden "op" and "sub" fields bring the post back to HandleRequest as "sub=new"; the five
// field names are the ones StoreArticle asks PostedFields for, so renaming one here makes every
// post answer 400.
const QString kForm = QStringLiteral(
    "[[head]]\r"
    "<div class='subMenuButtons'></div>\r"
    "<div class='contentArea'>\r"
    "<form action='qel' method='post'>\r"
    "<fieldset width='400'>\r"
    "<legend>New Article Properties</legend>\r"
    "<input class='xsmall' type='hidden' name='op' value='board'/>\r"
    "<input class='xsmall' type='hidden' name='sub' value='new'/>\r"
    "<p><label for='BoardArticleTitle' accesskey='T'>Title</label></p>\r"
    "<input class='xsmall' type='text' id='BoardArticleTitle' name='BoardArticleTitle' size='60' maxlength='60'/>\r"
    "<p><label for='BoardArticleTeaser' accesskey='S'>Short Summary of Article</label></p>\r"
    "<input class='xsmall' type='text' id='BoardArticleTeaser' name='BoardArticleTeaser' size='60' maxlength='60'/>\r"
    "<p><label for='BoardArticleText' accesskey='F'>Full Text of Article</label></p>\r"
    "<textarea id='BoardArticleText' name='BoardArticleText' rows='20' cols='60'>Text...</textarea>\r"
    "<p><label for='BoardArticleDocURL' accesskey='D'>Link to related Document</label></p>\r"
    "<input class='xsmall' type='text' id='BoardArticleDocURL' name='BoardArticleDocURL' size='60' maxlength='60' "
    "value='http://'/>\r"
    "<p><label for='BoardArticleImageURL' accesskey='I'>Link to related Image</label></p>\r"
    "<input class='xsmall' type='text' id='BoardArticleImageURL' name='BoardArticleImageURL' size='60' maxlength='60' "
    "value='http://'/>\r"
    "</fieldset>\r"
    "<a href='javascript:document.forms[0].submit();' style='text-decoration:none;'>"
    "<div class='aquaSquareButton'><div class='aquaSquareLeft'></div><div class='aquaSquareMiddle'>\tSave</div>"
    "<div class='aquaSquareRight'></div></div></a>\r"
    "</form>\r"
    "</div>\r"
    "[[foot]]");

// "[[article.docURL]]" and "[[article.imageURL]]" stand for the whole link,
// since a stored address that is no web address gets no link.
const QString kDetail = QStringLiteral(
    "[[head]]\r"
    "<div class='subMenuButtons'>\r"
    "<div class='subMenuUp'><a href='qel?op=board'>Overview</a></div>\r"
    "<div class='subMenuUp'><a href='http://[[host]]/qel?op=board&amp;sub=form'>New...</a></div>\r"
    "</div>\r"
    "[[companyLogo]]\r"
    "<div class='contentArea'>\r"
    "<div class='textarea'>\r"
    "<p> <span class='headline'>[[article.title]]</span></p>\r"
    "<p> <span class='normal'>[[article.teaser]]</span></p>\r"
    "<p> <span class='normal'>[[article.text]]</span></p>\r"
    "<p><span class='headline'>Related</span> <span class='normal'>[[article.docURL]], \r"
    "[[article.imageURL]]</span></p>\r"
    "</div>\r"
    "</div>\r"
    "[[foot]]");

// Every column is read through this as plain text; escaping is left to each caller.
QString text(const Dictionary &row, const char *column) { return row.value(QLatin1String(column)).toString(); }

// The sidebar shows the first eleven articles.
constexpr int kSidebarLast = 10;

// A stored address is linked only when it is a web address: a script
// address would run in the site's name when clicked.
QString relatedLink(const QString &url, const QString &caption)
{
    if (!url.startsWith(QLatin1String("http://"), Qt::CaseInsensitive)
        && !url.startsWith(QLatin1String("https://"), Qt::CaseInsensitive))
        return caption;
    // The address is escaped before it goes into the single-quoted href, so a quote stored in it
    // cannot end the attribute.
    return QStringLiteral("<a href='") + VxPortlet::TextForField(url)
           + QStringLiteral("' target='_blank' class='extern' rel='noopener noreferrer'>") + caption
           + QStringLiteral("</a>");
}

} // namespace

// "sub" is tested first, so a request with both "sub" and "article" never shows the article; each
// ParamIs compares the whole word without letter case, and an unknown "sub" leaves the status as
// it is.
QString VxPortlet_Board::HandleRequest(VxPortletRequest &request)
{
    const QString sub = QStringLiteral("sub");
    if (request.HasParam(sub)) {
        // Through Listed, a sidebar whose rows could not be read answers 503 instead of an empty
        // box.
        if (request.ParamIs(sub, "portlet"))
            return Listed(request, GetPortletHTML(kSidebar, QString()));
        if (request.ParamIs(sub, "new"))
            return StoreArticle(request);
        // The form needs no database and has no placeholders of its own, so the template goes out
        // as it is.
        if (request.ParamIs(sub, "form"))
            return kForm;
        return QString();
    }
    if (request.HasParam(QStringLiteral("article"))) {
        const std::optional<QList<Dictionary>> rows = Article(request.Param(QStringLiteral("article")));
        // Found has set 503 or 404 when there is no row; only otherwise is first() reached.
        return Found(request, rows) ? ArticlePage(kDetail, rows->first()) : QString();
    }
    return Listed(request, GetArticleList(kList, QString()));
}

QString VxPortlet_Board::StoreArticle(VxPortletRequest &request)
{
    // The order of the names fixes the order of the values: indices 0 to 4 match NewArticle's
    // parameters.
    const std::optional<QStringList> fields = PostedFields(
        request, {QStringLiteral("BoardArticleTitle"), QStringLiteral("BoardArticleTeaser"),
                  QStringLiteral("BoardArticleText"), QStringLiteral("BoardArticleDocURL"),
                  QStringLiteral("BoardArticleImageURL")});
    // PostedFields has already set 400, for a request that was not a POST or lacks one of the
    // fields.
    if (!fields)
        return QString();
    const QStringList &f = *fields;
    if (NewArticle(f[0], f[1], f[2], f[3], f[4]))
        return Listed(request, GetArticleList(kList, QString()));
    // The lambda reads the list again, so after a refused write the visitor still sees the
    // articles, under the notice and with 503 or 500.
    return WriteFailed(request, [this] { return GetArticleList(kList, QString()); },
                       QStringLiteral("The article could not be stored."));
}

bool VxPortlet_Board::NewArticle(const QString &title, const QString &teaser, const QString &fullText,
                                 const QString &docURL, const QString &imageURL)
{
    // Without a database the write counts as refused and StoreArticle answers through WriteFailed.
    return Database() && Database()->NewBoardArticle(title, teaser, fullText, docURL, imageURL);
}

// "last" is the index of the last row wanted, so last + 1 rows are asked for: 10 asks for 11; any
// negative value passes -1 for every article. Without a database a notice is returned, not
// nothing, so the page shows it with status 200.
std::optional<QString> VxPortlet_Board::Items(int last)
{
    if (!Database())
        return QStringLiteral("Article Not found");
    const std::optional<QList<Dictionary>> rows = Database()->ArticleTitles(last < 0 ? -1 : last + 1);
    // Nothing propagates as an empty page, which Listed turns into 503.
    if (!rows)
        return std::nullopt;
    // A readable but empty board must not give an empty page, which Listed would take for a failed
    // read.
    if (rows->isEmpty())
        return QStringLiteral("No articles.");
    QString items;
    for (const Dictionary &row : *rows) {
        if (!items.isEmpty())
            items += QStringLiteral("<br/>");
        // The row id travels Base64 and percent-encoded, the form HandleRequest's "article"
        // decodes through FromBase64; the title is escaped.
        items += QStringLiteral("<a href='qel?op=board&amp;article=") + Base64ForLink(text(row, "rowid"))
                 + QStringLiteral("'>") + VxTools::HTMLForText(text(row, "title")) + QStringLiteral("</a>");
    }
    return items;
}

QString VxPortlet_Board::GetPortletHTML(const QString &templateText, const QString &)
{
    const std::optional<QString> items = Items(kSidebarLast);
    // replace works on the copy, so the shared template stays untouched for the next request.
    return items ? QString(templateText).replace(kItems, *items) : QString();
}

QString VxPortlet_Board::GetArticleList(const QString &templateText, const QString &)
{
    const std::optional<QString> items = Items(-1);
    return items ? QString(templateText).replace(kItems, *items) : QString();
}

std::optional<QList<Dictionary>> VxPortlet_Board::Article(const QString &base64RowID)
{
    // Without a database no row can be found, so Found answers 404 rather than 503.
    if (!Database())
        return QList<Dictionary>();
    return Database()->ArticleUsingID(FromBase64(base64RowID));
}

// Unlike HandleRequest this sets no status: a failed read and an unknown id both give the empty
// text.
QString VxPortlet_Board::GetArticleHTML(const QString &templateText, const QString &base64RowID)
{
    const std::optional<QList<Dictionary>> rows = Article(base64RowID);
    return rows && !rows->isEmpty() ? ArticlePage(templateText, rows->first()) : QString();
}

// Builds the page from one row alone, which is why it can be static; the caller has already
// checked that the row exists.
QString VxPortlet_Board::ArticlePage(const QString &templateText, const Dictionary &row)
{
    // Stored texts are escaped, "[" included, so none of them can bring a
    // placeholder of a later step.
    return QString(templateText)
        .replace(QStringLiteral("[[article.title]]"), VxTools::HTMLForText(text(row, "title")))
        .replace(QStringLiteral("[[article.teaser]]"), VxTools::HTMLForText(text(row, "teaser")))
        .replace(QStringLiteral("[[article.text]]"), VxTools::HTMLForText(text(row, "fullText")))
        .replace(QStringLiteral("[[article.docURL]]"), relatedLink(text(row, "docURL"), QStringLiteral("Document ")))
        .replace(QStringLiteral("[[article.imageURL]]"), relatedLink(text(row, "imageURL"), QStringLiteral("Image")));
}
