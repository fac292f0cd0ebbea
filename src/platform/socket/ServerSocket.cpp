#include "ServerSocket.h"

#include "ServingThread.h"
#include "TCPSocket.h"

#include <QThread>

#include <cstddef>
#include <cstdlib>

#ifdef __GLIBC__
#include <malloc.h>
#endif
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {
// How often a full pool looks for waiting peers, and at most how many
// connections it takes back at one look (as many as peers wait): a queue of
// peers behind a host that reconnects at once drains in one look. (Looks
// every 2 ms let a newcomer in a few milliseconds sooner, but on a busy
// machine could come before a serving thread had read what its connections
// received, and take back one of an address holding no more than its share.)
constexpr int kRoomCheckMs = 10;
constexpr int kRoomPerCheck = 64;
// QTcpServer's own default.
constexpr int kPendingConnections = 30;
// While peers wait, an address that holds more than this part of the pool
// gives up its connections first, so that one host cannot keep the pool.
constexpr int kAddressSharePart = 4;
// How long the pool must stay empty before its memory is given back.
constexpr int kGiveBackMs = 500;

// The allocator keeps what large requests freed for reuse, scattered
// between smaller blocks; hand the free pages back to the system.
void giveMemoryBack()
{
#ifdef __GLIBC__
    malloc_trim(0);
#endif
}

// Each serving thread allocates from an arena of its own, whose free top
// malloc_trim leaves alone; and once a block of many megabytes (a large
// card) has been freed, the allocator would keep that much at the top of
// every arena. Fixed thresholds keep the largest blocks out of the arenas.
// Below them stay the few megabytes a list of the whole book takes to make
// (its text, the framed page, the bytes sent): given to the system after
// every page, they came back as fresh pages to fault in, and such a list
// took fifteen times as long as on the main thread. So an arena keeps that
// much at its top while there are connections to reuse it, and gives it
// back once the pool has emptied (IdleArenaTops).
constexpr int kMmapThreshold = 8 * 1024 * 1024;
constexpr int kBusyTopKept = 16 * 1024 * 1024;
constexpr int kIdleTopKept = 2 * 1024 * 1024;

void boundArenas()
{
#ifdef __GLIBC__
    static const bool done = [] {
        mallopt(M_MMAP_THRESHOLD, kMmapThreshold);
        mallopt(M_TRIM_THRESHOLD, kBusyTopKept);
        return true;
    }();
    Q_UNUSED(done);
#endif
}

void keepArenaTops(bool busy)
{
#ifdef __GLIBC__
    mallopt(M_TRIM_THRESHOLD, busy ? kBusyTopKept : kIdleTopKept);
#else
    Q_UNUSED(busy);
#endif
}

// The allocator trims an arena's top only when a large block of it is
// freed; a block this thread takes comes from its own arena.
void trimOwnArena()
{
    // Above what the allocator keeps in its small-block lists, below the
    // size that gets a mapping of its own; volatile so that the pair stays.
    void *volatile block = std::malloc(256 * 1024);
    std::free(block);
}
} // namespace

ServerSocket::ServerSocket(QObject *parent) : QTcpServer(parent)
{
    myRoomCheck.setInterval(kRoomCheckMs);
    connect(&myRoomCheck, &QTimer::timeout, this, &ServerSocket::MakeRoom);
    myGiveBack.setSingleShot(true);
    myGiveBack.setInterval(kGiveBackMs);
    connect(&myGiveBack, &QTimer::timeout, this, [this] {
        giveMemoryBack();
        if (myThreadCount > 0)
            IdleArenaTops();
    });
    connect(this, &QTcpServer::acceptError, this,
            [this](QAbstractSocket::SocketError error) { Event_Error(ErrorCodeFor(error)); });
    myHomes << new ServingThread(this, false);
}

ServerSocket::~ServerSocket()
{
    // The connections go first, in their threads, while the set that
    // counts them still exists; what they still report is dropped with us.
    ShutDownThreads();
    myConnected.clear();
    delete myHomes.takeFirst();
}

void ServerSocket::ShutDownThreads()
{
    while (myHomes.size() > 1) {
        ServingThread *home = myHomes.takeLast();
        // A release still queued for one of them then finds nothing to do.
        for (TCPSocket *s : home->Shutdown())
            myConnected.remove(s);
        delete home;
    }
}

void ServerSocket::SetServingThreads(int count)
{
    count = qMax(0, count);
    if (count == myThreadCount)
        return;
    ShutDownThreads();
    myThreadCount = count;
    if (count > 0)
        boundArenas();
    for (int i = 0; i < count; ++i) {
        auto *home = new ServingThread(this, true);
        QMetaObject::invokeMethod(home, [home, ms = myCheckIntervalMs] { home->SetCheckInterval(ms); });
        myHomes << home;
    }
}

void ServerSocket::IdleArenaTops()
{
    keepArenaTops(false);
    myArenaTopsIdle = true;
    for (qsizetype i = 1; i < myHomes.size(); ++i)
        QMetaObject::invokeMethod(myHomes.at(i), [] { trimOwnArena(); });
}

void ServerSocket::SetCheckInterval(int ms)
{
    myCheckIntervalMs = ms;
    for (ServingThread *home : std::as_const(myHomes))
        QMetaObject::invokeMethod(home, [home, ms] { home->SetCheckInterval(ms); });
}

int ServerSocket::Port() const { return isListening() ? serverPort() : myPort; }

QString ServerSocket::LocalAddress() const
{
    if (isListening())
        return serverAddress().toString();
    return myInterface.isNull() ? QString() : myInterface.toString();
}

