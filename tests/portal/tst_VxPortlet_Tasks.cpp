/*
 * Drives the task portlet against a real database file. Each test seeds tasks through the
 * database, sends a query string as GET or POST through the portlet, and then checks three things:
 * the status code, the page text, and what the tasks table holds as read through the SQLite shell.
 * The Tasks fixture builds on PortletOnDatabase, which supplies the database, the page and answer
 * helpers, and the status field the tests read after each request. Row ids and names travel
 * Base64-encoded in links, so several tests read link values back out of a page and follow them.
 */
#include "PortalDatabase.h"
#include "Sqlite3Shell.h"

#include "portal/VxPortlet_Tasks.h"

#include <QRegularExpression>
#include <QtTest>

namespace {

// Adds seeding and a raw SQL view to the portlet fixture. The row counts checked below rely on
// each Tasks instance starting with an empty tasks table.
struct Tasks : PortletOnDatabase<VxPortlet_Tasks>
{
    // The owner and delegate default to the names the list and detail checks expect. A failed
    // insert records a test failure through QVERIFY.
    void add(const QString &title, const QString &owner = QStringLiteral("Anna"),
             const QString &delegate = QStringLiteral("Ben"))
    {
        // The teaser and description are fixed here. Tests that need other values call
        // NewTaskRecord directly.
        QVERIFY(db->NewTaskRecord(title, QStringLiteral("teaser"), QStringLiteral("description"), owner, delegate));
    }
    // Returns the shell's text output, so a row reads as pipe-separated columns, for example
    // "1|First|1".
    QString sql(const QString &statement) const { return Sqlite3Shell(file(), statement); }
};

// A complete set of form fields to append to a query. With these present, only the request kind,
// the method or the row decides whether a write happens.
const QString kFields = QStringLiteral("&TaskTitle=T&TaskTeaser=S&TaskDescription=D&TaskOwner=O&TaskDelegate=G");

// The value of the link parameter in the page's first link that carries it,
// as the connection hands it on.
QString linkValue(const QString &page, const QString &parameter)
{
    // Hrefs carry "&" escaped as "&amp;", so the pattern matches the escaped form, and the capture
    // stops at the closing quote. With no match the capture is empty, so a missing parameter gives
    // an empty string.
    const QRegularExpression link(QStringLiteral("href='qel\\?op=tasks&amp;") + parameter + QStringLiteral("=([^']*)'"));
    // Link values are percent-encoded (Base64 padding appears as %3D), so they are decoded before
    // being put back into a query.
    return QUrl::fromPercentEncoding(link.match(page).captured(1).toLatin1());
}

} // namespace

