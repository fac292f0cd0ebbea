/*
 * Tests the person page that a SiteFixture serves for a card written to a temporary vCard file.
 * OneCard writes one card, starts a site on that file and asks the site's pages for the card's
 * person ID; page() then requests op=person with that ID. Expected rows are built with
 * VxPersonPage::GetPersonRow, so the tests pin the values and their order rather than the row
 * markup. The cases cover every row with its label, optional and computed rows, values that hold
 * markup or placeholders, rereading a changed file, 404 replies for unknown or deleted cards, and
 * a sweep over real exports when they are present.
 */
#include "SiteFixture.h"
#include "VCardFixtures.h"

#include "core/VxTools.h"
#include "pages/VxPersonPage.h"
#include "pages/VxQELXHTML.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

using namespace PageChecks;
using VCardFixtures::card;
using VCardFixtures::writeFile;

namespace {

// The directory of real exports; everyRealExportHasItsPage skips itself when it does not exist.
QString exports() { return VCardFixtures::exportsDir(); }

// The page of the only card of a book made of the given content lines.
struct OneCard
{
    // Members are built in declaration order, so dir exists before file's initializer calls
    // dir.filePath. The site starts only after the card is written, and id comes from the site's
    // pages.
    explicit OneCard(const QByteArray &body) : file(dir.filePath(QStringLiteral("one.vcf")))
    {
        writeFile(file, card("one", body));
        site.reset(new SiteFixture(file));
        id = site->pages().GetHashForPerson(QStringLiteral("one"));
    }
    // Each call is a new request, so a rewrite of the file between calls shows in the next reply.
    SiteFixture::Reply page() { return site->get(QStringLiteral("op=person&personID=") + id); }
    QTemporaryDir dir;
    QString file;
    std::unique_ptr<SiteFixture> site;
    QString id;
};

QString row(const QString &label, const QString &value)
{
    return VxPersonPage::GetPersonRow(label, value);
}

} // namespace

