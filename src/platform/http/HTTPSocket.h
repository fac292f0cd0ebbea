#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QUrl>

class QEventLoop;
class QNetworkAccessManager;
class QNetworkReply;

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
// client end the request before it without any outcome.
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
    // loop gets to the reply; 0 takes any size.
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
    bool IsBusy() const { return myReply != nullptr; }

    // Of the last finished request: 0 after a complete reply, else the code
    // of its error; the HTTP status of its reply, 0 when there was none.
    int ErrorCode() const { return myErrorCode; }
    int HTTPStatusCode() const { return myHTTPStatus; }

Q_SIGNALS:
    void PageReceived(const QUrl &url, int httpStatus, const HTTPSocket::Headers &headers, const QByteArray &body);
    void Error(int code);

private:
    void start(const QUrl &url, bool post, int timeoutSeconds);
    QByteArray wait();
    // Takes what has arrived of the body off the reply, up to one byte past
    // the limit; past it the request ends with TooLarge.
    void readArrived();
    void replyFinished();
    // Ends the running request with the error.
    void fail(int code);

    QNetworkAccessManager *myManager = nullptr;
    QNetworkReply *myReply = nullptr;
    QByteArray myFormBody;
    QByteArray myBody; // of the running request, as far as it has arrived
    bool myYield = false;
    int myTimeoutSeconds = 0;
    qint64 myMaxBodyBytes = 0;
    int myErrorCode = 0;
    int myHTTPStatus = 0;
    QEventLoop *myWaitLoop = nullptr;
};
