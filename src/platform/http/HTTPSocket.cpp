#include "HTTPSocket.h"

#include <QEventLoop>
#include <QHostAddress>
#include <QNetworkProxy>
#include <QPointer>
#include <QSslSocket>
#include <QTcpSocket>

#include <utility>

namespace {

// One name or value of a form body. Beyond what form encoding needs, the
// punctuation that the maker's endpoint has always received escaped ("-" and
// "_" included) stays escaped; characters outside ASCII travel as UTF-8
// percent-escapes, which every form decoder reads back.
QByteArray formEscape(const QString &text)
{
    static const QByteArray keep = " .@:;?'\"<>|";
    static const QByteArray escape = "-_~";
    return text.toUtf8().toPercentEncoding(keep, escape).replace(' ', '+');
}

QByteArray formBody(const HTTPSocket::FormData &form)
{
    QByteArray body;
    for (const auto &[name, value] : form) {
        if (!body.isEmpty())
            body += '&';
        body += formEscape(name) + '=' + formEscape(value);
    }
    return body;
}

bool isLoopback(const QUrl &url)
{
    const QString host = url.host();
    return host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0 || QHostAddress(host).isLoopback();
}

constexpr int kMaxRedirects = 50;
// What the socket may hold that this thread has not read yet; past it the
// system holds the rest, and the server waits.
constexpr qint64 kReadBufferBytes = 64 * 1024;

bool isWebAddress(const QUrl &url)
{
    return url.isValid() && !url.host().isEmpty()
           && (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https"));
}

int errorCodeOf(QAbstractSocket::SocketError error)
{
    switch (error) {
    case QAbstractSocket::ConnectionRefusedError:
    case QAbstractSocket::RemoteHostClosedError:
        return HTTPSocket::LostConnection;
    case QAbstractSocket::HostNotFoundError:
        return HTTPSocket::HostNotFound;
    default:
        return HTTPSocket::OtherError;
    }
}

QByteArray requestHead(const QUrl &url, bool post, qsizetype bodySize)
{
    QUrl target = url;
    if (target.path().isEmpty())
        target.setPath(QStringLiteral("/"));
    QUrl host = url;
    host.setUserInfo(QString());
    QByteArray head = (post ? "POST " : "GET ")
                      + target.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority | QUrl::RemoveFragment
                                         | QUrl::NormalizePathSegments)
                      + " HTTP/1.1\r\nHost: " + host.authority(QUrl::FullyEncoded).toLatin1()
                      // what the maker's server and the chart service have always been sent
                      + "\r\nUser-Agent: Mozilla/5.0\r\nConnection: close\r\n";
    if (post)
        head += "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: " + QByteArray::number(bodySize)
                + "\r\n";
    return head + "\r\n";
}

} // namespace

HTTPSocket::HTTPSocket(QObject *parent) : QObject(parent)
{
    myProgressTimer.setSingleShot(true);
    connect(&myProgressTimer, &QTimer::timeout, this, [this] { fail(TimedOut); });
}

HTTPSocket::~HTTPSocket() { Close(); }

void HTTPSocket::SetFormData(const FormData &form) { myFormBody = formBody(form); }

void HTTPSocket::Get(const QUrl &url) { start(url, false, myTimeoutSeconds); }

void HTTPSocket::Post(const QUrl &url) { start(url, true, myTimeoutSeconds); }

QByteArray HTTPSocket::Get(const QUrl &url, int timeoutSeconds)
{
    start(url, false, timeoutSeconds);
    return wait();
}

QByteArray HTTPSocket::Post(const QUrl &url, int timeoutSeconds)
{
    start(url, true, timeoutSeconds);
    return wait();
}

void HTTPSocket::Close()
{
    endConnection();
    myProgressTimer.stop();
    myReply = HTTPReplyParser();
    myBusy = false;
    if (myWaitLoop)
        myWaitLoop->quit();
}

void HTTPSocket::start(const QUrl &url, bool post, int timeoutSeconds)
{
    Close();
    myErrorCode = 0;
    myHTTPStatus = 0;
    myBusy = true;
    myPost = post;
    myRedirectsLeft = kMaxRedirects;
    myRequestTimeoutSeconds = timeoutSeconds;
    open(url);
}

