/*
 * Tests the persons list (op=persons), with and without a letter, over the sample book or over a
 * throwaway book built by bookOf. The letter pages must split the full list with no gaps and no
 * overlaps while keeping its order. Names sort as text with the person ID breaking ties, letters
 * ignore letter case, card values stay text, and a lowered contact limit cuts the full list with a
 * notice.
 */
#include "SiteFixture.h"
#include "VCardFixtures.h"

#include "pages/VxQELXHTML.h"

#include <QScopeGuard>
#include <QSet>
#include <QTemporaryDir>
#include <QtTest>

using namespace PageChecks;
using VCardFixtures::card;
using VCardFixtures::writeFile;

namespace {

// Built at compile time from the CORVELLO_SOURCE_DIR definition.
const QString kSample = QStringLiteral(CORVELLO_SOURCE_DIR "/examples/contacts");

// One card per name (as its family name), with the UID "c" + its number.
QString bookOf(const QTemporaryDir &dir, const QStringList &names)
{
    QByteArray cards;
    // The UIDs follow the list positions, so repeated names still make distinct cards.
    for (int i = 0; i < names.size(); ++i)
        cards += card("c" + QByteArray::number(i), "N:" + names.at(i).toUtf8() + ";;;;\r\n");
    const QString path = dir.filePath(QStringLiteral("book.vcf"));
    writeFile(path, cards);
    return path;
}

} // namespace

