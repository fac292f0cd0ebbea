/*
 * Tests MacPADVersionCheckSocket: its static version splitting and comparison, and whole checks
 * against a StandinHttpServer made fresh for each test. The server serves canned version files,
 * error statuses, silence, closed connections and, from its own thread, a version file without
 * end. A check is judged by the code it sends with Finished together with ErrorMessage and the
 * offer's fields. The codes the tests expect are 0 for no new version, 1 for missing arguments, 2
 * for no reply, 3 for a failed, invalid or oversized reply, 4 for a missing or malformed version
 * key, and 5 for a newer version.
 */
#include "support/MacPADVersionCheckSocket.h"

#include "StandinHttpServer.h"
#include "StandinHttpThread.h"

#include <QtTest>

namespace {

const char *const VersionPath = "/downloads/Tessary.plist";

// The entries go in raw, so a test can write malformed or unusual values inside an otherwise
// well-formed plist.
QByteArray versionFile(const QByteArray &entries)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
           "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
           "<plist version=\"1.0\">\n<dict>\n"
           + entries + "</dict>\n</plist>\n";
}

// The version comes last and the keys are in no particular order, so the reading must not rely on
// order. Two download URLs test the array and its indexed access. The offered 2.0B2 is expected
// back as 2.0b2.
const QByteArray FullOffer = versionFile("<key>productReleaseNotes</key><string>Faster &amp;lt;pages&gt;</string>\n"
                                         "<key>productDownloadURL</key><array>\n"
                                         "<string>https://dl.selvarin.example/c-2.0.tgz</string>\n"
                                         "<string>http://mirror.selvarin.example/c-2.0.tgz</string>\n"
                                         "</array>\n"
                                         "<key>productPageURL</key><string>https://www.selvarin.example/c/</string>\n"
                                         "<key>productVersion</key><string>2.0B2</string>\n");

struct Result
{
    // finished counts Finished signals, so a second outcome for one check shows as 2.
    int finished = 0;
    // -100 is a value no outcome uses, so a check that never finished can be told apart.
    int code = -100;
};

} // namespace

class tst_MacPADVersionCheckSocket : public QObject
{
    Q_OBJECT

private:
    StandinHttpServer *server = nullptr;

    QString versionUrl() const { return server->BaseUrl().toString() + QLatin1String(VersionPath); }

    // Runs one check to its end and returns its code.
    int check(MacPADVersionCheckSocket &socket, const QString &current)
    {
        Result result;
        // The connection is removed before returning. Otherwise a later Finished on a reused
        // socket would write into a Result that has gone out of scope.
        auto connection = connect(&socket, &MacPADVersionCheckSocket::Finished, this, [&result](int code) {
            ++result.finished;
            result.code = code;
        });
        socket.CheckVersion(versionUrl(), current);
        // On failure QTRY_COMPARE_WITH_TIMEOUT ends with a bare return, which would not compile in
        // a function returning int. The lambda takes that return, so check still disconnects and
        // reports -100.
        [&] { QTRY_COMPARE_WITH_TIMEOUT(result.finished, 1, 10000); }();
        // The extra 100 ms gives a second, unwanted Finished time to arrive, and finished == 1
        // then rejects it.
        QTest::qWait(100);
        disconnect(connection);
        return result.finished == 1 ? result.code : -100;
    }

private Q_SLOTS:
    void init()
    {
        server = new StandinHttpServer();
        QVERIFY(server->Start());
    }
    void cleanup()
    {
        delete server;
        server = nullptr;
    }

