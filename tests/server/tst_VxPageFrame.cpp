/*
 * Tests VxPageFrame::Fill, which replaces double-bracketed placeholders in a page body with text
 * taken from the request and from the preferences of an AppWithPreferences fixture. Each test
 * builds the fixture, then a VxPageRequest through the PageChecks helpers, then fills a body and
 * checks the result. The checks cover well-formed XML, leftover placeholders, escaping of values
 * from preferences or the query, and which controls the preferences switch on. One data-driven
 * test pins the single-pass fill against a plain replace of each known name in a fixed order, and
 * another shows that a setting changed between two fills shows in the second.
 */
#include "PageChecks.h"

#include "server/VxBuiltInPages.h"
#include "server/VxNavigationBar.h"
#include "server/VxPageFrame.h"

#include <QtTest>

using namespace PageChecks;

namespace {
// A minimal body of head, company logo and foot placeholders with CR line ends; filled, it must
// grow into a whole XHTML document, so most tests use it to get the full frame.
const QString frameOnly = QStringLiteral("[[head]]\r[[companyLogo]]\r<p>x</p>\r[[foot]]");
}

class tst_VxPageFrame : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // For a framed page the filled text must parse as XML, hold no placeholder, open with the
    // XHTML Strict doctype, link the style sheet through qel?op=style, and end with the closing
    // body and html tags followed by a CR.
    void framedBodyBecomesWholeDocument()
    {
        AppWithPreferences fixture;
        VxPageRequest request = Request(QStringLiteral("op=about"));
        const QString page = VxPageFrame::Fill(frameOnly, request);
        QVERIFY2(XmlError(page).isEmpty(), qPrintable(XmlError(page)));
        QCOMPARE(Placeholders(page), QStringList());
        QVERIFY(page.startsWith(QStringLiteral("<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Strict//EN\"")));
        QVERIFY(page.contains(QStringLiteral("<link rel=\"stylesheet\" type=\"text/css\" href=\"qel?op=style\"/>")));
        QVERIFY(page.contains(QStringLiteral("Generated using <b>Corvello</b>.")));
        QVERIFY(page.endsWith(QStringLiteral("</body></html>\r")));
        // Pins the number of CR line ends in the raw head, so any change to its layout shows up
        // here.
        QCOMPARE(VxPageFrame::Head().count(QLatin1Char('\r')), 30);
    }

    void unframedBodiesKeepTheirText()
    {
        AppWithPreferences fixture;
        VxPageRequest request = Request(QStringLiteral("op=search&xq=a"));
        // A body without placeholders comes back exactly as it went in.
        QCOMPARE(VxPageFrame::Fill(QStringLiteral("<frameset/>"), request), QStringLiteral("<frameset/>"));
        // every occurrence, whatever the letter case of the name
        QCOMPARE(VxPageFrame::Fill(QStringLiteral("<a href='http://[[host]]/a'/><a href='http://[[HOST]]/b'/>"), request),
                 QStringLiteral("<a href='http://127.0.0.1:8181/a'/><a href='http://127.0.0.1:8181/b'/>"));
        // a placeholder no step knows stays
        QCOMPARE(VxPageFrame::Fill(QStringLiteral("[[portlet.9]]"), request), QStringLiteral("[[portlet.9]]"));
    }

    void hostIsTheAcceptingAddressNotThePreference()
    {
        AppWithPreferences fixture;
        fixture.prefs().SetProperty(QStringLiteral("HTTPPortNumber"), QStringLiteral("9999"));
        VxPageRequest request = Request(QString(), 8282);
        QCOMPARE(VxPageFrame::Fill(QStringLiteral("[[host]]"), request), QStringLiteral("127.0.0.1:8282"));
        request.localAddress = QHostAddress(QStringLiteral("::1"));
        QCOMPARE(VxPageFrame::Fill(QStringLiteral("[[host]]"), request), QStringLiteral("[::1]:8282"));
    }

    // With publishServerManagerDetails on, the footer shows the manager as a mailto link, then the
    // server and company names. The expected text shows & becoming &amp;, < and > becoming
    // entities, and [ becoming &#091;, so a server name that holds [[head]] is not filled a second
    // time.
    void footerFollowsItsPreferences()
    {
        AppWithPreferences fixture;
        fixture.prefs().SetProperty(QStringLiteral("publishServerManagerDetails"), true);
        fixture.prefs().SetProperty(QStringLiteral("serverManagerName"), QStringLiteral("Tom & Jerry"));
        fixture.prefs().SetProperty(QStringLiteral("serverManagerEmail"), QStringLiteral("it@acme.example"));
        fixture.prefs().SetProperty(QStringLiteral("serverName"), QStringLiteral("<b>[[head]]"));
        fixture.prefs().SetProperty(QStringLiteral("serverCompanyName"), QStringLiteral("ACME"));
        VxPageRequest request = Request(QString());
        const QString page = VxPageFrame::Fill(frameOnly, request);
        QVERIFY(page.contains(QStringLiteral("<div class=\"footer\">Local technical support:  "
                                             "<a href='mailto:it@acme.example'>Tom &amp; Jerry</a>. "
                                             "Server '&lt;b&gt;&#091;&#091;head]]' @ ACME.</div>")));
        QVERIFY2(XmlError(page).isEmpty(), qPrintable(XmlError(page)));
    }

    // An invalid QVariant (unset) means the preference is never set, so its default applies: the
    // "defaults" row expects both split controls and no friend-servers control.
    void headControlsFollowTheirPreferences_data()
    {
        QTest::addColumn<QVariant>("hsplit");
        QTest::addColumn<QVariant>("vsplit");
        QTest::addColumn<QVariant>("friends");
        QTest::addColumn<QStringList>("controls");
        const QVariant unset;
        QTest::newRow("defaults") << unset << unset << unset << QStringList{"HSplit", "VSplit"};
        QTest::newRow("vertical only") << QVariant(false) << unset << unset << QStringList{"VSplit"};
        QTest::newRow("horizontal only") << unset << QVariant(false) << unset << QStringList{"HSplit"};
        QTest::newRow("none") << QVariant(false) << QVariant(false) << unset << QStringList{};
        QTest::newRow("friends") << QVariant(false) << QVariant(false) << QVariant(true) << QStringList{"Friends..."};
        QTest::newRow("all") << unset << unset << QVariant(true) << QStringList{"HSplit", "VSplit", "Friends..."};
    }

    // Sets only the valid values, fills the frame for op=welcome, and collects the labels of links
    // whose text is one of the three control names, in page order, so both presence and order are
    // compared.
    void headControlsFollowTheirPreferences()
    {
        QFETCH(QVariant, hsplit);
        QFETCH(QVariant, vsplit);
        QFETCH(QVariant, friends);
        QFETCH(QStringList, controls);
        AppWithPreferences fixture;
        if (hsplit.isValid())
            fixture.prefs().SetProperty(QStringLiteral("control_HSplit"), hsplit);
        if (vsplit.isValid())
            fixture.prefs().SetProperty(QStringLiteral("contro_VSplit"), vsplit);
        if (friends.isValid())
            fixture.prefs().SetProperty(QStringLiteral("control_FriendServers"), friends);
        VxPageRequest request = Request(QStringLiteral("op=welcome"));
        const QString page = VxPageFrame::Fill(frameOnly, request);
        QStringList shown;
        // Static, so the pattern is compiled once for all rows; capture group 1 is the link's
        // label.
        static const QRegularExpression label(QStringLiteral("<a [^>]*>(HSplit|VSplit|Friends\\.\\.\\.)</a>"));
        for (auto it = label.globalMatch(page); it.hasNext();)
            shown << it.next().captured(1);
        QCOMPARE(shown, controls);
    }

    // With both flags true, SplitControls gives a horizontal and a vertical link whose URL
    // parameter is the percent-encoded qel?query, with &amp; between the href's parameters.
    void splitControlsCarryTheWholePage()
    {
        const QString controls = VxPageFrame::SplitControls(QStringLiteral("op=persons&letter=A"), true, true);
        QVERIFY(controls.contains(QStringLiteral("title=\"Horizontal split view\" "
                                                 "href=\"qel?op=splitCols&amp;URL=qel%3Fop%3Dpersons%26letter%3DA\"")));
        QVERIFY(controls.contains(QStringLiteral("title=\"Vertical split view\" "
                                                 "href=\"qel?op=splitRows&amp;URL=qel%3Fop%3Dpersons%26letter%3DA\"")));
        // what the link carries, decoded once, is a page of this server
        const QString carried = QUrl::fromPercentEncoding("qel%3Fop%3Dpersons%26letter%3DA");
        QCOMPARE(VxBuiltInPages::FrameTarget(carried), QStringLiteral("qel?op=persons&letter=A"));
        // quotes and brackets of a hostile query stay encoded
        const QString hostile = VxPageFrame::SplitControls(QStringLiteral("op=x\"'<>[[head]]"), true, false);
        QVERIFY(hostile.contains(QStringLiteral("URL=qel%3Fop%3Dx%22%27%3C%3E%5B%5Bhead%5D%5D\"")));
    }

    // [[self]] is the query escaped for an attribute value: & becomes &amp;, " becomes &quot;, '
    // becomes &#039;, < and > become entities and [ becomes &#091;, so the [[styles]] inside the
    // query is not filled.
    void selfIsTheQueryForAnAttribute()
    {
        AppWithPreferences fixture;
        VxPageRequest request = Request(QStringLiteral("op=settings&a=\"'<>[[styles]]"));
        QCOMPARE(VxPageFrame::Fill(QStringLiteral("qel?[[self]]"), request),
                 QStringLiteral("qel?op=settings&amp;a=&quot;&#039;&lt;&gt;&#091;&#091;styles]]"));
    }

    // Each row gives a query and the style cookie expected after filling the settings page,
    // starting from "old". Only style=1 and style=2 replace it; a line feed, extra cookie
    // attributes or an unknown look leave it as it was.
    void styleParameterBecomesTheCookie_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QString>("cookie");
        QTest::newRow("purist") << "op=settings&style=2" << "2";
        QTest::newRow("sea") << "op=settings&style=1" << "1";
        QTest::newRow("no parameter") << "op=settings" << "old";
        QTest::newRow("line feed") << "op=settings&style=2%0Ax" << "old";
        QTest::newRow("attributes") << "op=settings&style=2%3B%20Domain%3Dexample.org" << "old";
        QTest::newRow("unknown look") << "op=settings&style=3" << "old";
    }

    // The settings page is filled only for its effect on request.cookies; the count shows that no
    // other cookie is added.
    void styleParameterBecomesTheCookie()
    {
        QFETCH(QString, query);
        QFETCH(QString, cookie);
        AppWithPreferences fixture;
        VxPageRequest request = Request(query);
        request.cookies.setValue(QStringLiteral("style"), QStringLiteral("old"));
        VxPageFrame::Fill(VxBuiltInPages::Settings(), request);
        QCOMPARE(request.cookies.value(QStringLiteral("style")).toString(), cookie);
        QCOMPARE(request.cookies.count(), 1);
    }

    // With enableCompanyLogo unset the placeholder fills to nothing; once it is set,
    // companyLogoURL goes into src with & and ' escaped.
    void companyLogoFollowsItsPreferences()
    {
        AppWithPreferences fixture;
        VxPageRequest request = Request(QString());
        QCOMPARE(VxPageFrame::Fill(QStringLiteral("[[companyLogo]]"), request), QString());
        fixture.prefs().SetProperty(QStringLiteral("enableCompanyLogo"), true);
        fixture.prefs().SetProperty(QStringLiteral("companyLogoURL"), QStringLiteral("http://x.example/l.png?a=1&b='2'"));
        QCOMPARE(VxPageFrame::Fill(QStringLiteral("[[companyLogo]]"), request),
                 QStringLiteral("<div style='float:right; display: inline;'><img class='imgNoBorder' "
                                "src='http://x.example/l.png?a=1&amp;b=&#039;2&#039;' alt='Company Logo'/> </div>"));
    }

    // The pass fills the page in one go, its head and foot made once per
    // change of the settings; the page is the same as filling one name after
    // another in the fixed order, each everywhere, would give.
    void onePassFillsAsNameAfterName_data()
    {
        // The rows cover nested and surrounding brackets, names in mixed case, unknown and
        // unfinished placeholders, and the real About and Settings pages.
        QTest::addColumn<QString>("body");
        QTest::newRow("frame") << frameOnly;
        QTest::newRow("every name, twice, any case")
            << QStringLiteral("[[HOST]][[head]][[Foot]][[mainnavigation]][[footerInfo]][[companyLogo]]"
                              "[[splitControls]][[SELF]][[friendServersControl]][[styles]][[emb]][[host]][[foot]]");
        // For "[[[host]]]" a plain search finds [[host]] one bracket in, so the expected text
        // keeps the outer brackets as text; the pass must do the same.
        QTest::newRow("brackets around and between")
            << QStringLiteral("[[[host]]] [[[[head]]]] [[host [[host]] ]] [[ [[emb]] x]]");
        QTest::newRow("unknown and unfinished") << QStringLiteral("[[portlet.1]] [[a-very-long-name-that-is-no-placeholder]] [[styles");
        QTest::newRow("about page") << VxBuiltInPages::About();
        QTest::newRow("settings page") << VxBuiltInPages::Settings();
    }

    void onePassFillsAsNameAfterName()
    {
        QFETCH(QString, body);
        AppWithPreferences fixture;
        fixture.prefs().SetProperty(QStringLiteral("control_FriendServers"), true);
        fixture.prefs().SetProperty(QStringLiteral("enableCompanyLogo"), true);
        fixture.prefs().SetProperty(QStringLiteral("publishServerManagerDetails"), true);
        // The quote and the [[host]] in the query check that values taken from the query stay
        // escaped and are not filled again.
        const QString query = QStringLiteral("op=persons&letter=B&x=\"[[host]]");
        // Fills one name on its own, with a fresh request each time, because Fill can change the
        // request's cookies.
        const auto value = [&](const char *name) {
            VxPageRequest alone = Request(query);
            return VxPageFrame::Fill(QStringLiteral("[[") + QLatin1String(name) + QStringLiteral("]]"), alone);
        };
        // Head(), Foot() and the navigation code go in raw, so any names inside them are left for
        // the steps after them, in this order.
        const QList<std::pair<const char *, QString>> steps = {
            {"host", value("host")},
            {"head", VxPageFrame::Head()},
            {"foot", VxPageFrame::Foot()},
            {"mainNavigation", VxNavigationBar::GetNavigationCode(QStringLiteral("persons"))},
            {"footerInfo", value("footerInfo")},
            {"companyLogo", value("companyLogo")},
            {"splitControls", value("splitControls")},
            {"self", value("self")},
            {"friendServersControl", value("friendServersControl")},
            {"styles", value("styles")},
            {"emb", value("emb")},
        };
        QString expected = body;
        // Each name is replaced everywhere, in any letter case, before the next name is looked
        // for.
        for (const auto &[name, text] : steps)
            expected.replace(QStringLiteral("[[") + QLatin1String(name) + QStringLiteral("]]"), text, Qt::CaseInsensitive);
        VxPageRequest request = Request(query);
        QCOMPARE(VxPageFrame::Fill(body, request), expected);
    }

    // The split-columns link is present by default and gone once control_HSplit is false, so a
    // frame made by an earlier fill is not reused after a setting changes.
    void frameFollowsASettingChange()
    {
        AppWithPreferences fixture;
        VxPageRequest request = Request(QStringLiteral("op=about"));
        QVERIFY(VxPageFrame::Fill(frameOnly, request).contains(QStringLiteral("qel?op=splitCols")));
        fixture.prefs().SetProperty(QStringLiteral("control_HSplit"), false);
        QVERIFY(!VxPageFrame::Fill(frameOnly, request).contains(QStringLiteral("qel?op=splitCols")));
    }

    // The yyyy-MM-dd hh:mm:ss form sorts as text in time order, so string comparison checks that
    // the filled time lies between the readings taken before and after it.
    void timeIsTheLocalDateTime()
    {
        AppWithPreferences fixture;
        VxPageRequest request = Request(QString());
        const QString before = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
        const QString time = VxPageFrame::Fill(QStringLiteral("[[time]]"), request);
        const QString after = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
        QVERIFY2(time >= before && time <= after, qPrintable(time));
    }
};

// QTEST_MAIN runs each private slot as a test; the moc include is needed because the Q_OBJECT
// class is declared in this source file.
QTEST_MAIN(tst_VxPageFrame)
#include "tst_VxPageFrame.moc"
