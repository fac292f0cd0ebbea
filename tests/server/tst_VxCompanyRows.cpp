/*
 * Loads address books into a SiteFixture and requests VxQELXHTML's company pages from it: the full
 * list, the per-letter lists, each company's members page, and the company link on each person's
 * page. companyRows extracts each row's link query, shown name and member cell. companyNameOf
 * reads the company back from the query the way the server parses it, so every name makes a full
 * round trip through markup escaping and URL encoding. Expected results come either from the
 * loaded contacts themselves or from small books written to a temporary directory.
 */
#include "SiteFixture.h"
#include "VCardFixtures.h"

#include "pages/VxQELXHTML.h"
#include "server/VxHTTPRequestParser.h"

#include <QRegularExpression>
#include <QScopeGuard>
#include <QSet>
#include <QTemporaryDir>
#include <QtTest>

using namespace PageChecks;
using VCardFixtures::card;
using VCardFixtures::writeFile;

namespace {

// The sample contacts kept in the source tree; CORVELLO_SOURCE_DIR is supplied by the build.
const QString kSample = QStringLiteral(CORVELLO_SOURCE_DIR "/examples/contacts");

struct CompanyRow
{
    QString query; // the link's query, as a browser sends it
    QString name;  // as the page shows it
    // The raw markup of the member cell, from which SiteFixture::PersonIDs or the exact link text
    // is read.
    QString members;
};

QList<CompanyRow> companyRows(const QString &page)
{
    static const QRegularExpression row(QStringLiteral("href=\"http://127.0.0.1:8181/qel\\?(op=company&amp;companyName=[^\"]*)\">\r"
                                                       "([^\r]*)\r</a>\r</td>\r<td [^>]*> (.*?) </td>\r</tr>"));
    QList<CompanyRow> rows;
    for (auto it = row.globalMatch(page); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        // &amp; in the captured query is turned back into &, so the query can be requested exactly
        // as a browser would send it.
        rows << CompanyRow{m.captured(1).replace(QStringLiteral("&amp;"), QStringLiteral("&")), m.captured(2), m.captured(3)};
    }
    return rows;
}

// The company name the web server reads from a link's query.
QString companyNameOf(const QString &query)
{
    // Decodes through the server's own parameter parser, so the name compared is the one the
    // server would look up.
    return VxHTTPRequestParser::ParseParameters(query.toUtf8()).value(QStringLiteral("companyName")).toString();
}


// Writes the cards to book.vcf inside dir and returns the path. The file lasts only as long as
// dir.
QString bookOf(const QTemporaryDir &dir, const QByteArray &cards)
{
    const QString path = dir.filePath(QStringLiteral("book.vcf"));
    writeFile(path, cards);
    return path;
}

} // namespace