    void compareVersion_data()
    {
        QTest::addColumn<QString>("offered");
        QTest::addColumn<QString>("installed");
        QTest::addColumn<bool>("newer");

        // Offered is compared against installed. Numeric runs compare by value, so 1.10 beats 1.9
        // and 1.010 beats 1.9, a release beats its beta, and a later beta number wins. An offer
        // with an extra part is newer (2.0.0 over 2.0), but not the reverse. Equal or empty offers
        // are never newer.
        QTest::newRow("a third part") << "1.0.1" << "1.0" << true;
        QTest::newRow("release after beta") << "1.0" << "1.0b" << true;
        QTest::newRow("second beta") << "1.0b2" << "1.0b1" << true;
        QTest::newRow("10 after 9") << "1.10" << "1.9" << true;
        QTest::newRow("2 before 10") << "1.2" << "1.10" << false;
        QTest::newRow("b10 after b") << "1.0b10" << "1.0b" << true;
        QTest::newRow("a before b") << "1.0a" << "1.0b" << false;
        QTest::newRow("equal") << "1.0" << "1.0" << false;
        // These two rows make 1.0 newer than 1.00 but not 1.00 newer than 1.0, so a run of zeros
        // does not compare as the number zero.
        QTest::newRow("a run of zeros counts as letters") << "1.0" << "1.00" << true;
        QTest::newRow("and so is not newer") << "1.00" << "1.0" << false;
        QTest::newRow("2.0 against 2.0.0") << "2.0" << "2.0.0" << false;
        QTest::newRow("2.0.0 against 2.0") << "2.0.0" << "2.0" << true;
        // These runs are too long for 32-bit and 64-bit integers but must still compare by value.
        // The ten-digit run below an eleven-digit one shows that a longer run counts as larger.
        QTest::newRow("ten digits past 32 bits") << "1.4294967296" << "1.4294967295" << true;
        QTest::newRow("ten digits below eleven") << "1.9999999999" << "1.10000000000" << false;
        QTest::newRow("twenty digits") << "3.18446744073709551616" << "3.18446744073709551615" << true;
        QTest::newRow("leading zero") << "1.010" << "1.9" << true;
        QTest::newRow("empty offer") << "" << "1.0" << false;
    }
    void compareVersion()
    {
        QFETCH(QString, offered);
        QFETCH(QString, installed);
        QFETCH(bool, newer);
        QCOMPARE(MacPADVersionCheckSocket::compareVersion(offered, installed), newer);
    }

    void splitVersion()
    {
        // Digits stay together in one piece while other characters each become a piece of their
        // own, as the two dots show. An empty version gives a list with one empty piece, not an
        // empty list.
        QCOMPARE(MacPADVersionCheckSocket::splitVersion("1.10b3"), QStringList({"1", ".", "10", "b", "3"}));
        QCOMPARE(MacPADVersionCheckSocket::splitVersion("2..1"), QStringList({"2", ".", ".", "1"}));
        QCOMPARE(MacPADVersionCheckSocket::splitVersion(""), QStringList({""}));
    }

    void outcome_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("offered");

