#pragma once

#include "HTTPReplyParser.h"

#include <QAbstractSocket>
#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QTimer>
#include <QUrl>

class QEventLoop;
class QTcpSocket;

// An HTTP client for one request at a time, in two forms:
// - asynchronous: Get(url) or Post(url) returns at once; the outcome arrives
//   later as exactly one PageReceived or one Error;
// - synchronous: Get(url, seconds) or Post(url, seconds) returns the reply
//   body once the reply is complete or the request has failed. It waits in a
//   local event loop, so windows keep painting and timers keep firing; with
//   the yield setting on, user input and everything else is delivered too.
//
// A complete reply is a page whatever its HTTP status; the callers judge the
// status. A server that closes before a complete reply, a failed connection
// and a time-out are errors. Starting a request, Close() and destroying the
// client end the request before it without any outcome, and close its
// connection at once.
//
// Each request has a connection of its own, HTTP/1.1 over TCP or TLS, and
// sends its request once. Redirects with 301, 302 and 303 are followed with
// a GET, to http or https but never from https to http, at most 50 times; a
// 307 or 308, which would send the same request again, is the page.
// What a request holds is the socket's read buffer (64 KiB) and the body
// within its limit, however the server cuts the body up.
class HTTPSocket : public QObject
{
    Q_OBJECT
public:
    using Headers = QList<QPair<QByteArray, QByteArray>>;
    using FormData = QList<QPair<QString, QString>>;

    // Error codes besides 0 (no error).
    enum : int {
        TimedOut = -1,      // no progress within the time-out
        OtherError = 100,   // any other failure of the connection or the protocol
        LostConnection = 102, // refused, or closed before the reply was complete
        HostNotFound = 103, // the host name could not be resolved
        TooLarge = 104,     // the reply's body grew past the limit
    };

    explicit HTTPSocket(QObject *parent = nullptr);
    ~HTTPSocket() override;

    // With yield on, a synchronous call delivers every event while it waits;
    // with it off, user input waits until the call returns.
    bool Yield() const { return myYield; }
    void SetYield(bool on) { myYield = on; }

    // Seconds without progress (connecting, sending, receiving) after which an
    // asynchronous request fails with TimedOut; 0 waits for ever.
    int Timeout() const { return myTimeoutSeconds; }
    void SetTimeout(int seconds) { myTimeoutSeconds = seconds; }

    // Bytes of a reply's body past which the request ends with TooLarge, so
    // that a server cannot make the client hold more, however late the event
    // loop gets to the reply; 0 takes any size. The body counts as it
    // travels, with its chunk framing and trailers.
    // A length announced past the limit ends the request before its body.
    qint64 MaxBodyBytes() const { return myMaxBodyBytes; }
    void SetMaxBodyBytes(qint64 bytes) { myMaxBodyBytes = bytes; }

    // The form that the next Post sends, as application/x-www-form-urlencoded
    // in the given order.
    void SetFormData(const FormData &form);

    void Get(const QUrl &url);
    void Post(const QUrl &url);
    QByteArray Get(const QUrl &url, int timeoutSeconds);
    QByteArray Post(const QUrl &url, int timeoutSeconds);

    // Ends the running request, if any, without an outcome.
    void Close();
    bool IsBusy() const { return myBusy; }

    // Of the last finished request: 0 after a complete reply, else the code
    // of its error; the HTTP status of its reply, 0 when there was none.
    int ErrorCode() const { return myErrorCode; }
    int HTTPStatusCode() const { return myHTTPStatus; }

Q_SIGNALS:
    void PageReceived(const QUrl &url, int httpStatus, const HTTPSocket::Headers &headers, const QByteArray &body);
    void Error(int code);

private:
    void start(const QUrl &url, bool post, int timeoutSeconds);
    // Opens the connection for the request to the address (the first, or
    // where a redirect leads).
    void open(const QUrl &url);
    void sendRequest();
    QByteArray wait();
    // Reads what has arrived on the connection into the reply.
    void readArrived();
    void connectionEnded(QAbstractSocket::SocketError error);
    // Acts on the reply as far as it has come.
    void replyRead(HTTPReplyParser::Stage stage);
    void redirect(const QByteArray &location);
    // Restarts the wait for progress.
    void progressed();
    // Aborts the connection, if any: the server sees it closed at once.
    void endConnection();
    // Ends the running request with the error.
    void fail(int code);

    QTcpSocket *mySocket = nullptr;
    // Counts the connections opened, so that what one of them left queued
    // is not taken for another's.
    quint64 myConnection = 0;
    HTTPReplyParser myReply;
    QTimer myProgressTimer;
    QUrl myUrl; // where the running request is asked now
    bool myPost = false;
    int myRedirectsLeft = 0;
    int myRequestTimeoutSeconds = 0;
    bool myBusy = false;
    QByteArray myFormBody;
    bool myYield = false;
    int myTimeoutSeconds = 0;
    qint64 myMaxBodyBytes = 0;
    int myErrorCode = 0;
    int myHTTPStatus = 0;
    QEventLoop *myWaitLoop = nullptr;
};