void HTTPSocket::open(const QUrl &url)
{
    endConnection();
    myUrl = url;
    myReply = HTTPReplyParser(myMaxBodyBytes);
    progressed();
    const quint64 connection = myConnection;
    if (!isWebAddress(url)) {
        // Told from the event loop all the same, as every outcome is.
        QMetaObject::invokeMethod(
            this, [this, connection] {
                if (connection == myConnection)
                    fail(OtherError);
            },
            Qt::QueuedConnection);
        return;
    }
    const bool secure = url.scheme() == QLatin1String("https");
    QSslSocket *tls = secure ? new QSslSocket(this) : nullptr;
    mySocket = secure ? tls : new QTcpSocket(this);
    mySocket->setReadBufferSize(kReadBufferBytes);
    // A proxy from the environment must never carry a request for this machine.
    mySocket->setProxy(isLoopback(url) ? QNetworkProxy(QNetworkProxy::NoProxy)
                                       : QNetworkProxy(QNetworkProxy::DefaultProxy));
    connect(mySocket, &QAbstractSocket::readyRead, this, &HTTPSocket::readArrived);
    connect(mySocket, &QAbstractSocket::stateChanged, this, &HTTPSocket::progressed);
    connect(mySocket, &QAbstractSocket::bytesWritten, this, &HTTPSocket::progressed);
    if (tls)
        connect(tls, &QSslSocket::encrypted, this, &HTTPSocket::sendRequest);
    else
        connect(mySocket, &QAbstractSocket::connected, this, &HTTPSocket::sendRequest);
    // A socket may report a failure while it starts to connect; queued, it
    // reaches the caller from the event loop like every other outcome.
    const auto ended = [this, connection](QAbstractSocket::SocketError error) {
        if (connection == myConnection)
            connectionEnded(error);
    };
    connect(mySocket, &QAbstractSocket::errorOccurred, this, ended, Qt::QueuedConnection);
    connect(
        mySocket, &QAbstractSocket::disconnected, this, [ended] { ended(QAbstractSocket::RemoteHostClosedError); },
        Qt::QueuedConnection);
    const quint16 defaultPort = secure ? 443 : 80;
    if (tls)
        tls->connectToHostEncrypted(url.host(QUrl::FullyEncoded), quint16(url.port(defaultPort)));
    else
        mySocket->connectToHost(url.host(QUrl::FullyEncoded), quint16(url.port(defaultPort)));
}

void HTTPSocket::sendRequest()
{
    if (!mySocket)
        return;
    mySocket->write(requestHead(myUrl, myPost, myFormBody.size()) + (myPost ? myFormBody : QByteArray()));
}

void HTTPSocket::readArrived()
{
    if (!mySocket)
        return;
    progressed();
    // At most the read buffer, so that one turn of the event loop reads
    // no more than that of each connection.
    replyRead(myReply.Feed(mySocket->readAll()));
}

void HTTPSocket::connectionEnded(QAbstractSocket::SocketError error)
{
    if (!mySocket)
        return;
    // What came with the end counts too.
    HTTPReplyParser::Stage stage = myReply.Feed(mySocket->readAll());
    if (stage == HTTPReplyParser::Stage::Head || stage == HTTPReplyParser::Stage::Body)
        stage = myReply.Close();
    if (stage == HTTPReplyParser::Stage::Head || stage == HTTPReplyParser::Stage::Body)
        return fail(errorCodeOf(error));
    replyRead(stage);
}

void HTTPSocket::replyRead(HTTPReplyParser::Stage stage)
{
    const int status = myReply.Status();
    if (myReply.HeadComplete() && (status == 301 || status == 302 || status == 303)
        && !myReply.Header("Location").isEmpty())
        return redirect(myReply.Header("Location"));
    switch (stage) {
    case HTTPReplyParser::Stage::Head:
    case HTTPReplyParser::Stage::Body:
        return;
    case HTTPReplyParser::Stage::Malformed:
        return fail(OtherError);
    case HTTPReplyParser::Stage::TooLarge:
        return fail(TooLarge);
    case HTTPReplyParser::Stage::Complete:
        break;
    }
    const HTTPReplyParser::Headers headers = myReply.HeaderFields();
    const QByteArray body = myReply.TakeBody();
    const QUrl url = myUrl;
    Close();
    myHTTPStatus = status;
    myErrorCode = 0;
    Q_EMIT PageReceived(url, status, headers, body);
}

void HTTPSocket::redirect(const QByteArray &location)
{
    const QUrl target = myUrl.resolved(QUrl::fromEncoded(location));
    // A redirect must not take the request off an encrypted connection.
    if (!isWebAddress(target) || myRedirectsLeft == 0
        || (myUrl.scheme() == QLatin1String("https") && target.scheme() != QLatin1String("https")))
        return fail(OtherError);
    --myRedirectsLeft;
    myPost = false;
    open(target);
}

void HTTPSocket::progressed()
{
    if (myBusy && myRequestTimeoutSeconds > 0)
        myProgressTimer.start(myRequestTimeoutSeconds * 1000);
}

void HTTPSocket::endConnection()
{
    ++myConnection;
    QTcpSocket *socket = std::exchange(mySocket, nullptr);
    if (!socket)
        return;
    socket->disconnect(this);
    socket->abort();
    // It may be the sender of the signal being handled.
    socket->deleteLater();
}

QByteArray HTTPSocket::wait()
{
    if (!myBusy)
        return QByteArray();
    QByteArray body;
    QEventLoop loop;
    connect(this, &HTTPSocket::PageReceived, &loop,
            [&](const QUrl &, int, const Headers &, const QByteArray &page) { body = page; });
    // The client may be destroyed while it waits (its window closed); the
    // loop then ends and nothing of the client is touched again.
    connect(this, &QObject::destroyed, &loop, &QEventLoop::quit);
    QPointer<HTTPSocket> self(this);
    myWaitLoop = &loop;
    loop.exec(myYield ? QEventLoop::AllEvents : QEventLoop::ExcludeUserInputEvents);
    if (self)
        myWaitLoop = nullptr;
    return body;
}

void HTTPSocket::fail(int code)
{
    Close();
    myErrorCode = code;
    Q_EMIT Error(code);
}
