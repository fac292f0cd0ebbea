#pragma once

#include <QDeadlineTimer>
#include <QProcess>
#include <QString>
#include <QStringList>

// Runs SQLite's own command-line shell on a database file, so a test reads
// the file as any outside program would. Returns its output without the
// final line end; the shell's errors go to the output too.
inline QString Sqlite3Shell(const QString &file, const QString &sql)
{
    QProcess shell;
    shell.setProcessChannelMode(QProcess::MergedChannels);
    shell.start(QStringLiteral("sqlite3"), {QStringLiteral("-batch"), file, sql});
    if (!shell.waitForFinished(30000))
        return QStringLiteral("<sqlite3 did not finish>");
    QString out = QString::fromUtf8(shell.readAll());
    while (out.endsWith(QLatin1Char('\n')))
        out.chop(1);
    return out;
}

// SQLite's shell kept running on a database file, as another program that
// holds a transaction open between its statements.
class Sqlite3Session
{
public:
    explicit Sqlite3Session(const QString &file)
    {
        myShell.setProcessChannelMode(QProcess::MergedChannels);
        myShell.start(QStringLiteral("sqlite3"), {QStringLiteral("-batch"), file});
    }
    ~Sqlite3Session()
    {
        myShell.closeWriteChannel();
        if (!myShell.waitForFinished(10000))
            myShell.kill();
    }

    // Hands the shell the statements and goes on without waiting for them
    // to be done.
    bool send(const QByteArray &sql)
    {
        myShell.write(sql + '\n');
        // Written now, not when the event loop next runs: the caller may
        // block on what the shell is to do.
        return myShell.waitForBytesWritten(30000);
    }
    // Runs the statements and waits until the shell has done them; false
    // when it has not within the time.
    bool run(const QByteArray &sql, int timeoutMs = 30000)
    {
        const QByteArray marker = "done-" + QByteArray::number(++myRuns);
        myShell.write(sql + "\nSELECT '" + marker + "';\n");
        const QDeadlineTimer deadline(timeoutMs);
        while (!myOutput.contains(marker)) {
            if (deadline.hasExpired() || (!myShell.waitForReadyRead(100) && myShell.state() != QProcess::Running))
                return false;
            myOutput += myShell.readAll();
        }
        return true;
    }
    // Everything the shell has written so far, errors included.
    QByteArray output() const { return myOutput; }

private:
    QProcess myShell;
    QByteArray myOutput;
    int myRuns = 0;
};
