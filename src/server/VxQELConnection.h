#pragma once

#include "VxHTTPRequest.h"
#include "platform/socket/TCPSocket.h"

#include <QByteArray>
#include <QString>
#include <memory>

class VxHTTPServer;
class VxModelDB_Qvzt;
class VxPortlet_Board;
class VxPortlet_Tasks;
class VxPreferences;
class VxQELXHTML;
struct VxPageRequest;

// The server side of one TCP connection of the web site. It collects the
// bytes of each request, has them parsed, checks the password, has the page
// dispatch make the reply and writes it (header and body) in one piece.
// Requests on one connection are answered one at a time, in order; what a
// request brings lives only until its reply is written.
class VxQELConnection : public TCPSocket
{
    Q_OBJECT
public:
    // The server it belongs to, the preferences it reads on every request
    // and the page generator of its pages (null while there is none).
    VxQELConnection(VxHTTPServer *server, VxPreferences *preferences, VxQELXHTML *pages,
                    VxModelDB_Qvzt *database);
    ~VxQELConnection() override;

    // Called by the server once the connection is attached.
    void Event_Connected();
    // Whether the connection kept the server waiting past its time-out.
    bool Expired(qint64 now) const;
    // Between requests, with nothing unread and nothing unsent.
    bool IsIdle() const override;

protected:
    void Event_DataAvailable() override;
    void Event_BytesSent(qint64 count) override;
    void Event_SendComplete(bool userAborted) override;

private:
    struct Reply
    {
        int status = 200;
        QByteArray type = "text/html";
        QByteArray body;
        bool pending = false; // waits for a fetch; answered when it ends
    };

    void ProcessBuffer();
    // Counts the replies that are out.
    void RepliesSent();
    void HandleRequest(const VxHTTPRequest &request);
    void ProcessWhenAllowed(const VxHTTPRequest &request);
    // Answers one complete request with exactly one write; failedFetch is
    // the status of a fetch the request waited for and that failed.
    void ProcessHeaders(const VxHTTPRequest &request, int failedFetch = 0);
    Reply Answer(const VxHTTPRequest &request, VxPageRequest &page, int failedFetch);
    void FetchEnded(const VxHTTPRequest &request, int status);
    Reply ErrorReply(int status, VxPageRequest &page);
    QByteArray GetReplyHeader(const Reply &reply, const VxPageRequest &page) const;
    void Refuse(int status, const QString &reason);
    void StartPhase(int limitMs);

    VxHTTPServer *myServer = nullptr;
    VxPreferences *myPreferences = nullptr;
    VxQELXHTML *myPages = nullptr;
    // The connection's own portlets, for its whole life.
    std::unique_ptr<VxPortlet_Board> myPortlet_Board;
    std::unique_ptr<VxPortlet_Tasks> myPortlet_Tasks;
    bool myCloseConnectionAfterDone = true;

    QByteArray myBuffer;        // received, not yet answered
    bool myBufferHasLineEnd = false;
    qsizetype myNeeded = 0;     // size the buffer must reach before parsing again
    bool myInProcess = false;   // guards against re-entry
    bool myWaiting = false;     // a slowed-down password check or a fetch is pending
    int myRepliesUnsent = 0;    // replies written but not yet sent
    int myRequestsServed = 0;
    qint64 myPhaseStart = 0;
    int myPhaseLimitMs = 0;
    VxHTTPRequest myDeferred; // the request whose password check waits
};
