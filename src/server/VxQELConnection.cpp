#include "VxQELConnection.h"

#include "VxHTTPRequestParser.h"
#include "VxHTTPServer.h"
#include "VxPageDispatch.h"
#include "VxPageRequest.h"
#include "VxReplyHeader.h"
#include "core/VxAppServices.h"
#include "core/VxLogManager.h"
#include "core/VxLogMessage.h"
#include "core/VxPreferences.h"
#include "core/VxWinStub.h"
#include "core/VxYield.h"
#include "pages/VxQELXHTML.h"
#include "platform/database/SQLiteDatabase.h"
#include "portal/VxPortlet_Board.h"
#include "portal/VxPortlet_Tasks.h"

#include <QDateTime>
#include <QScopeGuard>
#include <QTimer>

namespace {

// Pipelined requests wait while this much of the replies is still unsent.
constexpr qint64 kBackPressureBytes = 1024 * 1024;
// How long a new connection may stay silent before a full pool may take it back.
constexpr qint64 kSilentGraceMs = 1000;
// Bytes the socket takes from the system before the connection reads them.
constexpr qint64 kReadBufferBytes = 64 * 1024;
// Used when even the error page cannot be built.
const QByteArray kLastResortPage = QByteArrayLiteral(
    "<html><head><title>None available.</title></head><body><p>None available.</p></body></html>");

// Request text bound for the owner's status list or the log: no control
// characters, and short.
QString printable(QByteArrayView text)
{
    QString out = QString::fromUtf8(text.first(qMin<qsizetype>(text.size(), 80)));
    for (QChar &c : out)
        if (c.category() == QChar::Other_Control)
            c = QLatin1Char('?');
    return out;
}

bool isMethod(const VxHTTPRequest &request, const char *name)
{
    return request.method.compare(name, Qt::CaseInsensitive) == 0;
}

} // namespace

VxQELConnection::VxQELConnection(VxHTTPServer *server, VxPreferences *preferences, VxQELXHTML *pages,
                                 VxModelDB_Qvzt *database)
    : TCPSocket(server), myServer(server), myPreferences(preferences), myPages(pages),
      myPortlet_Board(std::make_shared<VxPortlet_Board>(database)),
      myPortlet_Tasks(std::make_shared<VxPortlet_Tasks>(database))
{
}

VxQELConnection::~VxQELConnection() = default;

void VxQELConnection::Event_Attached()
{
    setReadBufferSize(kReadBufferBytes);
    StartPhase(myServer->myRequestTimeoutMs);
}

void VxQELConnection::Event_Check(qint64 now)
{
    // An idle kept-alive connection ends in order; one that stalls in the
    // middle of a request or a reply is cut off.
    if (Expired(now))
        IsIdle() ? Disconnect() : Abort();
}

void VxQELConnection::StartPhase(int limitMs)
{
    myPhaseStart = Now();
    myPhaseLimitMs = limitMs;
}

bool VxQELConnection::Expired(qint64 now) const
{
    if (myWaiting || IsClosing() || state() != QAbstractSocket::ConnectedState)
        return false;
    // A client that does not take its replies counts as silent too, also
    // while the system holds them: a reply in flight is not idle.
    if (Undelivered() > 0)
        return now - LastActivity() > myServer->myRequestTimeoutMs;
    return now - myPhaseStart > myPhaseLimitMs;
}

bool VxQELConnection::IsIdle() const
{
    return myRequestsServed > 0 && !myInProcess && !myWaiting && !IsClosing()
           && state() == QAbstractSocket::ConnectedState && myBuffer.isEmpty() && !HasUnreadInput()
           && Undelivered() == 0;
}

