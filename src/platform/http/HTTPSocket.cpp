#include "HTTPSocket.h"

#include "HTTPUploadBody.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>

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

int errorCodeOf(QNetworkReply::NetworkError error)
{
    switch (error) {
    case QNetworkReply::TimeoutError:
    case QNetworkReply::OperationCanceledError: // only the transfer time-out cancels a reply we still listen to
        return HTTPSocket::TimedOut;
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::ContentReSendError: // closed before the reply, and not sent again
        return HTTPSocket::LostConnection;
    case QNetworkReply::HostNotFoundError:
        return HTTPSocket::HostNotFound;
    default:
        return HTTPSocket::OtherError;
    }
}

// Errors that QNetworkReply raises for a complete reply with an HTTP error
// status: content (2xx) and server (4xx) errors in its numbering.
bool isStatusError(QNetworkReply::NetworkError error)
{
    return (error >= QNetworkReply::ContentAccessDenied && error <= QNetworkReply::UnknownContentError)
           || (error >= QNetworkReply::InternalServerError && error <= QNetworkReply::UnknownServerError);
}

} // namespace

HTTPSocket::HTTPSocket(QObject *parent) : QObject(parent), myManager(new QNetworkAccessManager(this)) {}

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
    if (myReply) {
        QNetworkReply *reply = myReply;
        myReply = nullptr;
        reply->disconnect(this);
        reply->abort();
        reply->deleteLater();
    }
    myBody.clear();
    if (myWaitLoop)
        myWaitLoop->quit();
}

void HTTPSocket::start(const QUrl &url, bool post, int timeoutSeconds)
{
    Close();
    myErrorCode = 0;
    myHTTPStatus = 0;

    QNetworkRequest request(url);
    if (timeoutSeconds > 0)
        request.setTransferTimeout(timeoutSeconds * 1000);
    // A proxy from the environment must never carry a request for this machine.
    myManager->setProxy(isLoopback(url) ? QNetworkProxy(QNetworkProxy::NoProxy)
                                        : QNetworkProxy(QNetworkProxy::DefaultProxy));
    // The network layer sends a request again by itself when the connection
    // closes before any reply, unless its body cannot be rewound: every
    // request goes with such a body, so that it is sent at most once.
    const QByteArray body = post ? myFormBody : QByteArray();
    if (post)
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/x-www-form-urlencoded"));
    request.setHeader(QNetworkRequest::ContentLengthHeader, body.size());
    request.setAttribute(QNetworkRequest::DoNotBufferUploadDataAttribute, true);
    auto *upload = new HTTPUploadBody(body);
    myReply = myManager->sendCustomRequest(request, post ? QByteArrayLiteral("POST") : QByteArrayLiteral("GET"), upload);
    upload->setParent(myReply);
    if (myMaxBodyBytes > 0) {
        // The network thread reads the socket for as long as the reply's
        // buffer takes more, however late this thread gets to the reply's
        // signals; bounded, a server that streams without end holds no more
        // than the limit in this process, and waits meanwhile. The bound
        // reaches the network thread only once the request has started,
        // which a request with a body does on the next turn of the event
        // loop: it is started now.
        QCoreApplication::sendPostedEvents(myReply, QEvent::MetaCall);
        myReply->setReadBufferSize(myMaxBodyBytes);
    }
    connect(myReply, &QNetworkReply::finished, this, &HTTPSocket::replyFinished);
    // The body is taken off the reply as it arrives, so that the reply's
    // buffer drains and the network thread reads on.
    connect(myReply, &QNetworkReply::readyRead, this, &HTTPSocket::readArrived);
    if (myMaxBodyBytes > 0) {
        // A length announced past the limit ends the request before its body.
        connect(myReply, &QNetworkReply::metaDataChanged, this, [this] {
            if (myReply && myReply->header(QNetworkRequest::ContentLengthHeader).toLongLong() > myMaxBodyBytes)
                fail(TooLarge);
        });
    }
    // A request that failed as it started (no proxy for it, say) is told
    // from the event loop all the same.
    if (myReply->isFinished())
        QMetaObject::invokeMethod(
            this, [this, reply = QPointer<QNetworkReply>(myReply)] {
                if (reply && reply == myReply)
                    replyFinished();
            },
            Qt::QueuedConnection);
}

void HTTPSocket::readArrived()
{
    if (!myReply)
        return;
    // Past the limit, one byte more than it tells enough.
    const qint64 room = myMaxBodyBytes > 0 ? myMaxBodyBytes + 1 - myBody.size() : myReply->bytesAvailable();
    myBody += myReply->read(qMin(room, myReply->bytesAvailable()));
    if (myMaxBodyBytes > 0 && myBody.size() > myMaxBodyBytes)
        fail(TooLarge);
}

QByteArray HTTPSocket::wait()
{
    if (!myReply)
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

void HTTPSocket::replyFinished()
{
    // What the reply still holds came with its end, and counts as well.
    readArrived();
    QNetworkReply *reply = myReply;
    if (!reply)
        return;
    myReply = nullptr;
    reply->deleteLater();
    if (myWaitLoop)
        myWaitLoop->quit();

    const QNetworkReply::NetworkError error = reply->error();
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const QByteArray body = std::exchange(myBody, QByteArray());
    if (status.isValid() && (error == QNetworkReply::NoError || isStatusError(error))) {
        myHTTPStatus = status.toInt();
        myErrorCode = 0;
        Q_EMIT PageReceived(reply->url(), myHTTPStatus, reply->rawHeaderPairs(), body);
        return;
    }
    // A reply without an HTTP status (another scheme) is no page either.
    myErrorCode = error == QNetworkReply::NoError ? int(OtherError) : errorCodeOf(error);
    Q_EMIT Error(myErrorCode);
}

void HTTPSocket::fail(int code)
{
    Close();
    myErrorCode = code;
    Q_EMIT Error(code);
}
