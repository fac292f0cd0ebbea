/*
 * Serves HTTP on the loopback address for tests, answering the one request of each connection as
 * the route set for its path says: a full reply, silence, a close without reply, a body trickled
 * byte by byte, or an endless stream. incomingConnection gives each socket an entry in myBuffers.
 * readFrom gathers bytes until the headers and the declared body are in, records the request,
 * drops the entry and calls answer, which picks the behaviour. Endless streams keep shared
 * counters of open, closed and most-open streams and of the bytes the system took.
 */
#include "StandinHttpServer.h"

#include <QHostAddress>
#include <QTcpSocket>
#include <QTimer>

#include <algorithm>
#include <memory>

namespace {

// Any code not listed gets the phrase "Status", so a test may use any number and the status line
// stays well formed.
QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200: return "OK";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 303: return "See Other";
    case 307: return "Temporary Redirect";
    case 308: return "Permanent Redirect";
    case 400: return "Bad Request";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 500: return "Internal Server Error";
    case 503: return "Service Unavailable";
    default: return "Status";
    }
}

} // namespace

// Returns the first header of that name, matched without case; an absent header and one sent empty
// both give an empty array.
QByteArray StandinHttpServer::Request::header(QByteArrayView name) const
{
    for (const auto &[key, value] : headers)
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    return QByteArray();
}

// "/a?b=1" gives "/a"; routes and RequestsFor match on this, never on the query.
QByteArray StandinHttpServer::Request::path() const
{
    const qsizetype query = target.indexOf('?');
    return query < 0 ? target : target.left(query);
}

StandinHttpServer::StandinHttpServer(QObject *parent) : QTcpServer(parent) {}

StandinHttpServer::~StandinHttpServer()
{
    // The connections are children of the server; they must not report to it
    // while it is half destroyed.
    for (QTcpSocket *socket : findChildren<QTcpSocket *>(Qt::FindDirectChildrenOnly))
        socket->disconnect(this);
}

bool StandinHttpServer::Start(quint16 port) { return listen(QHostAddress(QHostAddress::LocalHost), port); }

QUrl StandinHttpServer::BaseUrl() const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(serverPort()));
}

void StandinHttpServer::SetReply(const QByteArray &path, int status, const QByteArray &body,
                                 const QByteArray &contentType)
{
    // Like every Set method, this replaces any earlier route for the same path.
    myRoutes.insert(path, Route{Behaviour::Reply, status, body, contentType, 0});
}

void StandinHttpServer::SetSilence(const QByteArray &path) { myRoutes.insert(path, Route{Behaviour::Silence}); }

void StandinHttpServer::SetTrickle(const QByteArray &path, int status, const QByteArray &body, int intervalMs)
{
    myRoutes.insert(path, Route{Behaviour::Trickle, status, body, "text/plain; charset=utf-8", intervalMs});
}

void StandinHttpServer::SetCloseWithoutReply(const QByteArray &path)
{
    myRoutes.insert(path, Route{Behaviour::CloseWithoutReply});
}

void StandinHttpServer::SetRedirect(const QByteArray &path, int status, const QByteArray &location)
{
    // The body "moved" makes the reply carry Content-Length 5 along with the Location header.
    Route route{Behaviour::Reply, status, QByteArray("moved")};
    route.location = location;
    myRoutes.insert(path, route);
}

void StandinHttpServer::SetEndless(const QByteArray &path, int status, Framing framing, qint64 stopAfter)
{
    // The body stays empty: stream() makes its own pieces. A stopAfter of 0 or less never stops
    // the writing.
    Route route{Behaviour::Endless, status, QByteArray(), "text/xml; charset=utf-8", 0};
    route.framing = framing;
    route.stopAfter = stopAfter;
    myRoutes.insert(path, route);
}

QList<StandinHttpServer::Request> StandinHttpServer::RequestsFor(const QByteArray &path) const
{
    QList<Request> found;
    for (const Request &r : myRequests)
        if (r.path() == path)
            found << r;
    return found;
}

void StandinHttpServer::incomingConnection(qintptr descriptor)
{
    auto *socket = new QTcpSocket(this);
    if (!socket->setSocketDescriptor(descriptor)) {
        delete socket;
        return;
    }
    myBuffers.insert(socket, QByteArray());
    connect(socket, &QTcpSocket::readyRead, this, [this, socket] { readFrom(socket); });
    // Dropping the entry here too keeps myBuffers from holding a pointer to a socket about to be
    // deleted.
    connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
        myBuffers.remove(socket);
        socket->deleteLater();
    });
}

void StandinHttpServer::readFrom(QTcpSocket *socket)
{
    auto buffer = myBuffers.find(socket);
    if (buffer == myBuffers.end())
        return; // answered already: one request per connection
    buffer->append(socket->readAll());
    // Nothing is parsed until the blank line that ends the headers has arrived; until then the
    // bytes wait for the next readyRead.
    const qsizetype headerEnd = buffer->indexOf("\r\n\r\n");
    if (headerEnd < 0)
        return;

    Request request;
    // Lines split on '\n' keep their '\r', which trimmed() removes from the request line and from
    // each name and value.
    const QList<QByteArray> lines = buffer->left(headerEnd).split('\n');
    const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
    request.method = requestLine.value(0);
    request.target = requestLine.value(1);
    qsizetype contentLength = 0;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(':');
        // Lines without a colon, or starting with one, are skipped.
        if (colon <= 0)
            continue;
        const QByteArray name = lines[i].left(colon).trimmed();
        const QByteArray value = lines[i].mid(colon + 1).trimmed();
        request.headers.append({name, value});
        if (name.compare("Content-Length", Qt::CaseInsensitive) == 0)
            contentLength = value.toLongLong();
    }
    const qsizetype bodyStart = headerEnd + 4;
    // With headerEnd 40 and Content-Length 10, the body starts at 44, so 54 bytes must be
    // buffered; with 50 the method waits for more.
    if (buffer->size() - bodyStart < contentLength)
        return;
    request.body = buffer->mid(bodyStart, contentLength);
    // Erasing the entry makes readFrom ignore anything more the client sends on this connection.
    myBuffers.erase(buffer);

    myRequests.append(request);
    // The route is copied before the signal, so a handler that changes routes only affects later
    // requests.
    const Route route = myRoutes.value(request.path());
    Q_EMIT RequestReceived(request);
    answer(socket, route);
}

