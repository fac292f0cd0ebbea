#pragma once

#include <QProcess>
#include <QStringList>
#include <QString>

// The test machine's private mDNS responder: an avahi-daemon confined to the
// loopback interface (the shared tool mdns-lo). Tests that start it hold a
// lock for the whole time, so that two of them never start or stop it under
// each other.
class MdnsLo
{
public:
    MdnsLo();
    ~MdnsLo();

    // Empty when the tool can be used; else why not (for QSKIP).
    QString Unusable() const { return myUnusable; }
    // Holds the machine-wide lock of mDNS tests (also while checking that no
    // daemon runs); kept until this object goes. Shell tests take the same
    // lock with flock(1) on LockPath.
    bool Lock();
    static constexpr const char *LockPath = "/tmp/corvello-mdns.lock";
    bool Start();
    bool Stop();
    // Is any avahi-daemon running?
    static bool DaemonRuns();
    // Follows the services of a type as the daemon sees them (a running
    // avahi-browse): Services() are the resolved ones, as "name port" texts.
    class Watch
    {
    public:
        explicit Watch(const QString &type);
        ~Watch();
        QStringList Services();

    private:
        QProcess *myProcess;
        QByteArray myPending;
        QStringList myServices;
    };

private:
    bool Run(const QString &command);

    QString myTool;
    QString myUnusable;
    int myLockFd = -1;
    bool myStarted = false;
};