qint64 VxQELConnection::UnfinishedRequestSince() const
{
    // A request waiting on the chart service, or on a password check slowed
    // after wrong guesses, has had nothing written, and what it waits for
    // reaches it only through its inbox or its timer: a full pool may take it
    // back like one still arriving, so that a silent service or a guesser's
    // many connections cannot hold the places.
    qint64 waitingSince = myFetchWaitSince;
    if (myPasswordWaitSince >= 0 && (waitingSince < 0 || myPasswordWaitSince < waitingSince))
        waitingSince = myPasswordWaitSince;
    if (waitingSince >= 0 && myWaiting && !IsClosing() && state() == QAbstractSocket::ConnectedState
        && Unsent() == 0)
        return waitingSince;
    if (myInProcess || myWaiting || IsClosing() || state() != QAbstractSocket::ConnectedState || bytesToWrite() > 0)
        return -1;
    // Between two requests of a kept-alive connection nothing is unfinished;
    // nor is a request whose bytes are here, waiting to be read.
    if ((myBuffer.isEmpty() && myRequestsServed > 0) || HasUnreadInput())
        return -1;
    // A new client may still be on its way to its first byte (in a burst,
    // thousands connect before they write); one that has said nothing for a
    // while counts from its accept.
    if (myBuffer.isEmpty() && Now() - myPhaseStart < kSilentGraceMs)
        return -1;
    // Since the accept, or since the request's first byte.
    return myPhaseStart;
}

void VxQELConnection::Wait(bool waiting)
{
    myWaiting = waiting;
    // A peer that has sent all it will still gets this reply.
    HoldEnd(waiting);
}

void VxQELConnection::Event_DataAvailable() { ProcessBuffer(); }

void VxQELConnection::Event_BytesSent(qint64 count)
{
    Q_UNUSED(count);
    // Pipelined requests held back by unsent replies may go on.
    if (Unsent() > 0 && Unsent() <= kBackPressureBytes && !IsClosing())
        ProcessBuffer();
}

void VxQELConnection::Event_SendComplete(bool userAborted)
{
    Q_UNUSED(userAborted);
    RepliesSent();
    if (!IsClosing())
        ProcessBuffer();
}

void VxQELConnection::RepliesSent()
{
    if (myRepliesUnsent > 0) {
        myServer->AddRequests(myRepliesUnsent);
        myRepliesUnsent = 0;
    }
}

void VxQELConnection::ProcessBuffer()
{
    if (myInProcess)
        return;
    myInProcess = true;
    const VxHTTPRequestParser::Limits &limits = myServer->myLimits;
    while (!IsClosing() && !myWaiting && state() == QAbstractSocket::ConnectedState
           && Unsent() <= kBackPressureBytes) {
        if (bytesAvailable() > 0) {
            const QByteArray chunk = readAll();
            if (chunk.contains('\n'))
                myBufferHasLineEnd = true;
            if (myBuffer.isEmpty() && myBuffer.capacity() == 0) {
                // The first byte of a request starts its time-out.
                myBuffer = chunk;
                StartPhase(myServer->myRequestTimeoutMs);
            } else {
                myBuffer += chunk;
            }
        }
        if (myBuffer.isEmpty())
            break;
        // Parse again only when the new bytes can have completed something.
        if (myNeeded > 0 ? myBuffer.size() < myNeeded
                         : !myBufferHasLineEnd && myBuffer.size() <= limits.headerBytes)
            break;

        const VxHTTPRequestParser::Result r = VxHTTPRequestParser::Parse(myBuffer, limits);
        if (r.outcome == VxHTTPRequestParser::Outcome::Incomplete) {
            // The whole request's size is known once its header is: the body
            // is taken in without the buffer growing past it.
            if (r.needed > myBuffer.capacity())
                myBuffer.reserve(r.needed);
            myNeeded = r.needed;
            myBufferHasLineEnd = false;
            break;
        }
        if (r.outcome == VxHTTPRequestParser::Outcome::Error) {
            Refuse(r.status, r.reason);
            break;
        }
        // What follows the request starts the next one, in an array of its
        // own size: the room the request took goes with it.
        myBuffer = r.used >= myBuffer.size() ? QByteArray() : myBuffer.sliced(r.used);
        myNeeded = 0;
        myBufferHasLineEnd = !myBuffer.isEmpty();
        HandleRequest(r.request);
    }
    myInProcess = false;
    // Replies that went out at once raise no send event.
    if (myRepliesUnsent > 0 && Unsent() == 0 && state() == QAbstractSocket::ConnectedState)
        RepliesSent();
}

