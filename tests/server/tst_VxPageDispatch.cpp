/*
 * Tests how VxPageDispatch turns a request into a page: which address-book call each operation
 * makes, the status and type it sets, the frame and tab around content, forwarding to portlets,
 * the refusal of cross-site writes, and the shaping query that keeps only the parameters a page
 * reads. RecordingPages and RecordingPortlet log every call they receive, so each test compares
 * those logs with what it expects. Fixture installs RecordingPages on construction and removes it
 * on destruction, so every test builds its own Fixture. page() fills the request and runs
 * ProcessContentPage; tests that need status, type or body bytes call Reply directly.
 */
#include "PageChecks.h"
#include "RecordingStatusWindow.h"

#include "platform/framework/RuntimeException.h"
#include "pages/VxQELXHTML.h"
#include "pages/VxAddressBookPages.h"
#include "portal/VxPortlet.h"
#include "server/VxBuiltInPages.h"
#include "server/VxHTTPRequestParser.h"
#include "server/VxPageDispatch.h"

#include <QtTest>

using namespace PageChecks;

namespace {

// Answers every page with the call that asked for it, framed like a page.
class RecordingPages : public VxAddressBookPages
{
public:
    // Logs the call and returns it between [[head]] and [[foot]] markers. Tests that expect
    // Placeholders(page) to be empty thereby show that the dispatch replaces these markers with
    // the real frame.
    QString answer(const QString &call) { calls << call; return QStringLiteral("[[head]]<p>") + call + QStringLiteral("</p>[[foot]]"); }
    QString GetPortletFor(const QString &k, const QString &s) override { return answer("GetPortletFor(" + k + "," + s + ")"); }
    QString GetDirectory() override { return answer("GetDirectory()"); }
    QString GetDirectoryForLetter(const QString &l) override { return answer("GetDirectoryForLetter(" + l + ")"); }
    QString GetCompaniesAsQEL() override { return answer("GetCompaniesAsQEL()"); }
    QString GetCompaniesForLetterAsQEL(const QString &l) override { return answer("GetCompaniesForLetterAsQEL(" + l + ")"); }
    QString GetMembersOfCompany(const QString &c) override { return answer("GetMembersOfCompany(" + c + ")"); }
    QString GetGroupsAsQJRN() override { return answer("GetGroupsAsQJRN()"); }
    QString GetMembersOfGroup(const QString &u) override { return answer("GetMembersOfGroup(" + u + ")"); }
    QString GetBirthdaysAsQEL() override { return answer("GetBirthdaysAsQEL()"); }
    // The hash lookups return "uid-" plus the hash, unframed. A log such as GetGroupForHash(G1)
    // followed by GetMembersOfGroup(uid-G1) therefore shows that the dispatch passes the looked-up
    // id on.
    QString GetGroupForHash(const QString &g) override { calls << "GetGroupForHash(" + g + ")"; return "uid-" + g; }
    QString GetPersonForHash(const QString &p) override { calls << "GetPersonForHash(" + p + ")"; return "uid-" + p; }
    QString GetPersonAsQEL(const QString &u) override { return answer("GetPersonAsQEL(" + u + ")"); }
    VxVCardDownload GetVcardForPersonAsQJRN(const QString &u) override
    {
        calls << "GetVcardForPersonAsQJRN(" + u + ")";
        // The card text holds marker text and a raw high byte. vCardIsSentAsTheCardHoldsIt expects
        // both back untouched, while the charset and the name "A/B" feed the content type and the
        // attachment name.
        return VxVCardDownload("BEGIN:VCARD\r\nNOTE:[[head]] [[host]] \xff\r\nEND:VCARD\r\n", "windows-1252",
                               QStringLiteral("A/B"));
    }
    QString FindRecordsForPattern(const QString &p) override
    {
        calls << "FindRecordsForPattern(" + p + ")";
        return QStringLiteral("<br /> <A HREF='http://[[host]]/qel?op=person&amp;personID=1'> A</A>");
    }
    QStringList calls;
};

// Records the parameters and posted flag of each request and sets request.status to the configured
// status. It answers 400, 404 and 503 with empty text and everything else with a sidebar div that
// holds its name and [[host]].
class RecordingPortlet : public VxPortlet
{
public:
    explicit RecordingPortlet(const QString &name) : VxPortlet(nullptr), name(name) {}
    QString HandleRequest(VxPortletRequest &request) override
    {
        // Each call appends once, so given.size() counts how often the dispatch forwarded a
        // request to this portlet.
        given << request.parameters;
        posted << request.posted;
        request.status = status;
        // What a portlet refuses, does not have or cannot read it answers
        // with no text.
        if (status == 400 || status == 404 || status == 503)
            return QString();
        return QStringLiteral("<div class='sidebar'>") + name + QStringLiteral(" [[host]]</div>");
    }
    QString name;
    // The status that HandleRequest copies into the request; tests change it to simulate refusals
    // and failures.
    int status = 200;
    QList<Dictionary> given;
    QList<bool> posted;
};

struct Fixture : AppWithPreferences
{
    // While a Fixture lives, address-book operations reach RecordingPages. The destructor removes
    // it again, so noGeneratorYetFails, which builds no Fixture, sees no pages installed.
    Fixture() { VxPageDispatch::InstallAddressBookPages(&pages); }
    ~Fixture() { VxPageDispatch::InstallAddressBookPages(nullptr); }
    QString page(const QString &query, const QString &opOverride = QString())
    {
        // Each call replaces the last request, so f.request keeps the status of the latest page
        // for the test to inspect.
        request = Request(query);
        request.board = &board;
        request.tasks = &tasks;
        QString op = opOverride;
        // isNull rather than isEmpty: passing an empty but non-null opOverride would run that
        // empty operation. A null override takes op from the query, or welcome when the query has
        // none.
        if (op.isNull())
            op = request.HasParam(QStringLiteral("op")) ? request.Param(QStringLiteral("op")) : QStringLiteral("welcome");
        // Passing "error" as the override runs the error page against the request's own
        // parameters, which is how tests check its tab.
        return VxPageDispatch::ProcessContentPage(op, request);
    }
    RecordingPages pages;
    RecordingPortlet board{QStringLiteral("board")};
    RecordingPortlet tasks{QStringLiteral("tasks")};
    VxPageRequest request;
};

} // namespace