int ServerSocket::ErrorCodeFor(QAbstractSocket::SocketError error)
{
    switch (error) {
    case QAbstractSocket::AddressInUseError:
        return PortInUse;
    case QAbstractSocket::SocketAccessError:
        return PortNotUsable;
    case QAbstractSocket::SocketAddressNotAvailableError:
    case QAbstractSocket::NetworkError:
    case QAbstractSocket::UnsupportedSocketOperationError:
        return NetworkNotOpened;
    case QAbstractSocket::SocketResourceError:
        return OutOfMemory;
    default:
        return 1000 + int(error);
    }
}

void ServerSocket::ReportLater(int code)
{
    QMetaObject::invokeMethod(this, [this, code] { Event_Error(code); }, Qt::QueuedConnection);
}

void ServerSocket::Listen()
{
    if (isListening())
        return;
    // listen() would take port 0 as "any free port" and look like success.
    if (myPort < 1 || myPort > 65535) {
        ReportLater(PortNotUsable);
        return;
    }
    // Room for a burst of clients connecting at once: they wait here while
    // the pool is full (the system caps the size).
    setListenBacklogSize(qMax(1024, myMaximumConnected));
    setMaxPendingConnections(kPendingConnections);
    const QHostAddress address = myInterface.isNull() ? QHostAddress(QHostAddress::AnyIPv4) : myInterface;
    if (!listen(address, quint16(myPort)))
        ReportLater(ErrorCodeFor(serverError()));
    else
        myListening = true;
}

void ServerSocket::StopListening()
{
    myListening = false;
    close();
    myFull = false;
    myRoomCheck.stop();
    for (ServingThread *home : std::as_const(myHomes))
        QMetaObject::invokeMethod(home, [home] { home->DisconnectAll(); });
}

void ServerSocket::incomingConnection(qintptr socketDescriptor)
{
    TCPSocket *socket = Event_AddSocket();
    if (!socket) {
        ::close(int(socketDescriptor));
        return;
    }
    // The connections take turns over the serving threads, if there are any.
    ServingThread *home = myHomes.first();
    if (myHomes.size() > 1) {
        myNextHome = myNextHome % (myHomes.size() - 1) + 1;
        home = myHomes.at(myNextHome);
    }
    socket->setParent(nullptr);
    socket->moveToThread(home->thread());
    myConnected.insert(socket);
    myGiveBack.stop();
    if (myArenaTopsIdle) {
        keepArenaTops(true);
        myArenaTopsIdle = false;
    }
    // Called at once in this thread, else queued to the serving one.
    QMetaObject::invokeMethod(home, [home, socket, socketDescriptor] { home->Adopt(socket, socketDescriptor); });
    Event_Connected(socket);
    if (myConnected.size() >= myMaximumConnected)
        StopAccepting();
}

void ServerSocket::StopAccepting()
{
    myFull = true;
    // pauseAccepting alone would not end the round of accepts that QTcpServer
    // is in; a full queue of pending connections does.
    setMaxPendingConnections(0);
    pauseAccepting();
    myRoomCheck.start();
}

void ServerSocket::ResumeAccepting()
{
    myFull = false;
    myRoomCheck.stop();
    setMaxPendingConnections(kPendingConnections);
    if (isListening())
        resumeAccepting();
}

int ServerSocket::PeersWaiting() const
{
    const int fd = int(socketDescriptor());
    if (fd < 0)
        return 0;
#ifdef TCP_INFO
    // For a listening socket Linux reports its accept queue's length here.
    tcp_info info{};
    socklen_t size = sizeof info;
    if (::getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &size) == 0 && size > offsetof(tcp_info, tcpi_unacked))
        return int(info.tcpi_unacked);
#endif
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, 0) > 0 && (p.revents & POLLIN) ? 1 : 0;
}

void ServerSocket::MakeRoom()
{
    if (!myFull)
        return;
    const int waiting = PeersWaiting();
    if (waiting <= 0)
        return;
    // Each serving thread looks at its own connections; together they close
    // about as many as peers wait (each its best candidates, so that the
    // best over all go first).
    const qsizetype serving = myHomes.size() > 1 ? myHomes.size() - 1 : 1;
    const int share = int((qMin(waiting, kRoomPerCheck) + serving - 1) / serving);
    const int perAddress = int(qMax<qsizetype>(1, myMaximumConnected / kAddressSharePart / serving));
    for (qsizetype i = myHomes.size() > 1 ? 1 : 0; i < myHomes.size(); ++i) {
        ServingThread *home = myHomes.at(i);
        // A thread that has not yet done what it was asked at the last look
        // is not asked again: on a busy machine looks that come faster than
        // it runs would take back more than the peers need, down to
        // connections of addresses that hold no more than their share.
        if (home->myRoomAsked.exchange(true))
            continue;
        QMetaObject::invokeMethod(home, [home, share, perAddress] {
            home->MakeRoom(share, perAddress);
            home->myRoomAsked = false;
        });
    }
}

void ServerSocket::Released(TCPSocket *socket)
{
    if (QThread::currentThread() == thread())
        Release(socket);
    else
        QMetaObject::invokeMethod(this, [this, socket] { Release(socket); }, Qt::QueuedConnection);
}

void ServerSocket::Release(TCPSocket *socket)
{
    if (!myConnected.remove(socket))
        return;
    // Deleted in its own thread.
    socket->deleteLater();
    if (myFull && myConnected.size() < myMaximumConnected)
        ResumeAccepting();
    if (myConnected.isEmpty())
        myGiveBack.start();
}
