/*
 * Wraps an external helper that starts and stops mDNS on the loopback interface for tests. The
 * constructor decides once whether the helper is usable and keeps the reason if not. Start()
 * refuses when unusable, takes an exclusive file lock that is held until destruction so concurrent
 * test processes take turns, and then runs the tool. Watch runs avahi-browse and turns its
 * accumulated parseable output into a list of current services.
 */
#include "MdnsLo.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {
// The tool lives in the shared folder beside the project (or its worktree).
QString findTool()
{
    // A set MDNS_LO wins without checking that it is executable.
    const QString fromEnv = qEnvironmentVariable("MDNS_LO");
    if (!fromEnv.isEmpty())
        return fromEnv;
    // Walks from the source directory up to the root; cdUp() fails at the root and ends the loop,
    // and the result is empty if nothing is found.
    QDir dir(QStringLiteral(CORVELLO_SOURCE_DIR));
    do {
        const QString candidate = dir.filePath(QStringLiteral("shared/tools/mdns-lo"));
        if (QFileInfo(candidate).isExecutable())
            return candidate;
    } while (dir.cdUp());
    return {};
}

// avahi-browse -p writes some characters of names as \DDD (decimal) and
// others as \X.
QString unescape(const QString &field)
{
    // The three-digit form is tried first. For example, "a\032b" becomes "a b" and "\." becomes
    // ".".
    static const QRegularExpression escape(QStringLiteral("\\\\(\\d{3}|.)"));
    QString out;
    qsizetype last = 0;
    for (const QRegularExpressionMatch &m : escape.globalMatch(field)) {
        out += field.mid(last, m.capturedStart() - last);
        const QString code = m.captured(1);
        out += code.size() == 3 ? QString(QChar(code.toInt())) : code;
        last = m.capturedEnd();
    }
    return out + field.mid(last);
}
} // namespace

MdnsLo::MdnsLo() : myTool(findTool())
{
    // Root is checked first, then the tool. Each program is looked up on PATH and then in
    // /usr/sbin, and if several are missing, the message names the last one.
    if (geteuid() != 0)
        myUnusable = QStringLiteral("mdns-lo needs root");
    else if (myTool.isEmpty())
        myUnusable = QStringLiteral("the mdns-lo tool was not found (set MDNS_LO)");
    else
        for (const char *program : {"avahi-daemon", "avahi-browse", "dbus-daemon"})
            if (QStandardPaths::findExecutable(QString::fromLatin1(program)).isEmpty()
                && QStandardPaths::findExecutable(QString::fromLatin1(program), {QStringLiteral("/usr/sbin")})
                       .isEmpty())
                myUnusable = QStringLiteral("%1 is not installed").arg(QString::fromLatin1(program));
}

MdnsLo::~MdnsLo()
{
    if (myStarted)
        Stop();
    if (myLockFd >= 0)
        ::close(myLockFd); // releases the lock
}

bool MdnsLo::Lock()
{
    if (myLockFd >= 0)
        return true;
    // O_CLOEXEC keeps the started tool from inheriting the descriptor, so closing it in the
    // destructor does release the lock. LOCK_EX blocks until another holder lets go.
    const int fd = ::open(LockPath, O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0)
        return false;
    if (::flock(fd, LOCK_EX) != 0) {
        ::close(fd);
        return false;
    }
    myLockFd = fd;
    return true;
}

bool MdnsLo::Run(const QString &command)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(myTool, {command});
    // A time-out after 30 seconds, a crash or a non-zero exit code all count as failure.
    return p.waitForFinished(30000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

bool MdnsLo::Start()
{
    if (!myUnusable.isEmpty())
        return false;
    if (myStarted)
        return true;
    if (!Lock())
        return false;
    myStarted = Run(QStringLiteral("start"));
    return myStarted;
}

bool MdnsLo::Stop()
{
    // Cleared before the run, so a failed stop still counts as stopped.
    myStarted = false;
    return Run(QStringLiteral("stop"));
}

bool MdnsLo::DaemonRuns()
{
    QProcess p;
    p.start(QStringLiteral("avahi-daemon"), {QStringLiteral("--check")});
    // Succeeds only if the check exits normally with code 0 within 10 seconds.
    return p.waitForFinished(10000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

MdnsLo::Watch::Watch(const QString &type) : myProcess(new QProcess)
{
    myProcess->start(QStringLiteral("avahi-browse"), {QStringLiteral("-rp"), type});
    myProcess->waitForStarted(10000);
}

MdnsLo::Watch::~Watch()
{
    // Kills the process and waits for it before deleting the QProcess.
    myProcess->kill();
    myProcess->waitForFinished(10000);
    delete myProcess;
}

QStringList MdnsLo::Watch::Services()
{
    myPending += myProcess->readAllStandardOutput();
    // Only complete lines are parsed; a partial last line stays in myPending for the next call.
    const qsizetype end = myPending.lastIndexOf('\n');
    if (end >= 0) {
        for (const QString &line : QString::fromUtf8(myPending.left(end)).split(QLatin1Char('\n'))) {
            const QStringList f = line.split(QLatin1Char(';'));
            // A "=" line adds the unescaped name plus its ninth field. A "-" line removes every
            // entry that starts with that name and a space.
            if (f.size() >= 9 && f[0] == QLatin1String("="))
                myServices << unescape(f[3]) + QLatin1Char(' ') + f[8];
            else if (f.size() >= 4 && f[0] == QLatin1String("-"))
                myServices.removeIf(
                    [name = unescape(f[3]) + QLatin1Char(' ')](const QString &s) { return s.startsWith(name); });
        }
        myPending.remove(0, end + 1);
        // Duplicates are removed so a service resolved more than once appears only once.
        myServices.removeDuplicates();
    }
    // Entries persist across calls until a removal line drops them.
    return myServices;
}
