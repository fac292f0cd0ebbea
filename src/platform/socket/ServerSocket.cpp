#include "ServerSocket.h"

#include "TCPSocket.h"

#include <algorithm>
#ifdef __GLIBC__
#include <malloc.h>
#endif
#include <poll.h>
#include <unistd.h>

namespace {
// How often a full pool looks for waiting peers, and how many idle
// connections it closes at one look.
constexpr int kRoomCheckMs = 10;
constexpr int kRoomPerCheck = 16;
// QTcpServer's own default.
constexpr int kPendingConnections = 30;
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
} // namespace

ServerSocket::ServerSocket(QObject *parent) : QTcpServer(parent)
{
    myRoomCheck.setInterval(kRoomCheckMs);
    connect(&myRoomCheck, &QTimer::timeout, this, &ServerSocket::MakeRoom);
    myGiveBack.setSingleShot(true);
    myGiveBack.setInterval(kGiveBackMs);
    connect(&myGiveBack, &QTimer::timeout, this, [] { giveMemoryBack(); });
    connect(this, &QTcpServer::acceptError, this,
            [this](QAbstractSocket::SocketError error) { Event_Error(ErrorCodeFor(error)); });
}

ServerSocket::~ServerSocket()
{
    // The connections go first, while the set that tracks them still exists.
    const QList<TCPSocket *> sockets = myConnected.values();
    myConnected.clear();
    for (TCPSocket *s : sockets) {
        s->disconnect(this);
        delete s;
    }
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
}

void ServerSocket::StopListening()
{
    close();
    myFull = false;
    myRoomCheck.stop();
    const QList<TCPSocket *> sockets = myConnected.values();
    for (TCPSocket *s : sockets)
        s->Disconnect();
}

void ServerSocket::incomingConnection(qintptr socketDescriptor)
{
    TCPSocket *socket = Event_AddSocket();
    if (!socket) {
        ::close(int(socketDescriptor));
        return;
    }
    socket->setParent(this);
    if (!socket->setSocketDescriptor(socketDescriptor)) {
        delete socket;
        ::close(int(socketDescriptor));
        return;
    }
    socket->TouchActivity();
    myConnected.insert(socket);
    myGiveBack.stop();
    connect(socket, &QAbstractSocket::disconnected, this, [this, socket] { Release(socket); });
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

bool ServerSocket::PeerWaiting() const
{
    pollfd p{int(socketDescriptor()), POLLIN, 0};
    return p.fd >= 0 && ::poll(&p, 1, 0) > 0 && (p.revents & POLLIN);
}

void ServerSocket::MakeRoom()
{
    if (!myFull || !PeerWaiting())
        return;
    // Only connections between requests make room, the quietest first; a
    // connection whose request is not answered yet keeps its place.
    QList<TCPSocket *> idle;
    for (TCPSocket *s : std::as_const(myConnected))
        if (!s->IsClosing() && s->IsIdle())
            idle << s;
    const qsizetype n = qMin<qsizetype>(idle.size(), kRoomPerCheck);
    std::partial_sort(idle.begin(), idle.begin() + n, idle.end(),
                      [](TCPSocket *a, TCPSocket *b) { return a->LastActivity() < b->LastActivity(); });
    for (qsizetype i = 0; i < n; ++i)
        idle.at(i)->Disconnect();
}

void ServerSocket::Release(TCPSocket *socket)
{
    if (!myConnected.remove(socket))
        return;
    socket->disconnect(this);
    socket->deleteLater();
    if (myFull && myConnected.size() < myMaximumConnected)
        ResumeAccepting();
    if (myConnected.isEmpty())
        myGiveBack.start();
}
