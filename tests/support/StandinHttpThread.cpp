/*
 * Runs a StandinHttpServer on a QThread of its own, so it keeps serving while the test's thread is
 * held up. Every call to the server goes through Call, which blocks until it has run there.
 */
#include "StandinHttpThread.h"

#include <QCoreApplication>

StandinHttpThread::StandinHttpThread() : myServer(new StandinHttpServer())
{
    myServer->moveToThread(&myThread);
    // The server lives on the thread, so it is deleted there once the thread finishes, which the
    // destructor's quit and wait bring about.
    QObject::connect(&myThread, &QThread::finished, myServer, &QObject::deleteLater);
    myThread.start();
}

StandinHttpThread::~StandinHttpThread()
{
    myThread.quit();
    myThread.wait();
}

bool StandinHttpThread::Start()
{
    bool listening = false;
    Call([&](StandinHttpServer &server) {
        listening = server.Start();
        myBaseUrl = server.BaseUrl();
    });
    return listening;
}

void StandinHttpThread::Call(const std::function<void(StandinHttpServer &)> &call)
{
    // The blocking connection keeps the caller waiting, which is why call can be captured by
    // reference. Calling this from the server's own thread would deadlock.
    QMetaObject::invokeMethod(myServer, [this, &call] { call(*myServer); }, Qt::BlockingQueuedConnection);
}

void HoldTheEventLoop(int seconds)
{
    for (int i = 0; i < seconds; ++i) {
        QThread::sleep(1);
        QCoreApplication::processEvents();
    }
}
