#include "ServingThread.h"

#include "ServerSocket.h"
#include "TCPSocket.h"

#include <QCoreApplication>
#include <QHash>
#include <QThread>

#include <algorithm>
#include <unistd.h>

ServingThread::ServingThread(ServerSocket *server, bool ownThread) : myServer(server)
{
    myCheck.setTimerType(Qt::CoarseTimer);
    myCheck.setInterval(1000);
    connect(&myCheck, &QTimer::timeout, this, &ServingThread::Check);
    if (ownThread) {
        myThread = new QThread();
        myThread->setObjectName(QStringLiteral("serving"));
        moveToThread(myThread);
        myThread->start();
    }
}

ServingThread::~ServingThread()
{
    // Shutdown has ended the thread; the sockets went with it, or go here
    // when there was none.
    for (TCPSocket *s : std::as_const(mySockets)) {
        s->disconnect(this);
        delete s;
    }
    delete myThread;
}

QList<TCPSocket *> ServingThread::Shutdown()
{
    if (!myThread)
        return {};
    QThread *home = QThread::currentThread();
    QList<TCPSocket *> sockets;
    QMetaObject::invokeMethod(
        this,
        [this, home, &sockets] {
            myCheck.stop();
            mySockets.clear();
            sockets = findChildren<TCPSocket *>(Qt::FindDirectChildrenOnly);
            for (TCPSocket *s : std::as_const(sockets)) {
                s->disconnect(this);
                delete s;
            }
            moveToThread(home);
        },
        Qt::BlockingQueuedConnection);
    myThread->quit();
    myThread->wait();
    return sockets;
}

void ServingThread::Adopt(TCPSocket *socket, qintptr descriptor)
{
    socket->setParent(this);
    if (!socket->setSocketDescriptor(descriptor)) {
        ::close(int(descriptor));
        myServer->Released(socket);
        return;
    }
    socket->TouchActivity();
    mySockets.insert(socket);
    connect(socket, &QAbstractSocket::disconnected, this, [this, socket] { Forget(socket); });
    socket->Event_Attached();
    if (!myCheck.isActive())
        myCheck.start();
}

void ServingThread::Forget(TCPSocket *socket)
{
    if (!mySockets.remove(socket))
        return;
    socket->disconnect(this);
    // The server deletes it once it has counted it out, so that no new
    // socket can take its address while the server still counts it.
    myServer->Released(socket);
}

void ServingThread::SetCheckInterval(int ms) { myCheck.setInterval(ms); }

void ServingThread::Check()
{
    if (mySockets.isEmpty()) {
        myCheck.stop();
        return;
    }
    const qint64 now = TCPSocket::Now();
    // A check may close a socket, which leaves the set.
    const QList<TCPSocket *> sockets = mySockets.values();
    for (TCPSocket *s : sockets) {
        if (mySockets.contains(s)) {
            s->FollowDelivery();
            s->Event_Check(now);
        }
    }
}

void ServingThread::DisconnectAll()
{
    const QList<TCPSocket *> sockets = mySockets.values();
    for (TCPSocket *s : sockets)
        if (mySockets.contains(s))
            s->Disconnect();
}

void ServingThread::MakeRoom(int count, int perAddress)
{
    // What a connection has to lose when it is taken back, least first.
    enum class Loss { Nothing, Request, Reply };
    struct Candidate
    {
        TCPSocket *socket;
        int crowd; // what its address holds, when more than its share; else 0
        Loss loss;
        qint64 since;
    };
    QHash<QHostAddress, int> held;
    for (TCPSocket *s : std::as_const(mySockets))
        ++held[s->peerAddress()];
    QList<Candidate> candidates;
    for (TCPSocket *s : std::as_const(mySockets)) {
        if (s->IsClosing())
            continue;
        const int crowd = held.value(s->peerAddress());
        const bool crowded = crowd > perAddress;
        const bool idle = s->IsIdle();
        const qint64 since = idle ? s->LastActivity() : s->UnfinishedRequestSince();
        // One with a reply in flight (also in the system's send queue,
        // which a slow peer empties slowly) would be reset by its peer's next
        // bytes, and the rest of the reply lost: it keeps its place while its
        // address holds no more than its share, and ends at its time-out
        // when its peer stops taking it. An address that holds more gives
        // back places first, replies in flight or not, so that a crowd of
        // slow readers cannot keep the pool.
        const qint64 undelivered = s->Undelivered();
        if (since >= 0 && undelivered == 0)
            candidates.append({s, crowded ? crowd : 0, idle ? Loss::Nothing : Loss::Request, since});
        else if (crowded && undelivered > 0)
            candidates.append({s, crowd, Loss::Reply, s->LastActivity()});
    }
    std::sort(candidates.begin(), candidates.end(), [](const Candidate &a, const Candidate &b) {
        if (a.crowd != b.crowd)
            return a.crowd > b.crowd;
        if (a.loss != b.loss)
            return a.loss < b.loss;
        return a.since < b.since;
    });
    for (qsizetype i = 0; i < candidates.size() && count > 0; ++i) {
        const Candidate &c = candidates.at(i);
        TCPSocket *s = c.socket;
        int &left = held[s->peerAddress()];
        // A reply in flight is cut only down to its address's share.
        if (c.loss == Loss::Reply && left <= perAddress)
            continue;
        --left;
        --count;
        // The place goes at once to a waiting peer. One whose request never
        // completed, or waits on what may be given up, has nothing to lose;
        // the rest of a crowded address's reply in flight is its own loss.
        // An idle one has nothing in flight: with nothing unread it is
        // closed at once too; waiting for its peer to close as well would
        // hold the place for up to the linger. One with unread input (only a
        // connection that calls itself idle loosely) ends in order, lest the
        // system reset it, and keeps its place meanwhile.
        if (c.loss != Loss::Nothing || !s->HasUnreadInput())
            s->Abort();
        else
            s->Disconnect();
    }
}
