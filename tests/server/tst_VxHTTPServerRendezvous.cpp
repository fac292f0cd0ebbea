/*
 * Checks the web server's DNS-SD advertising by the status lines it writes and, when a loopback
 * mDNS daemon can be started, by what a watcher on "_http._tcp" sees. Each test builds a fresh
 * server with serverWithBonjour, then calls Listen, AdvertiseRendezvous, StopRendezvous and
 * StopListening in that order. The tests without a daemon show that failures reach the status
 * window as lines while HTTP requests are still answered. The tests with a daemon poll the watcher
 * until the advertised "name port" entry appears or disappears.
 */
#include "HttpServerFixture.h"
#include "MdnsLo.h"

#include <QTest>
#include <memory>

namespace {
const QString Registered = QStringLiteral("CORE: Bonjour registered");
const QString Unregistered = QStringLiteral("CORE: Bonjour unregistered");
const QString FailedR1 = QStringLiteral("CORE: Bonjour failed [E-R1]");
const QString FailedR2 = QStringLiteral("CORE: Bonjour failed [E-R2]");
const QString IpLine = QStringLiteral("CORE: IP = 127.0.0.1");

// A web server made with the given DNS-SD preference, not listening yet.
std::unique_ptr<HttpServerFixture> serverWithBonjour(bool enabled, const QString &name = QString())
{
    auto f = std::make_unique<HttpServerFixture>(false);
    // The preference is set before the new server is built, because a server made with it on
    // already reports FailedR1 from its constructor.
    f->app.myPreferences->SetProperty(QStringLiteral("enableBonjour"), enabled);
    if (!name.isEmpty())
        f->app.myPreferences->SetProperty(QStringLiteral("serverName"), name);
    // The fixture's own server is replaced and its status lines dropped, so the comparisons see
    // only what the new server writes.
    delete f->server;
    f->status.lines.clear();
    f->server = new VxHTTPServer();
    // The application's pointer is reset to the new server so that it does not point at the
    // deleted one.
    f->app.myHTTPServer = f->server;
    // Loopback, which is why every start writes IpLine with 127.0.0.1.
    f->server->SetNetworkInterface(QHostAddress(QHostAddress::LocalHost));
    return f;
}
} // namespace

// The web server's DNS-SD advertisement as the status window drives it: each
// start advertises, each stop withdraws, and every outcome is a status line.
class tst_VxHTTPServerRendezvous : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void offByDefault();
    void withoutDaemonTheServerStillServes();
    void switchedOnAfterCreationCountsAtNextStart();
    void advertisedWhileListening();
    void switchedOffAfterCreation();
    void failedListenWithdraws();

private:
    void StartDaemon()
    {
        // MdnsLo gives a reason when it cannot run here; the test is skipped and not failed.
        if (!mdns.Unusable().isEmpty())
            QSKIP(qPrintable(mdns.Unusable()));
        QVERIFY(mdns.Start());
        // The watch is a member, so it is created once and shared by every test that starts the
        // daemon.
        if (!watch)
            watch = std::make_unique<MdnsLo::Watch>(QStringLiteral("_http._tcp"));
    }
    void NoDaemon()
    {
        QVERIFY(mdns.Lock());
        // With a system daemon running, registration could succeed and the expected failure lines
        // would not appear.
        if (MdnsLo::DaemonRuns())
            QSKIP("an avahi-daemon runs on this machine");
    }
    bool Listed(const QString &name, int port)
    {
        // Watcher entries read "name port", for example "Sales 4321 8080".
        return watch->Services().contains(name + QLatin1Char(' ') + QString::number(port));
    }
    static QString Unique(const QString &name)
    {
        // The process id keeps names apart between runs on one machine: "Sales" in process 4321
        // becomes "Sales 4321".
        return name + QLatin1Char(' ') + QString::number(QCoreApplication::applicationPid());
    }

    MdnsLo mdns;
    std::unique_ptr<MdnsLo::Watch> watch;
};

void tst_VxHTTPServerRendezvous::offByDefault()
{
    auto f = serverWithBonjour(false);
    f->server->Listen();
    f->server->AdvertiseRendezvous();
    f->server->StopRendezvous();
    f->server->StopListening();
    // With the preference off at creation, neither advertising nor stopping writes a line of its
    // own.
    QCOMPARE(f->status.lines, QStringList{IpLine});
}

