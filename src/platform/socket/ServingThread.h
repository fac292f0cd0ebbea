#pragma once

#include <QHostAddress>
#include <QObject>
#include <QSet>
#include <QTimer>

#include <atomic>

class QThread;
class ServerSocket;
class TCPSocket;

// The connections one thread serves for a ServerSocket. It lives in a
// thread of its own, or in the server's thread when the server has no pool
// of threads; every method but Shutdown runs in the thread it lives in. The
// sockets are its children there; the server keeps only their count.
class ServingThread : public QObject
{
    Q_OBJECT
public:
    // ownThread: a new thread, started now; else the caller's thread.
    ServingThread(ServerSocket *server, bool ownThread);
    ~ServingThread() override;

    // Closes every connection at once and ends the thread; from the
    // server's thread. The object is then the server's thread's. Returns
    // the sockets it deleted, closed ones whose release is still on its way
    // included.
    QList<TCPSocket *> Shutdown();

    // Takes the accepted connection into the socket, which has been moved
    // to this thread already.
    void Adopt(TCPSocket *socket, qintptr descriptor);
    // Closes up to count connections to make room for waiting peers: those
    // of an address that holds more than perAddress of them first (the
    // address that holds the most before others), then idle kept-alive ones
    // (the quietest first), then those in the middle of sending a request or
    // waiting on what may be given up (the longest first). Each frees its
    // place at once. A connection whose request is being answered, or whose
    // peer has not taken all it was sent, keeps its place, unless its
    // address holds more than perAddress: such an address gives up replies
    // in flight too (the quietest reader first), down to its share.
    void MakeRoom(int count, int perAddress);
    // Ends every connection gracefully once its reply is out.
    void DisconnectAll();
    // How often the sockets are checked for time-outs.
    void SetCheckInterval(int ms);

private:
    friend class ServerSocket;
    void Check();
    void Forget(TCPSocket *socket);

    ServerSocket *myServer;
    QThread *myThread = nullptr;
    QSet<TCPSocket *> mySockets;
    QTimer myCheck{this};
    // The server has asked for room and the thread has not made it yet; set
    // and read in the server's thread, cleared in this one.
    std::atomic<bool> myRoomAsked{false};
};
