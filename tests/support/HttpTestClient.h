#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QPair>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

// One reply as a client reads it off the wire.
struct HttpReply
{
    int status = 0;
    QByteArray statusLine;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;

    QByteArray header(QByteArrayView name) const
    {
        for (const auto &h : headers)
            if (h.first.compare(name, Qt::CaseInsensitive) == 0)
                return h.second;
        return QByteArray();
    }
    bool hasHeader(QByteArrayView name) const
    {
        for (const auto &h : headers)
            if (h.first.compare(name, Qt::CaseInsensitive) == 0)
                return true;
        return false;
    }
    QList<QByteArray> headerValues(QByteArrayView name) const
    {
        QList<QByteArray> out;
        for (const auto &h : headers)
            if (h.first.compare(name, Qt::CaseInsensitive) == 0)
                out << h.second;
        return out;
    }
};

// A raw HTTP client for tests against a server on the loopback interface:
// it sends exactly the bytes it is given and reads replies one by one. The
// server usually runs in the same thread, so every wait runs the event loop.
class HttpTestClient
{
public:
    // from: the local address to connect from (another loopback address
    // stands for another host); null leaves the choice to the system.
    explicit HttpTestClient(quint16 port, const QHostAddress &host = QHostAddress::LocalHost,
                            const QHostAddress &from = QHostAddress())
    {
        if (!from.isNull())
            socket.bind(from);
        socket.connectToHost(host, port);
        QDeadlineTimer deadline(5000);
        while (socket.state() != QAbstractSocket::ConnectedState && !deadline.hasExpired()
               && socket.state() != QAbstractSocket::UnconnectedState)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }

    bool isConnected() const { return socket.state() == QAbstractSocket::ConnectedState; }

    void send(const QByteArray &bytes)
    {
        socket.write(bytes);
        socket.flush();
        QCoreApplication::processEvents();
    }

    // Reads count replies; a reply to HEAD has no body, so headOnly names
    // the replies (by index) that carry none. Fewer come back on time-out.
    QList<HttpReply> readReplies(int count, int timeoutMs = 5000, const QList<int> &headOnly = {})
    {
        QList<HttpReply> out;
        QDeadlineTimer deadline(timeoutMs);
        while (out.size() < count) {
            HttpReply r;
            if (takeReply(&r, headOnly.contains(out.size()))) {
                out << r;
                continue;
            }
            if (deadline.hasExpired() || socket.state() == QAbstractSocket::UnconnectedState) {
                pending += socket.readAll();
                if (!takeReply(&r, headOnly.contains(out.size())))
                    break;
                out << r;
                continue;
            }
            spin();
        }
        return out;
    }

    HttpReply readReply(int timeoutMs = 5000, bool headOnly = false)
    {
        const QList<HttpReply> r = readReplies(1, timeoutMs, headOnly ? QList<int>{0} : QList<int>{});
        return r.isEmpty() ? HttpReply() : r.first();
    }

    // Sends a GET for the target and reads its reply.
    HttpReply get(const QByteArray &target, const QByteArray &extraHeaders = QByteArray(), bool keepAlive = true)
    {
        send("GET " + target + " HTTP/1.1\r\nHost: localhost\r\n"
             + (keepAlive ? QByteArray("Connection: keep-alive\r\n") : QByteArray()) + extraHeaders + "\r\n");
        return readReply();
    }

    // Whether anything arrives within the time.
    bool receivesWithin(int ms)
    {
        QDeadlineTimer deadline(ms);
        while (pending.isEmpty() && !deadline.hasExpired())
            spin();
        return !pending.isEmpty();
    }

    bool waitForClosed(int timeoutMs = 5000)
    {
        QDeadlineTimer deadline(timeoutMs);
        while (socket.state() != QAbstractSocket::UnconnectedState && !deadline.hasExpired())
            spin();
        return socket.state() == QAbstractSocket::UnconnectedState;
    }

    // A port on 127.0.0.1 that nothing listens on right now.
    static quint16 FreePort()
    {
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        return probe.serverPort();
    }

    QTcpSocket socket;
    QByteArray pending;

private:
    void spin()
    {
        QTest::qWait(2);
        pending += socket.readAll();
    }

    bool takeReply(HttpReply *r, bool headOnly)
    {
        const qsizetype end = pending.indexOf("\r\n\r\n");
        if (end < 0)
            return false;
        const QList<QByteArray> lines = pending.left(end).split('\n');
        HttpReply reply;
        reply.statusLine = lines.first().trimmed();
        const QList<QByteArray> parts = reply.statusLine.split(' ');
        reply.status = parts.size() > 1 ? parts.at(1).toInt() : 0;
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines.at(i).trimmed();
            const qsizetype colon = line.indexOf(':');
            if (colon > 0)
                reply.headers.append({line.left(colon), line.mid(colon + 1).trimmed()});
        }
        const qsizetype length = headOnly ? 0 : reply.header("Content-Length").toLongLong();
        if (pending.size() < end + 4 + length)
            return false;
        reply.body = pending.mid(end + 4, length);
        pending.remove(0, end + 4 + length);
        *r = reply;
        return true;
    }
};