// The task list: which page a request gets, the views, and what a posted
// task or edit stores.
class tst_VxPortlet_Tasks : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Each row is one request against a database holding one task: the expected status, and a
    // fragment the page must contain.
    void requestChoosesThePage_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<bool>("posted");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("shows"); // empty: the page text is empty
        QTest::newRow("all tasks") << "op=tasks" << false << 200 << "Tasks : All Tasks";
        QTest::newRow("start page's sidebar") << "op=board&sub=portlet" << false << 200 << "<div class='sidebar'>";
        QTest::newRow("popup") << "sub=singlePortlet" << false << 200 << "<meta http-equiv=\"refresh\" content=\"10\"/>";
        // sub=form gives the new-task form posting 'new'. sub=EDIT still gives the edit form, so
        // the sub value is matched without regard to case.
        QTest::newRow("blank form") << "sub=form&rowid=MQ" << false << 200 << "value='new'";
        QTest::newRow("edit form") << "sub=EDIT&rowid=MQ" << false << 200 << "value='editSave'";
        // An empty or unknown sub answers 200 with an empty page rather than falling back to the
        // list.
        QTest::newRow("empty sub") << "sub=&rowid=MQ" << false << 200 << "";
        QTest::newRow("other sub") << "sub=delete&rowid=MQ" << false << 200 << "";
        // With a rowid present, the task page wins over ownedBy. In the next row, ownedBy wins
        // over delegatedTo.
        QTest::newRow("task") << "rowid=MQ%3D%3D&ownedBy=QmVu" << false << 200 << "Owned by &#039;<a";
        QTest::newRow("owned by") << "ownedBy=QW5uYQ&delegatedTo=QW5uYQ" << false << 200 << "Tasks : Owned by &#039;Anna";
        QTest::newRow("delegated to") << "delegatedTo=QmVu" << false << 200 << "Tasks : Delegated to &#039;Ben";
        // An id with no row and an id that is not Base64 both give 404 with no text.
        QTest::newRow("no such task") << "rowid=OTk" << false << 404 << "";
        QTest::newRow("no Base64") << "rowid=!!" << false << 404 << "";
        QTest::newRow("edit no such task") << "sub=edit&rowid=OTk" << false << 404 << "";
        // An edit without a rowid is a 400, not a 404.
        QTest::newRow("edit without rowid") << "sub=edit" << false << 400 << "";
        // Writes need POST: the complete fields sent by GET are refused with 400, and so is a POST
        // that lacks the delegate field.
        QTest::newRow("new by GET") << "sub=new" + kFields << false << 400 << "";
        QTest::newRow("new without delegate") << "sub=new&TaskTitle=T&TaskTeaser=S&TaskDescription=D&TaskOwner=O"
                                              << true << 400 << "";
        QTest::newRow("edit saved by GET") << "sub=editSave&rowid=MQ" + kFields << false << 400 << "";
        // A posted edit of a row that does not exist is a 404, while a posted edit with no rowid
        // at all is a 400.
        QTest::newRow("edit of no such task") << "sub=editSave&rowid=OTk" + kFields << true << 404 << "";
        QTest::newRow("edit without rowid saved") << "sub=editSave" + kFields << true << 400 << "";
    }

    void requestChoosesThePage()
    {
        QFETCH(QString, query);
        QFETCH(bool, posted);
        QFETCH(int, status);
        QFETCH(QString, shows);
        Tasks t;
        t.add(QStringLiteral("First"));
        const QString page = t.page(query, posted);
        QCOMPARE(t.status, status);
        QVERIFY2(Shows(page, shows), qPrintable(page));
        // Only a posted, complete form writes.
        QCOMPARE(t.sql(QStringLiteral("select count(*), title, updateDate is null from tasks")),
                 QStringLiteral("1|First|1"));
    }

    // An empty owner or delegate is stored as the word none. A single space is not treated as
    // empty and is stored as given.
    void newTaskNamesNobodyForAnEmptyName_data()
    {
        QTest::addColumn<QString>("owner");
        QTest::addColumn<QString>("delegate");
        QTest::addColumn<QString>("stored");
        QTest::newRow("both empty") << "" << "" << "none|none";
        QTest::newRow("owner empty") << "" << "Ben" << "none|Ben";
        QTest::newRow("delegate empty") << "Anna" << "" << "Anna|none";
        QTest::newRow("blank owner") << " " << "Ben" << " |Ben";
    }

    void newTaskNamesNobodyForAnEmptyName()
    {
        QFETCH(QString, owner);
        QFETCH(QString, delegate);
        QFETCH(QString, stored);
        Tasks t;
        // The request starts from kFields and then overwrites the two names, so only the names
        // differ between rows.
        VxPortletRequest request = PortletRequest(QStringLiteral("sub=new") + kFields, true);
        request.parameters.setValue(QStringLiteral("TaskOwner"), owner);
        request.parameters.setValue(QStringLiteral("TaskDelegate"), delegate);
        // A stored new task answers with the full list and status 200.
        QVERIFY(t.answer(request).contains(QStringLiteral("Tasks : All Tasks")));
        QCOMPARE(t.status, 200);
        QCOMPARE(t.sql(QStringLiteral("select owner, delegate from tasks")), stored);
    }

    void editShowsTheStoredTextAndSavingStoresTheEdit()
    {
        Tasks t;
        // The text mixes quotes, an ampersand, markup, a percent sequence, non-Latin-1 letters,
        // double brackets and a CR LF line end, so every escaping step of the form is exercised.
        const QString typed = QStringLiteral("\"C++\" & <i>50%41</i> 'Grüße' [[foot]]\r\nzweite Zeile");
        VxPortletRequest request = PortletRequest(QStringLiteral("sub=new"), true);
        for (const char *field : {"TaskTitle", "TaskTeaser", "TaskDescription", "TaskOwner", "TaskDelegate"})
            request.parameters.setValue(QLatin1String(field), typed);
        t.answer(request);
        // Comparing the hex of each column shows the bytes went in as UTF-8 and unchanged, CR LF
        // included. fromLatin1 only turns the hex digits into a string.
        QCOMPARE(t.sql(QStringLiteral("select hex(title), hex(description), hex(owner) from tasks")),
                 QStringList(3, QString::fromLatin1(typed.toUtf8().toHex().toUpper())).join(QLatin1Char('|')));

        // The form holds the stored text as text: no markup, its line end kept.
        const QString field = QStringLiteral("&quot;C++&quot; &amp; &lt;i&gt;50%41&lt;/i&gt; &#039;Grüße&#039; "
                                             "&#091;&#091;foot]]&#10;zweite Zeile");
        const QString form = t.page(QStringLiteral("sub=edit&rowid=MQ"));
        // Browsers drop the first line end after the opening tag: the form's own.
        QVERIFY2(form.contains(QStringLiteral("name='TaskDescription' rows='20' cols='60'>\r") + field + QStringLiteral("</textarea>")),
                 qPrintable(form));
        // The title input holds the same escaped text, with the line end written as &#10;.
        QVERIFY(form.contains(QStringLiteral("name='TaskTitle' value='") + field + QLatin1Char('\'')));
        // The hidden rowid carries the padded Base64 form even though the request sent it
        // unpadded.
        QVERIFY(form.contains(QStringLiteral("name='rowid' value='MQ=='")));
        QVERIFY(!form.contains(QStringLiteral("checked")));
        // The typed double brackets are escaped, so the page's own two "[[" stay the only ones.
        QCOMPARE(form.count(QStringLiteral("[[")), 2); // head and foot

        // Saving the edit: the same row changes, and its page is shown.
        const QString edited = QStringLiteral("Neu + \"alt\"\nZeile");
        // The rowid arrives percent-encoded with its padding, and an extra TaskSeverity field is
        // sent along. The owner is then set empty, so the edit must store none just as a new task
        // does.
        VxPortletRequest save = PortletRequest(QStringLiteral("sub=editSave&rowid=MQ%3D%3D&TaskSeverity=2"), true);
        for (const char *name : {"TaskTitle", "TaskTeaser", "TaskDescription", "TaskDelegate"})
            save.parameters.setValue(QLatin1String(name), edited);
        save.parameters.setValue(QStringLiteral("TaskOwner"), QString());
        const QString page = t.answer(save);
        QCOMPARE(t.status, 200);
        // The headline shows the row number, escapes the quotes and turns the LF into <br/>.
        QVERIFY2(page.contains(QStringLiteral("<span class='headline'>1: Neu + &quot;alt&quot;<br/>Zeile</span>")),
                 qPrintable(page));
        // updateDate, which is null after creation, is set by the edit. Title and description hold
        // identical bytes.
        QCOMPARE(t.sql(QStringLiteral("select count(*), hex(title) = hex(description), owner, updateDate > 0 from tasks")),
                 QStringLiteral("1|1|none|1"));
        // Reading back through the database API returns the delegate with its LF exactly as sent.
        QCOMPARE(t.db->GetAllTasks().first().value(QStringLiteral("delegate")).toString(), edited);
    }

    void failedWritesSaySoAndStoreNothing()
    {
        Tasks t;
        t.add(QStringLiteral("kept"));
        // These triggers abort every insert and update, so both write paths pass their checks and
        // then fail in the database.
        QVERIFY(t.db->Database()->SQLExecute(QStringLiteral(
            "CREATE TRIGGER refuseNew BEFORE INSERT ON tasks BEGIN SELECT RAISE(ABORT, 'full'); END")));
        QVERIFY(t.db->Database()->SQLExecute(QStringLiteral(
            "CREATE TRIGGER refuseEdit BEFORE UPDATE ON tasks BEGIN SELECT RAISE(ABORT, 'locked'); END")));

        // A refused new task answers 500 with the message and still lists the existing task.
        const QString list = t.page(QStringLiteral("sub=new") + kFields, true);
        QCOMPARE(t.status, 500);
        QVERIFY(list.contains(QStringLiteral("The task could not be stored.")));
        QVERIFY(list.contains(QStringLiteral("kept")));

        // A failed edit gives the form back with what was written.
        const QString form = t.page(QStringLiteral("sub=editSave&rowid=MQ") + kFields, true);
        QCOMPARE(t.status, 500);
        QVERIFY(form.contains(QStringLiteral("The task could not be stored.")));
        // The form is refilled from the posted fields, not from the stored row "kept".
        QVERIFY(form.contains(QStringLiteral("name='TaskTitle' value='T'")));
        QVERIFY(form.contains(QStringLiteral("name='rowid' value='MQ=='")));
        QCOMPARE(t.sql(QStringLiteral("select count(*), title, updateDate is null from tasks")),
                 QStringLiteral("1|kept|1"));
        // Neither failed write leaves a transaction open.
        QVERIFY(!t.db->InTransaction());
    }

    void descriptionStartingWithLineEndsKeepsThem()
    {
        Tasks t;
        QVERIFY(t.db->NewTaskRecord(QStringLiteral("T"), QString(), QStringLiteral("\r\n\r\nTwo"), QStringLiteral("a"),
                                    QStringLiteral("b")));
        const QString form = t.page(QStringLiteral("sub=edit&rowid=MQ"));
        // Both leading line ends survive after the form's own CR, with each stored CR LF pair
        // written as one &#10;.
        QVERIFY2(form.contains(QStringLiteral("cols='60'>\r&#10;&#10;Two</textarea>")), qPrintable(form));
    }

    // Each row runs while the database is locked. Reads must give 503 with an empty page rather
    // than an empty list. A new task shows its message but with 503, and the blank form needs no
    // read, so it still answers 200.
    void lockedDatabaseIsAnErrorNeverAnEmptyList_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<bool>("posted");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("shows"); // empty: the page text is empty
        QTest::newRow("list") << "" << false << 503 << "";
        QTest::newRow("sidebar") << "sub=portlet" << false << 503 << "";
        QTest::newRow("small page") << "sub=singlePortlet" << false << 503 << "";
        QTest::newRow("owned by") << "ownedBy=QW5uYQ" << false << 503 << "";
        QTest::newRow("delegated to") << "delegatedTo=QmVu" << false << 503 << "";
        QTest::newRow("task") << "rowid=MQ" << false << 503 << "";
        QTest::newRow("edit form") << "sub=edit&rowid=MQ" << false << 503 << "";
        QTest::newRow("edit saved") << "sub=editSave&rowid=MQ" + kFields << true << 503 << "";
        QTest::newRow("new task") << "sub=new" + kFields << true << 503 << "The task could not be stored.";
        QTest::newRow("blank form needs no read") << "sub=form" << false << 200 << "New Task Properties";
    }

    void lockedDatabaseIsAnErrorNeverAnEmptyList()
    {
        QFETCH(QString, query);
        QFETCH(bool, posted);
        QFETCH(int, status);
        QFETCH(QString, shows);
        Tasks t;
        t.add(QStringLiteral("kept"));
        // The elapsed milliseconds are returned along with the page so the test can check that the
        // portlet does not wait on the lock.
        const auto [page, ms] = t.pageWhileLocked(query, posted);
        VERIFY_ANSWERED_AT_ONCE(ms);
        QCOMPARE(t.status, status);
        QVERIFY2(Shows(page, shows), qPrintable(page));
        QVERIFY(!page.contains(QStringLiteral("No Tasks.")));
        QVERIFY(!t.db->InTransaction());
        // Nothing is written while the database is locked.
        QCOMPARE(t.sql(QStringLiteral("select count(*), title, updateDate is null from tasks")), QStringLiteral("1|kept|1"));
        // Once the lock is gone, the tasks are there again.
        QVERIFY(t.page(QString()).contains(QStringLiteral(">kept [ ")));
        QCOMPARE(t.status, 200);
    }

    // The rows sit around the cap of eleven: none, one, exactly eleven, and one more.
    void sidebarShowsTheFirstEleven_data()
    {
        QTest::addColumn<int>("tasks");
        QTest::addColumn<int>("shown");
        QTest::newRow("none") << 0 << 0;
        QTest::newRow("one") << 1 << 1;
        QTest::newRow("eleven") << 11 << 11;
        QTest::newRow("twelve") << 12 << 11;
    }

    void sidebarShowsTheFirstEleven()
    {
        QFETCH(int, tasks);
        QFETCH(int, shown);
        Tasks t;
        for (int i = 1; i <= tasks; ++i)
            t.add(QStringLiteral("T%1").arg(i));
        // The start-page sidebar and the popup apply the same cap.
        for (const QString &query : {QStringLiteral("sub=portlet"), QStringLiteral("sub=singlePortlet")}) {
            const QString page = t.page(query);
            QCOMPARE(page.count(QStringLiteral("<a href='qel?op=tasks&amp;rowid=")), shown);
            // Entries are separated by <br/>, so n shown entries carry n-1 breaks, and an empty
            // list carries none.
            QCOMPARE(page.count(QStringLiteral("<br/>")), qMax(0, shown - 1));
            QCOMPARE(page.contains(QStringLiteral("No Tasks.")), tasks == 0);
            if (tasks > 0)
                QVERIFY(page.contains(QStringLiteral("T11")) == (tasks >= 11) && !page.contains(QStringLiteral("T12")));
        }
        // With a single task, both formats are checked in full: the sidebar link has no target,
        // while the popup link opens in the 'main' frame.
        if (tasks == 1) {
            QVERIFY(t.page(QStringLiteral("sub=portlet"))
                        .contains(QStringLiteral("<a href='qel?op=tasks&amp;rowid=MQ%3D%3D'>1: T1 [ &#039;Anna&#039; to "
                                                 "&#039;Ben&#039; ]</a>")));
            QVERIFY(t.page(QStringLiteral("sub=singlePortlet"))
                        .contains(QStringLiteral("<a href='qel?op=tasks&amp;rowid=MQ%3D%3D' target='main'>1: T1 ")));
        }
    }

    void listsAlternateTheirRows()
    {
        Tasks t;
        // An empty list shows "No Tasks.": bare on the all-tasks page, and inside the list div on
        // a filtered page.
        QVERIFY(t.page(QString()).contains(QStringLiteral("All Tasks</span>\rNo Tasks.\r")));
        QVERIFY(t.page(QStringLiteral("ownedBy=QW5uYQ")).contains(QStringLiteral("<div class='list'>No Tasks.</div>")));
        t.add(QStringLiteral("<one>"));
        t.add(QStringLiteral("two"));
        // Cleo owns the third task, so the list of tasks owned by Anna has two rows.
        t.add(QStringLiteral("three"), QStringLiteral("Cleo"));
        // Rows alternate, and the first one carries colored='1'. Titles are escaped, and the
        // all-tasks list adds owner and delegate in brackets.
        QVERIFY(t.page(QString()).contains(
            QStringLiteral("<div class='list'><div class='row' colored='1'><div class='col' style='width: 50px;'>1: </div>"
                           "<div class='col' style='width: 450px;'><a href='qel?op=tasks&amp;rowid=MQ%3D%3D'>&lt;one&gt; "
                           "[ &#039;Anna&#039; to &#039;Ben&#039; ] </a></div></div><div class='row'>")));
        const QString owned = t.page(QStringLiteral("ownedBy=QW5uYQ"));
        // The owned-by list shows only the title in each entry.
        QVERIFY(owned.contains(QStringLiteral("<a href='qel?op=tasks&amp;rowid=Mg%3D%3D'>two</a></div></div></div>")));
        QCOMPARE(owned.count(QStringLiteral("<div class='row'")), 2);
        QVERIFY(owned.contains(QStringLiteral("<div class='row' colored='1'>")));
    }

    void namesTravelInLinksAndMatchExactly()
    {
        Tasks t;
        // Base64 of these names holds "+", "/" and "=".
        const QString owner = QStringLiteral("O'Neil ?>>");
        // Each name has a near twin in the second task, so a filter that matches loosely would
        // also list "other".
        const QString delegate = QStringLiteral("Jürgen_%???");
        t.add(QStringLiteral("mine"), owner, delegate);
        t.add(QStringLiteral("other"), QStringLiteral("O'Neil x>>"), QStringLiteral("Jürgen_x???"));
        const QString detail = t.page(QStringLiteral("rowid=MQ"));
        QVERIFY2(detail.contains(QStringLiteral("Owned by &#039;<a href='qel?op=tasks&amp;ownedBy=%1' >O&#039;Neil "
                                                "?&gt;&gt;</a>&#039;")
                                     .arg(VxPortlet::Base64ForLink(owner))),
                 qPrintable(detail));
        QVERIFY(detail.contains(QStringLiteral("qel?op=tasks&amp;sub=edit&amp;rowid=MQ%3D%3D")));
        // The ownedBy value is taken from the detail page's own link and percent-decoded, so the
        // query carries exactly what the link carries.
        const QString owned = t.page(QStringLiteral("ownedBy=") + linkValue(detail, QStringLiteral("ownedBy")));
        QVERIFY(owned.contains(QStringLiteral("Owned by &#039;O&#039;Neil ?&gt;&gt;&#039;")));
        QVERIFY(owned.contains(QStringLiteral(">mine</a>")) && !owned.contains(QStringLiteral(">other</a>")));
        VxPortletRequest byDelegate;
        // The delegate value is set straight on the parameters, with no query-string parsing in
        // between.
        byDelegate.parameters.setValue(QStringLiteral("delegatedTo"), linkValue(detail, QStringLiteral("delegatedTo")));
        const QString delegated = t.answer(byDelegate);
        QVERIFY(delegated.contains(QStringLiteral(">mine</a>")) && !delegated.contains(QStringLiteral(">other</a>")));
        // Every task link of the lists leads back to its task.
        QCOMPARE(t.page(QStringLiteral("rowid=") + linkValue(owned, QStringLiteral("rowid"))), detail);
    }

    void emptyTeaserStaysEmpty()
    {
        Tasks t;
        QVERIFY(t.db->NewTaskRecord(QStringLiteral("T"), QString(), QStringLiteral("d"), QStringLiteral("a"),
                                    QStringLiteral("b")));
        // A null teaser renders as an empty headline span followed by the break.
        QVERIFY(t.page(QStringLiteral("rowid=MQ")).contains(QStringLiteral("<span class='headline'></span><br/>")));
    }

    void withoutDatabase()
    {
        // With no database, the portlet still answers each request kind: the sidebar shows "No
        // Tasks.", a task lookup gives 404 with no text, and a new task gives 500 with the store
        // message.
        VxPortlet_Tasks portlet(nullptr);
        VxPortletRequest sidebar = PortletRequest(QStringLiteral("sub=portlet"));
        QVERIFY(portlet.HandleRequest(sidebar).contains(QStringLiteral("No Tasks.")));
        VxPortletRequest task = PortletRequest(QStringLiteral("rowid=MQ"));
        QCOMPARE(portlet.HandleRequest(task), QString());
        QCOMPARE(task.status, 404);
        VxPortletRequest store = PortletRequest(QStringLiteral("sub=new") + kFields, true);
        QVERIFY(portlet.HandleRequest(store).contains(QStringLiteral("could not be stored")));
        QCOMPARE(store.status, 500);
    }
};

QTEST_MAIN(tst_VxPortlet_Tasks)
#include "tst_VxPortlet_Tasks.moc"