void tst_VxHTTPServerRendezvous::withoutDaemonTheServerStillServes()
{
    NoDaemon();
    auto f = serverWithBonjour(true);
    QCOMPARE(f->status.lines, QStringList{FailedR1});
    f->server->Listen();
    f->server->AdvertiseRendezvous();
    QCOMPARE(f->status.lines, (QStringList{FailedR1, IpLine, FailedR2}));
    HttpTestClient client(f->port);
    QVERIFY(client.isConnected());
    // Any HTTP status shows the server answered despite the failed advertisement.
    QVERIFY(client.get("/qel?op=nothing-here").status > 0);
    f->server->StopRendezvous();
    QCOMPARE(f->status.lines.last(), Unregistered);
}

void tst_VxHTTPServerRendezvous::switchedOnAfterCreationCountsAtNextStart()
{
    NoDaemon();
    auto f = serverWithBonjour(false);
    f->app.myPreferences->SetProperty(QStringLiteral("enableBonjour"), true);
    f->server->Listen();
    f->server->AdvertiseRendezvous();
    // Switched on after creation, FailedR1 comes at the start, after IpLine, not from the
    // constructor.
    QCOMPARE(f->status.lines, (QStringList{IpLine, FailedR1, FailedR2}));
}

void tst_VxHTTPServerRendezvous::advertisedWhileListening()
{
    StartDaemon();
    const QString name = Unique(QStringLiteral("ACME Pellrun"));
    auto f = serverWithBonjour(true, name);
    QVERIFY(f->status.lines.isEmpty());
    f->server->Listen();
    f->server->AdvertiseRendezvous();
    // Registration finishes later through the event loop, so the lines are polled.
    QTRY_COMPARE(f->status.lines, (QStringList{IpLine, Registered}));
    QTRY_VERIFY(Listed(name, f->port));
    f->server->StopRendezvous();
    f->server->StopListening();
    QCOMPARE(f->status.lines.last(), Unregistered);
    QTRY_VERIFY(!Listed(name, f->port));

    // A new name counts from the next start on.
    const QString renamed = Unique(QStringLiteral("Sales"));
    f->app.myPreferences->SetProperty(QStringLiteral("serverName"), renamed);
    f->server->Listen();
    f->server->AdvertiseRendezvous();
    QTRY_VERIFY(Listed(renamed, f->port));
    QVERIFY(!Listed(name, f->port));
}

void tst_VxHTTPServerRendezvous::switchedOffAfterCreation()
{
    StartDaemon();
    const QString name = Unique(QStringLiteral("Switched Off"));
    auto f = serverWithBonjour(true, name);
    f->app.myPreferences->SetProperty(QStringLiteral("enableBonjour"), false);
    f->server->Listen();
    f->server->AdvertiseRendezvous();
    f->server->StopRendezvous();
    // Switched off before Listen, nothing is advertised, yet stopping still reports Unregistered
    // because the server was made with the preference on.
    QCOMPARE(f->status.lines, (QStringList{IpLine, Unregistered}));
    // An absence cannot be polled for, so the test waits long enough for a late announcement to
    // show up.
    QTest::qWait(1500);
    QVERIFY(!Listed(name, f->port));
}

void tst_VxHTTPServerRendezvous::failedListenWithdraws()
{
    StartDaemon();
    const QString name = Unique(QStringLiteral("Port Taken"));
    QTcpServer squatter;
    auto f = serverWithBonjour(true, name);
    // The squatter takes the fixture's port first, so Listen fails and the server stops with E-X
    // 105.
    QVERIFY(squatter.listen(QHostAddress::LocalHost, f->port));
    f->server->Listen();
    f->server->AdvertiseRendezvous();
    QTRY_COMPARE(f->status.lines.last(), QStringLiteral("CORE: Server stopped. [E-X 105]"));
    QVERIFY(f->status.lines.contains(Unregistered));
    QVERIFY(!f->status.lines.contains(Registered));
    QTest::qWait(1500);
    QVERIFY(!Listed(name, f->port));
}

QTEST_MAIN(tst_VxHTTPServerRendezvous)
#include "tst_VxHTTPServerRendezvous.moc"
