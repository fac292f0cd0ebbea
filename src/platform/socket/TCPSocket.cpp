#include "TCPSocket.h"

#include <QElapsedTimer>
#include <QEvent>
#include <QHash>
#include <QMutex>

#include <algorithm>
#include <atomic>
#include <cerrno>
#ifdef __linux__
#include <linux/sockios.h>
#endif
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/uio.h>

namespace {
// What the socket is given to send at a time; the rest of a reply waits shared.
constexpr qint64 kPieceBytes = 64 * 1024;

// The sockets that hold unsent bytes of their own, over every serving thread.
struct Holder
{
    qint64 own = 0;
    qint64 lastProgress = 0;
    SocketInboxPtr inbox;
    bool closing = false;
};
QMutex holdersLock;
QHash<const TCPSocket *, Holder> holders;
qint64 ownTotal = 0;
std::atomic<qint64> ownLimit{TCPSocket::kDefaultOwnUnsentLimit};
std::atomic<int> lingerMs{TCPSocket::kDefaultLingerMs};
} // namespace

TCPSocket::TCPSocket(QObject *parent) : QTcpSocket(parent), myInbox(std::make_shared<SocketInbox>(this))
{
    // What was never sent is dropped with the connection.
    connect(this, &QAbstractSocket::disconnected, this, [this] { DropQueue(); });
    TouchActivity();
    myLinger.setSingleShot(true);
    connect(&myLinger, &QTimer::timeout, this, [this] { abort(); });
    connect(this, &QAbstractSocket::disconnected, &myLinger, &QTimer::stop);
    connect(this, &QIODevice::readyRead, this, [this] {
        TouchActivity();
        if (myClosing)
            readAll(); // the answer is complete: what comes now is dropped
        else
            Event_DataAvailable();
    });
    connect(this, &QIODevice::bytesWritten, this, [this](qint64 count) {
        TouchActivity();
        myLastSendProgress = myLastActivity;
        Pump();
        Account();
        Event_BytesSent(count);
        if (Unsent() == 0 && state() == QAbstractSocket::ConnectedState) {
            Event_SendComplete(false);
            if (myClosing)
                ShutDownSending();
        }
        FollowEnd();
    });
}

TCPSocket::~TCPSocket()
{
    DropQueue();
    myInbox->Close();
}

void TCPSocket::Abort()
{
    DropQueue();
    abort();
}

qint64 TCPSocket::Now()
{
    static QElapsedTimer clock = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return clock.elapsed();
}

void TCPSocket::TouchActivity() { myLastActivity = Now(); }

void TCPSocket::Write(const QByteArray &head, const QByteArray &body, bool shared)
{
    if (myClosing || state() != QAbstractSocket::ConnectedState || (head.isEmpty() && body.isEmpty()))
        return;
    // QTcpSocket queues every write and sends it on the next turn of the
    // event loop, switching its write notifier on and off for it. With
    // nothing queued the bytes can go out at once, in order; only what the
    // system does not take now is left to the queue.
    qint64 sent = 0;
    if (Unsent() == 0) {
        myLastSendProgress = Now();
        iovec parts[2] = {{const_cast<char *>(head.constData()), size_t(head.size())},
                          {const_cast<char *>(body.constData()), size_t(body.size())}};
        msghdr message{};
        message.msg_iov = parts;
        message.msg_iovlen = 2;
        const ssize_t n = ::sendmsg(int(socketDescriptor()), &message, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            sent = n;
            TouchActivity();
        }
    }
    Enqueue(head, qMin(sent, qint64(head.size())), false);
    Enqueue(body, qMax(qint64(0), sent - head.size()), shared);
    Pump();
    Account();
    FollowEnd();
}

void TCPSocket::Enqueue(const QByteArray &bytes, qsizetype sent, bool shared)
{
    if (sent >= bytes.size())
        return;
    // The socket copies what it is given: it gets a piece at a time, and the
    // rest waits here in the caller's array.
    if (myQueue.empty())
        myQueueOffset = sent;
    myQueue.push_back(Queued{bytes, shared});
    const qint64 waiting = bytes.size() - sent;
    myQueued += waiting;
    if (!shared)
        myOwnQueued += waiting;
}

qint64 TCPSocket::OwnUnsentTotal()
{
    QMutexLocker lock(&holdersLock);
    return ownTotal;
}

void TCPSocket::SetOwnUnsentLimit(qint64 bytes) { ownLimit.store(bytes, std::memory_order_relaxed); }

int TCPSocket::LingerMs() { return lingerMs.load(std::memory_order_relaxed); }

void TCPSocket::SetLingerMs(int ms) { lingerMs.store(ms, std::memory_order_relaxed); }

