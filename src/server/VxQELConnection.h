#pragma once

#include "VxHTTPRequest.h"
#include "VxKeptReplies.h"
#include "core/Dictionary.h"
#include "platform/socket/TCPSocket.h"

#include <QByteArray>
#include <QHostAddress>
#include <QString>
#include <memory>
#include <optional>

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
//
// The connection lives in the thread that serves it: there it reads, parses
// and writes, and answers what needs only the kept replies, the snapshot,
// the built-in pages and the settings. A request whose answer needs the main
// thread's objects (database, live cards, fetches, status list, log,
// password checks) is answered there while the connection waits, and its
// reply comes back to be written in turn.
class VxQELConnection : public TCPSocket
{
    Q_OBJECT
public:
    // The server it belongs to, the preferences it reads on every request
    // and the page generator of its pages (null while there is none).
    VxQELConnection(VxHTTPServer *server, VxPreferences *preferences, VxQELXHTML *pages,
                    VxModelDB_Qvzt *database);
    ~VxQELConnection() override;

    // Whether the connection kept the server waiting past its time-out.
    bool Expired(qint64 now) const;
    // Between requests, with nothing unread and nothing of its replies left
    // to send, in the system's send queue neither.
    bool IsIdle() const override;
    qint64 UnfinishedRequestSince() const override;

protected:
    void Event_Attached() override;
    void Event_Check(qint64 now) override;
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
        bool kept = false;    // the body is a kept reply's, shared
    };

    // One request with what the connection knows of it, copied so that it
    // can be answered on another thread.
    struct Ask
    {
        VxHTTPRequest request;
        // What of the query can shape a page that may be kept (see
        // VxPageDispatch::ShapingQuery); the page is made from this alone.
        QByteArray shapingQuery;
        // Its parameters, read once for the request and handed to its page,
        // and the key of its kept reply (both only for what may be kept).
        Dictionary params;
        QByteArray key;
        QHostAddress localAddress;
        quint16 localPort = 0;
        QHostAddress peerAddress;
        bool keepAlive = false;
        int requestsServed = 0;
        // Whether the site asks for a password, read once for the request,
        // and the state of the settings (and all else a kept reply shows)
        // taken just before it: a reply kept as open to all must have been
        // made under settings that asked no password.
        bool reqAuth = false;
        VxKeptReplies::Stamp stamp;
        // The status of a fetch the request waited for and that failed.
        int failedFetch = 0;
        // The portlets stay while a request of theirs is answered elsewhere.
        std::shared_ptr<VxPortlet_Board> board;
        std::shared_ptr<VxPortlet_Tasks> tasks;
    };
    // What answering a request came to.
    struct Outcome
    {
        enum class Kind { Reply, WaitForPassword, WaitForFetch };
        Kind kind = Kind::Reply;
        QByteArray head;
        QByteArray body;
        bool shared = false; // the body is a kept reply's
        qint64 waitMs = 0;
    };

    static bool Keepable(const VxHTTPRequest &request);
    // The reply kept for a request like this one, when it may be written
    // without asking the main thread.
    // key becomes the kept reply's key.
    std::optional<Outcome> KeptOutcome(const VxHTTPRequest &request, const QByteArray &shapingQuery,
                                       QByteArray &key) const;

    void ProcessBuffer();
    // Counts the replies that are out.
    void RepliesSent();
    void HandleRequest(const VxHTTPRequest &request);
    // Answers one complete request, here or on the main thread, with
    // exactly one write.
    void ProcessHeaders(const VxHTTPRequest &request, int failedFetch = 0);
    // Where the answer to a request that asks no password is made: here,
    // from what the serving threads may read (person pages and vCards
    // included); or on the main thread.
    enum class Maker { Here, MainThread };
    Maker MakerOf(const VxHTTPRequest &request, const Dictionary &params) const;
    // Reads only what does not change while the connection lives, so that
    // it may run on the main thread (or here, for what MakerOf allows).
    Outcome Respond(const Ask &ask) const;
    // Back in the connection's thread: writes the reply, or waits.
    void Deliver(const VxHTTPRequest &request, const Outcome &outcome);
    Reply Answer(const Ask &ask, VxPageRequest &page) const;
    void FetchEnded(const VxHTTPRequest &request, int status);
    static Reply ErrorReply(int status, VxPageRequest &page);
    QByteArray GetReplyHeader(const Reply &reply, const VxPageRequest &page, bool keepAlive,
                              int requestsServed) const;
    void Refuse(int status, const QString &reason);
    // Sets myWaiting; the connection stays open for the reply it waits for.
    void Wait(bool waiting);
    void StartPhase(int limitMs);

    VxHTTPServer *const myServer;
    VxPreferences *const myPreferences;
    VxQELXHTML *const myPages;
    // The connection's own portlets, for its whole life.
    const std::shared_ptr<VxPortlet_Board> myPortlet_Board;
    const std::shared_ptr<VxPortlet_Tasks> myPortlet_Tasks;
    bool myCloseConnectionAfterDone = true;

    QByteArray myBuffer;        // received, not yet answered
    bool myBufferHasLineEnd = false;
    qsizetype myNeeded = 0;     // size the buffer must reach before parsing again
    bool myInProcess = false;   // guards against re-entry
    bool myWaiting = false;     // a slowed-down password check, a fetch or the main thread is pending
    qint64 myFetchWaitSince = -1; // while the request waits on a fetch: since when (Now)
    // While the request waits on a slowed password check: since when (Now),
    // over every wait it takes.
    qint64 myPasswordWaitSince = -1;
    int myRepliesUnsent = 0;    // replies written but not yet sent
    int myRequestsServed = 0;
    // What every kept reply's key of this connection begins with.
    mutable QByteArray myKeyPrefix;
    qint64 myPhaseStart = 0;
    int myPhaseLimitMs = 0;
};
