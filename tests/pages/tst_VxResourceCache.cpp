#include "PeakMemory.h"
#include "StandinHttpServer.h"
#include "StandinHttpThread.h"

#include "pages/VxResourceCache.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

#include <memory>

namespace {

const QByteArray kChartPath = "/c-sc/sc";
// The eight PNG signature bytes plus 100 filler bytes: enough for the cache to take as an image,
// and far below kMaxImageBytes.
const QByteArray kPng = QByteArray("\x89PNG\r\n\x1a\n", 8) + QByteArray(100, 'p');

// Fetches a chart and waits for the outcome: 0, or the status to answer.
int fetch(VxResourceCache &cache, const QUrl &address, int waitMs = 5000)
{
    // -1 means no answer yet; the callback overwrites it with 0 or a status.
    int outcome = -1;
    cache.FetchChart(address, nullptr, [&outcome](int status) { outcome = status; });
    // The cache is expected to answer only from the event loop. An answer already set here came
    // from inside FetchChart, so it is reported as -2, which no expected outcome matches.
    if (outcome != -1)
        return -2; // told before FetchChart returned
    // Polls in 5 ms steps so the event loop can deliver network and timer events; if waitMs passes
    // with no answer, the result stays -1.
    QDeadlineTimer deadline(waitMs);
    while (outcome == -1 && !deadline.hasExpired())
        QTest::qWait(5);
    return outcome;
}

QUrl chartOf(const StandinHttpServer &service, const QString &symbol)
{
    return VxResourceCache::ChartAddress(service.BaseUrl().toString(), symbol);
}

} // namespace

