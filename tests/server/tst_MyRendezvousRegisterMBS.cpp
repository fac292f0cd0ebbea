/*
 * Drives MyRendezvousRegisterMBS against an avahi-daemon that MdnsLo starts and stops. It checks
 * two things: the status lines the registrar produces, as collected by a RecordingStatusWindow,
 * and the service list seen through an MdnsLo::Watch on _http._tcp. Each test that needs the
 * daemon calls StartDaemon first. StartDaemon skips the test when MdnsLo reports why it cannot be
 * used. It also creates the watch once and keeps it across tests. Service names carry the process
 * id, so names differ between test processes.
 */
#include "MdnsLo.h"
#include "RecordingStatusWindow.h"
#include "server/MyRendezvousBrowseMBS.h"
#include "server/MyRendezvousRegisterMBS.h"

#include <QTest>

// The DNS-SD advertisement against a real avahi-daemon that only uses the
// loopback interface. Runs as root only (the daemon needs it); without the
// daemon only the unavailable case is checked.
class tst_MyRendezvousRegisterMBS : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Runs before every test slot. Without it, the exact comparisons on status.lines would also
    // see lines left over from the previous test.
    void init() { status.lines.clear(); }
    void unavailableWithoutDaemon();
    void registerAndWithdraw();
    void nameClashRenames();
    void newRegistrationReplacesTheOld();
    void daemonGoingAwayIsReported();

private:
    // Registers name as an _http._tcp service in local. on the given port, passing zeros and empty
    // strings for the other arguments. The tests treat the result as whether the request was
    // accepted.
    bool Register(MyRendezvousRegisterMBS &r, const QString &name, int port)
    {
        return r.Register(0, 0, name, QStringLiteral("_http._tcp"), QStringLiteral("local."), QString(), port,
                          QString());
    }
    // The watch is built only after the daemon is up. daemonGoingAwayIsReported resets it before
    // stopping the daemon, so a later StartDaemon builds a fresh one.
    void StartDaemon()
    {
        if (!mdns.Unusable().isEmpty())
            QSKIP(qPrintable(mdns.Unusable()));
        QVERIFY(mdns.Start());
        if (!watch)
            watch = std::make_unique<MdnsLo::Watch>(QStringLiteral("_http._tcp"));
    }
    // For example, "Clash" in process 4242 becomes "Clash 4242".
    QString Unique(const QString &name) const
    {
        return name + QLatin1Char(' ') + QString::number(QCoreApplication::applicationPid());
    }
    // Builds the "name port" key that Listed looks for among the watch's services; ("Before 4242",
    // 18084) gives "Before 4242 18084".
    static QString Entry(const QString &name, int port) { return name + QLatin1Char(' ') + QString::number(port); }
    // Needs StartDaemon to have created the watch first.
    bool Listed(const QString &name, int port) { return watch->Services().contains(Entry(name, port)); }

    MdnsLo mdns;
    std::unique_ptr<MdnsLo::Watch> watch;
    RecordingStatusWindow status;
};

void tst_MyRendezvousRegisterMBS::unavailableWithoutDaemon()
{
    // The lock is taken before checking for a running daemon. If a daemon already runs on the
    // machine, the unavailable case cannot be tested and the test is skipped.
    QVERIFY(mdns.Lock());
    if (MdnsLo::DaemonRuns())
        QSKIP("an avahi-daemon runs on this machine");
    MyRendezvousBrowseMBS b;
    QVERIFY(!b.Available());
    MyRendezvousRegisterMBS r;
    QVERIFY(!Register(r, Unique(QStringLiteral("Nobody")), 18080));
    r.Close(); // harmless without a registration
}

void tst_MyRendezvousRegisterMBS::registerAndWithdraw()
{
    StartDaemon();
    QVERIFY(MyRendezvousBrowseMBS().Available());
    const QString name = Unique(QStringLiteral("ACME Pellrun"));
    MyRendezvousRegisterMBS r;
    QVERIFY(Register(r, name, 18080));
    // Registered only once the daemon says so.
    QVERIFY(!status.lines.contains(QStringLiteral("CORE: Bonjour registered")));
    QTRY_COMPARE(status.lines, QStringList{QStringLiteral("CORE: Bonjour registered")});
    QTRY_VERIFY(Listed(name, 18080));
    r.Close();
    QTRY_VERIFY(!Listed(name, 18080));
    // The object can register again after Close.
    QVERIFY(Register(r, name, 18081));
    QTRY_VERIFY(Listed(name, 18081));
}

void tst_MyRendezvousRegisterMBS::nameClashRenames()
{
    StartDaemon();
    const QString name = Unique(QStringLiteral("Clash"));
    // Both objects register the same name. The second gets the daemon's " #2" suffix and reports
    // the rename before its registered line.
    MyRendezvousRegisterMBS first, second;
    QVERIFY(Register(first, name, 18082));
    QTRY_COMPARE(status.lines, QStringList{QStringLiteral("CORE: Bonjour registered")});
    // Clearing here lets the comparison below see only the second object's lines.
    status.lines.clear();
    QVERIFY(Register(second, name, 18083));
    const QString renamed = name + QStringLiteral(" #2");
    QTRY_COMPARE(status.lines,
                 (QStringList{QStringLiteral("CORE: Bonjour name '%1' in use, renamed to '%2'").arg(name, renamed),
                              QStringLiteral("CORE: Bonjour registered")}));
    QTRY_VERIFY(Listed(name, 18082) && Listed(renamed, 18083));
}

void tst_MyRendezvousRegisterMBS::newRegistrationReplacesTheOld()
{
    StartDaemon();
    const QString before = Unique(QStringLiteral("Before")), after = Unique(QStringLiteral("After"));
    MyRendezvousRegisterMBS r;
    // The second Register on the same object, with no Close between, must withdraw the first
    // service. The final check expects only the After entry to be listed.
    QVERIFY(Register(r, before, 18084));
    QTRY_COMPARE(status.lines.size(), 1);
    QVERIFY(Register(r, after, 18085));
    QTRY_COMPARE(status.lines.size(), 2);
    QTRY_VERIFY(Listed(after, 18085) && !Listed(before, 18084));
}

void tst_MyRendezvousRegisterMBS::daemonGoingAwayIsReported()
{
    StartDaemon();
    MyRendezvousRegisterMBS r;
    QVERIFY(Register(r, Unique(QStringLiteral("Going")), 18086));
    QTRY_COMPARE(status.lines, QStringList{QStringLiteral("CORE: Bonjour registered")});
    // The watch is dropped before the daemon stops. Afterwards the registrar must write its
    // failure line, and neither browsing nor a new registration may succeed.
    watch.reset();
    QVERIFY(mdns.Stop());
    QTRY_COMPARE(status.lines.last(), QStringLiteral("CORE: Bonjour failed [E-R2]"));
    QVERIFY(!MyRendezvousBrowseMBS().Available());
    QVERIFY(!Register(r, Unique(QStringLiteral("Going")), 18086));
}

QTEST_GUILESS_MAIN(tst_MyRendezvousRegisterMBS)
#include "tst_MyRendezvousRegisterMBS.moc"
