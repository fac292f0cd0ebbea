#include "TCPSocket.h"

#include <QElapsedTimer>

#include <cerrno>
#include <sys/ioctl.h>
#include <sys/socket.h>

TCPSocket::TCPSocket(QObject *parent) : QTcpSocket(parent), myInbox(std::make_shared<SocketInbox>(this))
{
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
        Event_BytesSent(count);
        if (bytesToWrite() == 0 && state() == QAbstractSocket::ConnectedState) {
            Event_SendComplete(false);
            if (myClosing)
                ShutDownSending();
        }
    });
}

TCPSocket::~TCPSocket() { myInbox->Close(); }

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

void TCPSocket::Write(const QByteArray &bytes)
{
    if (myClosing || state() != QAbstractSocket::ConnectedState || bytes.isEmpty())
        return;
    // QTcpSocket queues every write and sends it on the next turn of the
    // event loop, switching its write notifier on and off for it. With
    // nothing queued the bytes can go out at once, in order; only what the
    // system does not take now is left to the queue.
    qint64 sent = 0;
    if (bytesToWrite() == 0) {
        const ssize_t n = ::send(int(socketDescriptor()), bytes.constData(), size_t(bytes.size()),
                                 MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            sent = n;
            TouchActivity();
        }
    }
    if (sent < bytes.size())
        write(bytes.constData() + sent, bytes.size() - sent);
}

bool TCPSocket::HasUnreadInput() const
{
    if (bytesAvailable() > 0)
        return true;
    int waiting = 0;
    return socketDescriptor() >= 0 && ::ioctl(int(socketDescriptor()), FIONREAD, &waiting) == 0 && waiting > 0;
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
    if (bytesToWrite() == 0)
        ShutDownSending();
}

void TCPSocket::ShutDownSending()
{
    // The peer sees the end of the replies; when it closes as well, the
    // socket closes by itself, else the linger ends it.
    ::shutdown(int(socketDescriptor()), SHUT_WR);
    myLinger.start(LingerMs);
    if (bytesAvailable() > 0)
        readAll();
}
