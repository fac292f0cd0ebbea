/*
 * Tests VxPortlet_Board through PortletOnDatabase, which pairs the portlet with a database. Board
 * adds articles through that database and counts them by querying the file through Sqlite3Shell.
 * Each test sends a query, posted or not, and checks the status, the page text and the number of
 * stored articles. Together they cover page choice, stored and escaped text, the sidebar's limit,
 * which addresses become links, failed and locked writes, and a portlet without a database.
 */
#include "PortalDatabase.h"
#include "Sqlite3Shell.h"

#include "portal/VxPortlet_Board.h"

#include <QRegularExpression>
#include <QtTest>

namespace {

struct Board : PortletOnDatabase<VxPortlet_Board>
{
    void add(const QString &title, const QString &docURL = QString(), const QString &imageURL = QString())
    {
        // Teaser and text are fixed; the insert must succeed or the test records a failure here.
        QVERIFY(db->NewBoardArticle(title, QStringLiteral("teaser"), QStringLiteral("text"), docURL, imageURL));
    }
    QString count() const { return Sqlite3Shell(file(), QStringLiteral("select count(*) from boardArticle")); }
};

// The five article fields, appended to sub=new to make a complete posting.
const QString kFields = QStringLiteral("&BoardArticleTitle=T&BoardArticleTeaser=S&BoardArticleText=F"
                                       "&BoardArticleDocURL=D&BoardArticleImageURL=I");

QStringList links(const QString &page)
{
    // Matches each article link together with its title; the static pattern is compiled once.
    static const QRegularExpression link(QStringLiteral("<a href='qel\\?op=board&amp;article=[^']*'>[^<]*</a>"));
    QStringList found;
    for (auto it = link.globalMatch(page); it.hasNext();)
        found << it.next().captured();
    return found;
}

} // namespace