class tst_VxPageDispatch : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void addressBookOperations_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("calls");
        // A stock request with no id asks for AAPL, while an empty id, or one that decodes to A&B,
        // makes no call at all.
        QTest::newRow("stock") << "op=stock&id=XYZ" << QStringList{"GetPortletFor(stock,XYZ)"};
        QTest::newRow("stock default") << "op=stock" << QStringList{"GetPortletFor(stock,AAPL)"};
        QTest::newRow("stock empty: a bad request") << "op=stock&id=" << QStringList{};
        QTest::newRow("stock of no symbol: a bad request") << "op=stock&id=A%26B" << QStringList{};
        QTest::newRow("persons") << "op=persons" << QStringList{"GetDirectory()"};
        QTest::newRow("persons A") << "op=persons&letter=A" << QStringList{"GetDirectoryForLetter(A)"};
        QTest::newRow("companies") << "op=companies" << QStringList{"GetCompaniesAsQEL()"};
        QTest::newRow("companies B") << "op=companies&letter=B" << QStringList{"GetCompaniesForLetterAsQEL(B)"};
        QTest::newRow("groups") << "op=groups" << QStringList{"GetGroupsAsQJRN()"};
        QTest::newRow("birthdays") << "op=birthdays" << QStringList{"GetBirthdaysAsQEL()"};
        // The search pattern arrives percent-decoded as UTF-8.
        QTest::newRow("search xq") << "op=search&xq=M%C3%BCller" << QStringList{"FindRecordsForPattern(Müller)"};
        QTest::newRow("company") << "op=company&companyName=A%26B" << QStringList{"GetMembersOfCompany(A&B)"};
        QTest::newRow("group") << "op=group&groupID=G1" << QStringList{"GetGroupForHash(G1)", "GetMembersOfGroup(uid-G1)"};
        QTest::newRow("person") << "op=person&personID=P1" << QStringList{"GetPersonForHash(P1)", "GetPersonAsQEL(uid-P1)"};
        // Parameter names match in any case, but values such as the letter c are passed on as
        // sent.
        QTest::newRow("any case") << "OP=Persons&LETTER=c" << QStringList{"GetDirectoryForLetter(c)"};
    }

    void addressBookOperations()
    {
        QFETCH(QString, query);
        QFETCH(QStringList, calls);
        Fixture f;
        f.page(query);
        QCOMPARE(f.pages.calls, calls);
    }

    void pagesGetTheirFrameAndTabOfTheRequest()
    {
        Fixture f;
        const QString page = f.page(QStringLiteral("op=group&groupID=G1"));
        // The framed page must parse as XML and keep no marker; the Groups tab is the selected
        // one.
        QVERIFY2(XmlError(page).isEmpty(), qPrintable(XmlError(page)));
        QCOMPARE(Placeholders(page), QStringList());
        QVERIFY(page.contains(QStringLiteral("<div class='navCenterDown'><a href='qel?op=groups'>Groups</a>")));
        // the error page of a failed request shows the tab of what failed
        const QString error = f.page(QStringLiteral("op=person&personID=P1"), QStringLiteral("error"));
        QVERIFY(error.contains(QStringLiteral("None available.")));
        QVERIFY(error.contains(QStringLiteral("<div class='navCenterDown'><a href='qel?op=persons&amp;letter=A'>Contacts</a>")));
    }

    void searchVariants()
    {
        Fixture f;
        // q together with xq gives only the not-implemented text. xq alone returns the search
        // result unframed with [[host]] filled in, and neither gives the search form.
        QCOMPARE(f.page(QStringLiteral("op=search&q=a&xq=b")), QStringLiteral("<b> Not yet implemented. </b>"));
        QCOMPARE(f.page(QStringLiteral("op=search&xq=b")),
                 QStringLiteral("<br /> <A HREF='http://127.0.0.1:8181/qel?op=person&amp;personID=1'> A</A>"));
        QVERIFY(f.page(QStringLiteral("op=search")).contains(QStringLiteral("id=\"nameList\"")));
    }

    void vCardIsSentAsTheCardHoldsIt()
    {
        Fixture f;
        // The capitalised op still selects the person page. asVCard makes Reply send the card
        // bytes instead of a page.
        VxPageRequest request = Request(QStringLiteral("op=Person&personID=P1&asVCard=1"));
        const QByteArray card = VxPageDispatch::Reply(request);
        QCOMPARE(f.pages.calls, QStringList({"GetPersonForHash(P1)", "GetVcardForPersonAsQJRN(uid-P1)"}));
        // bytes and placeholders as the card holds them
        QCOMPARE(card, QByteArray("BEGIN:VCARD\r\nNOTE:[[head]] [[host]] \xff\r\nEND:VCARD\r\n"));
        QCOMPARE(request.status, 200);
        QCOMPARE(request.type, QByteArray("text/vcard; charset=windows-1252"));
        // The "/" in the card's name becomes "_" and ".vcf" is added: "A/B" gives "A_B.vcf".
        QCOMPARE(request.attachment, QStringLiteral("A_B.vcf"));
    }

    void missingParameterIsABadRequest_data()
    {
        QTest::addColumn<QString>("query");
        QTest::newRow("company") << "op=company";
        QTest::newRow("group") << "op=group";
        QTest::newRow("person") << "op=person&asVCard=1";
    }

    // A required parameter that is missing gives status 400 and the framed "None available." page.
    // No address-book call is made, so the check happens before the pages are asked.
    void missingParameterIsABadRequest()
    {
        QFETCH(QString, query);
        Fixture f;
        const QString page = f.page(query);
        QCOMPARE(f.request.status, 400);
        QVERIFY(page.contains(QStringLiteral("None available.")));
        QCOMPARE(Placeholders(page), QStringList()); // framed like every page
        QCOMPARE(f.pages.calls, QStringList());
    }

    void filesAndTheVCardForm_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QString>("style"); // the style cookie
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("type");
        QTest::addColumn<QByteArray>("marker"); // the body holds it; none: the body is empty
        const QByteArray none = "None available.";
        // Style "1" gives a sheet whose images point back to op=emb, while style "3" gives an
        // empty sheet that still has status 200.
        QTest::newRow("style sheet") << "op=style" << "1" << 200 << QByteArray("text/css")
                                     << QByteArray("url(qel?op=emb&name=");
        QTest::newRow("style of no look") << "op=STYLE" << "3" << 200 << QByteArray("text/css") << QByteArray();
        // A script request without a name returns a marker comment, and an unknown name returns an
        // empty body, both with status 200.
        QTest::newRow("script without name") << "op=script" << "1" << 200 << QByteArray("text/javascript")
                                             << QByteArray("<!-- NO FOUND -->");
        QTest::newRow("script of no name") << "op=script&name=other" << "1" << 200
                                           << QByteArray("text/javascript") << QByteArray();
        // A missing key answers 400 and an unknown one 404, each served as the HTML "None
        // available." page.
        QTest::newRow("image without name") << "op=emb" << "1" << 400 << QByteArray("text/html") << none;
        QTest::newRow("chart without key") << "op=cache" << "1" << 400 << QByteArray("text/html") << none;
        QTest::newRow("image not there") << "op=emb&name=none.png" << "1" << 404 << QByteArray("text/html") << none;
        QTest::newRow("chart not there") << "op=cache&hash=ab" << "1" << 404 << QByteArray("text/html") << none;
        // asVCard on a list page serves that page's own output as text/x-vcard. On an unknown
        // operation it gives 404, even when asvcard is spelled in lower case and has no value.
        QTest::newRow("vCard form of a page") << "op=persons&asVCard=1" << "1" << 200 << QByteArray("text/x-vcard")
                                              << QByteArray("GetDirectory()");
        QTest::newRow("vCard of nothing") << "op=nosuch&asvcard" << "1" << 404 << QByteArray("text/html") << none;
        QTest::newRow("vCard of no person") << "op=person&asVCard=1" << "1" << 400 << QByteArray("text/html") << none;
    }

    void filesAndTheVCardForm()
    {
        QFETCH(QString, query);
        QFETCH(QString, style);
        QFETCH(int, status);
        QFETCH(QByteArray, type);
        QFETCH(QByteArray, marker);
        RecordingStatusWindow recorded;
        Fixture f;
        VxQELXHTML generator;
        f.request = Request(query);
        // A real VxQELXHTML generator serves the style sheet and scripts, while address-book pages
        // still come from the Fixture.
        f.request.pages = &generator;
        f.request.cookies.setValue(QStringLiteral("style"), style);
        const QByteArray body = VxPageDispatch::Reply(f.request);
        QCOMPARE(f.request.status, status);
        QCOMPARE(f.request.type, type);
        if (marker.isEmpty())
            QCOMPARE(body, QByteArray());
        else
            QVERIFY2(body.contains(marker), body.left(200).constData());
        // No body of any row may keep an unreplaced [[emb]] marker.
        QVERIFY(!body.contains("[[emb]]"));
    }

    void noGeneratorYetFails()
    {
        AppWithPreferences fixture;
        // Without a Fixture no pages are installed, so an address-book operation throws
        // NilObjectException, whereas op=about is built by the server alone.
        QVERIFY_THROWS_EXCEPTION(NilObjectException, Page(QStringLiteral("op=persons")));
        // pages of the server itself need no generator
        QVERIFY(Page(QStringLiteral("op=about")).contains(QStringLiteral("In case of problems")));
    }

    void generatorWithoutPagesAnswersNoneAvailable()
    {
        RecordingStatusWindow status;
        AppWithPreferences fixture;
        // A generator with no address-book content answers a letter list with "None available."
        // and status 404, and answers a search with the exact no-findings text.
        fixture.app.theABCache = new VxQELXHTML();
        VxPageRequest request = Request(QStringLiteral("op=persons&letter=AB"));
        QVERIFY(VxPageDispatch::ProcessContentPage(QStringLiteral("persons"), request).contains(QStringLiteral("None available.")));
        QCOMPARE(request.status, 404);
        QCOMPARE(Page(QStringLiteral("op=search&xq=a")),
                 QStringLiteral("No findings. Please change your query string."));
    }

    void unknownAndErrorGiveTheSamePage()
    {
        Fixture f;
        const QString unknown = f.page(QStringLiteral("op=nosuch"));
        QCOMPARE(f.request.status, 404);
        // An unknown operation and the error override produce the same page with status 404, and
        // neither touches the address book.
        QCOMPARE(f.page(QStringLiteral("op=nosuch"), QStringLiteral("error")), unknown);
        QVERIFY(unknown.contains(QStringLiteral("Further requests will be processed, the server is running.")));
        QVERIFY(unknown.contains(QStringLiteral("In case you feel this is an application error,")));
        QCOMPARE(f.pages.calls, QStringList());
    }

    void absentOperationIsWelcome()
    {
        Fixture f;
        // An absent op and WELCOME in capitals both give the welcome page with status 200.
        QVERIFY(f.page(QString()).contains(QStringLiteral("Welcome to 'Corvello'!")));
        QCOMPARE(f.request.status, 200);
        QVERIFY(f.page(QStringLiteral("op=WELCOME")).contains(QStringLiteral("Welcome to 'Corvello'!")));
    }

    void startPageGathersTheSidebars()
    {
        Fixture f;
        const QString page = f.page(QStringLiteral("op=start"));
        const qsizetype board = page.indexOf(QStringLiteral("<div class='sidebar'>board 127.0.0.1:8181</div>"));
        const qsizetype tasks = page.indexOf(QStringLiteral("<div class='sidebar'>tasks 127.0.0.1:8181</div>"));
        // Both sidebars appear on the start page with [[host]] filled in, and board comes before
        // tasks.
        QVERIFY(board > 0 && tasks > board);
        QCOMPARE(Placeholders(page), QStringList());
        QCOMPARE(f.board.given.size(), 1);
        QCOMPARE(f.tasks.given.size(), 1);
        const Dictionary sidebar = f.board.given.first();
        // Each sidebar portlet receives exactly the keys op and sub, in that order, with
        // sub=portlet, not the parameters of the start request.
        QCOMPARE(sidebar.keys(), (QList<QVariant>{QStringLiteral("op"), QStringLiteral("sub")}));
        QCOMPARE(sidebar.value(QStringLiteral("op")).toString(), QStringLiteral("board"));
        QCOMPARE(sidebar.value(QStringLiteral("sub")).toString(), QStringLiteral("portlet"));
    }

    void portletOperationsGetAllParameters()
    {
        Fixture f;
        f.page(QStringLiteral("op=tasks&sub=list&id=4"));
        QCOMPARE(f.tasks.given.size(), 1);
        // A portlet operation forwards the request's own parameter dictionary, and the other
        // portlet is not called.
        QVERIFY(f.tasks.given.first().isSameAs(f.request.params));
        QVERIFY(f.board.given.isEmpty());
        // without portlets the operations answer none available
        QVERIFY(Page(QStringLiteral("op=board")).contains(QStringLiteral("None available.")));
        QCOMPARE(Placeholders(Page(QStringLiteral("op=start"))), QStringList());
    }

    void portletAnswersKeepTheirStatus_data()
    {
        QTest::addColumn<QString>("method");
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("noneAvailable");
        QTest::newRow("page") << "GET" << 200 << false;
        QTest::newRow("posted page") << "post" << 200 << false;
        QTest::newRow("refused") << "GET" << 400 << true;
        QTest::newRow("not there") << "GET" << 404 << true;
        QTest::newRow("could not be read") << "GET" << 503 << true;
        // A portlet's status is kept as it set it. The empty answers for 400, 404 and 503 become
        // the "None available." page, while a 500 that comes with text keeps that text.
        QTest::newRow("failed write") << "POST" << 500 << false;
    }

    void portletAnswersKeepTheirStatus()
    {
        QFETCH(QString, method);
        QFETCH(int, status);
        QFETCH(bool, noneAvailable);
        Fixture f;
        f.board.status = status;
        f.request = Request(QStringLiteral("op=board&sub=new"));
        f.request.method = method;
        f.request.board = &f.board;
        const QString page = VxPageDispatch::ProcessContentPage(QStringLiteral("board"), f.request);
        QCOMPARE(f.request.status, status);
        // The portlet sees posted as true only for POST, in any case, so "post" counts as a write.
        QCOMPARE(f.board.posted, QList<bool>{method.compare(QLatin1String("POST"), Qt::CaseInsensitive) == 0});
        QCOMPARE(page.contains(QStringLiteral("None available.")), noneAvailable);
        QCOMPARE(page.contains(QStringLiteral("<div class='sidebar'>board 127.0.0.1:8181</div>")), !noneAvailable);
    }

    void writesFromAnotherSiteAreRefused_data()
    {
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("origin");
        QTest::addColumn<QString>("referer");
        QTest::addColumn<bool>("refused");
        const QString own = QStringLiteral("127.0.0.1:8181");
        // Origin is compared with the Host header, and Referer is used only when Origin is empty.
        // Host names match regardless of case, and port 80 equals no port.
        QTest::newRow("own form") << "POST" << own << "http://127.0.0.1:8181" << "http://127.0.0.1:8181/qel?op=tasks" << false;
        QTest::newRow("own form, referer only") << "POST" << own << "" << "http://127.0.0.1:8181/qel?op=tasks&sub=form" << false;
        QTest::newRow("name in capitals") << "POST" << "Intranet.Example:8181" << "http://intranet.example:8181" << "" << false;
        QTest::newRow("default port") << "POST" << "intranet.example" << "http://intranet.example" << "" << false;
        QTest::newRow("default port written") << "POST" << "intranet.example:80" << "http://intranet.example" << "" << false;
        // An https Origin on the host's default port is accepted for an http Host without a port.
        QTest::newRow("behind an https proxy") << "POST" << "intranet.example" << "https://intranet.example" << "" << false;
        QTest::newRow("IPv6") << "POST" << "[::1]:8181" << "http://[::1]:8181" << "" << false;
        // A write with neither Origin nor Referer is allowed, even without a Host header.
        QTest::newRow("script: neither") << "POST" << own << "" << "" << false;
        QTest::newRow("script without host") << "POST" << "" << "" << "" << false;
        QTest::newRow("other port") << "POST" << own << "http://127.0.0.1:9999" << "" << true;
        QTest::newRow("other address") << "POST" << own << "http://127.0.0.2:8181" << "" << true;
        QTest::newRow("other site") << "POST" << own << "http://evil.example" << "" << true;
        QTest::newRow("origin decides over referer") << "POST" << own << "http://evil.example" << "http://127.0.0.1:8181/" << true;
        QTest::newRow("other site, referer only") << "POST" << own << "" << "http://evil.example/form.html" << true;
        // The origin's host must equal the Host header as a whole; sharing only its beginning is
        // refused.
        QTest::newRow("name as prefix") << "POST" << own << "http://127.0.0.1.evil.example:8181" << "" << true;
        // An origin of "null", a file origin or one of another scheme never matches the Host.
        QTest::newRow("opaque origin") << "POST" << own << "null" << "" << true;
        QTest::newRow("local file") << "POST" << own << "file://" << "" << true;
        QTest::newRow("other scheme") << "POST" << own << "ftp://127.0.0.1:8181" << "" << true;
        // An Origin is refused when the request has no Host to compare it with.
        QTest::newRow("origin without host header") << "POST" << "" << "http://127.0.0.1:8181" << "" << true;
        QTest::newRow("post in lower case") << "post" << own << "http://evil.example" << "" << true;
        // Only writes are checked: a GET from another site is never refused.
        QTest::newRow("reading from another site") << "GET" << own << "http://evil.example" << "http://evil.example/" << false;
    }

    void writesFromAnotherSiteAreRefused()
    {
        QFETCH(QString, method);
        QFETCH(QString, host);
        QFETCH(QString, origin);
        QFETCH(QString, referer);
        QFETCH(bool, refused);
        Fixture f;
        f.request = Request(QStringLiteral("op=tasks&sub=new&TaskTitle=T"));
        f.request.method = method;
        f.request.host = host;
        f.request.origin = origin;
        f.request.referer = referer;
        f.request.tasks = &f.tasks;
        // IsCrossSiteWrite is checked directly and through Reply. A refused write gets 403 and the
        // "None available." page, and the tasks portlet is never called.
        QCOMPARE(VxPageDispatch::IsCrossSiteWrite(f.request), refused);
        const QString page = QString::fromUtf8(VxPageDispatch::Reply(f.request));
        QCOMPARE(f.request.status, refused ? 403 : 200);
        // A refused write never reaches the portlet, so nothing is stored.
        QCOMPARE(f.tasks.given.size(), refused ? 0 : 1);
        QCOMPARE(page.contains(QStringLiteral("None available.")), refused);
    }

    void shapingQueryKeepsWhatThePageReads_data()
    {
        QTest::addColumn<QByteArray>("query");
        QTest::addColumn<QByteArray>("shaped");
        // Shaping keeps only names the chosen page reads, in the order and raw spelling sent, so
        // for example the tracking and x1 pieces are dropped.
        QTest::newRow("junk after a letter") << QByteArray("op=persons&letter=B&x1=9&utm_source=a")
                                             << QByteArray("op=persons&letter=B");
        QTest::newRow("another page's parameter") << QByteArray("op=companies&personID=77&letter=C")
                                                  << QByteArray("op=companies&letter=C");
        // Every spelling and repeat of a read name is kept, undecoded, while the unread x is
        // dropped.
        QTest::newRow("order and spelling as sent") << QByteArray("Letter=b&x=1&OP=Persons&letter=%42")
                                                    << QByteArray("Letter=b&OP=Persons&letter=%42");
        // The op value is decoded to choose the page, per%73on becoming person, yet the pieces are
        // kept as sent.
        QTest::newRow("operation decoded") << QByteArray("op=per%73on&personID=a%2Bb&q=1")
                                           << QByteArray("op=per%73on&personID=a%2Bb");
        // The last op decides: board reads sub but not personID, so only the op pieces and sub
        // survive.
        QTest::newRow("the last op counts") << QByteArray("op=person&op=board&sub=form&personID=1")
                                            << QByteArray("op=person&op=board&sub=form");
        // With no op the page is welcome, which reads nothing, so the whole query is dropped.
        QTest::newRow("welcome reads no more") << QByteArray("x=1&letter=A") << QByteArray();
        // asVCard and style are read by every page and so are always kept.
        QTest::newRow("every page's own") << QByteArray("op=about&asVCard=1&style=2&junk")
                                          << QByteArray("op=about&asVCard=1&style=2");
        QTest::newRow("unknown operation") << QByteArray("op=nothing&letter=A") << QByteArray("op=nothing");
        QTest::newRow("tasks") << QByteArray("op=tasks&ownedBy=Ann&sub=x&rowid=Mw&delegatedTo=Bo&z=")
                               << QByteArray("op=tasks&ownedBy=Ann&sub=x&rowid=Mw&delegatedTo=Bo");
        // Empty pieces are dropped, as is a name with an empty value that the page does not read,
        // such as z=.
        QTest::newRow("empty pieces") << QByteArray("&&op=search&&xq=ad&") << QByteArray("op=search&xq=ad");
        // Names are matched after no percent-decoding, so %6Cetter is not letter and is dropped.
        QTest::newRow("an escaped name is another name") << QByteArray("op=persons&%6Cetter=A")
                                                         << QByteArray("op=persons");
    }

    void shapingQueryKeepsWhatThePageReads()
    {
        QFETCH(QByteArray, query);
        QFETCH(QByteArray, shaped);
        QCOMPARE(VxPageDispatch::ShapingQuery(query), shaped);
    }

    // A kept reply is found by the shaping query and made from it alone, so
    // a name the page reads must be one the shaping keeps, and no other.
    void shapedQueryMakesThePageOfTheWholeQuery_data()
    {
        // Each row's expected result is the status, the content type, the address-book calls, and
        // one board entry per portlet call listing its keys.
        QTest::addColumn<QByteArray>("query");
        QTest::addColumn<QStringList>("made"); // status, type, what the page read
        const QStringList person{"200", "text/html", "GetPersonForHash(P1)", "GetPersonAsQEL(uid-P1)"};
        const QStringList vCard{"200", "text/vcard; charset=windows-1252", "GetPersonForHash(P1)",
                                "GetVcardForPersonAsQJRN(uid-P1)"};
        QTest::newRow("personID") << QByteArray("op=person&personID=P1") << person;
        QTest::newRow("PERSONID") << QByteArray("op=person&PERSONID=P1") << person;
        // A name spelled with U+017F where personID has s is read as personID, so shaping must
        // keep it too.
        QTest::newRow("per\u017FonID") << QByteArray("op=person&per\xC5\xBFonID=P1") << person;
        QTest::newRow("a\u017FVCard") << QByteArray("op=person&personID=P1&a\xC5\xBFVCard=1") << vCard;
        QTest::newRow("ASVCARD") << QByteArray("op=person&ASVCARD&personID=P1") << vCard;
        QTest::newRow("\u017Fub") << QByteArray("op=board&\xC5\xBFub=portlet")
                                   << QStringList{"200", "text/html", "board:op,\u017Fub"};
        QTest::newRow("SUB") << QByteArray("op=board&SUB=portlet") << QStringList{"200", "text/html", "board:op,SUB"};
        // The exact spelling wins over one in another case, wherever it stands.
        QTest::newRow("spellings") << QByteArray("op=person&per\xC5\xBFonID=P2&personID=P1") << person;
        // A percent-escaped U+017F is not unescaped for matching, so personID is missing and the
        // page answers 400.
        QTest::newRow("an escaped \u017F is another name")
            << QByteArray("op=person&per%C5%BFonID=P1") << QStringList{"400", "text/html"};
        // A lone byte that is not valid UTF-8 matches no name, which also leaves personID missing.
        QTest::newRow("a \u017F that is no UTF-8") << QByteArray("op=person&per\xBFonID=P1")
                                                    << QStringList{"400", "text/html"};
    }

    void shapedQueryMakesThePageOfTheWholeQuery()
    {
        QFETCH(QByteArray, query);
        QFETCH(QStringList, made);
        // A fresh Fixture per call starts with empty logs. The params are set straight from
        // ParseParameters on the raw bytes, bypassing Request's query text.
        const auto make = [](const QByteArray &q) {
            Fixture f;
            f.request = Request(QString());
            f.request.params = VxHTTPRequestParser::ParseParameters(q);
            f.request.board = &f.board;
            VxPageDispatch::Reply(f.request);
            QStringList out{QString::number(f.request.status), QString::fromLatin1(f.request.type)};
            out += f.pages.calls;
            for (const Dictionary &given : f.board.given) {
                QStringList names;
                for (const QVariant &name : given.keys())
                    names << name.toString();
                out << QStringLiteral("board:") + names.join(QLatin1Char(','));
            }
            return out;
        };
        const QByteArray shaped = VxPageDispatch::ShapingQuery(query);
        // The shaped query must make exactly what the whole query makes; a name that a page reads
        // but shaping drops would show here as a different log or status.
        QCOMPARE(make(shaped), make(query));
        QCOMPARE(make(query), made);
    }

    void startPageFailsWithASidebarThatCouldNotBeRead()
    {
        Fixture f;
        f.tasks.status = 503;
        const QString page = f.page(QStringLiteral("op=start"));
        // One sidebar answering 503 fails the whole start page with that status, and the board's
        // sidebar is dropped as well.
        QCOMPARE(f.request.status, 503);
        QVERIFY(page.contains(QStringLiteral("None available.")));
        QVERIFY(!page.contains(QStringLiteral("<div class='sidebar'>")));
    }

    void frameTargetIsOnlyEverThisServer_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("src");
        // URL is percent-decoded, then HTML-escaped into the frame, so & becomes &amp;.
        QTest::newRow("page") << "qel%3Fop%3Dpersons%26letter%3DA" << "qel?op=persons&amp;letter=A";
        QTest::newRow("root") << "%2F" << "/";
        // Anything that is not a relative path on this server gives "/": an empty or absent URL, a
        // script, an absolute or scheme-relative address, or one with a leading blank.
        QTest::newRow("empty") << "" << "/";
        QTest::newRow("absent") << QString() << "/";
        QTest::newRow("script") << "javascript:alert(1)" << "/";
        QTest::newRow("elsewhere") << "http://elsewhere.example/" << "/";
        QTest::newRow("scheme-relative") << "//elsewhere.example/qel?op=a" << "/";
        QTest::newRow("leading blank") << "%20javascript:alert(1)" << "/";
        // An apostrophe is escaped as &#039;, so it cannot close the single-quoted SRC attribute.
        QTest::newRow("apostrophe") << "qel?op=x'y" << "qel?op=x&#039;y";
    }

    void frameTargetIsOnlyEverThisServer()
    {
        QFETCH(QString, url);
        QFETCH(QString, src);
        Fixture f;
        const QString target = url.isNull() ? QString() : QStringLiteral("&URL=") + url;
        const QString cols = f.page(QStringLiteral("op=splitCols") + target);
        // splitCols writes SRC in capitals and splitRows writes src in lower case; both exact
        // comparisons depend on that spelling.
        QCOMPARE(cols, QStringLiteral("<frameset cols='*,*'> <frame SRC='%1'> x </frame> <frame SRC='%1'> x </frame> </frameset>").arg(src));
        const QString rows = f.page(QStringLiteral("op=splitRows") + target);
        QCOMPARE(rows, QStringLiteral("<frameset rows='*,*'> <frame src='%1'> x </frame> <frame src='%1'> x </frame> </frameset>").arg(src));
        QVERIFY2(XmlError(cols).isEmpty(), qPrintable(XmlError(cols)));
    }
};

QTEST_MAIN(tst_VxPageDispatch)
#include "tst_VxPageDispatch.moc"