void StandinHttpServer::answer(QTcpSocket *socket, const Route &route)
{
    // Content-Length counts the whole body even when it is trickled; Silence and CloseWithoutReply
    // never send this head.
    const QByteArray head = "HTTP/1.0 " + QByteArray::number(route.status) + ' ' + reasonPhrase(route.status)
                            + "\r\nContent-Type: " + route.contentType
                            + "\r\nContent-Length: " + QByteArray::number(route.body.size())
                            + (route.location.isEmpty() ? QByteArray() : "\r\nLocation: " + route.location)
                            + "\r\nConnection: close\r\n\r\n";
    switch (route.behaviour) {
    case Behaviour::Reply:
        socket->write(head + route.body);
        socket->disconnectFromHost();
        break;
    // The connection stays open until the client gives up.
    case Behaviour::Silence:
        break;
    case Behaviour::CloseWithoutReply:
        socket->disconnectFromHost();
        break;
    case Behaviour::Trickle:
        socket->write(head);
        trickle(socket, route.body, route.intervalMs);
        break;
    case Behaviour::Endless:
        stream(socket, route);
        break;
    }
}

void StandinHttpServer::trickle(QTcpSocket *socket, QByteArray rest, int intervalMs)
{
    // As a child of the socket, the timer goes with it. A body "abc" at 100 ms goes out as three
    // one-byte writes, and the connection closes after about 300 ms.
    auto *timer = new QTimer(socket);
    timer->setInterval(intervalMs);
    connect(timer, &QTimer::timeout, socket, [socket, timer, rest]() mutable {
        socket->write(rest.left(1));
        rest.remove(0, 1);
        if (rest.isEmpty()) {
            timer->stop();
            socket->disconnectFromHost();
        }
    });
    timer->start();
}

void StandinHttpServer::stream(QTcpSocket *socket, const Route &route)
{
    // Chunked framings use HTTP/1.1 with Transfer-Encoding. The other two use HTTP/1.0 with
    // "Connection: close", and HugeLength also promises a body of 2000000000 bytes that never
    // ends.
    const bool chunked = route.framing == Framing::Chunked || route.framing == Framing::ByteChunks;
    QByteArray framing = "\r\nConnection: close";
    if (chunked)
        framing = "\r\nTransfer-Encoding: chunked";
    else if (route.framing == Framing::HugeLength)
        framing += "\r\nContent-Length: 2000000000";
    const QByteArray head = (chunked ? "HTTP/1.1 " : "HTTP/1.0 ") + QByteArray::number(route.status) + ' '
                            + reasonPhrase(route.status) + "\r\nContent-Type: " + route.contentType + framing
                            + "\r\n\r\n";
    static const QByteArray block(64 * 1024, '\n');
    // 65536 / 6 gives 10922 chunks of one byte each, 65532 bytes per piece.
    static const QByteArray byteChunks = QByteArray("1\r\ny\r\n").repeated(block.size() / 6);
    // In plain chunked framing a piece is "10000\r\n", the 65536 newlines, then "\r\n".
    const QByteArray piece = route.framing == Framing::ByteChunks ? byteChunks
                             : chunked ? QByteArray::number(block.size(), 16) + "\r\n" + block + "\r\n"
                                       : block;

    // Only what the system has taken counts; the socket's own buffer is kept
    // small, so that it stays close to what the client could have read.
    auto open = std::make_shared<bool>(true);
    myEndlessMostOpen = std::max(myEndlessMostOpen.load(), ++myEndlessOpen);
    // Starts at one piece, for the piece written at the end of this method.
    auto sent = std::make_shared<qint64>(piece.size());
    connect(socket, &QTcpSocket::bytesWritten, this, [this, socket, open, sent, piece, route](qint64 bytes) {
        if (!*open)
            return;
        myEndlessBytesSent += bytes;
        // Only whole pieces are written, so the total can pass stopAfter: with 100000, a second
        // piece is still written (131072), then nothing more.
        if (route.stopAfter > 0 && *sent >= route.stopAfter)
            return;
        // A new piece is queued only while less than one piece waits, keeping the socket's buffer
        // near one piece.
        if (socket->bytesToWrite() < piece.size()) {
            socket->write(piece);
            *sent += piece.size();
        }
    });
    // The open flag makes this run once per stream, however many signals arrive; later
    // bytesWritten calls are then ignored too.
    const auto closed = [this, socket, open] {
        if (!*open)
            return;
        *open = false;
        --myEndlessOpen;
        ++myEndlessClosed;
        socket->abort();
    };
    connect(socket, &QTcpSocket::errorOccurred, this, closed);
    connect(socket, &QTcpSocket::readChannelFinished, this, closed);
    // The first writes start the bytesWritten chain that keeps the stream going.
    socket->write(head);
    socket->write(piece);
}
