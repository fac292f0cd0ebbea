#include "HttpServerFixture.h"
#include "PageChecks.h"
#include "PlainSocket.h"
#include "StandinHttpServer.h"
#include "VCardFixtures.h"

#include "core/VxLogManager.h"
#include "core/VxLogMessage.h"
#include "pages/VxQELXHTML.h"
#include "pages/VxResourceCache.h"
#include "platform/socket/TCPSocket.h"

#include <QCryptographicHash>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>
#include <cerrno>
#include <memory>
#include <thread>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {
const QByteArray kPng = QByteArray("\x89PNG\r\n\x1a\n", 8) + QByteArray(100, 'p');

// A web server whose chart service is a stand-in on 127.0.0.1.
struct ChartFixture : HttpServerFixture
{
    ChartFixture()
    {
        service.Start();
        app.myPreferences->SetProperty(QStringLiteral("chartServiceURL"), service.BaseUrl().toString());
        app.theABCache = new VxQELXHTML();
    }
    int fetches() const { return int(service.RequestsFor("/c-sc/sc").size()); }
    StandinHttpServer service;
};

// A site that asks for the password "right" and whose slowed password
// checks wait a minute, with the requests of its owner and its guessers.
struct GuardedSiteFixture : HttpServerFixture
{
    const QByteArray wrong = "Authorization: Basic " + QByteArray("u:wrong").toBase64() + "\r\n";
    const QByteArray right = "Authorization: Basic " + QByteArray("u:right").toBase64() + "\r\n";
    const QByteArray page = "GET /qel?op=style HTTP/1.1\r\nHost: x\r\nConnection: keep-alive\r\n";

    GuardedSiteFixture()
    {
        server->SetTimeouts(120000, 120000);
        server->AuthThrottle().SetFirstWaitMs(60000);
        app.myPreferences->SetProperty(QStringLiteral("reqAuth"), true);
        app.myPreferences->SetAdminPassword(QStringLiteral("right"));
    }
    static QHostAddress From(const char *address) { return QHostAddress(QString::fromLatin1(address)); }
    // The status of the page asked with the right password on a new
    // connection from 127.0.0.1.
    int OwnersPage()
    {
        HttpTestClient owner(port);
        owner.send(page + right + "\r\n");
        return owner.readReply(30000).status;
    }
    // Whether count wrong guesses from the address, one after another, were
    // each answered with the site's 401.
    bool Guessed(const char *address, int count)
    {
        HttpTestClient guesser(port, QHostAddress::LocalHost, From(address));
        for (int i = 0; i < count; ++i) {
            guesser.send(page + wrong + "\r\n");
            if (guesser.readReply(30000).status != 401)
                return false;
        }
        return true;
    }
};

// Appends what arrives on the socket within waitMs, and then what follows
// without a wait.
void ReceiveInto(int fd, QByteArray &received, int waitMs)
{
    pollfd p{fd, POLLIN, 0};
    char buffer[65536];
    while (::poll(&p, 1, waitMs) > 0) {
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0)
            break;
        received.append(buffer, n);
        waitMs = 0;
    }
}

// Holds the first parsing of one file of the address book in the middle,
// until the test releases it (or 20 s have passed, which Release reports),
// and counts the parsings of the file from then on.
struct HeldRead
{
    QString file;
    std::atomic<bool> held = false;
    std::atomic<bool> released = false;
    std::atomic<bool> timedOut = false;
    std::atomic<int> parses = 0;

    static std::shared_ptr<HeldRead> Install(AddressBook &book, const QString &file)
    {
        auto hold = std::make_shared<HeldRead>();
        hold->file = file;
        book.SetParsedHook([hold](const QString &parsed) {
            if (parsed != hold->file || hold->parses++ > 0)
                return;
            hold->held = true;
            QDeadlineTimer limit(20000);
            while (!hold->released && !limit.hasExpired())
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            hold->timedOut = !hold->released;
        });
        return hold;
    }
    // False when the held reading went on by itself before.
    bool Release()
    {
        released = true;
        return !timedOut;
    }
};

// A GET on the client's connection and its reply, waited for as long as a
// busy machine may take.
HttpReply Ask(HttpTestClient &client, const QByteArray &target)
{
    client.send("GET " + target + " HTTP/1.1\r\nHost: x\r\n\r\n");
    return client.readReply(20000);
}

const QByteArray kStyle = "GET /qel?op=style HTTP/1.1\r\nHost: x\r\nConnection: keep-alive\r\n\r\n";
const QByteArray kScript = "GET /qel?op=script HTTP/1.1\r\nHost: x\r\nConnection: keep-alive\r\n\r\n";
// Whether bytes wait on a plain socket within waitMs, running the test's
// events meanwhile (the server's main thread is the test's); nothing is read.
bool ReadableWithin(int fd, int waitMs)
{
    QDeadlineTimer deadline(waitMs);
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 0) > 0)
            return true;
        if (deadline.hasExpired())
            return false;
        QTest::qWait(2);
    }
}

// The length of the whole reply the bytes begin with, its body as long as
// its header says; -1 while they hold less, or no reply of the status.
qsizetype WholeReplyLength(const QByteArray &bytes, int status)
{
    const qsizetype end = bytes.indexOf("\r\n\r\n");
    if (end < 0 || !bytes.startsWith("HTTP/1.1 " + QByteArray::number(status) + ' '))
        return -1;
    const QByteArray head = bytes.left(end).toLower();
    const qsizetype at = head.indexOf("\ncontent-length:");
    if (at < 0)
        return -1;
    const qsizetype lineEnd = head.indexOf('\r', at + 1);
    const qint64 length = end + 4 + head.mid(at + 16, lineEnd - at - 16).trimmed().toLongLong();
    return bytes.size() >= length ? length : -1;
}

// Whether the bytes are one whole reply of the status, its body as long as
// its header says.
bool IsOneWholeReply(const QByteArray &bytes, int status)
{
    return WholeReplyLength(bytes, status) == bytes.size();
}

// What one client got back before the server ended its connection.
struct HalfClosedClient
{
    int fd = -1;
    QByteArray received;
    bool done = false;  // the server closed
    bool ended = false; // in order, not with a reset
};

// Each client sends the requests on a plain socket and at once shuts down its
// sending side, as some command-line clients and health checks do; then all
// read until the server closes, while the test's thread runs its events.
std::vector<HalfClosedClient> HalfCloseAndRead(quint16 port, const QByteArray &requests, int clients,
                                               int receiveBuffer = 0)
{
    std::vector<HalfClosedClient> out(clients);
    for (HalfClosedClient &c : out) {
        c.fd = PlainSocket::Connect(port, receiveBuffer);
        if (c.fd < 0 || ::send(c.fd, requests.constData(), size_t(requests.size()), MSG_NOSIGNAL) != requests.size()
            || ::shutdown(c.fd, SHUT_WR) != 0)
            c.done = true; // with nothing received: the test fails
    }
    QDeadlineTimer deadline(30000);
    char buffer[65536];
    for (bool open = true; open && !deadline.hasExpired();) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        open = false;
        for (HalfClosedClient &c : out) {
            while (!c.done) {
                const ssize_t n = ::recv(c.fd, buffer, sizeof buffer, MSG_DONTWAIT);
                if (n > 0) {
                    c.received.append(buffer, n);
                    continue;
                }
                if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
                    break;
                c.done = true;
                c.ended = n == 0;
            }
            open = open || !c.done;
        }
    }
    for (HalfClosedClient &c : out)
        if (c.fd >= 0)
            ::close(c.fd);
    return out;
}
} // namespace

