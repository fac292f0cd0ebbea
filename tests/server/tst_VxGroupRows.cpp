/*
 * Loads vCard address books into a SiteFixture and checks the group overview (op=groups) and each
 * group's member page (op=group&groupID=…) against the groups the book itself reports. groupCard,
 * people and firstOf build vCard text in which person UIDs and member lists line up. overviewRows
 * reads each overview row's ID, shown name and count back out of the HTML. The cases cover counts,
 * row order, duplicate names and members, markup in values, unknown IDs, and the notice shown when
 * the static contact limit cuts a group. That limit is restored by a scope guard so later tests
 * see the old value.
 */
#include "SiteFixture.h"
#include "VCardFixtures.h"

#include "pages/VxQELXHTML.h"

#include <QRegularExpression>
#include <QScopeGuard>
#include <QSet>
#include <QTemporaryDir>
#include <QtTest>

using namespace PageChecks;
using VCardFixtures::card;
using VCardFixtures::writeFile;

namespace {

// Joined with the build-time source directory by literal concatenation, so the path is fixed when
// the test is compiled.
const QString kSample = QStringLiteral(CORVELLO_SOURCE_DIR "/examples/contacts");

// A KIND:group card with the given members' UIDs.
QByteArray groupCard(const QByteArray &uid, const QByteArray &name, const QList<QByteArray> &members)
{
    // The name goes in unescaped, so a name such as "Split||||7" reaches the book exactly as
    // written.
    QByteArray text = "BEGIN:VCARD\r\nVERSION:4.0\r\nKIND:group\r\nFN:" + name + "\r\n";
    // Each entry becomes its own MEMBER line and duplicates are kept, so {"p1", "p1", "p3"} writes
    // p1 twice.
    for (const QByteArray &member : members)
        text += "MEMBER:urn:uuid:" + member + "\r\n";
    // The UID carries the "urn:uuid:" prefix, which is why the tests look groups up as
    // "urn:uuid:g6" and the like.
    return text + "UID:urn:uuid:" + uid + "\r\nEND:VCARD\r\n";
}

// Cards "p0" to "p<n-1>", each named by its UID.
QByteArray people(int n)
{
    QByteArray cards;
    for (int i = 0; i < n; ++i)
        cards += card("p" + QByteArray::number(i), "N:P" + QByteArray::number(i) + ";;;;\r\n");
    return cards;
}

// Returns the UIDs that people(n) creates, so firstOf(3) is {"p0", "p1", "p2"} and groupCard can
// name exactly those cards as members.
QList<QByteArray> firstOf(int n)
{
    QList<QByteArray> uids;
    for (int i = 0; i < n; ++i)
        uids << "p" + QByteArray::number(i);
    return uids;
}

// One overview table row as parsed from the HTML, not as stored in the book.
struct OverviewRow
{
    QString groupID;
    QString name; // as the page shows it
    // Parsed from the "N record(s)" cell.
    int count = 0;
};

QList<OverviewRow> overviewRows(const QString &page)
{
    // The ID is 35 characters of uppercase hex and dashes, which fits four 8-digit blocks joined
    // by three dashes. The page separates lines with a bare \r, and the href writes & as &amp;. A
    // row that fails to match is silently skipped, so the callers compare row counts to catch it.
    static const QRegularExpression row(
        QStringLiteral("op=group&amp;groupID=([0-9A-F-]{35})\">\r([^\r]*)\r</a></td>\r<td align=\"right\">(\\d+) record\\(s\\)</td>"));
    QList<OverviewRow> rows;
    for (auto it = row.globalMatch(page); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        rows << OverviewRow{m.captured(1), m.captured(2), m.captured(3).toInt()};
    }
    return rows;
}

} // namespace

