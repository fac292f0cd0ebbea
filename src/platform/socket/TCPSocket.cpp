#include "TCPSocket.h"

#include <QElapsedTimer>

#include <cerrno>
#include <sys/socket.h>

TCPSocket::TCPSocket(QObject *parent) : QTcpSocket(parent)
{
    TouchActivity();
    connect(this, &QIODevice::readyRead, this, [this] {
        TouchActivity();
        Event_DataAvailable();
    });
    connect(this, &QIODevice::bytesWritten, this, [this](qint64 count) {
        TouchActivity();
        Event_BytesSent(count);
        if (bytesToWrite() == 0 && state() == QAbstractSocket::ConnectedState)
            Event_SendComplete(false);
    });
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

void TCPSocket::Write(const QByteArray &bytes)
{
    if (state() != QAbstractSocket::ConnectedState || bytes.isEmpty())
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

void TCPSocket::Disconnect()
{
    if (state() != QAbstractSocket::UnconnectedState)
        disconnectFromHost();
}
