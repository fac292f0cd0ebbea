#pragma once

#include "VxHTTPRequest.h"
#include "core/Dictionary.h"
#include "platform/socket/TCPSocket.h"

#include <QByteArray>
#include <QString>

class VxHTTPServer;
class VxPagePortlet;

// The server side of one TCP connection of the web site. It collects the
// bytes of each request, has them parsed, answers files itself and pages
// through the page dispatch, and writes every reply (header and body) in one
// piece. Requests on one connection are answered one at a time, in order.
class VxQELConnection : public TCPSocket
{
    Q_OBJECT
public:
    explicit VxQELConnection(VxHTTPServer *server);
    ~VxQELConnection() override;

    // Fields, in declaration order.
    QString cmd;            // method of the current request
    Dictionary myParmsDict; // parameters of the current request
    QString param;          // query of the current request line
    VxHTTPServer *myServer = nullptr;
    Dictionary myCookies; // cookies of the current request, plus those the handling sets
    VxPagePortlet *myPortlet_Board = nullptr;
    QString myUserID;   // Basic credentials of the current request only
    QString myPassword;
    VxPagePortlet *myPortlet_Tasks = nullptr;
    int myHTTPReceiveState = 1; // 1: waiting for a header, 2: reading a body
    QByteArray myCurrentHTTPHeader;
    QByteArray myCurrentHTTPContentData;
    qint64 myRemainingContentLength = 0;
    QByteArray myCurrentCotentEncoding;
    bool myCloseConnectionAfterDone = true;

    // Answers one complete request with exactly one write.
    void ProcessHeaders(const VxHTTPRequest &request);
    // The reply header for a status, the body (only measured) and a content type.
    QByteArray GetReplyHeader(int status, const QByteArray &body, const QByteArray &type) const;
    // The finished page for an operation; the page side may ask for another
    // status than 200 (read back by the handling).
    QString ProcessContentPage(const QString &op, const QString &query);
    // Fills myCookies, myUserID and myPassword from the request.
    void ParseCookies(const VxHTTPRequest &request);
    void GetParmsFromGETHeader(const VxHTTPRequest &request);
    void GetParmsFromPOSTContent(const QByteArray &content);

    // Called by the server once the connection is attached.
    void Event_Connected();
    // Whether the connection kept the server waiting past its time-out.
    bool Expired(qint64 now) const;

    static QByteArray ReasonPhrase(int status);

protected:
    void Event_DataAvailable() override;
    void Event_BytesSent(qint64 count) override;
    void Event_SendComplete(bool userAborted) override;

private:
    void ProcessBuffer();
    // Counts the replies that are out and closes when the last one was.
    void RepliesSent();
    void HandleRequest(VxHTTPRequest &request);
    void ProcessWhenAllowed(const VxHTTPRequest &request);
    void Refuse(int status, const QString &reason);
    void StartPhase(int limitMs);
    QByteArray ErrorPage();

    QByteArray myBuffer;        // received, not yet answered
    bool myBufferHasLineEnd = false;
    qsizetype myNeeded = 0;     // size the buffer must reach before parsing again
    bool myInProcess = false;   // guards against re-entry
    bool myWaiting = false;     // a slowed-down password check is pending
    bool myClosing = false;     // the last reply is written; read nothing more
    int myRepliesUnsent = 0;    // replies written but not yet sent
    int myRequestsServed = 0;
    int myPageStatus = 200;
    qint64 myPhaseStart = 0;
    int myPhaseLimitMs = 0;
    VxHTTPRequest myDeferred; // the request whose password check waits
};