        const QByteArray same = versionFile("<key>productVersion</key><string>1.0.0</string>");
        QTest::newRow("newer") << 200 << FullOffer << 5 << "New version found" << "2.0b2";
        QTest::newRow("same") << 200 << same << 0 << "No new version" << "1.0.0";
        // Junk before the XML prolog is skipped, and the offer after it is still read.
        QTest::newRow("text before the document") << 200 << "\r\n\r\njunk" + FullOffer << 5 << "New version found"
                                                  << "2.0b2";
        // Any status other than 200 gives code 3 even when the body is a valid newer offer, so the
        // status is judged before the body.
        QTest::newRow("404") << 404 << FullOffer << 3 << "404 error returned from server" << "";
        QTest::newRow("500 with a version file") << 500 << FullOffer << 3 << "500 error returned from server" << "";
        QTest::newRow("no xml") << 200 << QByteArray("<html>captive portal</html>") << 3
                                << "File was not valid XML" << "";
        QTest::newRow("garbage after the prolog") << 200 << QByteArray("<?xml version=\"1.0\"?><plist><dict><key>")
                                                  << 3 << "File was not valid XML" << "";
        QTest::newRow("no version key") << 200 << versionFile("<key>productPageURL</key><string>x</string>") << 4
                                        << "productVersion tag was not found" << "";
        // The version key followed by a non-string gives code 4 even though a string follows
        // later. The value must be the element right after the key.
        QTest::newRow("version not a string") << 200
                                              << versionFile("<key>productVersion</key><integer>2</integer>"
                                                             "<key>productPageURL</key><string>3.0</string>")
                                              << 4 << "string key after productVersion tag was not found" << "";
        // An empty version is no error: it ends as no new version, in line with the empty-offer
        // row of compareVersion.
        QTest::newRow("empty version") << 200 << versionFile("<key>productVersion</key><string></string>") << 0
                                       << "No new version" << "";
        // A reply is held up to the bound only; past it, it is no version file.
        const qsizetype bound = MacPADVersionCheckSocket::MaxVersionFileBytes;
        // FullOffer padded to exactly MaxVersionFileBytes is still read whole, although the
        // headers push the reply past the bound, so the bound applies to the body. One byte more
        // fails as too large, and so does sixteen times the bound on top.
        QTest::newRow("at the size bound") << 200 << FullOffer + QByteArray(bound - FullOffer.size(), '\n') << 5
                                           << "New version found" << "2.0b2";
        QTest::newRow("past the size bound") << 200 << FullOffer + QByteArray(bound + 1 - FullOffer.size(), '\n') << 3
                                             << "File was too large" << "";
        QTest::newRow("far past the size bound") << 200 << FullOffer + QByteArray(16 * bound, '\n') << 3
                                                 << "File was too large" << "";
    }

    void outcome()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(int, code);
        QFETCH(QString, message);
        QFETCH(QString, offered);

        server->SetReply(VersionPath, status, body, "text/xml");
        MacPADVersionCheckSocket socket;
        // The installed version is 1.0.0, so the same-version file, which offers 1.0.0, gives code
        // 0.
        QCOMPARE(check(socket, QStringLiteral("1.0.0")), code);
        QCOMPARE(socket.ErrorMessage(), message);
        QCOMPARE(socket.NewVersion(), offered);
        // Exactly one GET per check means an outcome, good or bad, never comes with a retry.
        QCOMPARE(server->RequestsFor(VersionPath).size(), 1);
        QCOMPARE(server->Requests().first().method, QByteArray("GET"));
    }

    // A version file that never ends is no version file either: the check
    // ends as soon as the bound is passed and drops the connection, having
    // taken no more than the bound off the socket, however late the event
    // loop gets to it.
    void endlessVersionFile_data()
    {
        QTest::addColumn<int>("framing");
        QTest::addColumn<int>("heldSeconds"); // the event loop held up, a second at a time
        QTest::newRow("chunked") << int(StandinHttpServer::Framing::Chunked) << 0;
        QTest::newRow("ended by closing") << int(StandinHttpServer::Framing::ConnectionClose) << 0;
        QTest::newRow("chunked, loop held up") << int(StandinHttpServer::Framing::Chunked) << 3;
    }
    void endlessVersionFile()
    {
        QFETCH(int, framing);
        QFETCH(int, heldSeconds);
        // The server stops after 256 bounds and holds the connection, so a client that reads
        // without limit stalls and fails on the timeout instead of filling memory.
        constexpr qint64 kStopAfter = 256 * MacPADVersionCheckSocket::MaxVersionFileBytes;
        // The server runs on its own thread, so it keeps sending while HoldTheEventLoop keeps this
        // thread from its events and the system buffers fill, as behind a busy main thread.
        StandinHttpThread service;
        QVERIFY(service.Start());
        // SetEndless runs through Call because the server object lives on the service's thread.
        service.Call([framing](StandinHttpServer &server) {
            server.SetEndless(VersionPath, 200, StandinHttpServer::Framing(framing), kStopAfter);
        });
        // The socket is declared after result, so it is destroyed first and the lambda never
        // outlives result.
        MacPADVersionCheckSocket socket;
        Result result;
        connect(&socket, &MacPADVersionCheckSocket::Finished, this, [&result](int code) {
            ++result.finished;
            result.code = code;
        });
        socket.CheckVersion(service.BaseUrl().toString() + QLatin1String(VersionPath), QStringLiteral("1.0.0"));
        // With zero seconds the loop is not held at all.
        HoldTheEventLoop(heldSeconds);
        QTRY_COMPARE_WITH_TIMEOUT(result.finished, 1, 20000);
        QCOMPARE(result.code, 3);
        QCOMPARE(socket.ErrorMessage(), QStringLiteral("File was too large"));
        // A socket that is no longer busy, and the server seeing its endless reply closed, show
        // that the check itself dropped the connection.
        QVERIFY(!socket.IsBusy());
        QTRY_COMPARE_WITH_TIMEOUT(service.EndlessClosed(), 1, 20000);
        // the bound, plus what the system buffers on both sides
        QVERIFY2(service.EndlessBytesSent() < MacPADVersionCheckSocket::MaxVersionFileBytes + 16 * 1024 * 1024,
                 QByteArray::number(service.EndlessBytesSent()));
        // This is checked again after the waits, so a second Finished from the dropped connection
        // would show.
        QCOMPARE(result.finished, 1);
    }

    void offerIsReadWhole()
    {
        server->SetReply(VersionPath, 200, FullOffer, "text/xml");
        MacPADVersionCheckSocket socket;
        QCOMPARE(check(socket, QStringLiteral("1.0.0")), 5);
        // The file holds &amp;lt; and &gt;, and the notes come back as &lt; and >, so entities are
        // decoded exactly once.
        QCOMPARE(socket.ReleaseNotes(), QStringLiteral("Faster &lt;pages>"));
        QCOMPARE(socket.ProductPageURL(), QStringLiteral("https://www.selvarin.example/c/"));
        QCOMPARE(socket.DownloadURLCount(), 2);
        QCOMPARE(socket.DownloadURL(0), QStringLiteral("https://dl.selvarin.example/c-2.0.tgz"));
        QCOMPARE(socket.DownloadURL(1), QStringLiteral("http://mirror.selvarin.example/c-2.0.tgz"));
        // Indices out of range, above or below, give an empty string.
        QCOMPARE(socket.DownloadURL(2), QString());
        QCOMPARE(socket.DownloadURL(-1), QString());

        // A later failure leaves nothing of this offer behind.
        server->SetReply(VersionPath, 404, "gone");
        // A 404 on the same socket must clear the page, the downloads, the notes and the version
        // from the earlier offer.
        QCOMPARE(check(socket, QStringLiteral("1.0.0")), 3);
        QCOMPARE(socket.ProductPageURL(), QString());
        QCOMPARE(socket.DownloadURLCount(), 0);
        QCOMPARE(socket.ReleaseNotes(), QString());
        QCOMPARE(socket.NewVersion(), QString());
    }

    void noReply_data()
    {
        QTest::addColumn<bool>("silent");
        QTest::addColumn<QString>("message");
        // Both cases end with code 2 and differ only in the socket error text: silence through the
        // one-second timeout, the closed connection at once.
        QTest::newRow("silence") << true << "Socket error -1";
        QTest::newRow("close without reply") << false << "Socket error 102";
    }
    // No reply is an outcome too, never a check that stays pending.
    void noReply()
    {
        QFETCH(bool, silent);
        QFETCH(QString, message);
        if (silent)
            server->SetSilence(VersionPath);
        else
            server->SetCloseWithoutReply(VersionPath);
        MacPADVersionCheckSocket socket;
        // The default timeout is checked before it is lowered to one second, which keeps the
        // silence row short.
        QCOMPARE(socket.Timeout(), MacPADVersionCheckSocket::TimeoutSeconds);
        socket.SetTimeout(1);
        QCOMPARE(check(socket, QStringLiteral("1.0.0")), 2);
        QCOMPARE(socket.ErrorMessage(), message);
        QCOMPARE(socket.NewVersion(), QString());
        // one check, one request
        QTest::qWait(200);
        QCOMPARE(server->RequestsFor(VersionPath).size(), 1);
    }

    void missingArgumentsEndAtOnce_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("current");
        QTest::addColumn<QString>("message");
        // Missing arguments end the check before CheckVersion returns, with code 1, so the spy
        // needs no wait. The empty URL is reported first when both are missing.
        QTest::newRow("both empty") << "" << "" << "URL was not given";
        QTest::newRow("no version") << "http://127.0.0.1:9/x" << "" << "Current version was not given";
    }
    void missingArgumentsEndAtOnce()
    {
        QFETCH(QString, url);
        QFETCH(QString, current);
        QFETCH(QString, message);
        MacPADVersionCheckSocket socket;
        QSignalSpy finished(&socket, &MacPADVersionCheckSocket::Finished);
        socket.CheckVersion(url, current);
        QCOMPARE(finished.size(), 1);
        QCOMPARE(finished.first().first().toInt(), 1);
        QCOMPARE(socket.ErrorMessage(), message);
        QVERIFY(!socket.IsBusy());
    }

    // A check started while another is pending replaces it: one outcome only.
    void newCheckReplacesThePendingOne()
    {
        // /slow.plist never answers, so the first check stays pending until the second one
        // replaces it.
        server->SetSilence("/slow.plist");
        server->SetReply(VersionPath, 200, FullOffer);
        MacPADVersionCheckSocket socket;
        QSignalSpy finished(&socket, &MacPADVersionCheckSocket::Finished);
        socket.CheckVersion(server->BaseUrl().toString() + "/slow.plist", "1.0.0");
        // Waiting until the server holds the first request makes sure that check was really in
        // flight when it was replaced.
        QTRY_COMPARE(server->Requests().size(), 1);
        socket.CheckVersion(versionUrl(), "1.0.0");
        QTRY_COMPARE(finished.size(), 1);
        // The one outcome is the second check's code 5, and no late outcome from the first arrives
        // in the following 200 ms.
        QCOMPARE(finished.first().first().toInt(), 5);
        QTest::qWait(200);
        QCOMPARE(finished.size(), 1);
    }
};

QTEST_MAIN(tst_MacPADVersionCheckSocket)
#include "tst_MacPADVersionCheckSocket.moc"
