#pragma once

#include <QHostAddress>
#include <QList>
#include <QSet>
#include <QTcpServer>
#include <QTimer>

class TCPSocket;

// A listening TCP socket with a pool of connection sockets. It asks its
// subclass for a connection object through Event_AddSocket whenever it
// accepts a connection and reports every failure through Event_Error with a
// numeric code. With MaximumSocketsConnected connections open it stops
// accepting: new peers wait in the system's listen queue until a connection
// closes, and while peers wait, idle connections are closed to make room.
class ServerSocket : public QTcpServer
{
    Q_OBJECT
public:
    // The codes Event_Error passes for the failures the program knows.
    // Other failures pass 1000 plus Qt's socket error number.
    enum ErrorCode {
        NetworkNotOpened = 100,
        PortInUse = 105,
        PortNotUsable = 107,
        OutOfMemory = 108,
    };

    explicit ServerSocket(QObject *parent = nullptr);
    ~ServerSocket() override;

    // The port the socket listens on while it listens; otherwise the port
    // for the next Listen.
    int Port() const;
    void SetPort(int port) { myPort = port; }

    // The address of the interface to bind to at the next Listen; a null
    // address leaves the choice to the platform (every IPv4 interface).
    QHostAddress NetworkInterface() const { return myInterface; }
    void SetNetworkInterface(const QHostAddress &address) { myInterface = address; }

    int MinimumSocketsAvailable() const { return myMinimumAvailable; }
    void SetMinimumSocketsAvailable(int count) { myMinimumAvailable = count; }
    int MaximumSocketsConnected() const { return myMaximumConnected; }
    void SetMaximumSocketsConnected(int count) { myMaximumConnected = count; }

    // The address listened on, as text ("" when not listening and no
    // interface is chosen).
    QString LocalAddress() const;
    bool IsListening() const { return isListening(); }

    // Starts listening. A failure is reported afterwards, from the event
    // loop, through Event_Error; the caller goes on as if it had worked.
    void Listen();
    // Stops listening and closes every connection once its reply is out.
    void StopListening();
    // The pool is full: new peers wait to be accepted.
    bool IsFull() const { return myFull; }

    // The connections accepted and not yet closed.
    QList<TCPSocket *> Connections() const { return myConnected.values(); }

    static int ErrorCodeFor(QAbstractSocket::SocketError error);

protected:
    // A new connection object for the pool; the socket takes ownership.
    virtual TCPSocket *Event_AddSocket() = 0;
    virtual void Event_Error(int code) = 0;
    // A connection object was given its accepted connection.
    virtual void Event_Connected(TCPSocket *socket) { Q_UNUSED(socket); }

    void incomingConnection(qintptr socketDescriptor) override;

private:
    void Release(TCPSocket *socket);
    void ReportLater(int code);
    void StopAccepting();
    void ResumeAccepting();
    // Closes idle connections while peers wait to be accepted.
    void MakeRoom();
    bool PeerWaiting() const;

    int myPort = 0;
    QHostAddress myInterface;
    int myMinimumAvailable = 0;
    int myMaximumConnected = 400;
    QSet<TCPSocket *> myConnected;
    bool myFull = false;
    QTimer myRoomCheck;
    QTimer myGiveBack;
};
