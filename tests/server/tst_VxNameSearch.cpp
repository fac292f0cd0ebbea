/*
 * Checks the in-memory name search. Names are added under a unique id, and sometimes a person id.
 * The index is then sorted and queried with FindRecordsForPattern, which answers with one of three
 * things: an HTML fragment of person links, a no-findings text or a too-many text. The tests cover
 * entity escaping, collation order and repeated names, compare hit counts with a plain case-folded
 * scan, check the kMaxFindings cut-off, and finally serve the example address book through the
 * page dispatch. Every index is sorted after its last Add and before any search.
 */
#include "PageChecks.h"
#include "RecordingStatusWindow.h"
#include "VCardFixtures.h"

#include "core/VxAppServices.h"
#include "pages/VxNameSearch.h"
#include "pages/VxQELXHTML.h"
#include "server/VxPageDispatch.h"

#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

namespace {

const QString kNoFindings = QStringLiteral("No findings. Please change your query string.");
const QString kTooMany = QStringLiteral("Too many findings. Please enter a more specific query.");
// Address book directory under the source tree, used only by the dispatch test.
const QString kSample = QStringLiteral(CORVELLO_SOURCE_DIR "/examples/contacts");

// Passed to the search as the id callback, so a link's personID is "ID-" plus the unique id, even
// where Add was given its own person id.
QString idFor(const QString &uniqueID) { return QStringLiteral("ID-") + uniqueID; }

QString finding(const QString &uniqueID, const QString &shown)
{
    // The host is left as the [[host]] placeholder; only the dispatch test sees it filled in.
    return QStringLiteral("<br /> <A HREF='http://[[host]]/qel?op=person&amp;personID=ID-") + uniqueID
           + QStringLiteral("'> ") + shown + QStringLiteral("</A>");
}

// The texts of the answer's links, in their order.
QStringList shownNames(const QString &answer)
{
    // Captures the shown text between "'> " and "</A>"; it relies on escaped names holding no '<'.
    static const QRegularExpression link(QStringLiteral("'> ([^<]*)</A>"));
    QStringList names;
    for (auto it = link.globalMatch(answer); it.hasNext();)
        names << it.next().captured(1);
    return names;
}

// Holds the same name twice under ids added in reverse, a name of markup and brackets, and an
// empty name, which no row ever finds.
VxNameSearch smallIndex()
{
    VxNameSearch index;
    index.Add(QStringLiteral("Müller-Lüdenscheidt, Grete [Brauerei Falkenstein GmbH]"), QStringLiteral("grete"));
    index.Add(QStringLiteral("Berg, Anna"), QStringLiteral("anna-2"));
    index.Add(QStringLiteral("STRAUß, Öde"), QStringLiteral("oede"));
    index.Add(QStringLiteral("Berg, Anna"), QStringLiteral("anna-1"));
    index.Add(QStringLiteral("<img src=x onerror=alert(1)> & [[head]]"), QStringLiteral("evil"));
    index.Add(QStringLiteral("Acme"), QStringLiteral("acme"));
    index.Add(QString(), QStringLiteral("nameless"));
    index.Sort();
    return index;
}

} // namespace

