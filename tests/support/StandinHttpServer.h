#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QPair>
#include <QTcpServer>
#include <QUrl>

#include <atomic>

class QTcpSocket;

// A stand-in for an outside web server (the maker's, the chart service), on a
// free port of 127.0.0.1. Each path gets a canned behaviour; every request
// that arrives complete is recorded. Unknown paths are answered with 404.
class StandinHttpServer : public QTcpServer
{
    Q_OBJECT
public:
    enum class Behaviour {
        Reply,             // status and body at once, then close
        Silence,           // read the request and never answer
        Trickle,           // the header at once, then the body one byte per interval, then close
        CloseWithoutReply, // read the request and close at once
        Endless            // the header, then body bytes until the client closes (see Framing)
    };

    // How an endless reply is framed: chunked, chunked with one byte of body
    // a chunk, ended only by the closing, or with a length (2,000,000,000) it
    // never reaches.
    enum class Framing { Chunked, ByteChunks, ConnectionClose, HugeLength };

    struct Request
    {
        QByteArray method;
        QByteArray target; // path and query as the request line gave them
        QList<QPair<QByteArray, QByteArray>> headers;
        QByteArray body;

        QByteArray header(QByteArrayView name) const;
        QByteArray path() const;
    };

    explicit StandinHttpServer(QObject *parent = nullptr);
    ~StandinHttpServer() override;

    // Listens on 127.0.0.1 at the port (0: a free one); false when it cannot.
    bool Start(quint16 port = 0);
    quint16 Port() const { return serverPort(); }
    // "http://127.0.0.1:<port>", the base URL to give the program.
    QUrl BaseUrl() const;

    void SetReply(const QByteArray &path, int status, const QByteArray &body,
                  const QByteArray &contentType = QByteArrayLiteral("text/plain; charset=utf-8"));
    void SetSilence(const QByteArray &path);
    void SetTrickle(const QByteArray &path, int status, const QByteArray &body, int intervalMs);
    void SetCloseWithoutReply(const QByteArray &path);
    // Answers with the status (301, 302, ...) and a Location header.
    void SetRedirect(const QByteArray &path, int status, const QByteArray &location);
    // After stopAfter bytes of body (0: never) an endless reply stops and
    // holds the connection, so that a client that takes without bound cannot
    // take all the machine's memory either.
    void SetEndless(const QByteArray &path, int status, Framing framing, qint64 stopAfter = 0);

    const QList<Request> &Requests() const { return myRequests; }
    // Requests whose path (without the query) is the given one.
    QList<Request> RequestsFor(const QByteArray &path) const;

    // Of endless replies: how many the client has closed, and the bytes they
    // had handed to the system by then (header and framing included), which
    // is what the client could read at most. Safe to read from another
    // thread.
    int EndlessClosed() const { return myEndlessClosed; }
    qint64 EndlessBytesSent() const { return myEndlessBytesSent; }
    // The most endless replies that were open at once.
    int EndlessMostOpen() const { return myEndlessMostOpen; }

Q_SIGNALS:
    void RequestReceived(const StandinHttpServer::Request &request);

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    struct Route
    {
        Behaviour behaviour = Behaviour::Reply;
        int status = 404;
        QByteArray body = "Not Found";
        QByteArray contentType = "text/plain; charset=utf-8";
        int intervalMs = 0;
        QByteArray location;
        Framing framing = Framing::Chunked;
        qint64 stopAfter = 0;
    };

    void readFrom(QTcpSocket *socket);
    void answer(QTcpSocket *socket, const Route &route);
    void trickle(QTcpSocket *socket, QByteArray rest, int intervalMs);
    void stream(QTcpSocket *socket, const Route &route);

    QHash<QByteArray, Route> myRoutes;
    QList<Request> myRequests;
    QHash<QTcpSocket *, QByteArray> myBuffers;
    std::atomic<int> myEndlessClosed = 0;
    std::atomic<qint64> myEndlessBytesSent = 0;
    int myEndlessOpen = 0;
    std::atomic<int> myEndlessMostOpen = 0;
};
