// Builds the address-book snapshot of the book at the given path once and
// prints: contacts, seconds, peak memory before the build (KiB), peak memory
// after it (KiB). One build per process, so that the peak is this build's.
// BENCH_THREADS sets how many threads build it (default: as many as the cores).
#include "server/VxWebServices.h"
#include "pages/VxQELXHTML.h"
#include "platform/framework/SideBySide.h"

#include <QGuiApplication>
#include <QElapsedTimer>

#include <cstdio>
#include <sys/resource.h>

namespace {
long peakKiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

void quiet(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    // status lines go to the console without a window: keep only real trouble
    if (type == QtWarningMsg || type == QtCriticalMsg || type == QtFatalMsg)
        std::fprintf(stderr, "%s\n", qPrintable(message));
}
} // namespace

int main(int argc, char *argv[])
{
    qInstallMessageHandler(quiet);
    QGuiApplication qapp(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: bench_snapshot PATH\n");
        return 2;
    }
    SideBySide::SetThreads(qEnvironmentVariableIntValue("BENCH_THREADS"));
    VxWebServices app;
    app.SetAddressBookOverride(QString::fromLocal8Bit(argv[1]));
    const long before = peakKiB();
    QElapsedTimer timer;
    timer.start();
    auto *generator = new VxQELXHTML();
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    std::printf("%lld %.3f %ld %ld\n", static_cast<long long>(generator->allContacts.size()), seconds, before,
                peakKiB());
    delete generator;
    return 0;
}
