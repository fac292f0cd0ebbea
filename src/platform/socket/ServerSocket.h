#pragma once

#include <QHostAddress>
#include <QList>
#include <QSet>
#include <QTcpServer>
#include <QTimer>

#include <atomic>

class ServingThread;
class TCPSocket;

// A listening TCP socket with a pool of connection sockets. It asks its
// subclass for a connection object through Event_AddSocket whenever it
// accepts a connection and reports every failure through Event_Error with a
// numeric code. With MaximumSocketsConnected connections open it stops
// accepting: new peers wait in the system's listen queue until a connection
// closes, and while peers wait, idle connections and requests that have been
// arriving or waiting longest are closed to make room, at once.
//
// Accepting runs in the thread the object lives in. The connections are
// served there too, or, with serving threads set, on that many threads of
// their own, each with its own event loop, the new ones taken in turn.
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
    // Safe to ask from any thread.
    bool IsListening() const { return myListening.load(std::memory_order_relaxed); }

    // The threads that serve the connections, 0 for none (this object's
    // thread serves them); takes effect for connections accepted later.
    void SetServingThreads(int count);
    int ServingThreads() const { return myThreadCount; }
    // How often each connection is checked for time-outs (Event_Check).
    void SetCheckInterval(int ms);

    // Starts listening. A failure is reported afterwards, from the event
    // loop, through Event_Error; the caller goes on as if it had worked.
    void Listen();
    // Stops listening and closes every connection once its reply is out.
    void StopListening();
    // The pool is full: new peers wait to be accepted.
    bool IsFull() const { return myFull; }

    // The connections accepted and not yet closed. Each belongs to the
    // thread that serves it: only that thread may use it.
    QList<TCPSocket *> Connections() const { return myConnected.values(); }

    static int ErrorCodeFor(QAbstractSocket::SocketError error);

protected:
    // A new connection object for the pool, made in this object's thread
    // and moved to the thread that serves it; the server takes ownership.
    virtual TCPSocket *Event_AddSocket() = 0;
    virtual void Event_Error(int code) = 0;
    // A connection object was handed its accepted connection (in the
    // serving thread, it may not hold it yet).
    virtual void Event_Connected(TCPSocket *socket) { Q_UNUSED(socket); }

    void incomingConnection(qintptr socketDescriptor) override;

private:
    friend class ServingThread;
    // A connection has closed; from any thread.
    void Released(TCPSocket *socket);
    void Release(TCPSocket *socket);
    void ShutDownThreads();
    // How many peers wait to be accepted (at least 1 when any does).
    int PeersWaiting() const;
    void ReportLater(int code);
    void StopAccepting();
    void ResumeAccepting();
    // Closes idle connections while peers wait to be accepted.
    void MakeRoom();
    // With the pool empty, the serving threads' arenas give back their tops.
    void IdleArenaTops();

    int myPort = 0;
    QHostAddress myInterface;
    int myMinimumAvailable = 0;
    int myMaximumConnected = 400;
    QSet<TCPSocket *> myConnected;
    int myThreadCount = 0;
    int myCheckIntervalMs = 1000;
    // The first serves in this object's thread; the others have their own.
    QList<ServingThread *> myHomes;
    qsizetype myNextHome = 0;
    std::atomic<bool> myListening{false};
    bool myFull = false;
    bool myArenaTopsIdle = false;
    QTimer myRoomCheck;
    QTimer myGiveBack;
};
