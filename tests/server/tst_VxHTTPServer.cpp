/*
 * Exercises VxHTTPServer through HttpServerFixture on a loopback port, with HttpTestClient sending
 * real requests. The cases cover defaults, a new port taking effect only at the next Listen, the
 * serving-thread count drawn from the environment, a preference or the core count, and connections
 * spread over those threads. Also covered are the request counter surviving restarts, connections
 * closed on stop, and the password throttle, which tracks guesses per address. Socket error codes
 * must become status lines, user messages and possibly a preferences window, and DNS-SD state is
 * reported as status lines too. Environment variables and static providers that a test changes are
 * put back afterwards.
 */
#include "HttpServerFixture.h"
#include "MdnsLo.h"

#include "core/VxWinStub.h"
#include "platform/socket/TCPSocket.h"

#include <QtTest>

namespace {
// Lets a test deliver a socket error code the platform rarely produces.
class ErrorProbe : public VxHTTPServer
{
public:
    using VxHTTPServer::Event_Error;
};
} // namespace

// The listening server: port, pool, request counter, DNS-SD lines and the
// handling of socket errors.
class tst_VxHTTPServer : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void defaultsAndListening()
    {
        // Passing false leaves the server not yet listening, as the next checks show.
        HttpServerFixture f(false);
        // 400 for both the maximum connected and the minimum available sockets.
        QCOMPARE(f.server->MaximumSocketsConnected(), 400);
        QCOMPARE(f.server->MinimumSocketsAvailable(), 400);
        QCOMPARE(f.server->Port(), int(f.port));
        QVERIFY(!f.server->IsListening());
        f.server->Listen();
        QVERIFY(f.server->IsListening());
        QCOMPARE(f.server->LocalAddress(), QStringLiteral("127.0.0.1"));
        // DNS-SD is off by default, so starting adds no Bonjour line.
        QVERIFY(!f.status.lines.join(QLatin1Char('\n')).contains(QLatin1String("Bonjour")));
        QCOMPARE(f.server->GetTotalBytes(), 0);

        // a new port applies only from the next start
        const quint16 next = HttpTestClient::FreePort();
        f.app.myPreferences->SetProperty(QStringLiteral("HTTPPortNumber"), QString::number(next));
        // A listening server keeps its bound port: Port() and the working port both stay on the
        // old value until StopListening, which is when Port() switches to the new one.
        f.server->UpdatePort();
        QCOMPARE(f.server->Port(), int(f.port));
        QCOMPARE(HttpTestClient(f.port).get("/qel?op=style").status, 200);
        f.server->StopListening();
        QCOMPARE(f.server->Port(), int(next));
        f.server->Listen();
        QCOMPARE(f.server->Port(), int(next));
        QCOMPARE(HttpTestClient(next).get("/qel?op=style").status, 200);
    }

    void servingThreadsFromEnvironmentSettingOrCores_data()
    {
        QTest::addColumn<QByteArray>("environment");
        QTest::addColumn<QString>("setting");
        QTest::addColumn<int>("threads");
        // The default is the core count capped at 4, so the expected value depends on this
        // machine.
        const int cores = qMin(QThread::idealThreadCount(), 4);
        QTest::newRow("default: the cores, at most 4") << QByteArray() << QString() << cores;
        QTest::newRow("setting") << QByteArray() << QStringLiteral("2") << 2;
        QTest::newRow("setting 0: the main thread") << QByteArray() << QStringLiteral("0") << 0;
        // The environment variable wins over the preference: 3 over 2.
        QTest::newRow("environment before setting") << QByteArray("3") << QStringLiteral("2") << 3;
        // Non-numeric text in both places falls back to the cores.
        QTest::newRow("not a number") << QByteArray("many") << QStringLiteral("x") << cores;
        // 1000 is clamped to 64.
        QTest::newRow("bounded") << QByteArray("1000") << QString() << 64;
    }

    void servingThreadsFromEnvironmentSettingOrCores()
    {
        QFETCH(QByteArray, environment);
        QFETCH(QString, setting);
        QFETCH(int, threads);
        // The old value is saved and restored by the guard. isNull separates an unset variable
        // from one set to an empty value.
        const QByteArray before = qgetenv("CORVELLO_SERVING_THREADS");
        const auto restore = qScopeGuard([before] {
            before.isNull() ? qunsetenv("CORVELLO_SERVING_THREADS") : qputenv("CORVELLO_SERVING_THREADS", before);
        });
        environment.isNull() ? qunsetenv("CORVELLO_SERVING_THREADS") : qputenv("CORVELLO_SERVING_THREADS", environment);
        HttpServerFixture f(false);
        if (!setting.isNull())
            f.app.myPreferences->SetProperty(QStringLiteral("servingThreads"), setting);
        QCOMPARE(VxHTTPServer::ServingThreadsWanted(), threads);
    }

    void connectionsAreServedOnTheirThreads_data()
    {
        QTest::addColumn<int>("threads");
        QTest::newRow("main thread") << 0;
        QTest::newRow("two threads") << 2;
    }

    // Four clients each stay connected, kept alive by the list. With 0 threads every connection
    // lives on the test's own thread; with 2, the four connections must use both threads and no
    // others.
    void connectionsAreServedOnTheirThreads()
    {
        QFETCH(int, threads);
        HttpServerFixture f(false);
        f.server->SetServingThreads(threads);
        f.server->Listen();
        QList<HttpTestClient *> clients;
        const auto remove = qScopeGuard([&clients] { qDeleteAll(clients); });
        for (int i = 0; i < 4; ++i) {
            clients << new HttpTestClient(f.port);
            QCOMPARE(clients.last()->get("/qel?op=about").status, 200);
        }
        // Connections register asynchronously, so the check retries until all four appear.
        QTRY_COMPARE(f.server->Connections().size(), 4);
        QSet<QThread *> serving;
        for (TCPSocket *s : f.server->Connections())
            serving << s->thread();
        QCOMPARE(serving.contains(QThread::currentThread()), threads == 0);
        QCOMPARE(serving.size(), qMax(1, threads));
        // stopping reaches every thread's connections
        f.server->StopListening();
        QTRY_VERIFY(f.server->Connections().isEmpty());
        QTRY_COMPARE(f.server->GetTotalRequests(), 4);
    }

    // The first request asks for an unknown op and is still counted. The counter is not reset by
    // StopListening and Listen, so the second request brings it to 2.
    void requestCounterKeepsCountingAcrossRestarts()
    {
        HttpServerFixture f;
        HttpTestClient(f.port).get("/qel?op=nothing-here");
        QTRY_COMPARE(f.server->myRequests, 1);
        f.server->StopListening();
        f.server->Listen();
        HttpTestClient(f.port).get("/qel?op=style");
        QTRY_COMPARE(f.server->GetTotalRequests(), 2);
    }

    // An open keep-alive connection is closed by the server on stop, and new connections are
    // refused.
    void stoppingClosesOpenConnections()
    {
        HttpServerFixture f;
        HttpTestClient c(f.port);
        QCOMPARE(c.get("/qel?op=style").status, 200);
        f.server->StopListening();
        QVERIFY(c.waitForClosed());
        QVERIFY(!HttpTestClient(f.port).isConnected());
    }

    // Many people may share one address. The owner's password, once it was
    // right, lets the owner in at once from there or anywhere, and forgives
    // the address none of the wrong guesses that came from it; a new site
    // password is known only once it was right.
    void rightPasswordSparesItsOwnerNotTheAddress()
    {
        HttpServerFixture f(false);
        f.server->AuthThrottle().SetFirstWaitMs(4000);
        f.app.myPreferences->SetAdminPassword(QStringLiteral("right"));
        const QHostAddress shared(QHostAddress::LocalHost);
        const QString right = QStringLiteral("right");
        const QString wrong = QStringLiteral("wrong");
        QCOMPARE(f.server->AdmitAuthCheck(shared, right), 0);
        f.server->NoteAuthSuccess(right);
        for (int i = 0; i < VxHTTPServer::FreeAuthFailures; ++i) {
            QCOMPARE(f.server->AdmitAuthCheck(shared, wrong), 0);
            f.server->NoteAuthFailure(shared);
        }
        QVERIFY(f.server->AdmitAuthCheck(shared, wrong) > 3000);
        QCOMPARE(f.server->AdmitAuthCheck(shared, right), 0);
        f.server->NoteAuthSuccess(right);
        QCOMPARE(f.server->AdmitAuthCheck(QHostAddress(QStringLiteral("127.0.0.2")), right), 0);
        QVERIFY(f.server->AdmitAuthCheck(shared, wrong) > 3000);
        // The address's next wrong guess counts on: the wait doubles.
        f.server->NoteAuthFailure(shared);
        QVERIFY(f.server->AdmitAuthCheck(shared, wrong) > 7000);

        // After the password changes, neither the old one nor the new one counts as known-right,
        // so both wait until a success is noted.
        f.app.myPreferences->SetAdminPassword(QStringLiteral("new"));
        QVERIFY(f.server->AdmitAuthCheck(shared, right) > 0);
        QVERIFY(f.server->AdmitAuthCheck(shared, QStringLiteral("new")) > 0);
    }

    // Codes: 105 for a port already in use, 107 for a port that is not a number or is outside 1 to
    // 65535, and 100 for an address that cannot be bound. Only port errors open the preferences
    // window.
    void socketErrors_data()
    {
        QTest::addColumn<QString>("portText");
        QTest::addColumn<QString>("address");
        QTest::addColumn<int>("code");
        QTest::addColumn<bool>("preferencesShown");
        QTest::newRow("port in use") << QString() << QStringLiteral("127.0.0.1") << 105 << true;
        QTest::newRow("port not a number") << QStringLiteral("80a") << QStringLiteral("127.0.0.1") << 107 << true;
        QTest::newRow("port zero") << QStringLiteral("0") << QStringLiteral("127.0.0.1") << 107 << true;
        QTest::newRow("port too large") << QStringLiteral("65536") << QStringLiteral("127.0.0.1") << 107 << true;
        // an address of no interface here: binding fails, nothing is sent
        QTest::newRow("address not here") << QStringLiteral("8080") << QStringLiteral("192.0.2.1") << 100 << false;
    }

    void socketErrors()
    {
        QFETCH(QString, portText);
        QFETCH(QString, address);
        QFETCH(int, code);
        QFETCH(bool, preferencesShown);
        HttpServerFixture f(false);
        int preferencesWindows = 0;
        // Counts the times the preferences window is asked for; the provider is cleared at the end
        // of the test.
        VxWinStub::SetPreferencesWindowProvider([&] { ++preferencesWindows; });
        // Takes the fixture's port first, so the server's bind collides with it.
        QTcpServer occupant;
        if (portText.isEmpty()) {
            QVERIFY(occupant.listen(QHostAddress::LocalHost, f.port));
        } else {
            f.app.myPreferences->SetProperty(QStringLiteral("HTTPPortNumber"), portText);
            f.server->UpdatePort();
        }
        f.server->SetNetworkInterface(QHostAddress(address));
        // Set true so the test can see the failure switch it off.
        f.status.enabled = true;

        f.server->Listen();
        // the failure arrives from the event loop, after the start sequence
        QVERIFY(f.hooks.messages.isEmpty());
        QTRY_VERIFY(!f.status.lines.isEmpty()
                    && f.status.lines.last().startsWith(QLatin1String("CORE: Server stopped.")));
        // The final line carries the code as "[E-X code]".
        QCOMPARE(f.status.lines.last(), QStringLiteral("CORE: Server stopped. [E-X %1]").arg(code));
        QVERIFY(!f.server->IsListening());
        QVERIFY(!f.status.enabled);
        QCOMPARE(preferencesWindows, preferencesShown ? 1 : 0);
        QCOMPARE(f.hooks.messages.size(), 1);
        // The message quotes whatever Port() reports after the failed start.
        const QString port = QString::number(f.server->Port());
        if (code == 105)
            QCOMPARE(f.hooks.messages.first(),
                     QStringLiteral("Server failed to attach to port ") + port
                         + QStringLiteral(".\n\nMost likely, the specified port is in use.\n"
                                          "Please use another value for 'Port' between 1025 and 60000"));
        if (code == 107)
            QCOMPARE(f.hooks.messages.first(),
                     QStringLiteral("Server failed to attach to port ") + port
                         + QStringLiteral(".\n\nPlease use another value for 'Port' between 1025 and 60000"));
        if (code == 100)
            QVERIFY(f.hooks.messages.first().startsWith(QLatin1String("Server failed to open the network. \n\n")));
        VxWinStub::SetPreferencesWindowProvider(nullptr);
    }

    // The status and hook recorders only need to exist, with the app's preferences set, to collect
    // the server's output. Code 102 gets no user message, only an error line naming port 8080 and
    // a stop line.
    void otherErrorCodesOnlyReportLines()
    {
        RecordingStatusWindow status;
        RecordingUiHooks hooks;
        VxWebServices app;
        app.myPreferences = new VxAppPreferences();
        ErrorProbe server;
        server.Event_Error(102);
        QVERIFY(hooks.messages.isEmpty());
        QCOMPARE(status.lines, QStringList({QStringLiteral("CORE: Server Error: 102 [Port:8080]"),
                                            QStringLiteral("CORE: Server stopped. [E-X 102]")}));
    }

    // Code 108 gives a user message about memory.
    void outOfMemoryMessage()
    {
        RecordingStatusWindow status;
        RecordingUiHooks hooks;
        VxWebServices app;
        app.myPreferences = new VxAppPreferences();
        ErrorProbe server;
        server.Event_Error(108);
        QCOMPARE(hooks.messages,
                 QStringList(QStringLiteral("The server is out of memory. \n\nPlease assign more memory or close other application.")));
    }

    // By default a start logs only the IP line and stop logs nothing. With enableBonjour on and no
    // daemon, construction logs E-R1, advertising logs E-R2 and stopping logs "Bonjour
    // unregistered".
    void rendezvousLines()
    {
        // default: no DNS-SD objects, a start names the address only
        {
            HttpServerFixture f(false);
            f.server->AdvertiseRendezvous();
            f.server->StopRendezvous();
            QCOMPARE(f.status.lines, QStringList(QStringLiteral("CORE: IP = 127.0.0.1")));
        }
        // switched on: DNS-SD is missing here, so creation and every start say
        // so (the DNS-SD tests, which start a daemon, wait meanwhile)
        MdnsLo mdns;
        // The lock lasts until mdns goes out of scope at the end of the function, so the DNS-SD
        // tests cannot start a daemon meanwhile.
        QVERIFY(mdns.Lock());
        if (MdnsLo::DaemonRuns())
            QSKIP("an avahi-daemon runs on this machine");
        RecordingStatusWindow status;
        RecordingUiHooks hooks;
        VxWebServices app;
        app.myPreferences = new VxAppPreferences();
        // Set before the server is built, because construction already logs the E-R1 line.
        app.myPreferences->SetProperty(QStringLiteral("enableBonjour"), true);
        VxHTTPServer server;
        QCOMPARE(status.lines, QStringList(QStringLiteral("CORE: Bonjour failed [E-R1]")));
        server.AdvertiseRendezvous();
        server.StopRendezvous();
        // mid(1) skips the E-R1 line from construction.
        QCOMPARE(status.lines.mid(1), QStringList({QStringLiteral("CORE: Bonjour failed [E-R2]"),
                                                   QStringLiteral("CORE: Bonjour unregistered")}));
    }
};

QTEST_MAIN(tst_VxHTTPServer)
#include "tst_VxHTTPServer.moc"