class tst_VxCompanyRows : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void everyCompanyListsExactlyItsMembers_data()
    {
        QTest::addColumn<QString>("book");
        QTest::newRow("sample") << kSample;
        QTest::newRow("real exports") << VCardFixtures::exportsDir();
    }

    void everyCompanyListsExactlyItsMembers()
    {
        QFETCH(QString, book);
        // Only the second row depends on files outside the repository, so only it can be skipped.
        if (!QFileInfo::exists(book))
            QSKIP("the real vCard exports are not here");
        SiteFixture site(book);
        VxQELXHTML &pages = site.pages();
        // who works where, from the cards themselves
        QMap<QString, QStringList> staff;
        for (const AddressBookContact &c : std::as_const(pages.allContacts))
            if (!c.CompanyName().Text().isEmpty())
                staff[c.CompanyName().Text()] << pages.GetHashForPerson(c.UniqueID());
        QVERIFY(!staff.isEmpty());

        const SiteFixture::Reply all = site.get(QStringLiteral("op=companies"));
        QCOMPARE(all.status, 200);
        QVERIFY2(XmlError(all.body).isEmpty(), qPrintable(XmlError(all.body)));
        QCOMPARE(Placeholders(all.body), QStringList());
        // No letter is selected on the full list, so it has no subMenuDown tab; each letter page
        // below has exactly one.
        QCOMPARE(all.body.count(QStringLiteral("subMenuDown")), 0);
        const QList<CompanyRow> rows = companyRows(all.body);
        // Equal counts here, together with the distinct count after the loop, mean every company
        // appears exactly once.
        QCOMPARE(rows.size(), staff.size());
        QStringList listed;
        for (const CompanyRow &row : rows) {
            const QString company = companyNameOf(row.query);
            QVERIFY2(staff.contains(company), qPrintable(row.query));
            listed << company;
            QCOMPARE(SiteFixture::PersonIDs(row.members), staff.value(company));

            const SiteFixture::Reply members = site.get(row.query);
            QCOMPARE(members.status, 200);
            QVERIFY2(XmlError(members.body).isEmpty(), qPrintable(company + XmlError(members.body)));
            QCOMPARE(Placeholders(members.body), QStringList());
            // The heading uses the name as shown on the list, which is the escaped form.
            QVERIFY(members.body.contains(QStringLiteral("Members of '") + row.name + QLatin1Char('\'')));
            QStringList onPage = SiteFixture::PersonIDs(members.body);
            QStringList expected = staff.value(company);
            onPage.sort();
            expected.sort();
            QCOMPARE(onPage, expected);
        }
        QCOMPARE(QSet<QString>(listed.begin(), listed.end()).size(), staff.size());

        // the letter pages together hold every company once
        QStringList onLetters;
        // Every initial the pages index is requested. Each row on a letter page must have that
        // initial, and the full list must link to each letter. Together the letter pages must list
        // the same companies as the full list.
        for (const QString &letter : pages.myAlphaSortedCompanies.keys()) {
            const SiteFixture::Reply page = site.get(QStringLiteral("op=companies&letter=") + QUrl::toPercentEncoding(letter));
            QCOMPARE(page.status, 200);
            QVERIFY2(XmlError(page.body).isEmpty(), qPrintable(letter + XmlError(page.body)));
            QCOMPARE(page.body.count(QStringLiteral("subMenuDown")), 1);
            QVERIFY(all.body.contains(QStringLiteral("op=companies&amp;letter=") + QUrl::toPercentEncoding(letter) + QLatin1Char('\'')));
            for (const CompanyRow &row : companyRows(page.body)) {
                QCOMPARE(VxQELXHTML::InitialOf(companyNameOf(row.query)), letter);
                onLetters << companyNameOf(row.query);
            }
        }
        onLetters.sort();
        listed.sort();
        QCOMPARE(onLetters, listed);

        // the company link of every person's page finds its page
        static const QRegularExpression link(QStringLiteral("/qel\\?(op=company&amp;companyName=[^']*)'"));
        for (const AddressBookContact &c : std::as_const(pages.allContacts)) {
            const QString person = site.get(QStringLiteral("op=person&personID=") + pages.GetHashForPerson(c.UniqueID())).body;
            const QRegularExpressionMatch m = link.match(person);
            // A person's page has a company link exactly when the card names a company. That link
            // must then lead to a page answering 200.
            QCOMPARE(m.hasMatch(), !c.CompanyName().Text().isEmpty());
            if (m.hasMatch())
                QCOMPARE(site.get(m.captured(1).replace(QStringLiteral("&amp;"), QStringLiteral("&"))).status, 200);
        }
    }

    void everyNameFindsItsPage_data()
    {
        // org is the raw ORG value; company is the name once the book has read it; shown is the
        // escaped text on the page. In the query-marks row, the backslash before ; is dropped, and
        // ; is shown as a numeric entity.
        QTest::addColumn<QByteArray>("org");  // as the card writes it
        QTest::addColumn<QString>("company"); // as the book reads it
        QTest::addColumn<QString>("shown");
        QTest::newRow("umlauts, ampersand, apostrophe")
            << QByteArray("Müller & Söhne's GmbH") << "Müller & Söhne's GmbH" << "Müller &amp; Söhne&#039;s GmbH";
        QTest::newRow("plus, percent, blanks") << QByteArray("A+B  100% Co") << "A+B  100% Co" << "A+B  100% Co";
        QTest::newRow("query marks") << QByteArray("x=1#2?3/4\\;5") << "x=1#2?3/4;5" << "x=1#2?3/4&#059;5";
        QTest::newRow("markup and placeholders") << QByteArray("<b>[[head]]</b>") << "<b>[[head]]</b>"
                                                 << "&lt;b&gt;&#091;&#091;head]]&lt;/b&gt;";
        QTest::newRow("outside the basic plane") << QByteArray("東京 😀") << "東京 😀" << "東京 😀";
    }

    void everyNameFindsItsPage()
    {
        QFETCH(QByteArray, org);
        QFETCH(QString, company);
        QFETCH(QString, shown);
        QTemporaryDir dir;
        // A one-card book whose only company is the name under test.
        SiteFixture site(bookOf(dir, card("p0", "N:Doe;Jo;;;\r\nORG:" + org + "\r\n")));
        QCOMPARE(site.pages().myCompanyIndex.keys(), QStringList{company});

        for (const QString &list : {QStringLiteral("op=companies"),
                                    QStringLiteral("op=companies&letter=") + QUrl::toPercentEncoding(VxQELXHTML::InitialOf(company))}) {
            const SiteFixture::Reply page = site.get(list);
            QCOMPARE(page.status, 200);
            QVERIFY2(XmlError(page.body).isEmpty(), qPrintable(XmlError(page.body)));
            QCOMPARE(Placeholders(page.body), QStringList());
            const QList<CompanyRow> rows = companyRows(page.body);
            QCOMPARE(rows.size(), 1);
            QCOMPARE(rows.first().name, shown);
            QCOMPARE(companyNameOf(rows.first().query), company);
        }
        const SiteFixture::Reply members =
            site.get(QStringLiteral("op=company&companyName=") + QUrl::toPercentEncoding(company));
        QCOMPARE(members.status, 200);
        QVERIFY2(XmlError(members.body).isEmpty(), qPrintable(XmlError(members.body)));
        QCOMPARE(Placeholders(members.body), QStringList());
        QVERIFY(members.body.contains(QStringLiteral("<span class='headline'>Members of '") + shown + QStringLiteral("'</span>")));
        QCOMPARE(SiteFixture::PersonNames(members.body), QStringList{"Doe, Jo"});
    }

    void oneRowPerCompany()
    {
        QTemporaryDir dir;
        // Names are matched exactly, so Acme and ACME are separate rows and beta is its own. The
        // card with "Acme;Sales" counts under Acme, and the card without ORG adds no row.
        SiteFixture site(bookOf(dir, card("z", "N:Zed;;;;\r\nORG:Acme\r\nTEL:1\r\n") + card("a", "N:Adam;;;;\r\nORG:Acme\r\n")
                                         + card("m", "N:Mia;;;;\r\nORG:Acme;Sales\r\n") + card("u", "N:Upper;;;;\r\nORG:ACME\r\n")
                                         + card("b", "N:Bo;;;;\r\nORG:beta\r\n") + card("n", "N:Nobody;;;;\r\n")));
        VxQELXHTML &pages = site.pages();
        const QList<CompanyRow> rows = companyRows(site.get(QStringLiteral("op=companies")).body);
        QStringList names;
        for (const CompanyRow &row : rows)
            names << row.name;
        QCOMPARE(names, QStringList({"Acme", "ACME", "beta"}));
        // the links in the order of the book, joined by ";"
        const QString link = QStringLiteral("<A HREF='http://127.0.0.1:8181/qel?op=person&amp;personID=%1'> %2</A>");
        QCOMPARE(rows.first().members, link.arg(pages.GetHashForPerson(QStringLiteral("z")), QStringLiteral("Zed")) + QLatin1Char(';')
                                           + link.arg(pages.GetHashForPerson(QStringLiteral("a")), QStringLiteral("Adam")) + QLatin1Char(';')
                                           + link.arg(pages.GetHashForPerson(QStringLiteral("m")), QStringLiteral("Mia")));
        // the members page sorts its rows by name and leaves out the company
        const QString acme = site.get(QStringLiteral("op=company&companyName=Acme")).body;
        QCOMPARE(SiteFixture::PersonNames(acme), QStringList({"Adam", "Mia", "Zed"}));
        QCOMPARE(SiteFixture::PersonNames(site.get(QStringLiteral("op=company&companyName=ACME")).body), QStringList{"Upper"});
        // "b" is filed under "B"
        QCOMPARE(companyRows(site.get(QStringLiteral("op=companies&letter=b")).body).size(), 1);
        // Letter A holds both Acme and ACME.
        QCOMPARE(companyRows(site.get(QStringLiteral("op=companies&letter=A")).body).size(), 2);
    }

    void missingCompaniesAreNotFound()
    {
        // A book whose one card has no company.
        QTemporaryDir dir;
        SiteFixture site(bookOf(dir, card("n", "N:Nobody;;;;\r\n")));
        const SiteFixture::Reply all = site.get(QStringLiteral("op=companies"));
        QCOMPARE(all.status, 200);
        QVERIFY2(XmlError(all.body).isEmpty(), qPrintable(XmlError(all.body)));
        QVERIFY(companyRows(all.body).isEmpty());
        const SiteFixture::Reply emptyLetter = site.get(QStringLiteral("op=companies&letter=A"));
        QCOMPARE(emptyLetter.status, 200);
        QVERIFY(companyRows(emptyLetter.body).isEmpty());
        // The empty list pages still answer 200 with no rows. An empty letter, an unknown company
        // and an empty company name each answer 404 with "None available.".
        for (const QString &query : {QStringLiteral("op=companies&letter="),
                                     QStringLiteral("op=company&companyName=Acme"), QStringLiteral("op=company&companyName="),
                                     QStringLiteral("op=company&companyName=Nobody")}) {
            const SiteFixture::Reply none = site.get(query);
            QCOMPARE(none.status, 404);
            QVERIFY2(none.body.contains(QStringLiteral("None available.")), qPrintable(query));
        }
    }

    void longListsSayTheyAreCut()
    {
        const int limit = VxQELXHTML::ContactLimit();
        // The limit is global, so the guard restores it even when a check fails.
        const auto restore = qScopeGuard([limit] { VxQELXHTML::SetContactLimit(limit); });
        VxQELXHTML::SetContactLimit(2);
        QTemporaryDir dir;
        SiteFixture site(bookOf(dir, card("c", "N:Cy;;;;\r\nORG:Acme\r\n") + card("n", "N:Nobody;;;;\r\n")
                                         + card("e", "N:Ed;;;;\r\nORG:Acme\r\n") + card("b", "N:Bo;;;;\r\nORG:Beta\r\n")
                                         + card("a", "N:Al;;;;\r\nORG:Acme\r\n")));
        const QString all = site.get(QStringLiteral("op=companies")).body;
        // With a limit of 2, the first two contacts that have a company, Cy and Ed, are both at
        // Acme, giving one row out of four such contacts. Letter B holds only Bo, which is under
        // the limit, so no notice appears there.
        QCOMPARE(companyRows(all).size(), 1);
        QVERIFY(all.contains(QStringLiteral("This page shows the first 2 of 4 contacts.")));
        QVERIFY(!site.get(QStringLiteral("op=companies&letter=B")).body.contains(QStringLiteral("This page shows")));
        // a members page is cut after its rows are sorted
        const QString acme = site.get(QStringLiteral("op=company&companyName=Acme")).body;
        // Acme's three members are sorted to Al, Cy, Ed and then cut to two, leaving Al and Cy
        // rather than the first two in book order.
        QCOMPARE(SiteFixture::PersonNames(acme), QStringList({"Al", "Cy"}));
        QVERIFY(acme.contains(QStringLiteral("This page shows the first 2 of 3 contacts.")));
    }
};

QTEST_MAIN(tst_VxCompanyRows)
#include "tst_VxCompanyRows.moc"