class tst_VxPersonRows : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // For each key of myAlphaSortedContacts, the letter page must list exactly that group, in the
    // order of the all-persons page, and every person must appear on exactly one letter page.
    void sampleBookLettersListEveryPersonOnce()
    {
        SiteFixture site(kSample);
        VxQELXHTML &pages = site.pages();

        const SiteFixture::Reply all = site.get(QStringLiteral("op=persons"));
        QCOMPARE(all.status, 200);
        QVERIFY2(XmlError(all.body).isEmpty(), qPrintable(XmlError(all.body)));
        QCOMPARE(Placeholders(all.body), QStringList());
        QVERIFY(all.body.contains(QStringLiteral("<div class='subMenuDown'><a href='http://127.0.0.1:8181/qel?op=persons'>All</a>")));
        QSet<QString> everyone;
        for (const AddressBookContact &c : std::as_const(pages.allContacts))
            everyone << pages.GetHashForPerson(c.UniqueID());
        const QStringList onAll = SiteFixture::PersonIDs(all.body);
        // Comparing sizes catches a person listed twice, which the set comparison after it would
        // hide.
        QCOMPARE(onAll.size(), everyone.size());
        QCOMPARE(QSet<QString>(onAll.begin(), onAll.end()), everyone);

        QSet<QString> onLetters;
        for (auto it = pages.myAlphaSortedContacts.cbegin(); it != pages.myAlphaSortedContacts.cend(); ++it) {
            const QString letter = it.key();
            // Percent-encoded because initials such as Ø are outside ASCII.
            const SiteFixture::Reply page = site.get(QStringLiteral("op=persons&letter=") + QUrl::toPercentEncoding(letter));
            QCOMPARE(page.status, 200);
            QVERIFY2(XmlError(page.body).isEmpty(), qPrintable(letter + XmlError(page.body)));
            QCOMPARE(Placeholders(page.body), QStringList());
            // exactly the persons of that initial, in the order of the all-persons page
            QStringList expected;
            for (const AddressBookContact &c : it.value())
                expected << pages.GetHashForPerson(c.UniqueID());
            // Sorting by position on the all-persons page turns the equality below into a check
            // that the letter page keeps that order.
            std::sort(expected.begin(), expected.end(),
                      [&onAll](const QString &a, const QString &b) { return onAll.indexOf(a) < onAll.indexOf(b); });
            QCOMPARE(SiteFixture::PersonIDs(page.body), expected);
            for (const QString &id : std::as_const(expected)) {
                // A person already seen on an earlier letter page fails here.
                QVERIFY2(!onLetters.contains(id), qPrintable(id));
                onLetters << id;
            }
            // its own item is the current one, and only that
            QCOMPARE(page.body.count(QStringLiteral("subMenuDown")), 1);
            QVERIFY(page.body.contains(QStringLiteral("<div class='subMenuDown'><a href='http://127.0.0.1:8181/qel?op=persons&amp;letter=")
                                       + QUrl::toPercentEncoding(letter)));
        }
        QCOMPARE(onLetters, everyone);
        // the Contacts tab opens on A: a new user's first look is not empty
        QVERIFY(pages.myAlphaSortedContacts.value(QStringLiteral("A")).size() >= 3);
        // the sample's "Øresund" and "Ödegaard" pages are in every menu
        QVERIFY(all.body.contains(QStringLiteral("letter=%C3%98'>Ø</a>")));
    }

    void rowsSortAsText_data()
    {
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QStringList>("order");
        QTest::newRow("a longer name after its start") << QStringList{"Anna", "Ann", "Anne"} << QStringList{"Ann", "Anna", "Anne"};
        // Letter case and accents decide only between names that are otherwise equal: anna comes
        // before Anna and Zoe before zoë, while Åberg comes first of all.
        QTest::newRow("letter case and accents only between equals")
            << QStringList{"zoë", "Åberg", "anna", "Zoe", "Anna", "Bo"} << QStringList{"Åberg", "anna", "Anna", "Bo", "Zoe", "zoë"};
        // A text comparison, not a numeric one: _x comes before the digits, and 10x before 9x.
        QTest::newRow("digits and marks") << QStringList{"b", "10x", "9x", "_x"} << QStringList{"_x", "10x", "9x", "b"};
    }

    void rowsSortAsText()
    {
        QFETCH(QStringList, names);
        QFETCH(QStringList, order);
        QTemporaryDir dir;
        SiteFixture site(bookOf(dir, names));
        QCOMPARE(SiteFixture::PersonNames(site.get(QStringLiteral("op=persons")).body), order);
    }

    void sameNamesSortByPersonID()
    {
        QTemporaryDir dir;
        // Three equal names: the person IDs must then come in ascending order.
        SiteFixture site(bookOf(dir, {"Same", "Same", "Same"}));
        const QStringList ids = SiteFixture::PersonIDs(site.get(QStringLiteral("op=persons")).body);
        QStringList sorted = ids;
        sorted.sort();
        QCOMPARE(ids.size(), 3);
        QCOMPARE(ids, sorted);
    }

    void lettersIgnoreLetterCase()
    {
        QTemporaryDir dir;
        SiteFixture site(bookOf(dir, {"ångström", "Ångström", "anna", "3M"}));
        // %C3%A5 is å; the page for %C3%85 (Å) must list the same people, and "a" lists only anna,
        // so accented initials keep their own page.
        const SiteFixture::Reply ring = site.get(QStringLiteral("op=persons&letter=%C3%A5"));
        QCOMPARE(ring.status, 200);
        QCOMPARE(SiteFixture::PersonNames(ring.body), QStringList({"ångström", "Ångström"}));
        QCOMPARE(SiteFixture::PersonNames(site.get(QStringLiteral("op=persons&letter=%C3%85")).body), SiteFixture::PersonNames(ring.body));
        QCOMPARE(SiteFixture::PersonNames(site.get(QStringLiteral("op=persons&letter=a")).body), QStringList({"anna"}));
        // an initial outside A to Z has its item, marked on its page
        const SiteFixture::Reply digit = site.get(QStringLiteral("op=persons&letter=3"));
        QVERIFY(digit.body.contains(QStringLiteral("<div class='subMenuDown'><a href='http://127.0.0.1:8181/qel?op=persons&amp;letter=3'>3</a></div>")));
        QVERIFY(ring.body.contains(QStringLiteral("<div class='subMenuUp'><a href='http://127.0.0.1:8181/qel?op=persons&amp;letter=3'>3</a></div>")));

        // a letter with no one under it lists no one, with the menu at hand
        for (const char *empty : {"Q", "q"}) {
            const SiteFixture::Reply page = site.get(QStringLiteral("op=persons&letter=") + QLatin1String(empty));
            QCOMPARE(page.status, 200);
            QVERIFY(SiteFixture::PersonNames(page.body).isEmpty());
            QVERIFY(page.body.contains(QStringLiteral("letter=3'>3</a></div>")));
        }
        // A two-letter value, an empty one and an encoded placeholder are no initials and give a
        // 404 page.
        for (const char *missing : {"AA", "", "%5B%5Bhead%5D%5D"}) {
            const SiteFixture::Reply none = site.get(QStringLiteral("op=persons&letter=") + QLatin1String(missing));
            QCOMPARE(none.status, 404);
            QVERIFY2(none.body.contains(QStringLiteral("None available.")), missing);
        }
    }

    void cardValuesAreText()
    {
        QTemporaryDir dir;
        const QString book = dir.filePath(QStringLiteral("book.vcf"));
        writeFile(book, card("x", "N:<b>x</b>;[[head]];;;\r\nORG:A&B's\r\n"
                                  "item1.TEL:+1 555 <i>\r\nitem1.X-ABLabel:Lab's \"desk\"\r\nTEL;TYPE=CELL:+1 555 2\r\n")
                            + card("y", "N:Plain;;;;\r\n"));
        SiteFixture site(book);
        // The letter %3C is the initial "<" of the first card's family name, so both the full list
        // and that letter page are checked.
        for (const QString &query : {QStringLiteral("op=persons"), QStringLiteral("op=persons&letter=%3C")}) {
            const QString page = site.get(query).body;
            QVERIFY2(XmlError(page).isEmpty(), qPrintable(XmlError(page)));
            QCOMPARE(Placeholders(page), QStringList());
            QVERIFY(!page.contains(QStringLiteral("<b>x")));
            // The row text is "family, given [organisation]" between CRs, with every value
            // escaped.
            QVERIFY(page.contains(QStringLiteral("\r&lt;b&gt;x&lt;/b&gt;, &#091;&#091;head]] &#091;A&amp;B&#039;s]\r</a>")));
            QVERIFY(page.contains(QStringLiteral(">+1 555 &lt;i&gt; [Lab&#039;s &quot;desk&quot;]<br/>+1 555 2 [Mobile]</td>")));
        }
        // The plain card has no phone, and its empty cell shows a dash.
        QVERIFY(site.get(QStringLiteral("op=persons")).body.contains(QStringLiteral(">-</td>")));
    }

    void longListsSayTheyAreCut()
    {
        const int limit = VxQELXHTML::ContactLimit();
        // The scope guard puts the old limit back even when a check returns early, so other tests
        // keep theirs.
        const auto restore = qScopeGuard([limit] { VxQELXHTML::SetContactLimit(limit); });
        VxQELXHTML::SetContactLimit(2);
        QTemporaryDir dir;
        SiteFixture site(bookOf(dir, {"Cy", "Al", "Bo", "Xu"}));
        const QString all = site.get(QStringLiteral("op=persons")).body;
        // With a limit of 2, the full list shows the first two names in sorted order plus a notice
        // giving the shown and total counts; a letter page gets no notice.
        QCOMPARE(SiteFixture::PersonNames(all), QStringList({"Al", "Bo"}));
        QVERIFY(all.contains(QStringLiteral("This page shows the first 2 of 4 contacts.")));
        QVERIFY(!site.get(QStringLiteral("op=persons&letter=A")).body.contains(QStringLiteral("first")));
    }
};

QTEST_MAIN(tst_VxPersonRows)
#include "tst_VxPersonRows.moc"
