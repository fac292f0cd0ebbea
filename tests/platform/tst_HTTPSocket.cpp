#include "platform/http/HTTPSocket.h"

#include "PeakMemory.h"
#include "StandinHttpServer.h"
#include "StandinHttpThread.h"

#include <QSignalSpy>
#include <QUrlQuery>
#include <QtTest>

namespace {

enum Setup { Page, Silent, Closing, Refused };

// What one request ended with, as the client reported it.
struct Outcome
{
    int pages = 0;
    int errors = 0;
    int status = 0;
    int error = 0;
    QByteArray body;
};

void record(HTTPSocket &client, Outcome &outcome)
{
    QObject::connect(&client, &HTTPSocket::PageReceived,
                     [&outcome](const QUrl &, int status, const HTTPSocket::Headers &, const QByteArray &body) {
                         ++outcome.pages;
                         outcome.status = status;
                         outcome.body = body;
                     });
    QObject::connect(&client, &HTTPSocket::Error, [&outcome](int code) {
        ++outcome.errors;
        outcome.error = code;
    });
}

// A form decoder as a web server runs it: "+" is a blank, then %XX.
QString formDecoded(QByteArray text) { return QUrl::fromPercentEncoding(text.replace('+', ' ')); }

} // namespace

class tst_HTTPSocket : public QObject
{
    Q_OBJECT

private:
    StandinHttpServer *server = nullptr;