void VxQELConnection::HandleRequest(const VxHTTPRequest &request)
{
    ++myRequestsServed;
    myCloseConnectionAfterDone = !request.WantsKeepAlive()
                                 || myRequestsServed >= myServer->myMaxRequestsPerConnection
                                 || !myServer->IsListening();
    // A body of another type than form data brings no parameters.
    if (!request.body.isEmpty() && !request.HasFormBody())
        VxWinStub::StatusWindow_SetStatus(QStringLiteral("ERRO: Enc '") + printable(request.Field("Content-Type"))
                                          + QStringLiteral("'"));
    ProcessHeaders(request);
}

bool VxQELConnection::Keepable(const VxHTTPRequest &request)
{
    // Only what a link can ask for is kept and answered from the kept
    // replies; a form's post never is.
    return (isMethod(request, "GET") || isMethod(request, "HEAD")) && request.body.isEmpty();
}

std::optional<VxQELConnection::Outcome> VxQELConnection::KeptOutcome(const VxHTTPRequest &request,
                                                                     const QByteArray &shapingQuery,
                                                                     QByteArray &key) const
{
    if (!Keepable(request))
        return std::nullopt;
    VxPageRequest page;
    page.cookies = VxHTTPRequestParser::ParseCookies(request);
    if (!page.cookies.hasKey(QStringLiteral("style")))
        page.cookies.setValue(QStringLiteral("style"), QStringLiteral("1"));
    page.localAddress = localAddress();
    page.localPort = localPort();
    page.pages = myPages;
    if (myKeyPrefix.isEmpty())
        myKeyPrefix = VxKeptReplies::KeyPrefix(page);
    key = VxKeptReplies::KeyFor(myKeyPrefix, page, shapingQuery);
    const std::optional<VxKeptReplies::Reply> kept = myServer->myKeptReplies.Find(key);
    // A reply kept while the site asked for a password goes through the
    // password check on the main thread first.
    if (!kept || !kept->open)
        return std::nullopt;
    Reply reply;
    reply.status = kept->status;
    reply.type = kept->type;
    reply.body = kept->body;
    page.attachment = kept->attachment;
    Outcome outcome;
    outcome.head = GetReplyHeader(reply, page, !myCloseConnectionAfterDone, myRequestsServed);
    if (!isMethod(request, "HEAD"))
        outcome.body = reply.body;
    outcome.shared = true;
    return outcome;
}

void VxQELConnection::ProcessHeaders(const VxHTTPRequest &request, int failedFetch)
{
    const bool keepable = Keepable(request);
    const QByteArray shapingQuery = keepable ? VxPageDispatch::ShapingQuery(request.Query()) : QByteArray();
    Ask ask;
    // A reply kept from before is written here, in the connection's own
    // thread, while the settings it was made under hold.
    if (failedFetch == 0) {
        if (const std::optional<Outcome> kept = KeptOutcome(request, shapingQuery, ask.key)) {
            Deliver(request, *kept);
            return;
        }
    }
    ask.request = request;
    ask.shapingQuery = shapingQuery;
    if (keepable)
        ask.params = VxHTTPRequestParser::ParseParameters(shapingQuery);
    ask.localAddress = localAddress();
    ask.localPort = localPort();
    ask.peerAddress = peerAddress();
    ask.keepAlive = !myCloseConnectionAfterDone;
    ask.requestsServed = myRequestsServed;
    ask.failedFetch = failedFetch;
    ask.board = myPortlet_Board;
    ask.tasks = myPortlet_Tasks;
    // The stamp first: should the owner switch the password on after it,
    // the switch shows in the stamp, and the reply made with the decision
    // read now cannot be kept as open.
    ask.stamp = VxKeptReplies::CurrentStamp();
    ask.reqAuth = myPreferences && myPreferences->GetBool(QStringLiteral("reqAuth"));
    const Maker maker = ask.reqAuth ? Maker::MainThread : MakerOf(request, ask.params);
    if (thread() == myServer->thread() || maker == Maker::Here) {
        Deliver(request, Respond(ask));
        return;
    }
    // The requests behind this one wait with it, so replies keep their
    // order. The connection outlives the call: the server deletes it only
    // after it has handled what the connection queued before it closed.
    Wait(true);
    QMetaObject::invokeMethod(
        myServer,
        [this, ask, inbox = Inbox()] {
            const Outcome outcome = Respond(ask);
            inbox->Post([this, request = ask.request, outcome] { Deliver(request, outcome); });
        },
        Qt::QueuedConnection);
}