void TCPSocket::Account()
{
    // Most replies go out whole at once or share a kept reply's bytes: no lock.
    if (myOwnQueued == 0 && !myAccounted)
        return;
    myAccounted = myOwnQueued > 0;
    QMutexLocker lock(&holdersLock);
    const auto it = holders.find(this);
    if (myOwnQueued == 0) {
        if (it != holders.end()) {
            ownTotal -= it->own;
            holders.erase(it);
        }
        return;
    }
    Holder &h = it != holders.end() ? *it : holders[this];
    ownTotal += myOwnQueued - h.own;
    h.own = myOwnQueued;
    h.lastProgress = myLastSendProgress;
    h.inbox = myInbox;
    // Past the bound the readers that took nothing for longest are closed,
    // each in its own thread; the one that read last stays, as one reply
    // alone may be larger than the bound.
    const qint64 limit = ownLimit.load(std::memory_order_relaxed);
    qint64 left = ownTotal;
    QList<std::pair<qint64, const TCPSocket *>> open;
    for (auto i = holders.cbegin(); i != holders.cend(); ++i) {
        if (i->closing)
            left -= i->own;
        else
            open.append({i->lastProgress, i.key()});
    }
    if (left <= limit)
        return;
    std::sort(open.begin(), open.end());
    for (qsizetype i = 0; i + 1 < open.size() && left > limit; ++i) {
        Holder &slow = holders[open.at(i).second];
        slow.closing = true;
        left -= slow.own;
        auto *socket = const_cast<TCPSocket *>(open.at(i).second);
        slow.inbox->Post([socket] { socket->Abort(); });
    }
}

void TCPSocket::Pump()
{
    while (!myQueue.empty() && bytesToWrite() < kPieceBytes) {
        const Queued &front = myQueue.front();
        const qint64 n = qMin<qint64>(kPieceBytes, front.bytes.size() - myQueueOffset);
        write(front.bytes.constData() + myQueueOffset, n);
        myQueueOffset += n;
        myQueued -= n;
        if (!front.shared)
            myOwnQueued -= n;
        if (myQueueOffset == front.bytes.size()) {
            myQueue.pop_front();
            myQueueOffset = 0;
        }
    }
}

void TCPSocket::DropQueue()
{
    myQueue.clear();
    myQueueOffset = 0;
    myQueued = 0;
    myOwnQueued = 0;
    Account();
}

qint64 TCPSocket::Undelivered() const { return Unsent() + HeldBySystem(); }

qint64 TCPSocket::HeldBySystem() const
{
    int held = 0;
#ifdef SIOCOUTQ
    // Sent but unacknowledged bytes count too (SIOCOUTQNSD would leave them
    // out): a reset drops them as well.
    if (socketDescriptor() >= 0 && ::ioctl(int(socketDescriptor()), SIOCOUTQ, &held) != 0)
        held = 0;
#endif
    return held;
}

void TCPSocket::FollowDelivery()
{
    const qint64 held = HeldBySystem();
    if (held < myHeldBySystem)
        TouchActivity();
    myHeldBySystem = held;
}

bool TCPSocket::HasUnreadInput() const
{
    if (bytesAvailable() > 0)
        return true;
    int waiting = 0;
    return socketDescriptor() >= 0 && ::ioctl(int(socketDescriptor()), FIONREAD, &waiting) == 0 && waiting > 0;
}

void TCPSocket::HoldEnd(bool repliesOwed)
{
    myRepliesOwed = repliesOwed;
    FollowEnd();
}

void TCPSocket::FollowEnd()
{
    if (EndWaits()) {
        if (myReadNotifier || state() != QAbstractSocket::ConnectedState)
            return;
        // QTcpSocket reads through a notifier of its own, a descendant;
        // its events pass here first.
        const QList<QSocketNotifier *> notifiers = findChildren<QSocketNotifier *>();
        for (QSocketNotifier *n : notifiers)
            if (n->type() == QSocketNotifier::Read && qintptr(n->socket()) == socketDescriptor())
                myReadNotifier = n;
        if (myReadNotifier)
            myReadNotifier->installEventFilter(this);
        return;
    }
    if (myEndHeld) {
        myEndHeld = false;
        // Were its buffer full, the socket would switch the notifier off again.
        if (myReadNotifier)
            myReadNotifier->setEnabled(true);
    }
}

bool TCPSocket::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::SockAct && watched == myReadNotifier && EndWaits()) {
        char next;
        // Nothing but the end is left: it waits, and so does the notifier,
        // which would wake the loop for it again and again.
        if (::recv(int(socketDescriptor()), &next, 1, MSG_PEEK | MSG_DONTWAIT) == 0) {
            myReadNotifier->setEnabled(false);
            myEndHeld = true;
            return true;
        }
    }
    return QTcpSocket::eventFilter(watched, event);
}

void TCPSocket::Disconnect()
{
    if (myClosing || state() == QAbstractSocket::UnconnectedState)
        return;
    if (state() != QAbstractSocket::ConnectedState) {
        disconnectFromHost();
        return;
    }
    myClosing = true;
    if (Unsent() == 0)
        ShutDownSending();
    // Nothing more is written: only what is unsent keeps the end waiting.
    FollowEnd();
}

void TCPSocket::ShutDownSending()
{
    // The peer sees the end of the replies; when it closes as well, the
    // socket closes by itself, else the linger ends it.
    ::shutdown(int(socketDescriptor()), SHUT_WR);
    myLinger.start(LingerMs());
    if (bytesAvailable() > 0)
        readAll();
}
