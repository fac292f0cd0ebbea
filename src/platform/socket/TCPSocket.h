#pragma once

#include "SocketInbox.h"

#include <QByteArray>
#include <QPointer>
#include <QSocketNotifier>
#include <QTcpSocket>
#include <QTimer>

#include <deque>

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
    // out at once raise no send event: Unsent() of 0 tells that all is sent.
    // Queued bytes stay shared with the caller's array, never copied whole;
    // shared tells that others hold them too (a reply kept for many), so
    // that they do not count as this connection's own.
    void Write(const QByteArray &bytes, bool shared = false) { Write(bytes, QByteArray(), shared); }
    // Sends head and body together, with one call to the system when nothing
    // waits; shared says it of the body.
    void Write(const QByteArray &head, const QByteArray &body, bool shared);
    // Written bytes not sent yet.
    qint64 Unsent() const { return bytesToWrite() + myQueued; }
    // Written bytes the peer has not acknowledged yet: the unsent ones and
    // those the system holds in its send queue. Until this is 0 a reply is
    // in flight: closed now, the connection would be reset by the peer's
    // next bytes, and the system would drop the rest.
    qint64 Undelivered() const;
    // Unsent bytes that only this connection holds.
    qint64 OwnUnsent() const { return myOwnQueued; }
    // Unsent bytes that only their connection holds, over every connection
    // of the process. Past the limit the connections whose peers took
    // nothing for longest are closed, until the rest fits.
    static qint64 OwnUnsentTotal();
    static constexpr qint64 kDefaultOwnUnsentLimit = 128 * 1024 * 1024;
    static void SetOwnUnsentLimit(qint64 bytes);
    // Milliseconds (as Now) of the last bytes the peer took, or of the
    // write that found nothing waiting.
    qint64 LastSendProgress() const { return myLastSendProgress; }
    // Closes gracefully once everything written has been sent: the sending
    // side is shut down first, and what the peer still sends is read and
    // dropped until it closes too (at most LingerMs()). Closing with unread
    // input would reset the connection, and the peer would lose replies it
    // has not read yet.
    void Disconnect();
    // Closes at once and drops whatever was not sent yet.
    void Abort();
    // Disconnect was called: nothing more is read or written.
    bool IsClosing() const { return myClosing; }
    // Received bytes wait, in this socket or still in the system.
    bool HasUnreadInput() const;
    // A peer may shut down its sending side right after its requests and
    // still wait for every reply. Reading that end would close the socket at
    // once, losing what is unsent and what is written later: while replies
    // are owed (held here) or unsent, the end is left unread, and once they
    // are all with the system it is read and the socket closes as before.
    // Bytes that come before the end are read as ever.
    void HoldEnd(bool repliesOwed);
    // Between two uses: may be closed to make room for a waiting peer.
    // Connections that know no such state never are.
    virtual bool IsIdle() const { return false; }
    // Since when (on the clock of Now) the peer has been sending a request
    // that is not complete yet, or its request has waited on something that
    // may be given up; -1 when neither. A full pool takes such connections
    // back, the longest-waiting first.
    virtual qint64 UnfinishedRequestSince() const { return -1; }

    // How long a connection closing in order waits for its peer to close
    // too; settable for tests, for the whole process.
    static constexpr int kDefaultLingerMs = 2000;
    static int LingerMs();
    static void SetLingerMs(int ms);

    // Milliseconds on a monotonic clock of the last byte received or sent
    // (or of the accept); the quietest idle connection makes room first.
    qint64 LastActivity() const { return myLastActivity; }
    void TouchActivity();
    static qint64 Now();

protected:
    friend class ServingThread;
    bool eventFilter(QObject *watched, QEvent *event) override;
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
    bool EndWaits() const { return Unsent() > 0 || (myRepliesOwed && !myClosing); }
    // Watches the socket's reading while the end must wait, and lets it
    // read on once it need not.
    void FollowEnd();
    // What the system's send queue holds of what was written.
    qint64 HeldBySystem() const;
    // The peer takes what the system holds with no event here: the queue
    // having shrunk since the last look counts as activity. Called now and
    // then, before Event_Check.
    void FollowDelivery();
    void ShutDownSending();
    // Hands the socket the next piece of the queue while it has little to send.
    void Pump();
    void DropQueue();
    void Enqueue(const QByteArray &bytes, qsizetype sent, bool shared);
    // Tells the process-wide count what this socket holds of its own, and
    // enforces the limit.
    void Account();

    struct Queued
    {
        QByteArray bytes;
        bool shared = false;
    };

    qint64 myLastActivity = 0;
    bool myClosing = false;
    // A child, so that it moves to the serving thread with the socket.
    QTimer myLinger{this};
    SocketInboxPtr myInbox;
    std::deque<Queued> myQueue;
    qsizetype myQueueOffset = 0; // of the first array, already handed on
    qint64 myQueued = 0;
    qint64 myOwnQueued = 0;
    qint64 myLastSendProgress = 0;
    bool myAccounted = false; // counted among the holders
    bool myRepliesOwed = false;
    // The notifier that has the socket read, once the end had to wait.
    QPointer<QSocketNotifier> myReadNotifier;
    bool myEndHeld = false; // the notifier is off for it
    qint64 myHeldBySystem = 0; // at the last look
};