VxQELConnection::Maker VxQELConnection::MakerOf(const VxHTTPRequest &request, const Dictionary &params) const
{
    if (!Keepable(request))
        return Maker::MainThread;
    VxPageRequest page;
    page.params = params;
    page.pages = myPages;
    // A person's page or vCard reads its card file, which no thread reads
    // while it holds what another page needs.
    if (VxPageDispatch::SafeOffMainThread(page) || VxPageDispatch::ReadsCardFile(page))
        return Maker::Here;
    return Maker::MainThread;
}

VxQELConnection::Outcome VxQELConnection::Respond(const Ask &ask) const
{
    Outcome outcome;
    // After repeated wrong passwords the check waits; a request that waited
    // asks again, since another one may have taken the turn meanwhile. So an
    // address gets one check per wait, however many connections it opens.
    // The password a browser was let in with is known again and not held back.
    if (ask.reqAuth && ask.request.HasField("Authorization")) {
        outcome.waitMs =
            myServer->AdmitAuthCheck(ask.peerAddress, VxHTTPRequestParser::BasicCredentials(ask.request).password);
        if (outcome.waitMs > 0) {
            outcome.kind = Outcome::Kind::WaitForPassword;
            return outcome;
        }
    }
    VxYield::RequestScope scope;
    // Everything the request brought lives here, and goes with the reply.
    VxPageRequest page;
    Reply reply;
    try {
        page.method = QString::fromLatin1(ask.request.method);
        // A page that may be kept is made from the part of the query that
        // its key holds, so that it cannot show what the key leaves out.
        const bool keepable = Keepable(ask.request);
        // The parameters read for the decision where to make it; the request
        // is answered once, so the page may change them.
        page.params = keepable ? ask.params : VxHTTPRequestParser::ParseParameters(ask.request.ParameterText());
        page.cookies = VxHTTPRequestParser::ParseCookies(ask.request);
        page.query = QString::fromUtf8(keepable ? ask.shapingQuery : ask.request.Query());
        page.host = QString::fromUtf8(ask.request.Field("Host"));
        page.origin = QString::fromUtf8(ask.request.Field("Origin"));
        page.referer = QString::fromUtf8(ask.request.Field("Referer"));
        page.localAddress = ask.localAddress;
        page.localPort = ask.localPort;
        page.peerAddress = ask.peerAddress;
        page.board = ask.board.get();
        page.tasks = ask.tasks.get();
        page.pages = myPages;
        reply = Answer(ask, page);
    } catch (...) {
        reply = ErrorReply(500, page);
    }
    if (reply.pending) {
        outcome.kind = Outcome::Kind::WaitForFetch;
        return outcome;
    }
    outcome.head = GetReplyHeader(reply, page, ask.keepAlive, ask.requestsServed);
    // HEAD gets the header GET would get, body length included, and no body.
    if (!isMethod(ask.request, "HEAD"))
        outcome.body = reply.body;
    outcome.shared = reply.kept;
    return outcome;
}