    QUrl urlFor(Setup setup, int status, const QByteArray &body)
    {
        switch (setup) {
        case Page:
            server->SetReply("/page", status, body);
            return server->BaseUrl().resolved(QUrl("/page"));
        case Silent:
            server->SetSilence("/silent");
            return server->BaseUrl().resolved(QUrl("/silent"));
        case Closing:
            server->SetCloseWithoutReply("/closing");
            return server->BaseUrl().resolved(QUrl("/closing"));
        case Refused: {
            // A port that was free a moment ago and has nobody listening.
            QTcpServer probe;
            probe.listen(QHostAddress::LocalHost);
            const quint16 port = probe.serverPort();
            probe.close();
            return QUrl(QStringLiteral("http://127.0.0.1:%1/none").arg(port));
        }
        }
        return QUrl();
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

    void asynchronousGet_data()
    {
        QTest::addColumn<int>("setup");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("expectedError"); // 0: a page with status and body

        QTest::newRow("200 with body") << int(Page) << 200 << QByteArray("hello\r\nworld") << 0;
        QTest::newRow("404 is a page") << int(Page) << 404 << QByteArray("missing") << 0;
        QTest::newRow("500 is a page") << int(Page) << 500 << QByteArray("broken") << 0;
        QTest::newRow("empty body") << int(Page) << 200 << QByteArray() << 0;
        QTest::newRow("silence times out") << int(Silent) << 0 << QByteArray() << int(HTTPSocket::TimedOut);
        QTest::newRow("close without reply") << int(Closing) << 0 << QByteArray() << int(HTTPSocket::LostConnection);
        QTest::newRow("nobody listening") << int(Refused) << 0 << QByteArray() << int(HTTPSocket::LostConnection);
    }

    // Every request ends in exactly one outcome, within the time-out.
    void asynchronousGet()
    {
        QFETCH(int, setup);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(int, expectedError);

        HTTPSocket client;
        client.SetTimeout(1);
        Outcome outcome;
        record(client, outcome);
        client.Get(urlFor(Setup(setup), status, body));
        QVERIFY(client.IsBusy());
        QTRY_COMPARE_WITH_TIMEOUT(outcome.pages + outcome.errors, 1, 5000);
        QTest::qWait(200);
        QCOMPARE(outcome.pages + outcome.errors, 1);
        QVERIFY(!client.IsBusy());
        QCOMPARE(client.ErrorCode(), expectedError);
        if (expectedError == 0) {
            QCOMPARE(outcome.status, status);
            QCOMPARE(client.HTTPStatusCode(), status);
            QCOMPARE(outcome.body, body);
        } else {
            QCOMPARE(outcome.error, expectedError);
            QCOMPARE(client.HTTPStatusCode(), 0);
        }
    }

    void synchronousGet_data() { asynchronousGet_data(); }

    void synchronousGet()
    {
        QFETCH(int, setup);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(int, expectedError);

        HTTPSocket client;
        client.SetYield(true);
        const QByteArray got = client.Get(urlFor(Setup(setup), status, body), 1);
        QVERIFY(!client.IsBusy());
        QCOMPARE(client.ErrorCode(), expectedError);
        QCOMPARE(got, expectedError == 0 ? body : QByteArray());
        QCOMPARE(client.HTTPStatusCode(), expectedError == 0 ? status : 0);
    }

    // A body past the limit ends the request as an error, without waiting
    // for the rest of it; one at the limit is a page.
    void bodyLimit_data()
    {
        QTest::addColumn<bool>("trickled"); // sent in pieces
        QTest::addColumn<int>("limit");
        QTest::addColumn<int>("size");
        QTest::addColumn<int>("expectedError");
        QTest::newRow("at the limit") << false << 4096 << 4096 << 0;
        QTest::newRow("past the limit") << false << 4096 << 4097 << int(HTTPSocket::TooLarge);
        QTest::newRow("far past the limit") << false << 4096 << 8 * 1024 * 1024 << int(HTTPSocket::TooLarge);
        // the rest would take minutes to come
        QTest::newRow("past the limit, slowly") << true << 4096 << 5000 << int(HTTPSocket::TooLarge);
        // more than the network layer keeps in one piece
        QTest::newRow("at a large limit") << false << 3 * 1024 * 1024 << 3 * 1024 * 1024 << 0;
        QTest::newRow("past a large limit") << false << 3 * 1024 * 1024 << 3 * 1024 * 1024 + 1
                                            << int(HTTPSocket::TooLarge);
    }

    void bodyLimit()
    {
        QFETCH(bool, trickled);
        QFETCH(int, limit);
        QFETCH(int, size);
        QFETCH(int, expectedError);
        const QByteArray body(size, 'x');
        if (trickled)
            server->SetTrickle("/big", 200, body, 50);
        else
            server->SetReply("/big", 200, body);
        HTTPSocket client;
        client.SetMaxBodyBytes(limit);
        Outcome outcome;
        record(client, outcome);
        client.Get(server->BaseUrl().resolved(QUrl("/big")));
        QTRY_COMPARE_WITH_TIMEOUT(outcome.pages + outcome.errors, 1, 10000);
        QTest::qWait(100);
        QCOMPARE(outcome.pages + outcome.errors, 1);
        QVERIFY(!client.IsBusy());
        QCOMPARE(client.ErrorCode(), expectedError);
        if (expectedError == 0)
            QCOMPARE(outcome.body, body);
    }

    // A body that never ends is cut off once it passes the limit: the client
    // closes the connection instead of reading on. However late the event
    // loop gets to the reply and however the body is cut up, the client
    // takes no more of it off the socket meanwhile than the limit, and holds
    // no more than that.
    void endlessBodyEndsAtTheLimit_data()
    {
        QTest::addColumn<int>("framing");
        QTest::addColumn<int>("heldSeconds"); // the event loop held up, a second at a time
        const QList<QPair<const char *, StandinHttpServer::Framing>> framings = {
            {"chunked", StandinHttpServer::Framing::Chunked},
            {"in one-byte chunks", StandinHttpServer::Framing::ByteChunks},
            {"ended by closing", StandinHttpServer::Framing::ConnectionClose},
            {"a length never reached", StandinHttpServer::Framing::HugeLength},
        };
        for (const auto &[name, framing] : framings) {
            QTest::addRow("%s", name) << int(framing) << 0;
            QTest::addRow("%s, loop held up", name) << int(framing) << 3;
        }
    }
    void endlessBodyEndsAtTheLimit()
    {
        QFETCH(int, framing);
        QFETCH(int, heldSeconds);
        // Large enough that a client counting the body of one-byte chunks
        // alone would take far more off the socket than the system buffers.
        constexpr qint64 limit = 4 * 1024 * 1024;
        // The service sends from a thread of its own, so that it goes on
        // while the loop is held up; it stops far past what a bounded client
        // lets through.
        StandinHttpThread service;
        QVERIFY(service.Start());
        service.Call([framing](StandinHttpServer &server) {
            server.SetEndless("/endless", 200, StandinHttpServer::Framing(framing), 256 * limit);
        });
        const PeakMemory memory;
        HTTPSocket client;
        client.SetMaxBodyBytes(limit);
        Outcome outcome;
        record(client, outcome);
        client.Get(service.BaseUrl().resolved(QUrl("/endless")));
        HoldTheEventLoop(heldSeconds);
        QTRY_COMPARE_WITH_TIMEOUT(outcome.pages + outcome.errors, 1, 20000);
        QCOMPARE(client.ErrorCode(), int(HTTPSocket::TooLarge));
        QTRY_COMPARE_WITH_TIMEOUT(service.EndlessClosed(), 1, 20000);
        // the limit, plus what the system buffers on both sides
        QVERIFY2(service.EndlessBytesSent() < limit + 16 * 1024 * 1024, QByteArray::number(service.EndlessBytesSent()));
        // the body as it grows (twice the limit at most), plus the reading
        QVERIFY2(memory.GrowthBytes() < 2 * limit + 8 * 1024 * 1024, QByteArray::number(memory.GrowthBytes()));
        QCOMPARE(outcome.pages + outcome.errors, 1);
    }

    // A redirect (301, 302, 303) is followed with a GET to an http or https
    // address no less safe than the one before, and not without end; a
    // request is sent at most once, so a 307 or 308 is the page.
    void redirects_data()
    {
        QTest::addColumn<bool>("post");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("location");
        QTest::addColumn<int>("expectedError");
        QTest::addColumn<QByteArray>("arrival"); // the method that reached the target, if any

        QTest::newRow("GET, 302") << false << 302 << QByteArray("/target") << 0 << QByteArray("GET");
        QTest::newRow("GET, 301, relative") << false << 301 << QByteArray("target") << 0 << QByteArray("GET");
        QTest::newRow("POST, 302 asks with GET") << true << 302 << QByteArray("/target") << 0 << QByteArray("GET");
        QTest::newRow("POST, 303 asks with GET") << true << 303 << QByteArray("/target") << 0 << QByteArray("GET");
        // these keep the method and its body: the answer is the page
        QTest::newRow("GET, 307") << false << 307 << QByteArray("/target") << 0 << QByteArray();
        QTest::newRow("POST, 308") << true << 308 << QByteArray("/target") << 0 << QByteArray();
        QTest::newRow("to another scheme") << false << 302 << QByteArray("ftp://127.0.0.1/target")
                                           << int(HTTPSocket::OtherError) << QByteArray();
        QTest::newRow("without end") << false << 302 << QByteArray("/moved") << int(HTTPSocket::OtherError)
                                     << QByteArray();
    }
    void redirects()
    {
        QFETCH(bool, post);
        QFETCH(int, status);
        QFETCH(QByteArray, location);
        QFETCH(int, expectedError);
        QFETCH(QByteArray, arrival);
        server->SetRedirect("/moved", status, location);
        server->SetReply("/target", 200, "arrived");
        const QUrl url = server->BaseUrl().resolved(QUrl("/moved"));
        HTTPSocket client;
        client.SetFormData({{QStringLiteral("Client-Message"), QStringLiteral("once")}});
        QUrl pageUrl;
        connect(&client, &HTTPSocket::PageReceived, this,
                [&pageUrl](const QUrl &url, int, const HTTPSocket::Headers &, const QByteArray &) { pageUrl = url; });
        const QByteArray got = post ? client.Post(url, 5) : client.Get(url, 5);
        QCOMPARE(client.ErrorCode(), expectedError);
        const QList<StandinHttpServer::Request> asked = server->RequestsFor("/moved");
        QVERIFY(!asked.isEmpty());
        QCOMPARE(asked.first().method, post ? QByteArray("POST") : QByteArray("GET"));
        // each address is asked once, but one that names itself
        QCOMPARE(asked.size() > 1, location == "/moved");
        QVERIFY(asked.size() <= 51);
        const QList<StandinHttpServer::Request> arrived = server->RequestsFor("/target");
        if (arrival.isEmpty()) {
            QVERIFY(arrived.isEmpty());
            QCOMPARE(client.HTTPStatusCode(), expectedError == 0 ? status : 0);
            return;
        }
        QCOMPARE(arrived.size(), 1);
        QCOMPARE(arrived.first().method, arrival);
        QCOMPARE(arrived.first().body, QByteArray());
        QCOMPARE(got, QByteArray("arrived"));
        QCOMPARE(client.HTTPStatusCode(), 200);
        QCOMPARE(pageUrl, server->BaseUrl().resolved(QUrl("/target")));
    }

    // The time-out counts from the last progress: a slow reply that keeps
    // coming outlives it.
    void slowReplyKeepsTheWaitGoing()
    {
        server->SetTrickle("/slow", 200, "0123456789abcdef", 150);
        HTTPSocket client;
        const QByteArray got = client.Get(server->BaseUrl().resolved(QUrl("/slow")), 1);
        QCOMPARE(client.ErrorCode(), 0);
        QCOMPARE(got, QByteArray("0123456789abcdef"));
    }

    // The event loop runs during a synchronous wait: timers fire and the
    // stand-in, on the same loop, answers at all.
    void synchronousWaitKeepsTheLoopRunning()
    {
        server->SetTrickle("/slow", 200, "abc", 100);
        bool fired = false;
        QTimer::singleShot(50, [&] { fired = true; });
        HTTPSocket client;
        QCOMPARE(client.Get(server->BaseUrl().resolved(QUrl("/slow")), 5), QByteArray("abc"));
        QVERIFY(fired);
    }

    void postSendsTheFormInOrder()
    {
        server->SetReply("/emu.php", 200, "ok");
        const HTTPSocket::FormData form = {
            {QStringLiteral("App-Long Version"), QStringLiteral("1.0 (build_7)")},
            {QStringLiteral("Client-Message"), QStringLiteral("a&b=c+d%e f\r\nx,y/z!*~")},
            {QStringLiteral("Client-Name"), QStringLiteral("Jürgen Größ ☃")},
            {QStringLiteral("Empty"), QString()},
            {QStringLiteral("Kept"), QStringLiteral("a.b@c:d;e?'\"<>|")},
        };
        HTTPSocket client;
        client.SetFormData(form);
        QCOMPARE(client.Post(server->BaseUrl().resolved(QUrl("/emu.php")), 5), QByteArray("ok"));
        QCOMPARE(client.ErrorCode(), 0);

        QCOMPARE(server->Requests().size(), 1);
        const StandinHttpServer::Request &request = server->Requests().first();
        QCOMPARE(request.method, QByteArray("POST"));
        QCOMPARE(request.header("Content-Type"), QByteArray("application/x-www-form-urlencoded"));
        QCOMPARE(request.body,
                 QByteArray("App%2DLong+Version=1.0+%28build%5F7%29"
                            "&Client%2DMessage=a%26b%3Dc%2Bd%25e+f%0D%0Ax%2Cy%2Fz%21%2A%7E"
                            "&Client%2DName=J%C3%BCrgen+Gr%C3%B6%C3%9F+%E2%98%83"
                            "&Empty="
                            "&Kept=a.b@c:d;e?'\"<>|"));
        const QList<QByteArray> pairs = request.body.split('&');
        QCOMPARE(pairs.size(), form.size());
        for (qsizetype i = 0; i < pairs.size(); ++i) {
            const qsizetype eq = pairs[i].indexOf('=');
            QCOMPARE(formDecoded(pairs[i].left(eq)), form[i].first);
            QCOMPARE(formDecoded(pairs[i].mid(eq + 1)), form[i].second);
        }
    }

    // A server that reads the request and closes without answering gets it
    // once: the client must not send it again by itself (a report would
    // reach the maker twice while the user is told it was not sent).
    void sentOnceWhenTheServerClosesWithoutReply_data()
    {
        QTest::addColumn<bool>("post");
        QTest::newRow("GET") << false;
        QTest::newRow("POST") << true;
    }
    void sentOnceWhenTheServerClosesWithoutReply()
    {
        QFETCH(bool, post);
        const QUrl url = urlFor(Closing, 0, QByteArray());
        HTTPSocket client;
        client.SetFormData({{QStringLiteral("Client-Message"), QStringLiteral("once")}});
        const QByteArray got = post ? client.Post(url, 5) : client.Get(url, 5);
        QCOMPARE(got, QByteArray());
        QCOMPARE(client.ErrorCode(), int(HTTPSocket::LostConnection));
        QTest::qWait(300);
        QCOMPARE(server->Requests().size(), 1);
        QCOMPARE(server->Requests().first().method, post ? QByteArray("POST") : QByteArray("GET"));
        if (post)
            QCOMPARE(server->Requests().first().body, QByteArray("Client%2DMessage=once"));
        // the client stays usable, and the next request goes out once too
        server->SetReply("/page", 200, "fine");
        QCOMPARE(post ? client.Post(server->BaseUrl().resolved(QUrl("/page")), 5)
                      : client.Get(server->BaseUrl().resolved(QUrl("/page")), 5),
                 QByteArray("fine"));
        QCOMPARE(server->Requests().size(), 2);
    }

    // Starting a request or closing ends the one before without an outcome.
    void newRequestReplacesThePendingOne()
    {
        server->SetSilence("/silent");
        server->SetReply("/page", 200, "second");
        HTTPSocket client;
        Outcome outcome;
        record(client, outcome);
        client.Get(server->BaseUrl().resolved(QUrl("/silent")));
        QTRY_COMPARE(server->Requests().size(), 1);
        client.Get(server->BaseUrl().resolved(QUrl("/page")));
        QTRY_COMPARE(outcome.pages, 1);
        QCOMPARE(outcome.body, QByteArray("second"));

        client.Get(server->BaseUrl().resolved(QUrl("/silent")));
        QTRY_COMPARE(server->Requests().size(), 3);
        client.Close();
        QVERIFY(!client.IsBusy());
        QTest::qWait(300);
        QCOMPARE(outcome.pages, 1);
        QCOMPARE(outcome.errors, 0);
    }

    // A window that owns the client may close while the client waits.
    void destroyedWhileWaiting()
    {
        server->SetSilence("/silent");
        auto *client = new HTTPSocket();
        client->SetYield(true);
        QTimer::singleShot(100, client, [client] { delete client; });
        QElapsedTimer clock;
        clock.start();
        QCOMPARE(client->Get(server->BaseUrl().resolved(QUrl("/silent")), 30), QByteArray());
        QVERIFY(clock.elapsed() < 10000);
    }
};

QTEST_MAIN(tst_HTTPSocket)
#include "tst_HTTPSocket.moc"
