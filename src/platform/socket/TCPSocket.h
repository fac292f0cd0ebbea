#pragma once

#include "SocketInbox.h"

#include <QByteArray>
#include <QTcpSocket>
#include <QTimer>

// One TCP connection as the program's sockets see it: events for received
// bytes and for finished sends, and byte-wise reading and writing with no text
// encoding. A ServerSocket hands each accepted connection to one of these,
// which then lives in the thread that serves it: everything but Inbox() is
// for that thread only.
class TCPSocket : public QTcpSocket
{
    Q_OBJECT
public:
    explicit TCPSocket(QObject *parent = nullptr);
    ~TCPSocket() override;

    // Reaches this socket from other threads (the calls run in its own).
    SocketInboxPtr Inbox() const { return myInbox; }

    qint64 BytesAvailable() const { return bytesAvailable(); }
    // All waiting bytes, left waiting.
    QByteArray Lookahead() { return peek(bytesAvailable()); }
    // Removes and returns up to count waiting bytes.
    QByteArray Read(qint64 count) { return read(count); }
    // Sends the bytes, or queues what cannot go out at once. Bytes that went
    // out at once raise no send event: bytesToWrite() of 0 tells that all is sent.
    void Write(const QByteArray &bytes);
    // Closes gracefully once everything written has been sent: the sending
    // side is shut down first, and what the peer still sends is read and
    // dropped until it closes too (at most LingerMs). Closing with unread
    // input would reset the connection, and the peer would lose replies it
    // has not read yet.
    void Disconnect();
    // Closes at once and drops whatever was not sent yet.
    void Abort() { abort(); }
    // Disconnect was called: nothing more is read or written.
    bool IsClosing() const { return myClosing; }
    // Received bytes wait, in this socket or still in the system.
    bool HasUnreadInput() const;
    // Between two uses: may be closed to make room for a waiting peer.
    // Connections that know no such state never are.
    virtual bool IsIdle() const { return false; }
    // Since when (on the clock of Now) the peer has been sending a request
    // that is not complete yet, or -1 when it is not. A full pool takes such
    // connections back, the longest-waiting first.
    virtual qint64 UnfinishedRequestSince() const { return -1; }

    static constexpr int LingerMs = 2000;

    // Milliseconds on a monotonic clock of the last byte received or sent
    // (or of the accept); the quietest idle connection makes room first.
    qint64 LastActivity() const { return myLastActivity; }
    void TouchActivity();
    static qint64 Now();

protected:
    friend class ServingThread;
    // The socket holds its accepted connection, in the thread that serves it.
    virtual void Event_Attached() {}
    // Called now and then while the socket is open, to end what took too long.
    virtual void Event_Check(qint64 now) { Q_UNUSED(now); }
    // Received bytes are waiting.
    virtual void Event_DataAvailable() {}
    // Some written bytes went out.
    virtual void Event_BytesSent(qint64 count) { Q_UNUSED(count); }
    // Everything written so far has been sent.
    virtual void Event_SendComplete(bool userAborted) { Q_UNUSED(userAborted); }

private:
    void ShutDownSending();

    qint64 myLastActivity = 0;
    bool myClosing = false;
    // A child, so that it moves to the serving thread with the socket.
    QTimer myLinger{this};
    SocketInboxPtr myInbox;
};