class tst_VxGroupRows : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Each "name=count" entry must appear among the overview rows. All groups are checked anyway,
    // and these entries only pin down known names and sizes.
    void everyGroupListsExactlyItsMembers_data()
    {
        QTest::addColumn<QString>("book");
        QTest::addColumn<QStringList>("someGroups"); // "name=count"
        QTest::newRow("sample") << kSample
                                << QStringList{"Family=4", "Running Team=5", "Customers=12", "Book Club=4", "Choir=0"};
        QTest::newRow("real exports") << VCardFixtures::exportsDir() << QStringList{"VIP=1", "Tag=1"};
    }

    void everyGroupListsExactlyItsMembers()
    {
        QFETCH(QString, book);
        QFETCH(QStringList, someGroups);
        // The exports row depends on files that may be absent on this machine, so it skips instead
        // of failing.
        if (!QFileInfo::exists(book))
            QSKIP("the real vCard exports are not here");
        SiteFixture site(book);
        VxQELXHTML &pages = site.pages();

        const SiteFixture::Reply overview = site.get(QStringLiteral("op=groups"));
        QCOMPARE(overview.status, 200);
        // The error text doubles as the failure message, so a broken page shows what is wrong with
        // it.
        QVERIFY2(XmlError(overview.body).isEmpty(), qPrintable(XmlError(overview.body)));
        QCOMPARE(Placeholders(overview.body), QStringList());
        const QList<OverviewRow> rows = overviewRows(overview.body);
        const QList<AddressBookGroup> groups = pages.theAB.Groups();
        // One row per group; together with the lookup below, this catches both missing and extra
        // rows.
        QCOMPARE(rows.size(), groups.size());

        QStringList shown;
        for (const AddressBookGroup &group : groups) {
            // Rows are matched by the hashed ID, not by name, because two groups may share a name.
            const QString id = pages.GetHashForGroup(group.UniqueID());
            const auto row = std::find_if(rows.begin(), rows.end(), [&](const OverviewRow &r) { return r.groupID == id; });
            QVERIFY2(row != rows.end(), qPrintable(group.Name()));
            // A set of person hashes, so a contact named twice in a group counts once; the
            // overview count must equal this set's size.
            QSet<QString> members;
            for (const AddressBookContact &c : group.Contacts())
                members << pages.GetHashForPerson(c.UniqueID());
            QCOMPARE(row->count, members.size());
            // Built in the same "name=count" form as the data column so the two can be compared
            // directly.
            shown << row->name + QLatin1Char('=') + QString::number(row->count);

            // The URL uses a plain &, while the page's own link writes &amp;.
            const SiteFixture::Reply page = site.get(QStringLiteral("op=group&groupID=") + id);
            QCOMPARE(page.status, 200);
            QVERIFY2(XmlError(page.body).isEmpty(), qPrintable(group.Name() + XmlError(page.body)));
            QCOMPARE(Placeholders(page.body), QStringList());
            QVERIFY(page.body.contains(QStringLiteral("<span class='headline'>Members of '")));
            const QStringList onPage = SiteFixture::PersonIDs(page.body);
            // Both checks are needed: the size catches a person listed twice, and the set catches
            // a wrong or missing person.
            QCOMPARE(onPage.size(), members.size());
            QCOMPARE(QSet<QString>(onPage.begin(), onPage.end()), members);
        }
        // cards of every kind of group: KIND:group, Apple's group cards, CATEGORIES
        for (const QString &group : std::as_const(someGroups))
            QVERIFY2(shown.contains(group), qPrintable(group + " not in " + shown.join(", ")));
    }

    // Seven groups over ten people: names repeat, differ only in case, and contain markup-like
    // characters, and one group names p1 twice.
    void overviewHasARowPerGroupInOrder()
    {
        QTemporaryDir dir;
        const QString book = dir.filePath(QStringLiteral("book.vcf"));
        writeFile(book, people(10) + groupCard("g1", "Team", firstOf(10)) + groupCard("g2", "Team", firstOf(9))
                            + groupCard("g3", "Same", {"p1"}) + groupCard("g4", "Same", {"p2"})
                            + groupCard("g5", "team", {"p1", "p1", "p3"}) + groupCard("g6", "Alpha", {})
                            + groupCard("g7", "Split||||7", {"p0"}));
        SiteFixture site(book);
        QStringList order;
        QSet<QString> ids;
        for (const OverviewRow &row : overviewRows(site.get(QStringLiteral("op=groups")).body)) {
            order << row.name + QLatin1Char('=') + QString::number(row.count);
            ids << row.groupID;
        }
        // The expected list fixes the order. team=2 comes from {"p1", "p1", "p3"} after the
        // duplicate collapses, and Team=9 and Team=10 come from firstOf(9) and firstOf(10). Equal
        // names still give separate rows.
        QCOMPARE(order, QStringList({"Alpha=0", "Same=1", "Same=1", "Split||||7=1", "team=2", "Team=9", "Team=10"}));
        // Seven groups but only four distinct names, yet seven distinct IDs.
        QCOMPARE(ids.size(), 7);

        // an empty group has its page, with an empty table
        const SiteFixture::Reply alpha = site.get(QStringLiteral("op=group&groupID=")
                                                  + site.pages().GetHashForGroup(QStringLiteral("urn:uuid:g6")));
        QCOMPARE(alpha.status, 200);
        QVERIFY(alpha.body.contains(QStringLiteral("Members of 'Alpha'")));
        // An empty group still gets a 200 page with the headline and no person IDs.
        QCOMPARE(SiteFixture::PersonIDs(alpha.body), QStringList());
        // a member named twice is listed once
        const QString team = site.get(QStringLiteral("op=group&groupID=")
                                      + site.pages().GetHashForGroup(QStringLiteral("urn:uuid:g5"))).body;
        // g5 names p1 twice and p3 once, so 2.
        QCOMPARE(SiteFixture::PersonIDs(team).size(), 2);
    }

    // Markup in N, TEL and CATEGORIES must reach both pages as text. A CATEGORIES value becomes a
    // group whose unique ID is "category:" followed by the value, as the lookup below uses.
    void valuesAreText()
    {
        QTemporaryDir dir;
        const QString book = dir.filePath(QStringLiteral("book.vcf"));
        writeFile(book, card("p0", "N:<i>x</i>;;;;\r\nTEL:1 <2>\r\nCATEGORIES:<b>[[head]] & 'co'\r\n"));
        SiteFixture site(book);
        const QString overview = site.get(QStringLiteral("op=groups")).body;
        const QString id = site.pages().GetHashForGroup(QStringLiteral("category:<b>[[head]] & 'co'"));
        const QString members = site.get(QStringLiteral("op=group&groupID=") + id).body;
        for (const QString &page : {overview, members}) {
            QVERIFY2(XmlError(page).isEmpty(), qPrintable(XmlError(page)));
            QCOMPARE(Placeholders(page), QStringList());
            // <, >, & and ' become entities and "[" becomes &#091;, while "]" stays as is; the
            // check expects exactly this encoding on both pages.
            QVERIFY(page.contains(QStringLiteral("&lt;b&gt;&#091;&#091;head]] &amp; &#039;co&#039;")));
        }
        QVERIFY(members.contains(QStringLiteral("\r&lt;i&gt;x&lt;/i&gt;\r</a>")));
        // The phone cell is the escaped number followed by " [Other]".
        QVERIFY(members.contains(QStringLiteral(">1 &lt;2&gt; [Other]</td>")));
    }

    // Four IDs that name no group: one shaped like a group ID, a person's real ID, an empty one,
    // and text not of that shape. All of them must give 404 with "None available.".
    void unknownGroupsAreNotFound()
    {
        QTemporaryDir dir;
        const QString book = dir.filePath(QStringLiteral("book.vcf"));
        writeFile(book, people(1) + groupCard("g1", "Team", firstOf(1)));
        SiteFixture site(book);
        const QString personID = site.pages().GetHashForPerson(QStringLiteral("p0"));
        for (const QString &id : {QStringLiteral("00000000-00000000-00000000-00000000"), personID, QString(),
                                  QStringLiteral("illegal")}) {
            const SiteFixture::Reply none = site.get(QStringLiteral("op=group&groupID=") + id);
            QCOMPARE(none.status, 404);
            QVERIFY2(none.body.contains(QStringLiteral("None available.")), qPrintable(id));
        }
    }

    // With a limit of 2, the three-member group g1 shows two people and the "first 2 of 3" notice.
    // The overview still counts all 3, and Team is the last row because it sorts after Pair. Pair
    // has exactly 2 members, so it shows no notice: the cut applies only past the limit.
    void longGroupsSayTheyAreCut()
    {
        const int limit = VxQELXHTML::ContactLimit();
        // The guard runs even when a failing QCOMPARE returns early, so the static limit never
        // leaks into later tests.
        const auto restore = qScopeGuard([limit] { VxQELXHTML::SetContactLimit(limit); });
        VxQELXHTML::SetContactLimit(2);
        QTemporaryDir dir;
        const QString book = dir.filePath(QStringLiteral("book.vcf"));
        writeFile(book, people(3) + groupCard("g1", "Team", firstOf(3)) + groupCard("g2", "Pair", firstOf(2)));
        SiteFixture site(book);
        VxQELXHTML &pages = site.pages();
        const QString team = site.get(QStringLiteral("op=group&groupID=") + pages.GetHashForGroup(QStringLiteral("urn:uuid:g1"))).body;
        QCOMPARE(SiteFixture::PersonIDs(team).size(), 2);
        QVERIFY(team.contains(QStringLiteral("This page shows the first 2 of 3 contacts.")));
        QVERIFY(overviewRows(site.get(QStringLiteral("op=groups")).body).constLast().count == 3);
        const QString pair = site.get(QStringLiteral("op=group&groupID=") + pages.GetHashForGroup(QStringLiteral("urn:uuid:g2"))).body;
        QVERIFY(!pair.contains(QStringLiteral("This page shows")));
    }
};

QTEST_MAIN(tst_VxGroupRows)
#include "tst_VxGroupRows.moc"