// The connection over real loopback sockets: reception, keep-alive,
// pipelining, limits, time-outs and the handling's replies.
class tst_VxQELConnection : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void requestInThreePiecesGetsOneReply()
    {
        HttpServerFixture f;
        HttpTestClient c(f.port);
        c.send("GET /qel?op=style HT");
        QVERIFY(!c.receivesWithin(150));
        c.send("TP/1.1\r\nHost: x\r\n");
        QVERIFY(!c.receivesWithin(150));
        c.send("\r\n");
        const HttpReply r = c.readReply();
        QCOMPARE(r.status, 200);
        QCOMPARE(r.header("Content-Type"), QByteArray("text/css"));
        QVERIFY(!c.receivesWithin(150)); // exactly one reply
    }

    void pipelinedRequestsAnsweredInOrder()
    {
        HttpServerFixture f;
        HttpTestClient c(f.port);
        const int before = f.server->myRequests;
        c.send(kScript + kStyle + kScript);
        const QList<HttpReply> replies = c.readReplies(3);
        QCOMPARE(replies.size(), 3);
        QCOMPARE(replies[0].header("Content-Type"), QByteArray("text/javascript"));
        QCOMPARE(replies[0].body, QByteArray("<!-- NO FOUND -->"));
        QCOMPARE(replies[1].header("Content-Type"), QByteArray("text/css"));
        QCOMPARE(replies[2].header("Content-Type"), QByteArray("text/javascript"));
        // every reply counts once when it has been sent
        QTRY_COMPARE(f.server->myRequests, before + 3);
    }

    void bodyInPiecesAndBytesBeyondItStartTheNextRequest()
    {
        HttpServerFixture f;
        HttpTestClient c(f.port);
        c.send("POST /qel?op=board HTTP/1.1\r\nConnection: keep-alive\r\n"
               "Content-Type: application/x-www-form-urlencoded; charset=UTF-8\r\nContent-Length: 12\r\n\r\nop=scr");
        QVERIFY(!c.receivesWithin(150));
        c.send("ipt&x=" + kStyle);
        const QList<HttpReply> replies = c.readReplies(2);
        QCOMPARE(replies.size(), 2);
        // the form's op (not the query's) chose the script
        QCOMPARE(replies[0].header("Content-Type"), QByteArray("text/javascript"));
        QCOMPARE(replies[1].header("Content-Type"), QByteArray("text/css"));
        QVERIFY(!f.status.lines.join(QLatin1Char('\n')).contains(QLatin1String("ERRO: Enc")));
    }

    void keepAliveByVersionAndConnection_data()
    {
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<bool>("keep");
        QTest::newRow("1.1 by default") << QByteArray("GET /qel?op=style HTTP/1.1\r\n\r\n") << true;
        QTest::newRow("1.1 close") << QByteArray("GET /qel?op=style HTTP/1.1\r\nConnection: close\r\n\r\n") << false;
        QTest::newRow("1.0 by default") << QByteArray("GET /qel?op=style HTTP/1.0\r\n\r\n") << false;
        QTest::newRow("1.0 keep-alive")
            << QByteArray("GET /qel?op=style HTTP/1.0\r\nConnection: Keep-Alive\r\n\r\n") << true;
    }

    void keepAliveByVersionAndConnection()
    {
        QFETCH(QByteArray, request);
        QFETCH(bool, keep);
        HttpServerFixture f;
        HttpTestClient c(f.port);
        c.send(request);
        const HttpReply r = c.readReply();
        QCOMPARE(r.status, 200);
        if (keep) {
            QCOMPARE(r.header("Connection"), QByteArray("Keep-Alive"));
            QVERIFY(r.header("Keep-Alive").startsWith("timeout=5, max="));
            QVERIFY(!c.waitForClosed(300));
            c.send(request);
            QCOMPARE(c.readReply().status, 200);
        } else {
            QCOMPARE(r.header("Connection"), QByteArray("close"));
            QVERIFY(!r.hasHeader("Keep-Alive"));
            QVERIFY(c.waitForClosed());
        }
    }

    void lastRequestOfAConnectionCloses()
    {
        HttpServerFixture f;
        f.server->myMaxRequestsPerConnection = 2;
        HttpTestClient c(f.port);
        HttpReply r = c.get("/qel?op=style");
        QCOMPARE(r.header("Keep-Alive"), QByteArray("timeout=5, max=1"));
        r = c.get("/qel?op=style");
        QCOMPARE(r.header("Connection"), QByteArray("close"));
        QVERIFY(c.waitForClosed());
    }

    void bodyAtTheLimitIsRead()
    {
        HttpServerFixture f;
        HttpTestClient c(f.port);
        const QByteArray body = "op=style&x=" + QByteArray(1024 * 1024 - 11, 'a');
        c.send("POST /qel HTTP/1.1\r\nConnection: keep-alive\r\n"
               "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: "
               + QByteArray::number(body.size()) + "\r\n\r\n" + body + kScript);
        const QList<HttpReply> replies = c.readReplies(2, 10000);
        QCOMPARE(replies.size(), 2);
        QCOMPARE(replies[0].header("Content-Type"), QByteArray("text/css"));
        QCOMPARE(replies[1].header("Content-Type"), QByteArray("text/javascript"));
    }

    void emptyBodyIsAnswered()
    {
        HttpServerFixture f;
        HttpTestClient c(f.port);
        c.send("POST /qel?op=style HTTP/1.1\r\nContent-Length: 0\r\nConnection: keep-alive\r\n\r\n");
        const HttpReply r = c.readReply();
        QCOMPARE(r.status, 200);
        // no body: the parameters come from the query
        QCOMPARE(r.header("Content-Type"), QByteArray("text/css"));
    }

    void otherBodyTypeIsHandledWithoutParameters()
    {
        HttpServerFixture f;
        HttpTestClient c(f.port);
        c.send("POST /qel?op=style HTTP/1.1\r\nContent-Type: multipart/form-data; boundary=x\r\n"
               "Content-Length: 8\r\n\r\nop=style");
        const HttpReply r = c.readReply();
        QCOMPARE(r.status, 200);
        QCOMPARE(r.header("Content-Type"), QByteArray("text/html")); // the welcome page
        QVERIFY(f.status.lines.contains(QStringLiteral("ERRO: Enc 'multipart/form-data; boundary=x'")));
    }

    void malformedRequestsGetTheirStatus_data()
    {
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<int>("status");
        QTest::newRow("garbage") << QByteArray("HELLO\r\n\r\n") << 400;
        QTest::newRow("no version") << QByteArray("GET /qel\r\n\r\n") << 400;
        QTest::newRow("extra word") << QByteArray("GET /qel HTTP/1.1 x\r\n\r\n") << 400;
        QTest::newRow("version 2") << QByteArray("GET /qel HTTP/2.0\r\n\r\n") << 505;
        QTest::newRow("no colon") << QByteArray("GET /qel HTTP/1.1\r\nHost\r\n\r\n") << 400;
        QTest::newRow("blank in name") << QByteArray("GET /qel HTTP/1.1\r\nHost : x\r\n\r\n") << 400;
        QTest::newRow("folded line") << QByteArray("GET /qel HTTP/1.1\r\nA: b\r\n c\r\n\r\n") << 400;
        QTest::newRow("nul in value") << QByteArray("GET /qel HTTP/1.1\r\nA: b\0c\r\n\r\n", 27) << 400;
        QTest::newRow("length not a number")
            << QByteArray("POST /qel HTTP/1.1\r\nContent-Length: 1x\r\n\r\nab") << 400;
        QTest::newRow("negative length") << QByteArray("POST /qel HTTP/1.1\r\nContent-Length: -1\r\n\r\n") << 400;
        QTest::newRow("lengths disagree")
            << QByteArray("POST /qel HTTP/1.1\r\nContent-Length: 1\r\nContent-Length: 2\r\n\r\nab") << 400;
        QTest::newRow("chunked")
            << QByteArray("POST /qel HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n0\r\n\r\n") << 411;
        QTest::newRow("body too large")
            << QByteArray("POST /qel HTTP/1.1\r\nContent-Length: 1048577\r\n\r\n") << 413;
        QTest::newRow("request line too long")
            << QByteArray("GET /qel?x=" + QByteArray(9000, 'a') + " HTTP/1.1\r\n\r\n") << 414;
        QByteArray many = "GET /qel HTTP/1.1\r\n";
        for (int i = 0; i < 101; ++i)
            many += "X-" + QByteArray::number(i) + ": y\r\n";
        QTest::newRow("too many lines") << many + "\r\n" << 431;
        QTest::newRow("header too large")
            << QByteArray("GET /qel HTTP/1.1\r\nX: " + QByteArray(17000, 'a') + "\r\n\r\n") << 431;
        QByteArray form = "op=a";
        for (int i = 0; i < 1000; ++i)
            form += "&p" + QByteArray::number(i) + "=x";
        QTest::newRow("too many parameters")
            << "POST /qel HTTP/1.1\r\nContent-Type: application/x-www-form-urlencoded\r\nContent-Length: "
                   + QByteArray::number(form.size()) + "\r\n\r\n" + form
            << 413;
        QTest::newRow("endless header") << QByteArray("GET /qel HTTP/1.1\r\nX: " + QByteArray(40000, 'a')) << 431;
    }

    void malformedRequestsGetTheirStatus()
    {
        QFETCH(QByteArray, request);
        QFETCH(int, status);
        HttpServerFixture f;
        HttpTestClient bad(f.port);
        bad.send(request);
        const HttpReply r = bad.readReply();
        QCOMPARE(r.status, status);
        QCOMPARE(r.header("Connection"), QByteArray("close"));
        QVERIFY(r.body.startsWith(QByteArray::number(status) + ' '));
        QVERIFY(bad.waitForClosed());
        // the server goes on serving
        HttpTestClient good(f.port);
        QCOMPARE(good.get("/qel?op=style").status, 200);
    }

    void silentClientIsDroppedWhileOthersAreServed()
    {
        HttpServerFixture f;
        f.server->SetTimeouts(400, 300);
        HttpTestClient silent(f.port);
        HttpTestClient partial(f.port);
        partial.send("GET /qel?op=style HTTP/1.1\r\n");
        HttpTestClient busy(f.port);
        QElapsedTimer t;
        t.start();
        // served at once while the others keep quiet
        QCOMPARE(busy.get("/qel?op=style").status, 200);
        QVERIFY(silent.waitForClosed(5000));
        QVERIFY(partial.waitForClosed(5000));
        QVERIFY(t.elapsed() >= 300);
        // a kept-alive connection is dropped once idle for too long
        QVERIFY(busy.waitForClosed(5000));
    }

    void idleKeptAliveConnectionsMakeRoom()
    {
        HttpServerFixture f;
        f.server->SetMaximumSocketsConnected(20);
        std::vector<std::unique_ptr<HttpTestClient>> idle;
        for (int i = 0; i < 20; ++i) {
            idle.push_back(std::make_unique<HttpTestClient>(f.port));
            QCOMPARE(idle.back()->get("/qel?op=style").status, 200);
        }
        QVERIFY(f.server->IsFull());
        HttpTestClient fresh(f.port);
        QCOMPARE(fresh.get("/qel?op=style").status, 200);
        QVERIFY(f.server->Connections().size() <= 20);
        // the quietest idle one made room
        QVERIFY(idle.front()->waitForClosed());
    }

    // A pool full of kept-alive clients that asked a page and then neither
    // read nor close (browsers between two pages; clients that never read
    // their small replies), and a few more waiting behind them: a newcomer
    // gets the place of an idle one at once, not once that one's close has
    // lingered out; the idle ones taken back still get their whole replies
    // and then the end, in order.
    void fullPoolOfIdleClientsLetsANewcomerInAtOnce()
    {
        HttpServerFixture f;
        f.server->SetMaximumSocketsConnected(12);
        // Nothing else frees a place meanwhile: no time-out ends a client,
        // and a close that waits for its peer would hold its place for two
        // minutes (the peers here never close).
        f.server->SetTimeouts(120000, 120000);
        const auto restore = qScopeGuard([] { TCPSocket::SetLingerMs(TCPSocket::kDefaultLingerMs); });
        TCPSocket::SetLingerMs(120000);
        std::vector<int> idle, behind;
        const auto closeAll = qScopeGuard([&] {
            for (int fd : idle)
                ::close(fd);
            for (int fd : behind)
                ::close(fd);
        });
        const auto ask = [&f](std::vector<int> &list) {
            list.push_back(PlainSocket::Connect(f.port));
            return list.back() >= 0
                   && ::send(list.back(), kStyle.constData(), size_t(kStyle.size()), MSG_NOSIGNAL) == kStyle.size();
        };
        for (int i = 0; i < 12; ++i) {
            QVERIFY(ask(idle));
            // answered; the reply stays unread
            QVERIFY(ReadableWithin(idle.back(), 30000));
        }
        QVERIFY(f.server->IsFull());
        for (int i = 0; i < 3; ++i)
            QVERIFY(ask(behind));
        HttpTestClient newcomer(f.port);
        newcomer.send(kStyle);
        QCOMPARE(newcomer.readReply(60000).status, 200);
        for (int fd : behind)
            QVERIFY(ReadableWithin(fd, 60000));
        // At least four idle ones made room (the newcomer and the three
        // behind it): each got its reply whole, then the end in order.
        std::vector<QByteArray> received(idle.size());
        std::vector<char> ended(idle.size(), 0);
        const auto countEnded = [&] {
            int count = 0;
            for (size_t i = 0; i < idle.size(); ++i) {
                bool orderly = false;
                if (!ended[i] && PlainSocket::ReadWhatWaits(idle[i], received[i], &orderly))
                    ended[i] = orderly ? 1 : 2;
                count += ended[i] != 0;
            }
            return count;
        };
        QTRY_VERIFY_WITH_TIMEOUT(countEnded() >= 4, 30000);
        for (size_t i = 0; i < idle.size(); ++i) {
            if (!ended[i])
                continue;
            QVERIFY2(ended[i] == 1, qPrintable(QStringLiteral("client %1 was reset").arg(i)));
            QVERIFY2(IsOneWholeReply(received[i], 200), received[i].left(200).constData());
        }
        QVERIFY(f.server->Connections().size() <= 12);
    }

    void slowReaderGetsItsReplyWholeAndAsksOn_data()
    {
        QTest::addColumn<QByteArray>("meanwhile");
        QTest::newRow("a full pool looks for room") << QByteArray("full pool");
        QTest::newRow("the idle time-out passes") << QByteArray("idle");
        QTest::newRow("slow reading past the request time-out") << QByteArray("slow reading");
        QTest::newRow("a crowd of slow readers from one host fills the pool") << QByteArray("crowd reading");
        QTest::newRow("a crowd that never reads fills the pool") << QByteArray("crowd not reading");
    }

    // A client on a slow link asks for a large reply: the system holds most
    // of it, nothing of it is left with the connection. The reply is in
    // flight, so the connection is not idle, and it is not silent while the
    // client takes some: neither a full pool looking for room nor a time-out
    // ends it (closed, it would be reset by the client's next request, and
    // the rest lost). The client's next request on it is answered after the
    // whole first reply; newcomers get the places of the idle clients, or of
    // a host that holds more than its share with replies in flight to slow
    // readers like this one.
    void slowReaderGetsItsReplyWholeAndAsksOn()
    {
        QFETCH(QByteArray, meanwhile);
        QTemporaryDir dir;
        const QByteArray text =
            VCardFixtures::card("big", "N:Big;Bo;;;\r\nNOTE:" + QByteArray(300 * 1024, 'n') + "\r\n");
        VCardFixtures::writeFile(dir.filePath(QStringLiteral("big.vcf")), text);
        HttpServerFixture f;
        f.app.SetAddressBookOverride(dir.path());
        f.app.theABCache = new VxQELXHTML();
        f.server->SetMaximumSocketsConnected(12);
        // Only what the row tries could end a connection: a close that waits
        // for its peer would hold its place for two minutes (the peers here
        // never close).
        const bool crowd = meanwhile.startsWith("crowd");
        f.server->SetTimeouts(meanwhile == "slow reading" ? 2000 : 120000,
                              meanwhile == "full pool" || crowd ? 120000 : 300);
        const auto restore = qScopeGuard([] { TCPSocket::SetLingerMs(TCPSocket::kDefaultLingerMs); });
        TCPSocket::SetLingerMs(120000);
        std::vector<int> fds;
        const auto closeAll = qScopeGuard([&] {
            for (int fd : fds)
                ::close(fd);
        });
        const auto ask = [&](const QByteArray &request, int receiveBuffer = 0, const char *from = nullptr) {
            fds.push_back(PlainSocket::Connect(f.port, receiveBuffer, from));
            return fds.back() >= 0
                   && ::send(fds.back(), request.constData(), size_t(request.size()), MSG_NOSIGNAL) == request.size();
        };
        const QByteArray id = f.app.theABCache->GetHashForPerson(QStringLiteral("big")).toLatin1();
        const QByteArray big = "GET /card.vcf?op=person&asVCard=1&personID=" + id + " HTTP/1.1\r\nHost: x\r\n\r\n";
        QVERIFY(ask(big, 4096));
        const int slow = fds.back();
        QVERIFY(ReadableWithin(slow, 30000));
        QByteArray received;
        if (crowd) {
            // The rest of the pool: slow readers of the same reply from one
            // other host, each with its reply in flight.
            while (fds.size() < 12) {
                QVERIFY(ask(big, 4096, "127.0.0.2"));
                QVERIFY(ReadableWithin(fds.back(), 30000));
            }
            QVERIFY(f.server->IsFull());
            // 2 KiB every half second for each of the crowd, unless it never
            // reads: steady progress, and far from the whole reply by the
            // time the newcomer gives up.
            QDeadlineTimer pace(0);
            const auto crowdReads = [&] {
                if (meanwhile != "crowd reading" || !pace.hasExpired())
                    return;
                pace.setRemainingTime(500);
                char buffer[2048];
                for (size_t i = 1; i < fds.size(); ++i)
                    ::recv(fds[i], buffer, sizeof buffer, MSG_DONTWAIT);
            };
            // Its place can only come from the crowd: the reader above keeps its own.
            HttpTestClient newcomer(f.port);
            newcomer.send(kStyle);
            for (QDeadlineTimer limit(30000); !limit.hasExpired() && !newcomer.receivesWithin(50);)
                crowdReads();
            QCOMPARE(newcomer.readReply(30000).status, 200);
        } else if (meanwhile == "full pool") {
            // kept-alive clients that took their replies, and peers behind them
            while (fds.size() < 12) {
                QVERIFY(ask(kStyle));
                QVERIFY(ReadableWithin(fds.back(), 30000));
            }
            QVERIFY(f.server->IsFull());
            for (int i = 0; i < 3; ++i)
                QVERIFY(ask(kStyle));
            HttpTestClient newcomer(f.port);
            newcomer.send(kStyle);
            QCOMPARE(newcomer.readReply(60000).status, 200);
            for (size_t i = 12; i < fds.size(); ++i)
                QVERIFY(ReadableWithin(fds[i], 60000));
        } else if (meanwhile == "idle") {
            QTest::qWait(1500); // the idle time-out five times over
        } else {
            // 2 KiB every 50 ms at most, for more than twice the time-out:
            // still not all of it
            char buffer[2048];
            for (QDeadlineTimer spell(5000); !spell.hasExpired(); QTest::qWait(50))
                if (const ssize_t n = ::recv(slow, buffer, sizeof buffer, MSG_DONTWAIT); n > 0)
                    received.append(buffer, n);
            QVERIFY(WholeReplyLength(received, 200) < 0);
        }

        const QByteArray next = "GET /qel?op=about HTTP/1.1\r\nHost: x\r\n\r\n";
        QCOMPARE(::send(slow, next.constData(), size_t(next.size()), MSG_NOSIGNAL), next.size());
        bool ended = false;
        bool orderly = false;
        qsizetype first = -1;
        QTRY_VERIFY_WITH_TIMEOUT((ended = ended || PlainSocket::ReadWhatWaits(slow, received, &orderly),
                                  first = WholeReplyLength(received, 200),
                                  ended || (first > 0 && IsOneWholeReply(received.mid(first), 200))),
                                 30000);
        QVERIFY2(!ended, qPrintable(QStringLiteral("%1 after %2 bytes")
                                        .arg(orderly ? QStringLiteral("ended") : QStringLiteral("reset"))
                                        .arg(received.size())));
        const qsizetype body = received.indexOf("\r\n\r\n") + 4;
        QCOMPARE(received.mid(body, first - body), text);
        QVERIFY(received.indexOf("In case of problems", first) > 0);
        QVERIFY(f.server->Connections().size() <= 12);
    }

    void pagesOfTheSnapshotAreAnsweredWhileTheMainThreadIsBusy()
    {
        QTemporaryDir dir;
        VCardFixtures::writeFile(dir.filePath(QStringLiteral("a.vcf")), VCardFixtures::card("a", "N:Adams;Ann;;;\r\n"));
        HttpServerFixture f(false);
        f.server->SetServingThreads(2);
        f.app.SetAddressBookOverride(dir.path());
        f.app.theABCache = new VxQELXHTML();
        f.server->Listen();
        const int fd = PlainSocket::Connect(f.port);
        QVERIFY(fd >= 0);
        auto closeFd = qScopeGuard([fd] { ::close(fd); });
        QTRY_COMPARE(f.server->Connections().size(), 1);
        // a page of the snapshot, the neighbours' page (the main thread's),
        // the first page again
        const QByteArray letter = "GET /qel?op=persons&letter=A HTTP/1.1\r\nHost: x\r\n\r\n";
        const QByteArray friends = "GET /qel?op=friends HTTP/1.1\r\nHost: x\r\n\r\n";
        const QByteArray pipelined = letter + friends + letter;
        QCOMPARE(::send(fd, pipelined.constData(), size_t(pipelined.size()), MSG_NOSIGNAL), ssize_t(pipelined.size()));
        QByteArray received;
        const auto receive = [&](int waitMs) { ReceiveInto(fd, received, waitMs); };
        // The main thread runs no events here: the serving thread answers
        // the first request by itself, and the rest waits behind the second.
        QDeadlineTimer deadline(10000);
        while (!received.contains("</html>") && !deadline.hasExpired())
            receive(100);
        receive(300);
        QCOMPARE(received.count("HTTP/1.1 "), 1);
        QVERIFY(received.contains("200 OK") && received.contains("Adams"));
        // once the main thread runs, the other two follow in order
        QTRY_VERIFY((receive(0), received.count("HTTP/1.1 ") == 3));
        const qsizetype second = received.indexOf("HTTP/1.1 ", 1);
        const qsizetype third = received.indexOf("HTTP/1.1 ", second + 1);
        QVERIFY(received.mid(second, third - second).contains("no other servers"));
        const auto body = [](const QByteArray &reply) { return reply.mid(reply.indexOf("\r\n\r\n")); };
        QCOMPARE(body(received.mid(third)), body(received.left(second)));
    }

    void personPagesAreMadeByTheServingThread()
    {
        QTemporaryDir dir;
        VCardFixtures::writeFile(dir.filePath(QStringLiteral("a.vcf")), VCardFixtures::card("a", "N:Adams;Ann;;;\r\n"));
        HttpServerFixture f(false);
        f.server->SetServingThreads(2);
        f.app.SetAddressBookOverride(dir.path());
        f.app.theABCache = new VxQELXHTML();
        f.server->Listen();
        const QByteArray person = "/qel?op=person&personID=" + f.app.theABCache->GetHashForPerson("a").toLatin1();
        const int fd = PlainSocket::Connect(f.port);
        QVERIFY(fd >= 0);
        auto closeFd = qScopeGuard([fd] { ::close(fd); });
        QTRY_COMPARE(f.server->Connections().size(), 1);
        QByteArray received;
        const auto receive = [&](int waitMs) { ReceiveInto(fd, received, waitMs); };
        const QByteArray asked = "GET " + person + " HTTP/1.1\r\nHost: x\r\n\r\nGET " + person
                                 + "&asVCard=1 HTTP/1.1\r\nHost: x\r\n\r\n";
        // The main thread runs no events here: both come from the serving
        // thread, read from the card file.
        QCOMPARE(::send(fd, asked.constData(), size_t(asked.size()), MSG_NOSIGNAL), ssize_t(asked.size()));
        QDeadlineTimer deadline(10000);
        while (!received.contains("END:VCARD") && !deadline.hasExpired())
            receive(100);
        QCOMPARE(received.count("HTTP/1.1 200 OK"), 2);
        QVERIFY(received.contains("Adams"));

    }

    void cardFileBeingReadHoldsUpNoOtherPage()
    {
        // One card's file is caught half-written, and its reading is held in
        // the middle: the pages of other cards, on another serving thread,
        // and the main thread go on meanwhile.
        QTemporaryDir dir;
        const QString held = dir.filePath(QStringLiteral("a.vcf"));
        const QByteArray annOne = VCardFixtures::card("a", "N:Adams;Ann;;;\r\n");
        const QByteArray annTwo = VCardFixtures::card("a", "N:Adams;Ida;;;\r\nNOTE:a much longer card than before\r\n");
        VCardFixtures::writeFile(held, annOne);
        VCardFixtures::writeFile(dir.filePath(QStringLiteral("b.vcf")), VCardFixtures::card("b", "N:Berg;Bo;;;\r\n"));
        HttpServerFixture f(false);
        f.server->SetServingThreads(2);
        f.app.SetAddressBookOverride(dir.path());
        f.app.theABCache = new VxQELXHTML();
        f.server->Listen();
        const auto person = [&](const char *uid) {
            return "/qel?op=person&personID=" + f.app.theABCache->GetHashForPerson(QString::fromLatin1(uid)).toLatin1();
        };
        HttpTestClient first(f.port);  // on one serving thread
        HttpTestClient second(f.port); // on the other
        QCOMPARE(Ask(first, person("a")).status, 200);
        const auto hold = HeldRead::Install(f.app.theABCache->theAB, held);

        QFile out(held); // saved in place, and not finished yet
        QVERIFY(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(annTwo.first(annTwo.size() / 2));
        out.flush();
        first.send("GET " + person("a") + " HTTP/1.1\r\nHost: x\r\n\r\n");
        QTRY_VERIFY_WITH_TIMEOUT(hold->held, 20000);
        // another card's page, and the about page, do not wait for that read,
        // nor does the main thread
        const HttpReply other = Ask(second, person("b"));
        QCOMPARE(other.status, 200);
        QVERIFY(other.body.contains("Berg"));
        QCOMPARE(Ask(second, "/qel?op=about").status, 200);
        QVERIFY2(hold->Release(), "the other pages waited for the held reading");

        // the card held half-written is not gone: its last whole reading
        const HttpReply page = first.readReply(20000);
        QCOMPARE(page.status, 200);
        QVERIFY(page.body.contains("Ann"));
        const HttpReply card = Ask(first, person("a") + "&asVCard=1");
        QVERIFY2(card.status == 200 || card.status == 503, card.statusLine.constData());
        if (card.status == 200)
            QCOMPARE(card.body, annOne);
        else
            QCOMPARE(card.header("Retry-After"), QByteArray("1"));
        out.write(annTwo.sliced(annTwo.size() / 2));
        out.close();
        QVERIFY(Ask(first, person("a")).body.contains("Ida"));
        QCOMPARE(Ask(first, person("a") + "&asVCard=1").body, annTwo);
    }

    void bigBookReadAgainHoldsUpNoPage_data()
    {
        QTest::addColumn<bool>("inPlace");
        QTest::newRow("written aside and renamed") << false;
        QTest::newRow("saved in place") << true;
    }

    void bigBookReadAgainHoldsUpNoPage()
    {
        // A book of thousands of cards in one file, saved while its people's
        // pages are asked: the file is read once for the change, on the
        // side, and no page waits for that reading.
        QFETCH(bool, inPlace);
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("all.vcf"));
        const auto book = [](const QByteArray &firstName) {
            QByteArray text;
            for (int i = 0; i < 4000; ++i)
                text += VCardFixtures::card(QByteArray("p" + QByteArray::number(i)),
                                            "N:Name" + QByteArray::number(i) + ";" + (i == 7 ? firstName : "Pat")
                                                + ";;;\r\nEMAIL:p" + QByteArray::number(i) + "@example.org\r\n");
            return text;
        };
        VCardFixtures::writeFile(file, book("Pat"));
        // The first reading is made once the file has settled: a file read
        // within two seconds of its change is read again at the next look,
        // on the side, and a reading of the old bytes still under way when
        // the new file comes would answer the one request below, which then
        // starts no reading of its own.
        QTest::qWait(2100);
        HttpServerFixture f(false);
        f.server->SetServingThreads(2);
        f.app.SetAddressBookOverride(file);
        f.app.theABCache = new VxQELXHTML();
        f.server->Listen();
        const auto person = [&](int i) {
            return "/qel?op=person&personID="
                   + f.app.theABCache->GetHashForPerson(QStringLiteral("p%1").arg(i)).toLatin1();
        };
        HttpTestClient first(f.port);
        HttpTestClient second(f.port);
        QVERIFY(Ask(first, person(7)).body.contains("Name7, Pat"));
        QCOMPARE(Ask(second, "/qel?op=welcome").status, 200);
        QCOMPARE(Ask(second, "/qel?op=welcome").status, 200); // kept now
        const auto hold = HeldRead::Install(f.app.theABCache->theAB, file);

        const QByteArray changed = book("Quinn");
        if (inPlace) {
            VCardFixtures::writeFile(file, changed);
        } else {
            VCardFixtures::writeFile(file + QStringLiteral(".new"), changed);
            QVERIFY(::rename(QFile::encodeName(file + QStringLiteral(".new")).constData(),
                             QFile::encodeName(file).constData())
                    == 0);
        }
        first.send("GET " + person(7) + " HTTP/1.1\r\nHost: x\r\n\r\n");
        QTRY_VERIFY_WITH_TIMEOUT(hold->held, 20000);
        // The reading is held: the person pages answer from the last one,
        // on both serving threads, and the other pages as ever.
        const HttpReply asked = first.readReply(20000);
        QCOMPARE(asked.status, 200);
        QVERIFY(asked.body.contains("Name7, Pat"));
        QVERIFY(Ask(second, person(8)).body.contains("Name8, Pat"));
        QCOMPARE(Ask(second, "/qel?op=welcome").status, 200);
        QCOMPARE(Ask(second, "/qel?op=about").status, 200);
        QVERIFY(Ask(first, person(9)).body.contains("Name9, Pat"));
        QVERIFY2(hold->Release(), "the pages waited for the held reading");

        QTRY_VERIFY_WITH_TIMEOUT(Ask(first, person(7)).body.contains("Name7, Quinn"), 20000);
        // asked again while the file settles, it is not parsed again
        QDeadlineTimer settled(2500);
        while (!settled.hasExpired()) {
            QVERIFY(Ask(second, person(7)).body.contains("Name7, Quinn"));
            QTest::qWait(50); // a connection takes a limited number of requests
        }
        QCOMPARE(hold->parses.load(), 1);
    }

    void clientsGoneWhileTheMainThreadAnswersLeaveNothingBehind()
    {
        HttpServerFixture f;
        QVERIFY(f.server->ServingThreads() > 0 || qEnvironmentVariableIsSet("CORVELLO_SERVING_THREADS"));
        // answered on the main thread, while their clients have already gone
        for (int round = 0; round < 5; ++round) {
            std::vector<std::unique_ptr<QTcpSocket>> clients;
            for (int i = 0; i < 40; ++i) {
                clients.push_back(std::make_unique<QTcpSocket>());
                clients.back()->connectToHost(QHostAddress::LocalHost, f.port);
            }
            QTRY_COMPARE(f.server->Connections().size(), 40);
            for (auto &client : clients) {
                client->write("GET /qel?op=friends HTTP/1.1\r\n\r\nGET /qel?op=start HTTP/1.1\r\n\r\n");
                client->flush();
            }
            // The serving threads hand the requests over while the main
            // thread runs no events; then the clients go, and the threads
            // see them go, before the main thread answers.
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            for (auto &client : clients)
                client->abort();
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
        QTRY_VERIFY(f.server->Connections().isEmpty());
        QCOMPARE(HttpTestClient(f.port).get("/qel?op=friends").status, 200);
    }

    void halfClosedClientsGetEveryReplyThenTheEnd_data()
    {
        QTest::addColumn<QByteArray>("requests");
        QTest::addColumn<QByteArrayList>("replies"); // a text of each reply, in order
        QTest::addColumn<QByteArray>("password");    // "asked", or "slowed" after failures
        QTest::addColumn<int>("clients");
        const QByteArray about = "GET /qel?op=about HTTP/1.1\r\nHost: x\r\n\r\n";
        const QByteArray friends = "GET /qel?op=friends HTTP/1.1\r\nHost: x\r\n\r\n";
        const QByteArray wrong = "GET /qel?op=about HTTP/1.1\r\nAuthorization: Basic " + QByteArray("u:wrong").toBase64()
                                 + "\r\n\r\n";
        const QByteArray aboutText = "In case of problems";
        const QByteArray friendsText = "no other servers";
        // The neighbours' page is made on the main thread, the about page where it is read.
        QTest::newRow("main thread's page") << friends << QByteArrayList{friendsText} << QByteArray() << 50;
        QTest::newRow("pipelined around it") << about + friends + about
                                             << QByteArrayList{aboutText, friendsText, aboutText} << QByteArray() << 50;
        QTest::newRow("chart fetched first") << QByteArray("GET /qel?op=stock&id=AAPL HTTP/1.1\r\n\r\n")
                                             << QByteArrayList{"Chart of AAPL"} << QByteArray() << 50;
        QTest::newRow("password asked") << about + friends << QByteArrayList{"401 Unauthorized", "401 Unauthorized"}
                                        << QByteArray("asked") << 50;
        QTest::newRow("password check slowed") << wrong + about << QByteArrayList{"401 Unauthorized", "401 Unauthorized"}
                                               << QByteArray("slowed") << 1;
    }

    // What a client sent before it shut down its sending side is answered
    // in full, and then the connection ends.
    void halfClosedClientsGetEveryReplyThenTheEnd()
    {
        QFETCH(QByteArray, requests);
        QFETCH(QByteArrayList, replies);
        QFETCH(QByteArray, password);
        QFETCH(int, clients);
        ChartFixture f;
        QVERIFY(f.server->ServingThreads() > 0 || qEnvironmentVariableIsSet("CORVELLO_SERVING_THREADS"));
        f.service.SetTrickle("/c-sc/sc", 200, kPng, 2);
        // The setting outlives the fixture.
        const auto open = qScopeGuard([&] { f.app.myPreferences->SetProperty(QStringLiteral("reqAuth"), false); });
        if (!password.isEmpty()) {
            f.server->AuthThrottle().SetFirstWaitMs(300);
            f.app.myPreferences->SetProperty(QStringLiteral("reqAuth"), true);
            f.app.myPreferences->SetAdminPassword(QStringLiteral("right"));
        }
        if (password == "slowed") {
            HttpTestClient c(f.port);
            const QByteArray wrong = "Authorization: Basic " + QByteArray("u:wrong").toBase64() + "\r\n";
            for (int i = 0; i < VxHTTPServer::FreeAuthFailures; ++i)
                QCOMPARE(c.get("/qel?op=style", wrong).status, 401);
        }
        const std::vector<HalfClosedClient> got = HalfCloseAndRead(f.port, requests, clients);
        for (size_t i = 0; i < got.size(); ++i) {
            const QByteArray &received = got[i].received;
            const QByteArray what = "client " + QByteArray::number(qulonglong(i)) + ": " + received.left(60);
            QVERIFY2(got[i].ended, what.constData());
            QVERIFY2(received.count("HTTP/1.1 ") == replies.size(), what.constData());
            qsizetype at = 0;
            for (const QByteArray &text : std::as_const(replies)) {
                at = received.indexOf(text, at);
                QVERIFY2(at >= 0, (what + " lacks " + text).constData());
            }
        }
        QTRY_VERIFY(f.server->Connections().isEmpty());
    }

    void halfClosedClientGetsALargeReplyWhole()
    {
        // Made on the main thread, and larger than the system takes at once
        // for a client that reads slowly: most of it waits in the
        // connection's queue.
        QTemporaryDir dir;
        const QByteArray text = VCardFixtures::card("big", "N:Big;Bo;;;\r\nNOTE:" + QByteArray(4 * 1024 * 1024, 'n') + "\r\n");
        VCardFixtures::writeFile(dir.filePath(QStringLiteral("big.vcf")), text);
        HttpServerFixture f;
        f.app.SetAddressBookOverride(dir.path());
        f.app.theABCache = new VxQELXHTML();
        const QByteArray id = f.app.theABCache->GetHashForPerson(QStringLiteral("big")).toLatin1();
        const QByteArray target = "/card.vcf?op=person&asVCard=1&personID=" + id;
        const QByteArray requests =
            "GET " + target + " HTTP/1.1\r\nHost: x\r\n\r\nGET /qel?op=about HTTP/1.1\r\nHost: x\r\n\r\n";
        const std::vector<HalfClosedClient> got = HalfCloseAndRead(f.port, requests, 3, 4096);
        for (const HalfClosedClient &c : got) {
            QVERIFY(c.ended);
            QCOMPARE(c.received.count("HTTP/1.1 200 OK"), 2);
            const qsizetype body = c.received.indexOf("\r\n\r\n") + 4;
            QVERIFY(c.received.mid(body, text.size()) == text);
            QVERIFY(c.received.indexOf("In case of problems", body + text.size()) > 0);
        }
    }

    void slowestRequestsMakeRoomForAWaitingVisitor()
    {
        HttpServerFixture f;
        f.server->SetMaximumSocketsConnected(20);
        // Without room made, the visitor would wait for the header time-out.
        f.server->SetTimeouts(60000, 5000);
        std::vector<std::unique_ptr<QTcpSocket>> slow;
        for (int i = 0; i < 22; ++i) {
            slow.push_back(std::make_unique<QTcpSocket>());
            slow.back()->connectToHost(QHostAddress::LocalHost, f.port);
            slow.back()->write("GET /qel?op=style HTTP/1.1\r\n");
            if (i < 20)
                QTRY_COMPARE(f.server->Connections().size(), i + 1);
            QTest::qWait(10); // each one starts later than the one before
        }
        HttpTestClient visitor(f.port);
        QCOMPARE(visitor.get("/qel?op=style").status, 200);
        // the one that has been sending longest went first
        QTRY_COMPARE(slow.front()->state(), QAbstractSocket::UnconnectedState);
    }

    void crowdedAddressGivesUpItsConnectionsFirst()
    {
        HttpServerFixture f;
        f.server->SetMaximumSocketsConnected(20);
        f.server->SetTimeouts(60000, 5000);
        std::vector<std::unique_ptr<QTcpSocket>> mine, crowd;
        for (int i = 0; i < 20; ++i) {
            auto &list = i < 3 ? mine : crowd;
            list.push_back(std::make_unique<QTcpSocket>());
            // the older ones from this address, the many from another
            if (i >= 3)
                QVERIFY(list.back()->bind(QHostAddress(QStringLiteral("127.0.0.2"))));
            list.back()->connectToHost(QHostAddress::LocalHost, f.port);
            list.back()->write("GET /qel?op=style HTTP/1.1\r\n");
            QTRY_COMPARE(f.server->Connections().size(), i + 1);
        }
        HttpTestClient visitor(f.port);
        QCOMPARE(visitor.get("/qel?op=style").status, 200);
        const auto closed = [](const std::vector<std::unique_ptr<QTcpSocket>> &list) {
            return std::count_if(list.begin(), list.end(), [](const std::unique_ptr<QTcpSocket> &s) {
                return s->state() == QAbstractSocket::UnconnectedState;
            });
        };
        QTRY_VERIFY(closed(crowd) > 0);
        QCOMPARE(closed(mine), 0);
    }

    void burstOfClientsAllGetAReply()
    {
        HttpServerFixture f;
        f.server->SetMaximumSocketsConnected(20);
        constexpr int kClients = 300;
        std::vector<std::unique_ptr<QTcpSocket>> clients;
        for (int i = 0; i < kClients; ++i) {
            clients.push_back(std::make_unique<QTcpSocket>());
            clients.back()->connectToHost(QHostAddress::LocalHost, f.port);
            clients.back()->write("GET /qel?op=script HTTP/1.1\r\nConnection: close\r\n\r\n");
        }
        QList<QByteArray> received(kClients);
        auto allClosed = [&] {
            bool done = true;
            for (int i = 0; i < kClients; ++i) {
                received[i] += clients[i]->readAll();
                done = done && clients[i]->state() == QAbstractSocket::UnconnectedState;
            }
            return done;
        };
        QTRY_VERIFY_WITH_TIMEOUT(allClosed(), 60000);
        for (int i = 0; i < kClients; ++i)
            QVERIFY2(received[i].startsWith("HTTP/1.1 200 OK") && received[i].endsWith("<!-- NO FOUND -->"),
                     qPrintable(QStringLiteral("client %1: %2").arg(i).arg(QString::fromLatin1(received[i].left(40)))));
    }

    void pipelinedRequestsAllAnsweredUpToTheLimitThenClosedCleanly()
    {
        HttpServerFixture f;
        // A plain socket the test reads only at the end: replies that a reset
        // throws away never reach it.
        const int fd = PlainSocket::Connect(f.port);
        QVERIFY(fd >= 0);
        auto closeFd = qScopeGuard([fd] { ::close(fd); });
        // More than the server reads at once: input is still unread when it closes.
        QByteArray requests;
        for (int i = 0; i < 1000; ++i)
            requests += "GET /qel?op=script HTTP/1.1\r\nHost: x\r\nX-Padding: " + QByteArray(300, 'p') + "\r\n\r\n";
        qsizetype sent = 0;
        QDeadlineTimer deadline(20000);
        while (sent < requests.size() && !deadline.hasExpired()) {
            const ssize_t n = ::send(fd, requests.constData() + sent, size_t(requests.size() - sent),
                                     MSG_DONTWAIT | MSG_NOSIGNAL);
            if (n > 0)
                sent += n;
            else if (errno == EPIPE || errno == ECONNRESET)
                break; // the server has stopped reading, as it may after its last reply
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        // the server answers and closes while the client reads nothing
        QTRY_VERIFY_WITH_TIMEOUT(f.server->Connections().isEmpty() || f.server->myRequests >= 199, 20000);
        QTest::qWait(200);

        QByteArray received;
        char buffer[65536];
        ssize_t n = 0;
        while (!deadline.hasExpired()) {
            n = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
            if (n > 0)
                received.append(buffer, n);
            else if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK))
                break;
            else
                QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        QCOMPARE(n, ssize_t(0)); // an orderly end, not a reset
        QCOMPARE(received.count("HTTP/1.1 200 OK"), 199);
        QCOMPARE(received.count("Connection: close"), 1);
        QVERIFY(received.endsWith("<!-- NO FOUND -->"));
    }

    void headIsAnsweredAsGetWithoutBody_data()
    {
        QTest::addColumn<QByteArray>("target");
        QTest::newRow("page") << QByteArray("/qel?op=about");
        QTest::newRow("style sheet") << QByteArray("/qel?op=style");
        QTest::newRow("unknown operation") << QByteArray("/qel?op=nosuch");
        QTest::newRow("missing parameter") << QByteArray("/qel?op=company");
        QTest::newRow("no generator yet") << QByteArray("/qel?op=persons");
    }

    void headIsAnsweredAsGetWithoutBody()
    {
        QFETCH(QByteArray, target);
        HttpServerFixture f;
        const QByteArray tail = " HTTP/1.1\r\nCookie: style=2\r\n\r\n";
        HttpTestClient g(f.port);
        g.send("GET " + target + tail);
        const HttpReply get = g.readReply();
        HttpTestClient c(f.port);
        c.send("HEAD " + target + tail + kStyle);
        const QList<HttpReply> replies = c.readReplies(2, 5000, {0});
        QCOMPARE(replies.size(), 2);
        const HttpReply &head = replies[0];
        QCOMPARE(head.statusLine, get.statusLine);
        // the two replies may fall on either side of a second
        auto withoutDate = [](QList<QPair<QByteArray, QByteArray>> headers) {
            headers.removeIf([](const auto &h) { return h.first == "Date"; });
            for (auto &h : headers)
                if (h.first == "Set-Cookie" && h.second.contains("; expires="))
                    h.second.truncate(h.second.indexOf("; expires="));
            return headers;
        };
        QCOMPARE(withoutDate(head.headers), withoutDate(get.headers));
        QCOMPARE(head.header("Content-Length").toInt(), get.body.size());
        QVERIFY(get.body.size() > 0);
        // had the HEAD reply carried a body, the next reply would not parse
        QCOMPARE(replies[1].status, 200);
        QCOMPARE(replies[1].header("Content-Type"), QByteArray("text/css"));
    }

    void otherMethodsAreNotImplementedAndLogged()
    {
        HttpServerFixture f;
        HttpTestClient c(f.port);
        c.send("DELETE /qel?op=persons HTTP/1.1\r\n\r\n");
        const HttpReply r = c.readReply();
        QCOMPARE(r.status, 501);
        QCOMPARE(r.statusLine, QByteArray("HTTP/1.1 501 Not Implemented"));
        QVERIFY(!r.body.isEmpty());
        VxLogManager *log = f.app.theLogManager;
        QCOMPARE(log->GetMessageByIndex(log->GetLastLogMessageIndex())->GetProperty(1).toString(),
                 QStringLiteral("Not implemented: DELETE"));
    }

    void repliesByOperation_data()
    {
        QTest::addColumn<QByteArray>("target");
        QTest::addColumn<bool>("withGenerator");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("type");
        QTest::addColumn<QByteArray>("marker"); // a text the body holds
        const QByteArray none = "None available.";
        QTest::newRow("emb without name") << QByteArray("/qel?op=emb") << true << 400 << QByteArray("text/html") << none;
        QTest::newRow("emb unknown") << QByteArray("/qel?op=emb&name=none.png") << true << 404
                                     << QByteArray("text/html") << none;
        QTest::newRow("cache without hash") << QByteArray("/qel?op=cache") << true << 400 << QByteArray("text/html")
                                            << none;
        QTest::newRow("cache unknown") << QByteArray("/qel?op=cache&hash=ab") << true << 404
                                       << QByteArray("text/html") << none;
        QTest::newRow("no generator yet") << QByteArray("/qel?op=emb&name=a.gif") << false << 500
                                          << QByteArray("text/html") << none;
        QTest::newRow("script by name") << QByteArray("/qel?op=script&name=other") << true << 200
                                        << QByteArray("text/javascript") << QByteArray();
        QTest::newRow("vcard form") << QByteArray("/card.vcf?op=about&asVCard=1") << true << 200
                                    << QByteArray("text/x-vcard") << QByteArray("In case of problems");
        QTest::newRow("parameter names in any case") << QByteArray("/qel?OP=about&AsVcard") << true << 200
                                                     << QByteArray("text/x-vcard") << QByteArray("In case of problems");
        QTest::newRow("vcard of nothing is a page") << QByteArray("/qel?op=nosuch&asvcard=1") << true << 404
                                                    << QByteArray("text/html") << none;
        QTest::newRow("missing parameter") << QByteArray("/qel?op=group") << true << 400 << QByteArray("text/html")
                                           << none;
        QTest::newRow("missing parameter, vcard") << QByteArray("/qel?op=person&asVCard=1") << true << 400
                                                  << QByteArray("text/html") << none;
    }

    void repliesByOperation()
    {
        QFETCH(QByteArray, target);
        QFETCH(bool, withGenerator);
        QFETCH(int, status);
        QFETCH(QByteArray, type);
        QFETCH(QByteArray, marker);
        HttpServerFixture f;
        if (withGenerator)
            f.app.theABCache = new VxQELXHTML();
        HttpTestClient c(f.port);
        HttpReply r = c.get(target);
        QCOMPARE(r.status, status);
        QCOMPARE(r.header("Content-Type"), type);
        QCOMPARE(r.header("Content-Length").toInt(), r.body.size());
        QVERIFY(r.body.contains(marker));
        QVERIFY(r.header("Cache-Control") == "no-cache");
        // a failed request leaves the connection serving
        QCOMPARE(c.get("/qel?op=style").status, 200);
    }

    // Browsers keep these files cached and pages rely on every rule and
    // function in them: the bytes sent, CR line ends included, are pinned.
    void siteFilesAreServedByteForByte_data()
    {
        QTest::addColumn<QByteArray>("target");
        QTest::addColumn<QByteArray>("cookie");
        QTest::addColumn<QByteArray>("sha256");
        QTest::newRow("Sea") << QByteArray("/qel?op=style") << QByteArray("style=1")
                             << QByteArray("1e89289c4208c8d5ba33999a47b70aa08d8a438e47f1913f831613256f599470");
        QTest::newRow("Sea without cookie") << QByteArray("/qel?op=style") << QByteArray()
                                            << QByteArray("1e89289c4208c8d5ba33999a47b70aa08d8a438e47f1913f831613256f599470");
        QTest::newRow("Purist") << QByteArray("/qel?op=style") << QByteArray("style=2")
                                << QByteArray("4c07d38d92b6b1b0f2eeabd781652e4825dcaccbcb4976500d46e74492a75f43");
        QTest::newRow("cookies") << QByteArray("/qel?op=script&name=cookies") << QByteArray()
                                 << QByteArray("140ddaae5e490eb8f33c213a5dad5e5ee0754798bb4f691b5cc6c075ac1e868d");
        QTest::newRow("fontSizer") << QByteArray("/qel?op=script&name=fontSizer") << QByteArray()
                                   << QByteArray("b110eb3f655ab98dd5e04baa9b13018d26ae06cd894957ff4ed55a934729ead0");
    }

    void siteFilesAreServedByteForByte()
    {
        QFETCH(QByteArray, target);
        QFETCH(QByteArray, cookie);
        QFETCH(QByteArray, sha256);
        HttpServerFixture f;
        HttpTestClient c(f.port);
        const HttpReply r = c.get(target, cookie.isEmpty() ? QByteArray() : "Cookie: " + cookie + "\r\n");
        QCOMPARE(r.status, 200);
        QCOMPARE(QCryptographicHash::hash(r.body, QCryptographicHash::Sha256).toHex(), sha256);
    }

    void vCardDownload()
    {
        QTemporaryDir dir;
        const QByteArray text = VCardFixtures::card("s", "N:S\xc3\xb8ren/\xc3\x86?;;;;\r\nNOTE:[[head]]\r\n");
        VCardFixtures::writeFile(dir.filePath(QStringLiteral("s.vcf")), text);
        // an old export in Latin-1 travels as it is, under its own label
        const QByteArray latin = VCardFixtures::card("l", "N:Fran\xE7ois;Ren\xE9;;;\r\n");
        VCardFixtures::writeFile(dir.filePath(QStringLiteral("l.vcf")), latin);
        HttpServerFixture f;
        f.app.SetAddressBookOverride(dir.path());
        f.app.theABCache = new VxQELXHTML();
        const QByteArray id = f.app.theABCache->GetHashForPerson(QStringLiteral("s")).toLatin1();
        HttpTestClient c(f.port);
        const HttpReply r = c.get("/card.vcf?op=person&personID=" + id + "&asVCard=1");
        QCOMPARE(r.status, 200);
        QCOMPARE(r.body, text);
        QCOMPARE(r.header("Content-Type"), QByteArray("text/vcard; charset=utf-8"));
        QCOMPARE(r.header("Content-Disposition"),
                 QByteArray("attachment; filename=\"S_ren___.vcf\"; filename*=UTF-8''S%C3%B8ren_%C3%86_.vcf"));
        const HttpReply l = c.get("/card.vcf?op=person&asVCard=1&personID="
                                  + f.app.theABCache->GetHashForPerson(QStringLiteral("l")).toLatin1());
        QCOMPARE(l.body, latin);
        QCOMPARE(l.header("Content-Type"), QByteArray("text/vcard; charset=windows-1252"));
        for (const QByteArray &target : {"/card.vcf?op=person&personID=nothing&asVCard=1", "/qel?op=PERSON&asVCard&personID=x"}) {
            const HttpReply none = c.get(target);
            QCOMPARE(none.status, 404);
            QCOMPARE(none.header("Content-Type"), QByteArray("text/html"));
            QVERIFY(none.body.contains("None available."));
            QVERIFY(!none.hasHeader("Content-Disposition"));
        }
    }

    void stockPageFetchesItsChartOnce()
    {
        ChartFixture f;
        f.service.SetReply("/c-sc/sc", 200, kPng, "image/png");
        HttpTestClient c(f.port);
        const HttpReply page = c.get("/qel?op=stock&id=%5EGSPC");
        QCOMPARE(page.status, 200);
        QCOMPARE(f.fetches(), 1);
        QCOMPARE(f.service.Requests().first().target, QByteArray("/c-sc/sc?chart=%5EGSPC"));
        const QString key = VxResourceCache::ChartKey(VxQELXHTML::ChartAddress(QStringLiteral("^GSPC")));
        const QByteArray link = "<img src='http://127.0.0.1:" + QByteArray::number(f.port) + "/qel?op=cache&amp;hash="
                                + key.toLatin1() + "' alt='Chart of ^GSPC' />";
        QVERIFY2(page.body.contains(link), page.body.constData());
        QCOMPARE(PageChecks::XmlError(QString::fromUtf8(page.body)), QString());

        const HttpReply image = c.get("/qel?op=cache&hash=" + key.toLatin1());
        QCOMPARE(image.status, 200);
        QCOMPARE(image.header("Content-Type"), QByteArray("image/png"));
        QCOMPARE(image.body, kPng);

        // the second page comes from the cache
        QCOMPARE(c.get("/qel?op=stock&id=%5EGSPC").body, page.body);
        QCOMPARE(f.fetches(), 1);
        // so does the chart of the default symbol, once fetched
        QCOMPARE(c.get("/qel?op=stock").status, 200);
        QCOMPARE(c.get("/qel?op=stock&id=AAPL").status, 200);
        QCOMPARE(f.fetches(), 2);
    }

    void stockPageOfABadSymbolIsABadRequest_data()
    {
        QTest::addColumn<QByteArray>("id");
        QTest::addColumn<QByteArray>("unescaped"); // must not come back as it is
        QTest::newRow("empty") << QByteArray("") << QByteArray();
        QTest::newRow("too long") << QByteArray("ABCDEFGHIJKLM") << QByteArray();
        QTest::newRow("query of its own") << QByteArray("A%26chart%3DB") << QByteArray("A&chart=B");
        QTest::newRow("markup") << QByteArray("%3Cxyz%3E") << QByteArray("<xyz>");
    }

    void stockPageOfABadSymbolIsABadRequest()
    {
        QFETCH(QByteArray, id);
        QFETCH(QByteArray, unescaped);
        ChartFixture f;
        f.service.SetReply("/c-sc/sc", 200, kPng, "image/png");
        HttpTestClient c(f.port);
        const HttpReply r = c.get("/qel?op=stock&id=" + id);
        QCOMPARE(r.status, 400);
        QVERIFY(r.body.contains("None available."));
        if (!unescaped.isEmpty())
            QVERIFY(!r.body.contains(unescaped));
        QCOMPARE(f.fetches(), 0);
    }

    void failedChartFetchGivesTheErrorPage_data()
    {
        QTest::addColumn<QByteArray>("how");
        QTest::newRow("error status") << QByteArray("500");
        QTest::newRow("not an image") << QByteArray("html");
        QTest::newRow("closed without reply") << QByteArray("close");
        QTest::newRow("nobody listening") << QByteArray("dead");
    }

    void failedChartFetchGivesTheErrorPage()
    {
        QFETCH(QByteArray, how);
        ChartFixture f;
        if (how == "500")
            f.service.SetReply("/c-sc/sc", 500, kPng, "image/png");
        else if (how == "html")
            f.service.SetReply("/c-sc/sc", 200, "<html>rate limited</html>", "text/html");
        else if (how == "close")
            f.service.SetCloseWithoutReply("/c-sc/sc");
        else
            f.app.myPreferences->SetProperty(QStringLiteral("chartServiceURL"),
                                             QStringLiteral("http://127.0.0.1:%1").arg(HttpTestClient::FreePort()));
        HttpTestClient c(f.port);
        const HttpReply r = c.get("/qel?op=stock&id=AAPL");
        QCOMPARE(r.status, 502);
        QVERIFY(r.body.contains("None available."));
        // not kept: the next request asks again
        const int asked = f.fetches();
        f.service.SetReply("/c-sc/sc", 200, kPng, "image/png");
        f.app.myPreferences->SetProperty(QStringLiteral("chartServiceURL"), f.service.BaseUrl().toString());
        QCOMPARE(c.get("/qel?op=stock&id=AAPL").status, 200);
        QCOMPARE(f.fetches(), asked + 1);
    }

    void silentChartServiceTimesOutWhileOthersAreServed()
    {
        ChartFixture f;
        f.service.SetSilence("/c-sc/sc");
        HttpTestClient waiting(f.port);
        QElapsedTimer clock;
        clock.start();
        // a request behind the chart page on the same connection keeps its place
        waiting.send("GET /qel?op=stock&id=AAPL HTTP/1.1\r\nHost: x\r\nConnection: keep-alive\r\n\r\n" + kStyle);
        QTRY_COMPARE(f.fetches(), 1);
        HttpTestClient second(f.port);
        second.send("GET /qel?op=stock&id=AAPL HTTP/1.1\r\nHost: x\r\n\r\n");
        for (int i = 0; i < 3; ++i) {
            HttpTestClient other(f.port);
            QCOMPARE(other.get("/qel?op=about").status, 200);
            QVERIFY(clock.elapsed() < VxResourceCache::kFetchTimeoutMs);
        }
        QVERIFY(!waiting.receivesWithin(200));
        const QList<HttpReply> replies = waiting.readReplies(2, VxResourceCache::kFetchTimeoutMs + 5000);
        QCOMPARE(replies.size(), 2);
        QCOMPARE(replies[0].status, 504);
        QVERIFY(replies[0].body.contains("None available."));
        QCOMPARE(replies[1].header("Content-Type"), QByteArray("text/css"));
        QVERIFY(clock.elapsed() >= VxResourceCache::kFetchTimeoutMs - 100);
        // the other chart page waited for the same fetch
        QCOMPARE(second.readReply().status, 504);
        QCOMPARE(f.fetches(), 1);
    }

    void stockPagesWaitingOnASilentServiceMakeRoom()
    {
        ChartFixture f;
        f.service.SetSilence("/c-sc/sc");
        f.server->SetMaximumSocketsConnected(20);
        std::vector<std::unique_ptr<QTcpSocket>> waiting;
        for (int i = 0; i < 20; ++i) {
            waiting.push_back(std::make_unique<QTcpSocket>());
            waiting.back()->connectToHost(QHostAddress::LocalHost, f.port);
            waiting.back()->write("GET /qel?op=stock&id=AAPL HTTP/1.1\r\nHost: x\r\n\r\n");
            QTRY_COMPARE_WITH_TIMEOUT(f.server->Connections().size(), i + 1, 30000);
            // the first has asked for the chart, and waits on it, before the others come
            if (i == 0)
                QTRY_COMPARE_WITH_TIMEOUT(f.fetches(), 1, 30000);
        }
        QVERIFY(f.server->IsFull());
        HttpTestClient visitor(f.port);
        visitor.send(kStyle);
        const HttpReply reply = visitor.readReply(60000);
        // Answered while the fetch still runs: before any stock page got its
        // answer (504, once the fetch has given up after 10 s).
        const auto answered = std::count_if(waiting.begin(), waiting.end(), [](const std::unique_ptr<QTcpSocket> &s) {
            return s->bytesAvailable() > 0;
        });
        QCOMPARE(reply.status, 200);
        QCOMPARE(answered, 0);
        // the one that has waited longest gave up its place, with nothing written
        QTRY_COMPARE_WITH_TIMEOUT(waiting.front()->state(), QAbstractSocket::UnconnectedState, 30000);
        QVERIFY(waiting.front()->readAll().isEmpty());
        QVERIFY(f.server->Connections().size() <= 20);
        QCOMPARE(f.fetches(), 1);
    }

    void clientGoneWhileItsChartIsFetched()
    {
        ChartFixture f;
        f.service.SetTrickle("/c-sc/sc", 200, kPng, 5);
        {
            HttpTestClient gone(f.port);
            gone.send("GET /qel?op=stock&id=AAPL HTTP/1.1\r\nHost: x\r\n\r\n");
            QTRY_COMPARE(f.fetches(), 1);
        }
        // the chart still arrives, and the server goes on serving
        const QUrl address = VxQELXHTML::ChartAddress(QStringLiteral("AAPL"));
        QTRY_VERIFY(f.app.theABCache->myCache.HasChart(address));
        HttpTestClient c(f.port);
        QCOMPARE(c.get("/qel?op=stock&id=AAPL").status, 200);
        QCOMPARE(f.fetches(), 1);
    }

    void replyHeader()
    {
        HttpServerFixture f;
        HttpTestClient c(f.port);
        const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-2);
        const HttpReply r = c.get("/qel?op=style", "Cookie: style=2; other=x=y; fontSize=16\r\n");
        QCOMPARE(r.statusLine, QByteArray("HTTP/1.1 200 OK"));
        const QDateTime date = QLocale::c().toDateTime(QString::fromLatin1(r.header("Date")),
                                                       QStringLiteral("ddd, dd MMM yyyy hh:mm:ss 'GMT'"));
        QVERIFY2(date.isValid(), r.header("Date").constData());
        QVERIFY(qAbs(date.secsTo(before)) < 60);
        QVERIFY(!r.hasHeader("WWW-Authenticate"));
        QCOMPARE(r.header("Accept-Ranges"), QByteArray("none"));
        // only the site's own cookies are set, with an expiry ahead
        const QList<QByteArray> cookies = r.headerValues("Set-Cookie");
        QCOMPARE(cookies.size(), 2);
        QVERIFY(cookies[0].startsWith("style=2; path=/; expires="));
        QVERIFY(cookies[1].startsWith("fontSize=16; path=/; expires="));
        const QDateTime expiry = QLocale::c().toDateTime(QString::fromLatin1(cookies[0].mid(cookies[0].indexOf("expires=") + 8)),
                                                         QStringLiteral("ddd, dd MMM yyyy hh:mm:ss 'GMT'"));
        QVERIFY(expiry > QDateTime::currentDateTimeUtc().addDays(300));

        // a value no cookie may carry is not sent back; the default style is
        HttpTestClient d(f.port);
        const HttpReply plain = d.get("/qel?op=style", "Cookie: fontSize=\"1 x\", y\r\n");
        const QList<QByteArray> set = plain.headerValues("Set-Cookie");
        QCOMPARE(set.size(), 1);
        QVERIFY(set[0].startsWith("style=1;"));
    }

    void passwordProtection()
    {
        HttpServerFixture f;
        f.app.myPreferences->SetProperty(QStringLiteral("reqAuth"), true);
        f.app.myPreferences->SetProperty(QStringLiteral("serverCompanyName"), QStringLiteral("ACME \"Corp\""));
        f.app.myPreferences->SetAdminPassword(QStringLiteral("s3cret:x"));
        HttpTestClient c(f.port);
        auto basic = [](const QByteArray &userAndPassword) {
            return "Authorization: Basic " + userAndPassword.toBase64() + "\r\n";
        };

        HttpReply r = c.get("/qel?op=style");
        QCOMPARE(r.status, 401);
        QCOMPARE(r.header("WWW-Authenticate"), QByteArray("BASIC realm=\"ACME \\\"Corp\\\"\""));
        QCOMPARE(r.header("Content-Type"), QByteArray("text/html"));
        QCOMPARE(c.get("/qel?op=style", basic("anyone:S3cret:x")).status, 401);
        QCOMPARE(c.get("/qel?op=style", "Authorization: Digest abc\r\n").status, 401);
        r = c.get("/qel?op=style", basic("anyone:s3cret:x"));
        QCOMPARE(r.status, 200);
        QVERIFY(!r.hasHeader("WWW-Authenticate"));
        // credentials count for their own request only
        QCOMPARE(c.get("/qel?op=style").status, 401);
    }

    void failedPasswordsSlowDown()
    {
        HttpServerFixture f;
        f.server->AuthThrottle().SetFirstWaitMs(300);
        f.app.myPreferences->SetProperty(QStringLiteral("reqAuth"), true);
        f.app.myPreferences->SetAdminPassword(QStringLiteral("right"));
        HttpTestClient c(f.port);
        const QByteArray wrong = "Authorization: Basic " + QByteArray("u:wrong").toBase64() + "\r\n";
        const QByteArray right = "Authorization: Basic " + QByteArray("u:right").toBase64() + "\r\n";
        const auto ask = [&c](const QByteArray &authorization) {
            c.send("GET /qel?op=style HTTP/1.1\r\nHost: x\r\nConnection: keep-alive\r\n" + authorization + "\r\n");
            return c.readReply(30000).status;
        };
        for (int i = 0; i + 1 < VxHTTPServer::FreeAuthFailures; ++i)
            QCOMPARE(ask(wrong), 401);
        // The last free failure slows the address: its next check waits the
        // first wait, counted from that failure, which comes after this start.
        QElapsedTimer sinceTheLastFreeFailure;
        sinceTheLastFreeFailure.start();
        QCOMPARE(ask(wrong), 401);
        // From now on a slowed address would wait longer than the reply is
        // waited for. The right password, new to the site, waits its turn.
        f.server->AuthThrottle().SetFirstWaitMs(60000);
        QCOMPARE(ask(right), 200);
        QVERIFY2(sinceTheLastFreeFailure.elapsed() >= 295, qPrintable(QString::number(sinceTheLastFreeFailure.elapsed())));
        // Once right, it is known, and not held back with the address.
        QCOMPARE(ask(right), 200);
    }

    void parallelGuessesAreCheckedOneWaitApart()
    {
        HttpServerFixture f;
        f.server->AuthThrottle().SetFirstWaitMs(100);
        f.app.myPreferences->SetProperty(QStringLiteral("reqAuth"), true);
        f.app.myPreferences->SetAdminPassword(QStringLiteral("right"));
        const QByteArray wrong = "Authorization: Basic " + QByteArray("u:wrong").toBase64() + "\r\n";
        HttpTestClient c(f.port);
        for (int i = 0; i < VxHTTPServer::FreeAuthFailures; ++i)
            QCOMPARE(c.get("/qel?op=style", wrong).status, 401);
        // three guesses at once: each failure doubles the next wait
        std::vector<std::unique_ptr<HttpTestClient>> guesses;
        for (int i = 0; i < 3; ++i) {
            guesses.push_back(std::make_unique<HttpTestClient>(f.port));
            guesses.back()->send("GET /qel?op=style HTTP/1.1\r\n" + wrong + "\r\n");
        }
        QElapsedTimer t;
        t.start();
        QList<qint64> answered;
        QDeadlineTimer deadline(10000);
        while (answered.size() < 3 && !deadline.hasExpired()) {
            for (auto &g : guesses)
                if (g->receivesWithin(1) && g->readReply().status == 401) {
                    answered << t.elapsed();
                    g->pending.clear();
                    g->socket.abort();
                }
        }
        QCOMPARE(answered.size(), 3);
        QVERIFY2(answered[1] - answered[0] >= 150 && answered[2] - answered[1] >= 300,
                 qPrintable(QStringLiteral("%1 %2 %3").arg(answered[0]).arg(answered[1]).arg(answered[2])));
    }

    // Many machines may reach the site from one address. The owner, who
    // logged in before, keeps getting pages at once while connections from
    // the same address keep guessing, and the owner's right password
    // forgives them nothing: they get the checks a guesser alone gets.
    void ownerSharingTheGuessersAddressGetsInAtOnce()
    {
        GuardedSiteFixture f;
        QCOMPARE(f.OwnersPage(), 200);
        // Wrong guesses from elsewhere first, so that once the guessers at the
        // owner's address have spent their free ones, the checks of all
        // addresses are spaced a minute apart (an address alone waits 16 s at
        // most): far longer than this test runs.
        QVERIFY(f.Guessed("127.0.0.2", VxHTTPServer::FreeAuthFailures));
        // Guessers at the owner's address, each sending its next guess once
        // the last is answered.
        std::vector<std::unique_ptr<HttpTestClient>> guessers;
        int checked = 0;
        const auto guess = [&] {
            guessers.push_back(std::make_unique<HttpTestClient>(f.port));
            guessers.back()->send(f.page + f.wrong + "\r\n");
        };
        const auto collect = [&] {
            for (const std::unique_ptr<HttpTestClient> &g : guessers)
                for (HttpReply r = g->readReply(0); r.status != 0; r = g->readReply(0)) {
                    ++checked;
                    g->send(f.page + f.wrong + "\r\n");
                }
        };
        for (int i = 0; i < 20; ++i)
            guess();
        QDeadlineTimer deadline(30000);
        while (checked < VxHTTPServer::FreeAuthFailures && !deadline.hasExpired()) {
            QTest::qWait(5);
            collect();
        }
        QCOMPARE(checked, VxHTTPServer::FreeAuthFailures);
        // Another address takes the spaced turn; the next is a minute away.
        QVERIFY(f.Guessed("127.0.0.3", 1));
        // A guess from a new connection before each of the owner's pages: the
        // owner is answered, and no guess is checked after it.
        for (int round = 0; round < 3; ++round) {
            guess();
            QCOMPARE(f.OwnersPage(), 200);
            collect();
            QCOMPARE(checked, VxHTTPServer::FreeAuthFailures);
        }
    }

    // One address fills the pool with wrong guesses whose checks wait (a
    // minute here, as every check but the owner's is spaced after many wrong
    // guesses): a full pool takes them back, so a visitor from another
    // address and the owner who logged in before are answered while every
    // one of the attacker's checks still waits.
    void fullPoolOfSlowedPasswordChecksMakesRoom()
    {
        GuardedSiteFixture f;
        f.server->SetMaximumSocketsConnected(12);
        QCOMPARE(f.OwnersPage(), 200);
        // The attacker's free guesses, then enough wrong ones from elsewhere
        // that the checks of every address are spaced; the last takes the
        // spaced turn, and the next is a minute away.
        QVERIFY(f.Guessed("127.0.0.2", VxHTTPServer::FreeAuthFailures));
        QVERIFY(f.Guessed("127.0.0.3", VxHTTPServer::FreeAuthFailures));
        QVERIFY(f.Guessed("127.0.0.4", 1));
        // The attack: a guess on each of 16 connections for a pool of 12.
        std::vector<std::unique_ptr<HttpTestClient>> attack;
        for (int i = 0; i < 16; ++i) {
            attack.push_back(std::make_unique<HttpTestClient>(f.port, QHostAddress::LocalHost, f.From("127.0.0.2")));
            attack.back()->send(f.page + f.wrong + "\r\n");
        }
        QTRY_VERIFY_WITH_TIMEOUT(f.server->IsFull(), 30000);
        // A visitor from another address is asked for the password, and the
        // owner gets the page.
        HttpTestClient visitor(f.port, QHostAddress::LocalHost, f.From("127.0.0.5"));
        visitor.send(f.page + "\r\n");
        QCOMPARE(visitor.readReply(30000).status, 401);
        QCOMPARE(f.OwnersPage(), 200);
        // Meanwhile none of the attacker's guesses was answered: the
        // connections that made room were closed with nothing written.
        int closed = 0;
        for (const std::unique_ptr<HttpTestClient> &a : attack) {
            a->pending += a->socket.readAll();
            QVERIFY2(a->pending.isEmpty(), a->pending.left(40).constData());
            closed += a->socket.state() == QAbstractSocket::UnconnectedState;
        }
        QVERIFY2(closed >= 2, qPrintable(QString::number(closed)));
    }
};

QTEST_MAIN(tst_VxQELConnection)
#include "tst_VxQELConnection.moc"