void VxQELConnection::Deliver(const VxHTTPRequest &request, const Outcome &outcome)
{
    Wait(false);
    if (outcome.kind != Outcome::Kind::WaitForPassword)
        myPasswordWaitSince = -1;
    if (state() != QAbstractSocket::ConnectedState || IsClosing())
        return;
    switch (outcome.kind) {
    case Outcome::Kind::WaitForFetch:
        Wait(true); // FetchEnded goes on
        myFetchWaitSince = Now();
        return;
    case Outcome::Kind::WaitForPassword:
        // Asked again after the wait, and maybe told to wait again: the
        // request counts as waiting from its first wait on.
        Wait(true);
        if (myPasswordWaitSince < 0)
            myPasswordWaitSince = Now();
        QTimer::singleShot(outcome.waitMs, this, [this, request] {
            if (state() != QAbstractSocket::ConnectedState || IsClosing())
                return;
            Wait(false);
            ProcessHeaders(request);
            ProcessBuffer();
        });
        return;
    case Outcome::Kind::Reply:
        break;
    }
    // The body goes out as it is, shared with the kept replies and with the
    // other connections sending it.
    Write(outcome.head, outcome.body, outcome.shared);
    ++myRepliesUnsent;
    if (myCloseConnectionAfterDone) {
        myBuffer = QByteArray();
        Disconnect();
    } else {
        StartPhase(myBuffer.isEmpty() ? myServer->myIdleTimeoutMs : myServer->myRequestTimeoutMs);
    }
    // Pipelined requests go on (nothing happens when this is called from
    // within the reading loop).
    ProcessBuffer();
}

VxQELConnection::Reply VxQELConnection::Answer(const Ask &ask, VxPageRequest &page) const
{
    const VxHTTPRequest &request = ask.request;
    if (!page.cookies.hasKey(QStringLiteral("style")))
        page.cookies.setValue(QStringLiteral("style"), QStringLiteral("1"));
    if (!page.HasParam(QStringLiteral("op")))
        page.params.setValue(QStringLiteral("op"), QStringLiteral("welcome"));

    if (ask.reqAuth) {
        const bool offered = request.HasField("Authorization");
        const QString password = offered ? VxHTTPRequestParser::BasicCredentials(request).password : QString();
        const bool passed = offered && myPreferences->CheckAdminPassword(password);
        if (offered && !passed)
            myServer->NoteAuthFailure(ask.peerAddress);
        else if (passed)
            myServer->NoteAuthSuccess(password);
        if (!passed)
            return ErrorReply(401, page);
    }

    if (!isMethod(request, "GET") && !isMethod(request, "POST") && !isMethod(request, "HEAD")) {
        if (VxLogManager *log = VxAppServices::LogManager())
            log->AddLogMessage(VxLogMessagePtr::create(QStringLiteral("Not implemented: ") + printable(request.method)));
        return ErrorReply(501, page);
    }

    if (ask.failedFetch != 0)
        return ErrorReply(ask.failedFetch, page);

    // Answered from the kept replies only after the password check.
    const bool keepable = Keepable(request);
    bool keeping = false;
    QByteArray key;
    VxKeptReplies::Stamp stamp;
    VxKeptReplies::Conditions conditions;
    if (keepable) {
        key = !ask.key.isEmpty() ? ask.key
                                 : VxKeptReplies::KeyFor(VxKeptReplies::KeyPrefix(page), page, ask.shapingQuery);
        if (const std::optional<VxKeptReplies::Reply> kept = myServer->myKeptReplies.Find(key)) {
            Reply reply;
            reply.status = kept->status;
            reply.type = kept->type;
            reply.body = kept->body;
            reply.kept = true;
            page.attachment = kept->attachment;
            return reply;
        }
        // A page asked for the first time is made as if nothing were kept:
        // the page side need not say what it was read from.
        keeping = myServer->myKeptReplies.AskedBefore(key);
        page.keepable = keeping;
    }
    if (keeping) {
        stamp = ask.stamp;
        conditions.startedNs = VxKeptReplies::NowNs();
        SQLiteDatabase::WatchStatements();
    }

    Reply reply;
    // The fetch ends on the main thread; the answer goes on in the
    // connection's, if it is still there.
    auto *self = const_cast<VxQELConnection *>(this);
    const auto ended = [self, inbox = Inbox(), request](int status) {
        inbox->Post([self, request, status] { self->FetchEnded(request, status); });
    };
    if (VxPageDispatch::NeedsFetch(page, nullptr, ended)) {
        if (keeping)
            SQLiteDatabase::EndWatch();
        reply.pending = true;
        return reply;
    }
    {
        // One look at the card's file for the page and for what it is kept
        // under: a page made of a file's last whole reading is not kept as
        // the file's present state.
        std::optional<AddressBook::ReadScope> oneState;
        if (myPages && VxPageDispatch::ReadsCardFile(page))
            oneState.emplace(myPages->theAB);
        reply.body = VxPageDispatch::Reply(page);
    }
    const SQLiteDatabase::WatchedStatements read =
        keeping ? SQLiteDatabase::EndWatch() : SQLiteDatabase::WatchedStatements();
    reply.status = page.status;
    reply.type = page.type;
    // Errors are made anew: what is missing now may be there at the next request.
    if (keeping && page.keepable && reply.status == 200) {
        // A page's text leaves room for three bytes a character; a kept
        // one holds only what it counts.
        reply.body.squeeze();
        conditions.expires = page.keepUntil;
        conditions.file = page.liveFile;
        conditions.readsDatabase = read.ran;
        conditions.databaseMark = read.mark;
        // Whether a password was asked is part of the settings the reply was made under.
        const bool open = !ask.reqAuth;
        reply.kept = myServer->myKeptReplies.Keep(
            key, VxKeptReplies::Reply{reply.status, reply.type, reply.body, page.attachment, open}, stamp, conditions);
    }
    return reply;
}

