#pragma once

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
