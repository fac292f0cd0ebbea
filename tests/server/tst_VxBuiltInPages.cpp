/*
 * Builds pages through VxPageDispatch and VxBuiltInPages and checks them with the PageChecks
 * helpers. Every operation, with default preferences and with three switches on, must give
 * well-formed markup, no leftover placeholders and no \n. Further tests check fixed wording, the
 * look links on the settings page, the neighbourhood list with its escaping and link filtering,
 * the empty-list texts and the search page script. Tests that request pages create
 * AppWithPreferences first, which provides the application and preferences the pages read.
 */
#include "PageChecks.h"

#include "server/VxBuiltInPages.h"
#include "server/VxPageDispatch.h"

#include <QtTest>

using namespace PageChecks;

class tst_VxBuiltInPages : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Each operation gets two rows, one with defaults and one with every switch in the list below
    // turned on. The list also includes "nosuch" and the split pages next to the named ones.
    void everyPageIsWholeAndWellFormed_data()
    {
        QTest::addColumn<QString>("op");
        QTest::addColumn<bool>("everyOption");
        for (const char *op : {"welcome", "about", "settings", "search", "friends", "files", "start", "error",
                               "nosuch", "splitCols", "splitRows"}) {
            QTest::addRow("%s", op) << QString::fromLatin1(op) << false;
            QTest::addRow("%s, every option on", op) << QString::fromLatin1(op) << true;
        }
    }

    void everyPageIsWholeAndWellFormed()
    {
        QFETCH(QString, op);
        QFETCH(bool, everyOption);
        AppWithPreferences fixture;
        if (everyOption)
            for (const char *key : {"publishServerManagerDetails", "enableCompanyLogo", "control_FriendServers"})
                fixture.prefs().SetProperty(QLatin1String(key), true);
        // Besides op, the query carries a URL parameter and a parameter with percent-encoded
        // special characters. A page that copied request values into its markup unescaped would
        // then fail the XML check.
        VxPageRequest request = Request(QStringLiteral("op=") + op + QStringLiteral("&URL=qel%3Fop%3Dabout&x=%22'%3C%5B"));
        const QString page = VxPageDispatch::ProcessContentPage(op, request);
        // XmlError is empty when the page parses; otherwise its text is shown as the failure
        // message.
        QVERIFY2(XmlError(page).isEmpty(), qPrintable(XmlError(page)));
        QCOMPARE(Placeholders(page), QStringList());
        QVERIFY(!page.contains(QLatin1Char('\n')));
    }

    void correctedTexts()
    {
        // Exact sentences must be present, and none of the three pages may contain any of the
        // listed phrases.
        QVERIFY(VxBuiltInPages::Welcome().contains(QStringLiteral("<span class='headlineFirst'> Welcome to 'Corvello'! </span>")));
        QVERIFY(VxBuiltInPages::Welcome().contains(QStringLiteral("In case you have not, please enable cookies")));
        QVERIFY(VxBuiltInPages::About().contains(
            QStringLiteral("'Corvello' publishes your address book for any Mac, Windows or Linux user. Thus, your address book\r")));
        for (const QString &page : {VxBuiltInPages::Welcome(), VxBuiltInPages::About(), VxBuiltInPages::NoneAvailable()})
            for (const char *wrong : {"your have", "Welcome,", "OS X address book", "Futher", "an application,"})
                QVERIFY2(!page.contains(QLatin1String(wrong)), wrong);
    }

    void settingsLinksRequestThePageAgainWithALook()
    {
        AppWithPreferences fixture;
        const QString page = Page(QStringLiteral("op=settings"));
        // Both look links repeat op=settings with a style value of 1 or 2, with & written as &amp;
        // in the markup.
        QVERIFY(page.contains(QStringLiteral("<a href=\"qel?op=settings&amp;style=1\">Sea</a>")));
        QVERIFY(page.contains(QStringLiteral("<a href=\"qel?op=settings&amp;style=2\">Purist</a>")));
    }

    void neighbourhoodListsEachNeighbourInOrder()
    {
        // Neighbours are keyed by their address prefix and valued by their display name.
        Dictionary neighbours;
        neighbours.setValue(QStringLiteral("http://192.0.2.7:8080/qel?op="), QStringLiteral("Second <floor>"));
        neighbours.setValue(QStringLiteral("http://192.0.2.3:8081/qel?op="), QStringLiteral("First"));
        const QString page = VxBuiltInPages::NeighbourhoodPage(neighbours, QStringLiteral("none"));
        const QString b = QStringLiteral("http://192.0.2.7:8080/qel?op=");
        // The name is HTML-escaped, and the prefix gets search, persons, companies or groups
        // appended.
        QVERIFY(page.contains(QStringLiteral("<span class='normal'>Server <b>Second &lt;floor&gt;</b><br /> "
                                             "<a href='%1search' class='extern'>Search</a>, "
                                             "<a href='%1persons' class='extern'>Contacts</a>, "
                                             "<a href='%1companies' class='extern'>Companies</a>, "
                                             "<a href='%1groups' class='extern'>Groups</a>. </span><br /> ")
                                  .arg(b)));
        // Rows keep the order in which the Dictionary received them, Second before First, and are
        // not sorted by name. The no-neighbour text passed as the second argument must be absent.
        QVERIFY(page.indexOf(QStringLiteral("Second")) < page.indexOf(QStringLiteral("First")));
        QVERIFY(page.contains(QStringLiteral("<span class=\"headline\"> Neighborhood Servers</span>")));
        QVERIFY(!page.contains(QStringLiteral("none")));
    }

    void neighbourThatIsNoWebAddressIsNotLinked()
    {
        Dictionary neighbours;
        // Neither the javascript: address, the address containing a quote, nor the name belonging
        // to the first may appear in the page.
        neighbours.setValue(QStringLiteral("javascript:alert(1)//qel?op="), QStringLiteral("Evil"));
        neighbours.setValue(QStringLiteral("http://a.example/qel?op=' onclick='x"), QStringLiteral("Quote"));
        const QString page = VxBuiltInPages::NeighbourhoodPage(neighbours, QStringLiteral("Nobody."));
        QVERIFY(!page.contains(QStringLiteral("javascript")));
        QVERIFY(!page.contains(QStringLiteral("' onclick")));
        QVERIFY(!page.contains(QStringLiteral("Evil")));
    }

    void emptyNeighbourhood()
    {
        AppWithPreferences fixture;
        // With no neighbours and no files, the pages show their fallback sentences, each set
        // between carriage returns.
        QVERIFY(Page(QStringLiteral("op=friends")).contains(QStringLiteral("\rCurrently, no other servers are available.\r")));
        QVERIFY(Page(QStringLiteral("op=files")).contains(QStringLiteral("\rNo files available.\r")));
    }

    void searchScriptEncodesAndIgnoresStaleReplies()
    {
        AppWithPreferences fixture;
        const QString page = Page(QStringLiteral("op=search"));
        // The script appends the encoded field value to requestURL. It compares each reply's
        // number with latestRequest, so only the reply to the latest request counts.
        QVERIFY(page.contains(QStringLiteral("var requestURL = 'http://127.0.0.1:8181/qel?op=search&xq=';")));
        QVERIFY(page.contains(QStringLiteral("requestURL + encodeURIComponent(strName)")));
        QVERIFY(page.contains(QStringLiteral("number != latestRequest")));
        for (const char *id : {"name=\"frmStuff\"", "id=\"Form1\"", "id=\"Table2\"", "id=\"txtName\"",
                               "onkeyup=\"show_data(this.value);\"", "<span id=\"feedback\">./.</span>",
                               "<div id=\"nameList\">./.</div>"})
            QVERIFY2(page.contains(QLatin1String(id)), id);
    }
};

QTEST_MAIN(tst_VxBuiltInPages)
#include "tst_VxBuiltInPages.moc"
