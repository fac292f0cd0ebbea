/*
 * Runs indexed work on a shared thread pool and waits for it, calling a function while it waits.
 * Run re-throws the first exception any piece raised. Background work runs on a second,
 * single-thread pool, so Run's waitForDone on the first pool never waits for it.
 */
#include "SideBySide.h"

#include <QMutex>
#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <exception>

namespace {

std::atomic<int> threadCount{0};

QThreadPool &pool()
{
    static QThreadPool threads;
    return threads;
}

// Apart from the pool above: Run waits for all its pool's work.
QThreadPool &laterPool()
{
    static QThreadPool threads;
    // The comma expression sets the thread limit once, when the static is first initialised.
    static const bool oneAtATime = (threads.setMaxThreadCount(1), true);
    Q_UNUSED(oneAtATime);
    return threads;
}

} // namespace

void SideBySide::Later(std::function<void()> work)
{
    laterPool().start([work = std::move(work)] {
        try {
            work();
        } catch (...) {
        }
    });
}

// Negative counts become 0, which Threads reads as the machine's core count.
void SideBySide::SetThreads(int count) { threadCount = std::max(0, count); }

int SideBySide::Threads()
{
    const int chosen = threadCount;
    // At least 1 is returned even when Qt reports no cores.
    return chosen > 0 ? chosen : std::max(1, QThread::idealThreadCount());
}

void SideBySide::Run(int count, const std::function<void(int)> &work, const std::function<void()> &whileWaiting)
{
    if (count <= 0)
        return;
    const int threads = Threads();
    QThreadPool &workers = pool();
    workers.setMaxThreadCount(threads);
    // Each runner claims the next index with fetch_add, so every index from 0 to count - 1 runs
    // exactly once, whichever thread takes it.
    std::atomic<int> next{0};
    QMutex failureLock;
    std::exception_ptr failure;
    // Capturing by reference holds only because Run does not return before every runner has ended.
    const auto runner = [&] {
        for (int i = next.fetch_add(1); i < count; i = next.fetch_add(1)) {
            try {
                work(i);
            } catch (...) {
                const QMutexLocker locked(&failureLock);
                // Only the first exception is kept; the other indices still run, and later
                // exceptions are dropped.
                if (!failure)
                    failure = std::current_exception();
            }
        }
    };
    // No more runners than pieces: 3 pieces on 8 threads start 3 runners.
    for (int r = std::min(threads, count); r > 0; --r)
        workers.start(runner);
    while (!workers.waitForDone(20))
        if (whileWaiting)
            whileWaiting();
    if (failure)
        std::rethrow_exception(failure);
}