void VxQELConnection::FetchEnded(const VxHTTPRequest &request, int status)
{
    Wait(false);
    myFetchWaitSince = -1;
    if (state() != QAbstractSocket::ConnectedState || IsClosing())
        return;
    // Answered anew: what the fetch brought is in the cache now.
    ProcessHeaders(request, status);
    ProcessBuffer();
}

VxQELConnection::Reply VxQELConnection::ErrorReply(int status, VxPageRequest &page)
{
    Reply reply;
    reply.status = status;
    try {
        reply.body = VxPageDispatch::ProcessContentPage(QStringLiteral("error"), page).toUtf8();
    } catch (...) {
        reply.body = kLastResortPage;
    }
    return reply;
}

void VxQELConnection::Refuse(int status, const QString &reason)
{
    myCloseConnectionAfterDone = true;
    Reply reply;
    reply.status = status;
    reply.type = "text/plain; charset=utf-8";
    reply.body = QByteArray::number(status) + ' ' + VxReplyHeader::ReasonPhrase(status) + ": " + reason.toUtf8() + '\n';
    Write(GetReplyHeader(reply, VxPageRequest(), false, myRequestsServed) + reply.body);
    ++myRepliesUnsent;
    myBuffer = QByteArray();
    Disconnect();
}

QByteArray VxQELConnection::GetReplyHeader(const Reply &reply, const VxPageRequest &page, bool keepAlive,
                                           int requestsServed) const
{
    VxReplyHeader::Fields f;
    f.status = reply.status;
    f.type = reply.type;
    f.length = reply.body.size();
    f.cookies = page.cookies;
    f.keepAlive = keepAlive;
    f.idleSeconds = qMax(1, myServer->myIdleTimeoutMs / 1000);
    f.requestsLeft = myServer->myMaxRequestsPerConnection - requestsServed;
    f.challenge = reply.status == 401;
    if (f.challenge && myPreferences)
        f.realm = myPreferences->GetProperty(QStringLiteral("serverCompanyName")).toString();
    f.attachment = page.attachment;
    f.retryAfter = page.retryAfter;
    f.now = QDateTime::currentSecsSinceEpoch();
    return VxReplyHeader::Build(f);
}