class tst_VxNameSearch : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void answers_data()
    {
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QString>("answer");
        // Umlauts become named entities and '[' becomes &#091;, so a name can never form a [[...]]
        // placeholder; ']' stays as it is.
        QTest::newRow("umlaut, any case") << "mü" << finding("grete", "M&uuml;ller-L&uuml;denscheidt, Grete &#091;Brauerei Falkenstein GmbH]");
        QTest::newRow("upper-case umlaut and sharp s") << "strauß, ö" << finding("oede", "STRAU&szlig;, &Ouml;de");
        QTest::newRow("every card of a name, sorted") << "anna" << finding("anna-1", "Berg, Anna") + finding("anna-2", "Berg, Anna");
        QTest::newRow("a company") << "falkenstein" << finding("grete", "M&uuml;ller-L&uuml;denscheidt, Grete &#091;Brauerei Falkenstein GmbH]");
        QTest::newRow("markup in a name is escaped")
            << "onerror" << finding("evil", "&lt;img src=x onerror=alert(1)&gt; &amp; &#091;&#091;head]]");
        // The order is by collation and ignores case, so the name opening with '<' comes first,
        // then Acme, Berg, Müller and STRAUß.
        QTest::newRow("each name once, however often it holds the query")
            << "e"
            << finding("evil", "&lt;img src=x onerror=alert(1)&gt; &amp; &#091;&#091;head]]") + finding("acme", "Acme")
                   + finding("anna-1", "Berg, Anna") + finding("anna-2", "Berg, Anna")
                   + finding("grete", "M&uuml;ller-L&uuml;denscheidt, Grete &#091;Brauerei Falkenstein GmbH]")
                   + finding("oede", "STRAU&szlig;, &Ouml;de");
        // After sorting, Acme and Berg are neighbours, so a match must stay inside one name.
        QTest::newRow("never across the end of one name and the next") << "acmeberg" << kNoFindings;
        // U+FFFF, the noncharacter at the top of the Basic Multilingual Plane.
        QTest::newRow("a noncharacter") << QString(QChar(0xFFFF)) << kNoFindings;
        QTest::newRow("a query of markup finds nothing") << "<script>" << kNoFindings;
        QTest::newRow("nothing") << "zebra" << kNoFindings;
        QTest::newRow("empty query") << "" << kNoFindings;
    }

    void answers()
    {
        QFETCH(QString, pattern);
        QFETCH(QString, answer);
        // Each row builds a fresh index.
        QCOMPARE(smallIndex().FindRecordsForPattern(pattern, idFor), answer);
    }

    void findingsInTheListsOrder()
    {
        VxNameSearch index;
        // Ångström must sort before Berg and lower-case eklund before Zwoelfter, so plain
        // code-unit order would fail.
        index.Add(QStringLiteral("Zwoelfter, Anna"), QStringLiteral("z"), QStringLiteral("ID-1"));
        index.Add(QStringLiteral("Ångström, Anna"), QStringLiteral("a"), QStringLiteral("ID-2"));
        index.Add(QStringLiteral("eklund, Anna"), QStringLiteral("e"), QStringLiteral("ID-3"));
        index.Add(QStringLiteral("Berg, Anna"), QStringLiteral("b-1"), QStringLiteral("ID-5"));
        // Its person id ID-4 sorts before ID-5, so b-2 is listed before b-1 although it was added
        // later.
        index.Add(QStringLiteral("Berg, Anna"), QStringLiteral("b-2"), QStringLiteral("ID-4"));
        index.Sort();
        // by collation as the lists sort, two of a name by their person ids
        const QStringList order = {QStringLiteral("a"), QStringLiteral("b-2"), QStringLiteral("b-1"), QStringLiteral("e"),
                                   QStringLiteral("z")};
        // Every name holds each of these queries, some of them more than once, yet each must be
        // listed exactly once.
        for (const QString &query : {QStringLiteral("anna"), QStringLiteral("a"), QStringLiteral("an"), QStringLiteral(", a")}) {
            QStringList found;
            static const QRegularExpression link(QStringLiteral("personID=ID-([^']*)'"));
            for (auto it = link.globalMatch(index.FindRecordsForPattern(query, idFor)); it.hasNext();)
                found << it.next().captured(1);
            QCOMPARE(found, order);
        }
    }

    void findingsOfEveryLengthOfQuery()
    {
        // the index answers as a look at every name would
        VxNameSearch index;
        QStringList names;
        const QStringList parts = {QStringLiteral("Ab"), QStringLiteral("ba"), QStringLiteral("ÅB"), QStringLiteral("cab"),
                                   QStringLiteral(" "), QStringLiteral("a")};
        // The name is i written in base 6, lowest digit first, with each digit chosen from parts;
        // i=8 gives "ÅB" then "ba", so "ÅBba", and i=0 gives the empty name. The person id is
        // zero-padded, e.g. "008".
        for (int i = 0; i < 300; ++i) {
            QString name;
            for (int n = i; n > 0; n /= int(parts.size()))
                name += parts.at(n % parts.size());
            names << name;
            index.Add(name, QString::number(i), QStringLiteral("%1").arg(i, 3, 10, QLatin1Char('0')));
        }
        index.Sort();
        for (const QString &query : {QStringLiteral("a"), QStringLiteral("å"), QStringLiteral("ab"), QStringLiteral("bå"),
                                     QStringLiteral("cab"), QStringLiteral("abab"), QStringLiteral("b åb"),
                                     QStringLiteral("cabcab"), QStringLiteral("aaaa"), QStringLiteral("ba ab")}) {
            int holders = 0;
            for (const QString &name : std::as_const(names))
                holders += name.toCaseFolded().contains(query.toCaseFolded()) ? 1 : 0;
            const QString answer = index.FindRecordsForPattern(query, idFor);
            if (holders == 0)
                QCOMPARE(answer, kNoFindings);
            else if (holders > VxNameSearch::kMaxFindings)
                QCOMPARE(answer, kTooMany);
            else
                QCOMPARE(shownNames(answer).size(), holders);
        }
    }

    void findingLimit_data()
    {
        QTest::addColumn<int>("matching");
        // The test branches on kMaxFindings, so each row checks whichever outcome its count leads
        // to.
        QTest::newRow("40") << 40;
        QTest::newRow("41") << 41;
    }

    void findingLimit()
    {
        QFETCH(int, matching);
        VxNameSearch index;
        // Added in descending order and padded to two digits, so the ascending list expected below
        // can only come from Sort.
        for (int i = matching; i > 0; --i)
            index.Add(QStringLiteral("Name %1").arg(i, 2, 10, QLatin1Char('0')), QString::number(i));
        // A name that does not hold the query, so it must never be counted.
        index.Add(QStringLiteral("Other"), QStringLiteral("other"));
        index.Sort();
        const QString answer = index.FindRecordsForPattern(QStringLiteral("name"), idFor);
        if (matching > VxNameSearch::kMaxFindings) {
            QCOMPARE(answer, kTooMany);
            return;
        }
        QStringList expected;
        for (int i = 1; i <= matching; ++i)
            expected << QStringLiteral("Name %1").arg(i, 2, 10, QLatin1Char('0'));
        QCOMPARE(shownNames(answer), expected);
    }

    void sampleBookThroughTheDispatch()
    {
        RecordingStatusWindow status;
        // The override points the app at the example contacts instead of the user's own.
        PageChecks::AppWithPreferences fixture;
        fixture.app.SetAddressBookOverride(kSample);
        VxQELXHTML generator;
        VxPageDispatch::InstallAddressBookPages(&generator);
        // QVERIFY returns early on failure; the guard still uninstalls the generator, so later
        // tests don't inherit it.
        const auto uninstall = qScopeGuard([] { VxPageDispatch::InstallAddressBookPages(nullptr); });

        // the fragment alone, its links absolute to this server
        const QString muller = PageChecks::Page(QStringLiteral("op=search&xq=m%C3%BC"));
        // The fragment's placeholder now holds this server's address and port.
        QVERIFY2(muller.startsWith(QStringLiteral("<br /> <A HREF='http://127.0.0.1:8181/qel?op=person&amp;personID=")),
                 qPrintable(muller));
        QVERIFY(shownNames(muller).contains(
            QStringLiteral("M&uuml;ller-L&uuml;denscheidt, Grete &#091;Brauerei Falkenstein GmbH]")));
        // Each hit must hold ü or Ü, as &uuml; compared without regard to case.
        for (const QString &name : shownNames(muller))
            QVERIFY2(name.contains(QStringLiteral("&uuml;"), Qt::CaseInsensitive), qPrintable(name));
        // each link leads to its card
        static const QRegularExpression id(QStringLiteral("personID=([0-9A-F-]{35})'"));
        // Each 35-character hex id must resolve to a card; the generator answers "illegal" for
        // unknown ones.
        for (auto it = id.globalMatch(muller); it.hasNext();)
            QVERIFY(generator.GetPersonForHash(it.next().captured(1)) != QStringLiteral("illegal"));

        // Through the dispatch as well, a query of markup and an empty query both give the
        // no-findings text.
        QCOMPARE(PageChecks::Page(QStringLiteral("op=search&xq=%3Cscript%3E")), kNoFindings);
        QCOMPARE(PageChecks::Page(QStringLiteral("op=search&xq=")), kNoFindings);
    }
};

// The moc include is needed because the class uses Q_OBJECT and is defined in this .cpp file.
QTEST_MAIN(tst_VxNameSearch)
#include "tst_VxNameSearch.moc"