class tst_VxPersonPage : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void everyRowWithItsLabel()
    {
        OneCard one("N:Keller;Anna;Maria;Dr.;\r\nNICKNAME:Annie\r\nTITLE:Chief Pilot\r\nORG:Müller & Söhne's GmbH;Flight Test\r\n"
                    "BDAY:1970-03-14\r\nURL:www.keller.example\r\n"
                    "EMAIL;TYPE=WORK:anna+work@keller.example\r\nEMAIL;TYPE=HOME:anna@home.example\r\n"
                    "ADR;TYPE=WORK:;;Hauptstr. 1;Zürich;ZH;8001;Switzerland\r\nADR;TYPE=HOME:;;Elm Road 2;Leeds;;;\r\n"
                    "TEL;TYPE=WORK:+41 1\r\nitem1.TEL:+41 2\r\nitem1.X-ABLabel:Boat\r\n"
                    "X-ICQ:12345\r\nX-JABBER;TYPE=HOME:anna@jabber.example\r\nX-AIM:annaaim\r\nX-MSN:anna@msn.example\r\n"
                    "NOTE;ENCODING=QUOTED-PRINTABLE:one=0D=0Atwo=0Dthree=0Afour\r\nREV:2024-06-08T13:05:00Z\r\n");
        const SiteFixture::Reply reply = one.page();
        const QString page = reply.body;
        QCOMPARE(reply.status, 200);
        QVERIFY2(XmlError(page).isEmpty(), qPrintable(XmlError(page)));
        QCOMPARE(Placeholders(page), QStringList());
        const QString host = QStringLiteral("http://127.0.0.1:8181");
        // The second piece joins every row into one string, so the rows must appear in this order
        // with nothing between them, up to the closing table and the modified time.
        const QStringList expected = {
            host + QStringLiteral("/card.vcf?op=person&amp;personID=") + one.id
                + QStringLiteral("&amp;asVCard=1'>Copy to local addressbook</a>"),
            row(QString(), QStringLiteral("<span class='headline'>Dr. Keller, Anna Maria.<br/>Annie [Nickname]<br/>Chief Pilot</span>"))
                + row(QString(), QStringLiteral("Born 03.14.1970")) + row(QString(), QStringLiteral("&#160;"))
                + row(QStringLiteral("Organisation"),
                      QStringLiteral("<b><a href='") + host
                          + QStringLiteral("/qel?op=company&amp;companyName=M%C3%BCller%20%26%20S%C3%B6hne%27s%20GmbH'>"
                                           "Müller &amp; Söhne&#039;s GmbH</a> </b>"))
                + row(QStringLiteral("Department"), QStringLiteral("Flight Test"))
                + row(QStringLiteral("Homepage"), QStringLiteral("<a href='http://www.keller.example' target='_blank' "
                                                                 "class='extern'>www.keller.example</a>"))
                + row(QStringLiteral("Email"),
                      QStringLiteral("<a href='mailto:anna%2Bwork@keller.example' class='extern'>anna+work@keller.example</a> [Work]"
                                     "<br/><a href='mailto:anna@home.example' class='extern'>anna@home.example</a> [Home]"))
                + row(QStringLiteral("Address"),
                      QStringLiteral("Hauptstr. 1, 8001 Zürich, ZH, Switzerland [Work]<br/>Elm Road 2, Leeds [Home]"))
                + row(QStringLiteral("Phone"), QStringLiteral("+41 1 [Work]<br/>+41 2 [Boat]"))
                + row(QStringLiteral("ICQ"), QStringLiteral("<a href='icq:12345' class='extern'>12345</a> [Other]"))
                + row(QStringLiteral("Jabber"),
                      QStringLiteral("<a href='xmpp:anna@jabber.example' class='extern'>anna@jabber.example</a> [Home]"))
                + row(QStringLiteral("AIM"), QStringLiteral("<a href='aim:annaaim' class='extern'>annaaim</a> [Other]"))
                + row(QStringLiteral("MSN"), QStringLiteral("<a href='msn:anna@msn.example' class='extern'>anna@msn.example</a> [Other]"))
                + row(QString(), QStringLiteral("&#160;"))
                + row(QStringLiteral("Notes"), QStringLiteral("one<br/>two<br/>three<br/>four"))
                + QStringLiteral("</table><br/>&#160;<br/><hr/>Modified 2024-06-08 "),
        };
        for (const QString &piece : expected)
            QVERIFY2(page.contains(piece), qPrintable(piece));
        // This card sets no value after "Created", and the footer still closes its divs.
        QVERIFY(page.contains(QStringLiteral(". Created .</div> </div>")));
    }

    void optionalRows_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("present");
        QTest::addColumn<QString>("absent");
        // The organisation row shows a dash when no ORG is given, and no Born row appears without
        // a BDAY.
        QTest::newRow("no birthday, no company") << QByteArray("N:A;B;;;\r\n")
                                                 << row(QStringLiteral("Organisation"), QStringLiteral("-")) << "Born";
        // A birthday without a year prints month and day only, with no 0000 year.
        QTest::newRow("birthday without year") << QByteArray("N:A;B;;;\r\nBDAY:--0314\r\n")
                                               << row(QString(), QStringLiteral("Born 03.14")) << "0000";
        QTest::newRow("https homepage") << QByteArray("N:A;;;;\r\nURL:HTTPS://x.example/a?b=1&c='2'\r\n")
                                        << "<a href='HTTPS://x.example/a?b=1&amp;c=&#039;2&#039;' target" << "http://HTTPS";
        QTest::newRow("host and port") << QByteArray("N:A;;;;\r\nURL:localhost:8080/x\r\n")
                                       << "<a href='http://localhost:8080/x' target" << "Notes";
        // javascript: and data: URLs appear as plain, escaped text in the Homepage row and never
        // as a link.
        QTest::newRow("script homepage") << QByteArray("N:A;;;;\r\nURL:javascript:alert(1)\r\nEMAIL:a@b.example\r\n")
                                         << row(QStringLiteral("Homepage"), QStringLiteral("javascript:alert(1)")) << "href='javascript";
        QTest::newRow("data homepage") << QByteArray("N:A;;;;\r\nURL:data:text/html,<b>x</b>\r\n")
                                       << row(QStringLiteral("Homepage"), QStringLiteral("data:text/html,&lt;b&gt;x&lt;/b&gt;"))
                                       << "href='data";
        QTest::newRow("computed homepage") << QByteArray("N:A;;;;\r\nEMAIL:a@first.example\r\nEMAIL:b@second.example\r\nEMAIL:nodomain\r\n")
                                           << "<a href='http://www.second.example/' target='_blank' class='extern'>http://www.second.example/</a> [computed]"
                                           << "first.example/";
        QTest::newRow("no domain, no homepage") << QByteArray("N:A;;;;\r\nEMAIL:nodomain\r\n") << "Email" << "Homepage";
        // An address without a postcode leaves no empty part, so ",  Town" with two spaces never
        // appears.
        QTest::newRow("address without postcode") << QByteArray("N:A;;;;\r\nADR:;;Street 1;Town;;;\r\n")
                                                  << "Street 1, Town [Other]" << ",  Town";
        // An address holding only a country shows the country alone, with no comma before it.
        QTest::newRow("address with a country only") << QByteArray("N:A;;;;\r\nADR:;;;;;;Norway\r\n") << "> Norway [Other] <" << ", Norway";
    }

    void optionalRows()
    {
        QFETCH(QByteArray, body);
        QFETCH(QString, present);
        QFETCH(QString, absent);
        OneCard one(body);
        const QString page = one.page().body;
        QVERIFY2(XmlError(page).isEmpty(), qPrintable(XmlError(page)));
        QVERIFY2(page.contains(present), qPrintable(present));
        QVERIFY2(!page.contains(absent), qPrintable(absent));
    }

    void hostileValuesStayText()
    {
        // Values carry markup, placeholders, a javascript: URL and quotes that would end an
        // attribute.
        OneCard one("N:<b>x</b>;Eve;;;\r\nNICKNAME:<script>alert(1)</script>\r\nORG:[[foot]]\r\n"
                    "NOTE:[[head]] and <img src=x onerror=alert(1)>\r\nURL:javascript:alert(1)\r\n"
                    "EMAIL:x'onmouseover='alert(1)@evil.example\r\nX-JABBER:a'b@c.example\r\n");
        const QString page = one.page().body;
        QVERIFY2(XmlError(page).isEmpty(), qPrintable(XmlError(page)));
        QCOMPARE(Placeholders(page), QStringList());
        // Each string would show a value turned into live markup, a script link or an attribute
        // broken by a quote.
        for (const char *never : {"<b>x", "<script>alert", "<img", "href='javascript", "onmouseover='alert", "xmpp:a'b"})
            QVERIFY2(!page.contains(QLatin1String(never)), never);
        // one head and one foot: the note's placeholders stayed text
        QCOMPARE(page.count(QStringLiteral("<head>")), 1);
        QCOMPARE(page.count(QStringLiteral("<div class=\"footer\">")), 1);
        // The note's [[head]] appears with &#091;, which is why there is still only one head and
        // one footer.
        QVERIFY(page.contains(QStringLiteral("&#091;&#091;head]] and &lt;img")));
    }

    // The page reads the card file on every request: after the rewrite the new note shows. An
    // unknown ID, an empty ID and a deleted file each give a well-formed 404 page saying "None
    // available.".
    void liveCardAndMissingCards()
    {
        OneCard one("N:Berg;Anna;;;\r\nNOTE:old note\r\n");
        QVERIFY(one.page().body.contains(QStringLiteral("old note")));
        writeFile(one.file, card("one", "N:Berg;Anna;;;\r\nNOTE:new note\r\n"));
        QVERIFY(one.page().body.contains(QStringLiteral("new note")));

        for (const QString &id : {QStringLiteral("00000000-00000000-00000000-00000000"), QString()}) {
            const SiteFixture::Reply unknown = one.site->get(QStringLiteral("op=person&personID=") + id);
            QCOMPARE(unknown.status, 404);
            QVERIFY(unknown.body.contains(QStringLiteral("None available.")));
        }
        QVERIFY(QFile::remove(one.file));
        const SiteFixture::Reply deleted = one.page();
        QCOMPARE(deleted.status, 404);
        QVERIFY(deleted.body.contains(QStringLiteral("None available.")));
        QVERIFY2(XmlError(deleted.body).isEmpty(), qPrintable(XmlError(deleted.body)));
    }

    // Every contact of the real exports must get a 200 page whose headline begins with its escaped
    // nice name; the card's file name goes into each failure message.
    void everyRealExportHasItsPage()
    {
        if (!QFileInfo::exists(exports()))
            QSKIP("the real vCard exports are not here");
        SiteFixture site(exports());
        VxQELXHTML &pages = site.pages();
        QVERIFY(!pages.allContacts.isEmpty());
        // std::as_const keeps the range-for from detaching the shared Qt container.
        for (const AddressBookContact &c : std::as_const(pages.allContacts)) {
            const SiteFixture::Reply reply =
                site.get(QStringLiteral("op=person&personID=") + pages.GetHashForPerson(c.UniqueID()));
            QCOMPARE(reply.status, 200);
            QVERIFY2(XmlError(reply.body).isEmpty(), qPrintable(c.File() + XmlError(reply.body)));
            const QString name = pages.GetNiceNameForContact(c);
            QVERIFY2(!name.isEmpty(), qPrintable(c.File()));
            QVERIFY2(reply.body.contains(QStringLiteral("<span class='headline'>") + VxTools::HTMLForText(name)),
                     qPrintable(c.File() + QStringLiteral(": ") + name));
        }
    }
};

QTEST_MAIN(tst_VxPersonPage)
#include "tst_VxPersonPage.moc"