// Each private slot is one Qt Test case; a slot ending in _data supplies rows to the slot of the
// same name without the suffix.
class tst_VxResourceCache : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Valid symbols are one to twelve ASCII letters, digits, dots, carets and dashes. Each row
    // tests one edge: for example, twelve letters pass and thirteen fail.
    void symbols_data()
    {
        QTest::addColumn<QString>("symbol");
        QTest::addColumn<bool>("valid");
        QTest::newRow("letters") << "AAPL" << true;
        QTest::newRow("class share") << "BRK.B" << true;
        QTest::newRow("index") << "^GSPC" << true;
        QTest::newRow("dash and digits") << "RDS-A2" << true;
        QTest::newRow("twelve") << "ABCDEFGHIJKL" << true;
        QTest::newRow("thirteen") << "ABCDEFGHIJKLM" << false;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("blank") << "A B" << false;
        // Characters that would change the query or the path of the built address are refused, as
        // are markup, non-ASCII letters and line ends.
        QTest::newRow("query") << "A&chart=B" << false;
        QTest::newRow("path") << "../x" << false;
        QTest::newRow("umlaut") << "ÄPFEL" << false;
        QTest::newRow("markup") << "<b>" << false;
        QTest::newRow("line end") << "AAPL\n" << false;
    }

    void symbols()
    {
        QFETCH(QString, symbol);
        QFETCH(bool, valid);
        QCOMPARE(VxResourceCache::IsChartSymbol(symbol), valid);
    }

    // Base settings and the addresses expected from them, in fully encoded form; an empty expected
    // address means ChartAddress refuses the base.
    void addresses_data()
    {
        QTest::addColumn<QString>("base");
        QTest::addColumn<QString>("symbol");
        QTest::addColumn<QString>("address");
        QTest::newRow("host") << "http://charts.example" << "AAPL" << "http://charts.example/c-sc/sc?chart=AAPL";
        // A trailing slash on the base is not doubled, the port and path are kept, and the caret
        // is percent-encoded as %5E in the query.
        QTest::newRow("slash, port, path") << "https://127.0.0.1:8099/x/" << "^GSPC"
                                           << "https://127.0.0.1:8099/x/c-sc/sc?chart=%5EGSPC";
        // Only web schemes with a host yield an address: a file scheme, a bare scheme, an empty
        // setting and text that is no URL all give an empty result.
        QTest::newRow("no web address") << "file:///etc" << "AAPL" << "";
        QTest::newRow("no host") << "http://" << "AAPL" << "";
        QTest::newRow("empty setting") << "" << "AAPL" << "";
        QTest::newRow("not a URL") << "-not found-" << "AAPL" << "";
    }

    void addresses()
    {
        QFETCH(QString, base);
        QFETCH(QString, symbol);
        QFETCH(QString, address);
        const QUrl url = VxResourceCache::ChartAddress(base, symbol);
        QCOMPARE(url.toString(QUrl::FullyEncoded), address);
        // Any result is either non-empty or invalid, so callers may test emptiness alone; an empty
        // result never passes as a valid address.
        QVERIFY(!url.isEmpty() || !url.isValid());
    }

    // The key is the lowercase hex MD5 digest of the address text, 32 characters long, so a symbol
    // differing in one letter gives another key.
    void keysAreHexDigests()
    {
        const QUrl address(QStringLiteral("http://charts.example/c-sc/sc?chart=AAPL"));
        QCOMPARE(VxResourceCache::ChartKey(address),
                 QString::fromLatin1(QCryptographicHash::hash("http://charts.example/c-sc/sc?chart=AAPL",
                                                              QCryptographicHash::Md5).toHex()));
        QVERIFY(VxResourceCache::ChartKey(address) != VxResourceCache::ChartKey(QUrl(QStringLiteral("http://charts.example/c-sc/sc?chart=AAPM"))));
    }

    void embeddedFilesAndChartsShareTheLookup()
    {
        StandinHttpServer service;
        QVERIFY(service.Start());
        service.SetReply(kChartPath, 200, kPng, "image/png");
        VxResourceCache cache;
        // An embedded name is stored with its underscores dropped: the shortened name finds the
        // content, and the name as given does not.
        cache.AddEmbedded(QStringLiteral("tab_up_center.gif"), "GIF89a");
        QCOMPARE(cache.Lookup(QStringLiteral("tabupcenter.gif")).value_or("none"), QByteArray("GIF89a"));
        QVERIFY(!cache.Lookup(QStringLiteral("tab_up_center.gif")));
        // Empty content is kept as a present, empty entry. value_or returns the empty array rather
        // than "none", which tells it apart from a missing one.
        cache.AddEmbedded(QStringLiteral("empty.gif"), QByteArray());
        QCOMPARE(cache.Lookup(QStringLiteral("empty.gif")).value_or("none"), QByteArray());

        // A fetched chart lands in the same lookup, under the ChartKey of its address.
        const QUrl chart = chartOf(service, QStringLiteral("AAPL"));
        QCOMPARE(fetch(cache, chart), 0);
        QCOMPARE(cache.Lookup(VxResourceCache::ChartKey(chart)).value_or("none"), kPng);
    }

    void firstFetchesThenTheCacheAnswers()
    {
        StandinHttpServer service;
        QVERIFY(service.Start());
        service.SetReply(kChartPath, 200, kPng, "image/png");
        VxResourceCache cache;
        const QUrl chart = chartOf(service, QStringLiteral("^DJI"));
        // Nothing is cached before the first fetch.
        QVERIFY(!cache.HasChart(chart));

        // two requests while the fetch runs share it
        int first = -1, second = -1;
        cache.FetchChart(chart, nullptr, [&first](int s) { first = s; });
        cache.FetchChart(chart, nullptr, [&second](int s) { second = s; });
        QTRY_VERIFY(first != -1 && second != -1);
        QCOMPARE(first, 0);
        QCOMPARE(second, 0);
        QVERIFY(cache.HasChart(chart));
        // Only one request reached the service, and its target carries the caret percent-encoded.
        QCOMPARE(service.RequestsFor(kChartPath).size(), 1);
        QCOMPARE(service.RequestsFor(kChartPath).first().target, QByteArray("/c-sc/sc?chart=%5EDJI"));
    }

    // Each row is a reply the cache must refuse. Every reply claims image/png, so the "not an
    // image" and "empty" rows show that the body bytes decide. The "too large" body is the PNG
    // start plus kMaxImageBytes more bytes, just past the limit.
    void failuresAreNotCached_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("closes");
        QTest::newRow("error status") << 500 << kPng << false;
        QTest::newRow("not found") << 404 << QByteArray("no such chart") << false;
        QTest::newRow("not an image") << 200 << QByteArray("<html>busy</html>") << false;
        QTest::newRow("empty") << 200 << QByteArray() << false;
        QTest::newRow("too large") << 200 << kPng + QByteArray(VxResourceCache::kMaxImageBytes, 'x') << false;
        // closes: the service drops the connection without any reply; status and body are unused
        // then.
        QTest::newRow("closed without reply") << 0 << QByteArray() << true;
    }

    void failuresAreNotCached()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, closes);
        StandinHttpServer service;
        QVERIFY(service.Start());
        if (closes)
            service.SetCloseWithoutReply(kChartPath);
        else
            service.SetReply(kChartPath, status, body, "image/png");
        VxResourceCache cache;
        const QUrl chart = chartOf(service, QStringLiteral("AAPL"));
        // Every kind of failure ends in 502 and leaves no entry, either by address or by key.
        QCOMPARE(fetch(cache, chart), 502);
        QVERIFY(!cache.HasChart(chart));
        QVERIFY(!cache.Lookup(VxResourceCache::ChartKey(chart)));

        // the next request tries again
        const qsizetype asked = service.RequestsFor(kChartPath).size();
        service.SetReply(kChartPath, 200, kPng, "image/png");
        QCOMPARE(fetch(cache, chart), 0);
        // Exactly one more request, so the failure was not kept as an answer.
        QCOMPARE(service.RequestsFor(kChartPath).size(), asked + 1);
    }

    void deadServiceAndBadSetting()
    {
        // Listens on a free local port and then closes, leaving an address where connections are
        // refused.
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost));
        const QString base = QStringLiteral("http://127.0.0.1:%1").arg(closed.serverPort());
        closed.close();
        VxResourceCache cache;
        QCOMPARE(fetch(cache, VxResourceCache::ChartAddress(base, QStringLiteral("AAPL"))), 502);
        // A base that yields no address also ends in 502, given from the event loop rather than at
        // once.
        QCOMPARE(fetch(cache, VxResourceCache::ChartAddress(QStringLiteral("file:///etc"), QStringLiteral("AAPL"))), 502);
    }

    void silentOrSlowServiceTimesOut()
    {
        // both at once, so the test waits for one time-out only
        StandinHttpServer silent, slow;
        QVERIFY(silent.Start() && slow.Start());
        silent.SetSilence(kChartPath);
        // Both fetches are expected to end in 504, the silent one having received nothing and the
        // slow one despite its 200 status.
        slow.SetTrickle(kChartPath, 200, kPng + QByteArray(200, 'x'), 100);
        VxResourceCache cache;
        int fromSilent = -1, fromSlow = -1;
        QElapsedTimer clock;
        clock.start();
        cache.FetchChart(chartOf(silent, QStringLiteral("AAPL")), nullptr, [&](int s) { fromSilent = s; });
        cache.FetchChart(chartOf(slow, QStringLiteral("AAPL")), nullptr, [&](int s) { fromSlow = s; });
        // The wait allows the fetch time-out plus five seconds of slack.
        QTRY_VERIFY_WITH_TIMEOUT(fromSilent != -1 && fromSlow != -1, VxResourceCache::kFetchTimeoutMs + 5000);
        QCOMPARE(fromSilent, 504);
        QCOMPARE(fromSlow, 504);
        // Neither answer came earlier than the time-out, less 100 ms for timer slack.
        QVERIFY(clock.elapsed() >= VxResourceCache::kFetchTimeoutMs - 100);
        // A 504 leaves nothing cached.
        QVERIFY(!cache.HasChart(chartOf(slow, QStringLiteral("AAPL"))));
    }

    void fetchesRunningAtOnceAreBounded()
    {
        // A service that accepts and never answers; the test ends its
        // connections when it chooses.
        QTcpServer silent;
        QVERIFY(silent.listen(QHostAddress::LocalHost));
        // Accepted sockets are kept open and never read or answered, so each fetch holds its place
        // until the test ends it.
        QList<QTcpSocket *> held;
        connect(&silent, &QTcpServer::newConnection, &silent, [&] {
            while (QTcpSocket *s = silent.nextPendingConnection())
                held.append(s);
        });
        const QString base = QStringLiteral("http://127.0.0.1:%1").arg(silent.serverPort());
        const auto chart = [&base](int i) { return VxResourceCache::ChartAddress(base, QStringLiteral("S%1").arg(i)); };
        constexpr int kBound = VxResourceCache::kMaxFetches;
        VxResourceCache cache;
        // Two slots past the bound: one for the fetch that is refused and one for the fetch after
        // a place is freed.
        QList<int> outcomes(kBound + 2, -1);
        const auto fetchInto = [&](int i) {
            cache.FetchChart(chart(i), nullptr, [&outcomes, i](int status) { outcomes[i] = status; });
        };
        for (int i = 0; i < kBound; ++i)
            fetchInto(i);
        // a chart already on its way takes no place of its own
        int joined = -1;
        cache.FetchChart(chart(0), nullptr, [&joined](int status) { joined = status; });
        // Exactly kBound connections arrive: the joined request opened none of its own.
        QTRY_COMPARE(held.size(), kBound);

        fetchInto(kBound);
        QCOMPARE(outcomes[kBound], -1); // told from the event loop
        // A fetch beyond kMaxFetches gets 503, and no connection is opened for it.
        QTRY_COMPARE(outcomes[kBound], 503);
        // Neither the running fetches nor the joined waiter has been answered yet.
        QVERIFY(outcomes.first(kBound).count(-1) == kBound && joined == -1);
        QCOMPARE(held.size(), kBound);

        // a fetch that ends frees its place
        held.first()->abort();
        // Aborting one held socket ends that fetch with 502.
        QTRY_COMPARE(outcomes.first(kBound).count(502), 1);
        fetchInto(kBound + 1);
        // held still lists the aborted socket, so kBound + 1 means one new connection: the freed
        // place was taken.
        QTRY_COMPARE(held.size(), kBound + 1);
        QCOMPARE(outcomes[kBound + 1], -1);
    }

    // Charts whose service streams without end are no charts: each fetch is
    // cut off at the image limit, however the body is cut up and however
    // late the event loop gets to them. It takes no more than that off its
    // socket, holds no more than that, and closes its connection as it
    // ends, so that the next symbols never run beside those before.
    void endlessChartsEndAtTheLimit_data()
    {
        QTest::addColumn<int>("framing");
        QTest::newRow("ended by closing") << int(StandinHttpServer::Framing::ConnectionClose);
        QTest::newRow("in one-byte chunks") << int(StandinHttpServer::Framing::ByteChunks);
    }
    void endlessChartsEndAtTheLimit()
    {
        QFETCH(int, framing);
        StandinHttpThread service;
        QVERIFY(service.Start());
        constexpr qint64 kStopAfter = 64 * 1024 * 1024; // far past what a bounded fetch lets through
        service.Call([framing](StandinHttpServer &server) {
            server.SetEndless(kChartPath, 200, StandinHttpServer::Framing(framing), kStopAfter);
        });
        // Each round starts exactly as many fetches as may run at once. A 503 in the second round
        // would mean the first round's places were not given back, and would fail the count below.
        constexpr int kFetches = VxResourceCache::kMaxFetches;
        constexpr int kRounds = 2;
        VxResourceCache cache;
        const PeakMemory memory;
        // One slot per fetch over both rounds, -1 until answered.
        QList<int> outcomes(kRounds * kFetches, -1);
        for (int round = 0; round < kRounds; ++round) {
            for (int i = round * kFetches; i < (round + 1) * kFetches; ++i)
                cache.FetchChart(VxResourceCache::ChartAddress(service.BaseUrl().toString(), QStringLiteral("S%1").arg(i)),
                                 nullptr, [&outcomes, i](int status) { outcomes[i] = status; });
            HoldTheEventLoop(3);
            // the size limit (502), or the time limit (504) where that came first
            QTRY_COMPARE_WITH_TIMEOUT(outcomes.count(502) + outcomes.count(504), (round + 1) * kFetches,
                                      VxResourceCache::kFetchTimeoutMs + 20000);
        }
        // The service must see every fetch's connection closed.
        QTRY_COMPARE_WITH_TIMEOUT(service.EndlessClosed(), kRounds * kFetches, 20000);
        // At no time were more connections open than one round's fetches.
        QVERIFY2(service.EndlessMostOpen() <= kFetches, QByteArray::number(service.EndlessMostOpen()));
        // each the limit, plus what the system buffers on both sides
        QVERIFY2(service.EndlessBytesSent() < kRounds * kFetches * (VxResourceCache::kMaxImageBytes + 16 * 1024 * 1024),
                 QByteArray::number(service.EndlessBytesSent()));
        // each body as it grows (twice the limit at most), plus the reading
        QVERIFY2(memory.GrowthBytes() < kFetches * 2 * VxResourceCache::kMaxImageBytes + 16 * 1024 * 1024,
                 QByteArray::number(memory.GrowthBytes()));
    }

    // A waiter whose context object is destroyed before the answer is dropped, while a waiter with
    // no context on the same fetch is still told.
    void aGoneWaiterIsNotTold()
    {
        StandinHttpServer service;
        QVERIFY(service.Start());
        service.SetReply(kChartPath, 200, kPng, "image/png");
        VxResourceCache cache;
        // The context is destroyed while the shared fetch is still running.
        auto context = std::make_unique<QObject>();
        bool told = false;
        int other = -1;
        const QUrl chart = chartOf(service, QStringLiteral("AAPL"));
        cache.FetchChart(chart, context.get(), [&told](int) { told = true; });
        cache.FetchChart(chart, nullptr, [&other](int s) { other = s; });
        context.reset();
        QTRY_COMPARE(other, 0);
        QVERIFY(!told);
    }

    // Destroying the cache during a fetch must not reach its waiter later; the wait after the
    // scope lets any queued events run.
    void endingWhileAFetchRuns()
    {
        StandinHttpServer service;
        QVERIFY(service.Start());
        service.SetSilence(kChartPath);
        bool told = false;
        {
            VxResourceCache cache;
            cache.FetchChart(chartOf(service, QStringLiteral("AAPL")), nullptr, [&told](int) { told = true; });
            // Waits until the request has reached the silent service, so the fetch is under way
            // when the cache goes.
            QTRY_COMPARE(service.RequestsFor(kChartPath).size(), 1);
        }
        QTest::qWait(100);
        QVERIFY(!told);
    }

    void theLeastRecentlyUsedChartsGo()
    {
        StandinHttpServer service;
        QVERIFY(service.Start());
        service.SetReply(kChartPath, 200, kPng, "image/png");
        VxResourceCache cache;
        auto chart = [&service](int i) { return chartOf(service, QStringLiteral("S%1").arg(i)); };
        // Fills the cache to exactly kMaxCharts, fetched in order from S0.
        for (int i = 0; i < VxResourceCache::kMaxCharts; ++i)
            QCOMPARE(fetch(cache, chart(i)), 0);
        QVERIFY(cache.Lookup(VxResourceCache::ChartKey(chart(0)))); // used again: now the newest
        // One chart over the count evicts the least recently used one: S1, since the Lookup above
        // just touched S0.
        QCOMPARE(fetch(cache, chart(VxResourceCache::kMaxCharts)), 0);
        QVERIFY(cache.HasChart(chart(0)));
        QVERIFY(!cache.HasChart(chart(1)));
        for (int i = 2; i <= VxResourceCache::kMaxCharts; ++i)
            QVERIFY2(cache.HasChart(chart(i)), qPrintable(QString::number(i)));
    }

    void theChartsStayWithinTheirBytes()
    {
        StandinHttpServer service;
        QVERIFY(service.Start());
        // Each body is exactly kMaxImageBytes long, the largest the cache accepts.
        const QByteArray large = kPng + QByteArray(VxResourceCache::kMaxImageBytes - kPng.size(), 'x');
        service.SetReply(kChartPath, 200, large, "image/png");
        VxResourceCache cache;
        // How many such charts fit in kMaxChartBytes. For example, a budget of ten images gives
        // fit 10; the loop then fetches eleven, and only L0 must go.
        const int fit = int(VxResourceCache::kMaxChartBytes / large.size());
        auto chart = [&service](int i) { return chartOf(service, QStringLiteral("L%1").arg(i)); };
        for (int i = 0; i <= fit; ++i)
            QCOMPARE(fetch(cache, chart(i)), 0);
        QVERIFY(!cache.HasChart(chart(0)));
        for (int i = 1; i <= fit; ++i)
            QVERIFY(cache.HasChart(chart(i)));
    }
};

// Builds main() for the test class; the .moc include supplies the meta-object code for the
// Q_OBJECT class defined in this source file.
QTEST_MAIN(tst_VxResourceCache)
#include "tst_VxResourceCache.moc"
