#include "TCPSocket.h"

#include <QElapsedTimer>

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
    if (state() == QAbstractSocket::ConnectedState)
        write(bytes);
}

void TCPSocket::Disconnect()
{
    if (state() != QAbstractSocket::UnconnectedState)
        disconnectFromHost();
}
