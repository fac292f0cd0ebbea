#include "ServerSocket.h"

#include "TCPSocket.h"

#include <unistd.h>

ServerSocket::ServerSocket(QObject *parent) : QTcpServer(parent)
{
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
    // Room for a burst of clients connecting at once.
    setListenBacklogSize(qMax(128, myMaximumConnected));
    const QHostAddress address = myInterface.isNull() ? QHostAddress(QHostAddress::AnyIPv4) : myInterface;
    if (!listen(address, quint16(myPort)))
        ReportLater(ErrorCodeFor(serverError()));
}

void ServerSocket::StopListening()
{
    close();
    const QList<TCPSocket *> sockets = myConnected.values();
    for (TCPSocket *s : sockets)
        s->Disconnect();
}

void ServerSocket::incomingConnection(qintptr socketDescriptor)
{
    if (myConnected.size() >= myMaximumConnected) {
        // Full: the quietest connection that owes no reply makes room, so
        // that idle clients cannot lock new ones out.
        TCPSocket *quietest = nullptr;
        for (TCPSocket *s : std::as_const(myConnected))
            if (s->bytesToWrite() == 0 && (!quietest || s->LastActivity() < quietest->LastActivity()))
                quietest = s;
        if (!quietest) {
            ::close(int(socketDescriptor));
            return;
        }
        Release(quietest);
        quietest->Abort();
    }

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
    connect(socket, &QAbstractSocket::disconnected, this, [this, socket] { Release(socket); });
    Event_Connected(socket);
}

void ServerSocket::Release(TCPSocket *socket)
{
    if (!myConnected.remove(socket))
        return;
    socket->disconnect(this);
    socket->deleteLater();
}
