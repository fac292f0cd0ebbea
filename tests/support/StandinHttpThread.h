#pragma once

#include "StandinHttpServer.h"

#include <QThread>
#include <QUrl>

#include <functional>

// The stand-in web server on a thread of its own: it goes on sending while
// the test's event loop is held up, as a program's main thread is when it
// is busy with other work.
class StandinHttpThread
{
public:
    StandinHttpThread();
    ~StandinHttpThread();
    StandinHttpThread(const StandinHttpThread &) = delete;
    StandinHttpThread &operator=(const StandinHttpThread &) = delete;

    // Listens on a free port of 127.0.0.1; false when it cannot.
    bool Start();
    QUrl BaseUrl() const { return myBaseUrl; }
    // Runs the call on the server's thread and returns once it has run.
    void Call(const std::function<void(StandinHttpServer &)> &call);
    // Of endless replies, as StandinHttpServer counts them.
    int EndlessClosed() const { return myServer->EndlessClosed(); }
    qint64 EndlessBytesSent() const { return myServer->EndlessBytesSent(); }
    int EndlessMostOpen() const { return myServer->EndlessMostOpen(); }

private:
    QThread myThread;
    StandinHttpServer *myServer = nullptr;
    QUrl myBaseUrl;
};

// Holds the calling thread's event loop up for a second at a time, for the
// given number of seconds, delivering what has come in between: a main
// thread that is busy gets to its events late and seldom.
void HoldTheEventLoop(int seconds);
