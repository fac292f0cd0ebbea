#pragma once

#include <QByteArray>
#include <QFile>

// How much this process's peak resident memory grew from the moment this
// was made: what everything in it held at once meanwhile, the network
// library's threads and queues included. Where the system does not let the
// peak be set back, only what grew past the peak before counts.
class PeakMemory
{
public:
    PeakMemory()
    {
        QFile clear(QStringLiteral("/proc/self/clear_refs"));
        const bool reset = clear.open(QIODevice::WriteOnly) && clear.write("5") == 1;
        clear.close();
        myBaseKiB = kib(reset ? "VmRSS:" : "VmHWM:");
    }

    qint64 GrowthBytes() const { return (kib("VmHWM:") - myBaseKiB) * 1024; }

private:
    static qint64 kib(const char *key)
    {
        QFile status(QStringLiteral("/proc/self/status"));
        if (!status.open(QIODevice::ReadOnly))
            return 0;
        for (const QByteArray &line : status.readAll().split('\n'))
            if (line.startsWith(key))
                return line.mid(qstrlen(key)).simplified().split(' ').value(0).toLongLong();
        return 0;
    }

    qint64 myBaseKiB = 0;
};