// The board: which page a request gets, what a posted article stores, and
// how stored text reaches the page.
class tst_VxPortlet_Board : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void requestChoosesThePage_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<bool>("posted");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("shows"); // empty: the page text is empty
        QTest::addColumn<QString>("stored"); // articles afterwards
        QTest::newRow("list") << "op=board" << false << 200 << "Board : Articles" << "1";
        QTest::newRow("sidebar") << "op=board&sub=portlet" << false << 200 << "From the board " << "1";
        // sub is matched without regard to the case of its name and value, and it wins over
        // article; an empty or unknown sub gives an empty page with 200.
        QTest::newRow("sub in other case") << "SUB=Portlet" << false << 200 << "From the board " << "1";
        QTest::newRow("form") << "sub=form" << false << 200 << "New Article Properties" << "1";
        QTest::newRow("sub decides first") << "sub=form&article=MQ%3D%3D" << false << 200
                                           << "New Article Properties" << "1";
        QTest::newRow("empty sub") << "sub=" << false << 200 << "" << "1";
        QTest::newRow("other sub") << "sub=list" << false << 200 << "" << "1";
        // Article ids are Base64 of the row id, with or without padding; an id with no row, text
        // that is no Base64, and an empty id all give 404.
        QTest::newRow("article") << "article=MQ%3D%3D" << false << 200 << "First" << "1";
        QTest::newRow("article without padding") << "article=MQ" << false << 200 << "First" << "1";
        QTest::newRow("no such article") << "article=OTk" << false << 404 << "" << "1";
        QTest::newRow("no Base64") << "article=%%%" << false << 404 << "" << "1";
        QTest::newRow("empty article") << "article=" << false << 404 << "" << "1";
        // Only a POST stores the article and shows it; the same fields by GET, or a posting that
        // lacks one field, give 400 and store nothing.
        QTest::newRow("posted article") << "sub=new" + kFields << true << 200 << "First" << "2";
        QTest::newRow("article by GET") << "sub=new" + kFields << false << 400 << "" << "1";
        QTest::newRow("field missing") << "sub=new&BoardArticleTitle=T&BoardArticleTeaser=S&BoardArticleText=F"
                                          "&BoardArticleDocURL=D"
                                       << true << 400 << "" << "1";
    }

    void requestChoosesThePage()
    {
        QFETCH(QString, query);
        QFETCH(bool, posted);
        QFETCH(int, status);
        QFETCH(QString, shows);
        QFETCH(QString, stored);
        Board b;
        b.add(QStringLiteral("First"));
        // Each request starts from one stored article, so "1" afterwards means nothing was added.
        const QString page = b.page(query, posted);
        QCOMPARE(b.status, status);
        QVERIFY2(Shows(page, shows), qPrintable(page));
        QCOMPARE(b.count(), stored);
    }

    void postedArticleIsStoredAsTyped()
    {
        Board b;
        const QString typed = QStringLiteral("\"C++\" & <b>50%41</b> 'Grüße' [[head]]\r\nnext line");
        VxPortletRequest request = PortletRequest(QStringLiteral("sub=new"), true);
        for (const char *field : {"BoardArticleTitle", "BoardArticleTeaser", "BoardArticleText", "BoardArticleDocURL",
                                  "BoardArticleImageURL"})
            request.parameters.setValue(QLatin1String(field), typed + QLatin1String(field));
        const QString list = b.answer(request);
        QCOMPARE(b.status, 200);
        // Comparing the hex of the stored UTF-8 shows the text is stored byte for byte, with no
        // escaping or decoding on the way in.
        QCOMPARE(Sqlite3Shell(b.file(), QStringLiteral("select hex(title), hex(fullText), hex(imageURL) from boardArticle")),
                 QString::fromLatin1((typed + "BoardArticleTitle").toUtf8().toHex().toUpper() + '|'
                                     + (typed + "BoardArticleText").toUtf8().toHex().toUpper() + '|'
                                     + (typed + "BoardArticleImageURL").toUtf8().toHex().toUpper()));
        // The list shows the title as text, and no stored text brings a placeholder.
        const QString escaped = QStringLiteral("&quot;C++&quot; &amp; &lt;b&gt;50%41&lt;/b&gt; &#039;Grüße&#039; "
                                               "&#091;&#091;head]]<br/>next lineBoardArticleTitle");
        // On the page the text is escaped: quotes, ampersand, angle brackets, apostrophe and both
        // "[" of the marker, with CR LF becoming <br/>.
        QVERIFY2(list.contains(QStringLiteral("'>") + escaped + QStringLiteral("</a>")), qPrintable(list));
        // MQ is row id 1 without its padding.
        const QString detail = b.page(QStringLiteral("article=MQ"));
        QVERIFY(detail.contains(QStringLiteral("<span class='headline'>") + escaped + QStringLiteral("</span>")));
        QCOMPARE(detail.count(QStringLiteral("[[")), 4); // head, host, companyLogo, foot
    }

    void sidebarShowsTheFirstElevenAndTheListAll()
    {
        Board b;
        // An empty board says so both in the sidebar and in the list.
        QVERIFY(b.page(QStringLiteral("sub=portlet")).contains(QStringLiteral("<div class='pBody'>No articles. </div>")));
        QVERIFY(b.page(QString()).contains(QStringLiteral("No articles.")));
        for (int i = 1; i <= 12; ++i)
            b.add(QStringLiteral("A%1").arg(i));
        const QString sidebar = b.page(QStringLiteral("sub=portlet"));
        QStringList expected;
        // Eleven of the twelve, in insertion order, joined by <br/>; the twelfth appears only in
        // the full list.
        for (int i = 1; i <= 11; ++i)
            expected << QStringLiteral("<a href='qel?op=board&amp;article=%1'>A%2</a>")
                            .arg(VxPortlet::Base64ForLink(QString::number(i)))
                            .arg(i);
        QVERIFY2(sidebar.contains(expected.join(QStringLiteral("<br/>")) + QStringLiteral(" </div>")), qPrintable(sidebar));
        QCOMPARE(links(sidebar).size(), 11);
        QCOMPARE(links(b.page(QString())).size(), 12);
    }

    void relatedAddressesAreLinkedOnlyWhenTheyAreWebAddresses_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("shown");
        QTest::newRow("http") << "http://intranet.example/a?b=1&c='2'"
                              << "<a href='http://intranet.example/a?b=1&amp;c=&#039;2&#039;' target='_blank' "
                                 "class='extern' rel='noopener noreferrer'>Document </a>";
        QTest::newRow("https in capitals") << "HTTPS://x.example/"
                                           << "<a href='HTTPS://x.example/' target='_blank' class='extern' "
                                              "rel='noopener noreferrer'>Document </a>";
        QTest::newRow("form default") << "http://"
                                      << "<a href='http://' target='_blank' class='extern' "
                                         "rel='noopener noreferrer'>Document </a>";
        QTest::newRow("script") << "javascript:alert(document.cookie)" << "<span class='normal'>Document , ";
        QTest::newRow("blank before script") << " javascript:alert(1)" << "<span class='normal'>Document , ";
        QTest::newRow("data") << "data:text/html,<script>x</script>" << "<span class='normal'>Document , ";
        QTest::newRow("empty") << "" << "<span class='normal'>Document , ";
    }

    void relatedAddressesAreLinkedOnlyWhenTheyAreWebAddresses()
    {
        QFETCH(QString, url);
        QFETCH(QString, shown);
        Board b;
        b.add(QStringLiteral("A"), url, url);
        const QString page = b.page(QStringLiteral("article=MQ"));
        QVERIFY2(page.contains(shown), qPrintable(page));
        // The rel attribute comes only with a link, so its presence follows the scheme.
        QCOMPARE(page.contains(QStringLiteral("rel='noopener noreferrer'")), url.startsWith(QLatin1String("http"), Qt::CaseInsensitive));
    }

    void failedWriteSaysSoAndStoresNothing()
    {
        Board b;
        b.add(QStringLiteral("kept"));
        // The trigger makes every insert abort, so the write fails while reads still work.
        QVERIFY(b.db->Database()->SQLExecute(
            QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON boardArticle BEGIN SELECT RAISE(ABORT, 'full'); END")));
        // The failed post still answers with a page holding both the message and the existing
        // article.
        const QString page = b.page(QStringLiteral("sub=new") + kFields, true);
        QCOMPARE(b.status, 500);
        QVERIFY(page.contains(QStringLiteral("The article could not be stored.")));
        QVERIFY(page.contains(QStringLiteral(">kept</a>")));
        QCOMPARE(b.count(), QStringLiteral("1"));
    }

    void lockedDatabaseIsAnErrorNeverAnEmptyList_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<bool>("posted");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("shows"); // empty: the page text is empty
        QTest::newRow("list") << "" << false << 503 << "";
        QTest::newRow("sidebar") << "sub=portlet" << false << 503 << "";
        QTest::newRow("article") << "article=MQ" << false << 503 << "";
        // Reads and the posted write answer 503 while the database is locked; the form needs no
        // database and still gives 200.
        QTest::newRow("new article") << "sub=new" + kFields << true << 503 << "The article could not be stored.";
        QTest::newRow("form needs no read") << "sub=form" << false << 200 << "New Article Properties";
    }

    void lockedDatabaseIsAnErrorNeverAnEmptyList()
    {
        QFETCH(QString, query);
        QFETCH(bool, posted);
        QFETCH(int, status);
        QFETCH(QString, shows);
        Board b;
        b.add(QStringLiteral("kept"));
        const auto [page, ms] = b.pageWhileLocked(query, posted);
        // Checks that the answer came at once rather than after waiting for the lock.
        VERIFY_ANSWERED_AT_ONCE(ms);
        QCOMPARE(b.status, status);
        QVERIFY2(Shows(page, shows), qPrintable(page));
        // A locked read must never look like an empty board.
        QVERIFY(!page.contains(QStringLiteral("No articles.")));
        QCOMPARE(b.count(), QStringLiteral("1"));
        // Once the lock is gone, the list reads normally again with 200.
        QVERIFY(b.page(QString()).contains(QStringLiteral(">kept</a>")));
        QCOMPARE(b.status, 200);
    }

    void withoutDatabase_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<bool>("posted");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("shows");
        QTest::newRow("sidebar") << "sub=portlet" << false << 200 << "<div class='pBody'>Article Not found </div>";
        QTest::newRow("list") << "" << false << 200 << "</span>\rArticle Not found\r";
        QTest::newRow("article") << "article=MQ" << false << 404 << "";
        QTest::newRow("new article") << "sub=new" + kFields << true << 500 << "The article could not be stored.";
    }

    void withoutDatabase()
    {
        QFETCH(QString, query);
        QFETCH(bool, posted);
        QFETCH(int, status);
        QFETCH(QString, shows);
        // Built on a null database: reads show a not-found text with 200, an article gives 404,
        // and a write 500.
        VxPortlet_Board portlet(nullptr);
        VxPortletRequest request = PortletRequest(query, posted);
        const QString page = portlet.HandleRequest(request);
        QCOMPARE(request.status, status);
        QVERIFY2(Shows(page, shows), qPrintable(page));
    }
};

QTEST_MAIN(tst_VxPortlet_Board)
#include "tst_VxPortlet_Board.moc"
