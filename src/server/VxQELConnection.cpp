#include "VxQELConnection.h"

#include "VxBuiltInFiles.h"
#include "VxHTTPRequestParser.h"
#include "VxHTTPServer.h"
#include "VxMaker.h"
#include "VxPageDispatch.h"
#include "VxPageRequest.h"
#include "server/VxWebServices.h"
#include "core/VxLogManager.h"
#include "core/VxLogMessage.h"
#include "core/VxPreferences.h"
#include "core/VxWinStub.h"
#include "core/VxYield.h"
#include "pages/VxQELXHTML.h"

#include <QDateTime>
#include <QHash>
#include <QLocale>
#include <QTimer>

namespace {

// Pipelined requests wait while this much of the replies is still unsent.
constexpr qint64 kBackPressureBytes = 1024 * 1024;
// Bytes the socket takes from the system before the connection reads them.
constexpr qint64 kReadBufferBytes = 64 * 1024;
const QString kEmbLink = QStringLiteral("qel?op=emb&name=");
const QString kEmbPlaceholder = QStringLiteral("[[emb]]");
// Used when even the error page cannot be built.
const QByteArray kLastResortPage = QByteArrayLiteral(
    "<html><head><title>None available.</title></head><body><p>None available.</p></body></html>");

VxPreferences *preferences()
{
    VxWebServices *app = VxWebServices::instance();
    return app ? app->GetPreferences() : nullptr;
}

// The current time as an HTTP date, and a cookie expiry a year ahead; both
// made at most once a second.
struct HttpClock
{
    qint64 second = -1;
    QByteArray date;
    QByteArray cookieExpiry;
};

const HttpClock &httpClock()
{
    static HttpClock c;
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    if (now != c.second) {
        c.second = now;
        const QDateTime t = QDateTime::fromSecsSinceEpoch(now, Qt::UTC);
        const QString format = QStringLiteral("ddd, dd MMM yyyy hh:mm:ss 'GMT'");
        c.date = QLocale::c().toString(t, format).toLatin1();
        c.cookieExpiry = QLocale::c().toString(t.addDays(365), format).toLatin1();
    }
    return c;
}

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

// The cookies the site sets itself; others belong to someone else.
bool isOwnCookie(const QString &name)
{
    return name == QLatin1String("style") || name == QLatin1String("fontSize");
}

// RFC 6265 cookie-octets only, so a value can add no attribute to the line.
bool isCookieValue(const QString &value)
{
    if (value.size() > 256)
        return false;
    for (QChar c : value) {
        const ushort u = c.unicode();
        if (u < 0x21 || u > 0x7e || u == '"' || u == ',' || u == ';' || u == '\\')
            return false;
    }
    return true;
}

QByteArray realm()
{
    QString name;
    if (VxPreferences *prefs = preferences())
        name = prefs->GetProperty(QStringLiteral("serverCompanyName")).toString();
    QByteArray out;
    for (char c : name.toUtf8()) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            continue;
        if (c == '"' || c == '\\')
            out += '\\';
        out += c;
    }
    return out;
}

bool isImage(const QByteArray &type)
{
    return type == "image/png" || type == "image/jpeg" || type == "image/gif";
}

// The built-in style sheets and scripts never change while the program
// runs: each is made ready for sending once.
QByteArray builtInFile(bool styleSheet, const QString &name)
{
    static QHash<QString, QByteArray> ready;
    const QString key = (styleSheet ? QStringLiteral("style:") : QStringLiteral("script:")) + name;
    const auto it = ready.constFind(key);
    if (it != ready.constEnd())
        return *it;
    QString text = styleSheet ? VxBuiltInFiles::StyleSheet(name) : VxBuiltInFiles::Script(name);
    const QByteArray bytes = text.replace(kEmbPlaceholder, kEmbLink).toUtf8();
    // Only names that have a text are kept, so requests cannot grow the table.
    if (!bytes.isEmpty())
        ready.insert(key, bytes);
    return bytes;
}

QByteArray typeForName(const QString &name)
{
    if (name.endsWith(QLatin1String(".gif"), Qt::CaseInsensitive))
        return "image/gif";
    if (name.endsWith(QLatin1String(".png"), Qt::CaseInsensitive))
        return "image/png";
    if (name.endsWith(QLatin1String(".jpg"), Qt::CaseInsensitive)
        || name.endsWith(QLatin1String(".jpeg"), Qt::CaseInsensitive))
        return "image/jpeg";
    return "application/octet-stream";
}

} // namespace

VxQELConnection::VxQELConnection(VxHTTPServer *server) : TCPSocket(server), myServer(server)
{
    // The portlets of the portal are not part of this program yet: the page
    // side answers their pages without them.
}

VxQELConnection::~VxQELConnection() = default;

QByteArray VxQELConnection::ReasonPhrase(int status)
{
    switch (status) {
    case 200: return "OK";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 404: return "Not Found";
    case 408: return "Request Timeout";
    case 411: return "Length Required";
    case 413: return "Content Too Large";
    case 414: return "URI Too Long";
    case 431: return "Request Header Fields Too Large";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 505: return "HTTP Version Not Supported";
    default: return status < 400 ? "OK" : "Error";
    }
}

void VxQELConnection::Event_Connected()
{
    setReadBufferSize(kReadBufferBytes);
    StartPhase(myServer->myRequestTimeoutMs);
}

void VxQELConnection::StartPhase(int limitMs)
{
    myPhaseStart = Now();
    myPhaseLimitMs = limitMs;
}

bool VxQELConnection::Expired(qint64 now) const
{
    if (myWaiting || state() != QAbstractSocket::ConnectedState)
        return false;
    // A client that does not take its replies counts as silent too.
    if (bytesToWrite() > 0)
        return now - LastActivity() > myServer->myRequestTimeoutMs;
    return now - myPhaseStart > myPhaseLimitMs;
}

void VxQELConnection::Event_DataAvailable() { ProcessBuffer(); }

void VxQELConnection::Event_BytesSent(qint64 count)
{
    Q_UNUSED(count);
    // Pipelined requests held back by unsent replies may go on.
    if (bytesToWrite() > 0 && bytesToWrite() <= kBackPressureBytes && !myClosing)
        ProcessBuffer();
}

void VxQELConnection::Event_SendComplete(bool userAborted)
{
    Q_UNUSED(userAborted);
    RepliesSent();
    if (!myClosing)
        ProcessBuffer();
}

void VxQELConnection::RepliesSent()
{
    if (myRepliesUnsent > 0) {
        myServer->AddRequests(myRepliesUnsent);
        myRepliesUnsent = 0;
    }
    if (myClosing)
        Disconnect();
}

void VxQELConnection::ProcessBuffer()
{
    if (myInProcess)
        return;
    myInProcess = true;
    const VxHTTPRequestParser::Limits &limits = myServer->myLimits;
    while (!myClosing && !myWaiting && state() == QAbstractSocket::ConnectedState
           && bytesToWrite() <= kBackPressureBytes) {
        if (bytesAvailable() > 0) {
            const QByteArray chunk = readAll();
            if (chunk.contains('\n'))
                myBufferHasLineEnd = true;
            if (myBuffer.isEmpty()) {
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

        VxHTTPRequestParser::Result r = VxHTTPRequestParser::Parse(myBuffer, limits);
        if (r.outcome == VxHTTPRequestParser::Outcome::Incomplete) {
            myNeeded = r.needed;
            myBufferHasLineEnd = false;
            myHTTPReceiveState = r.needed > 0 ? 2 : 1;
            myRemainingContentLength = r.needed > 0 ? r.needed - myBuffer.size() : 0;
            break;
        }
        if (r.outcome == VxHTTPRequestParser::Outcome::Error) {
            Refuse(r.status, r.reason);
            break;
        }
        if (r.used >= myBuffer.size())
            myBuffer = QByteArray();
        else
            myBuffer.remove(0, r.used);
        myNeeded = 0;
        myBufferHasLineEnd = !myBuffer.isEmpty();
        myHTTPReceiveState = 1;
        myRemainingContentLength = 0;
        HandleRequest(r.request);
    }
    myInProcess = false;
    // Replies that went out at once raise no send event.
    if (myRepliesUnsent > 0 && bytesToWrite() == 0 && state() == QAbstractSocket::ConnectedState)
        RepliesSent();
}

void VxQELConnection::HandleRequest(VxHTTPRequest &request)
{
    myCurrentHTTPHeader = request.header;
    myCurrentHTTPContentData = request.body;
    myCurrentCotentEncoding = request.Field("Content-Type");
    ++myRequestsServed;
    myCloseConnectionAfterDone = !request.WantsKeepAlive()
                                 || myRequestsServed >= myServer->myMaxRequestsPerConnection
                                 || !myServer->IsListening();

    // A request with a body takes its parameters from the body alone.
    if (request.body.isEmpty()) {
        GetParmsFromGETHeader(request);
    } else if (VxHTTPRequestParser::IsFormContentType(myCurrentCotentEncoding)) {
        GetParmsFromPOSTContent(request.body);
    } else {
        VxWinStub::StatusWindow_SetStatus(QStringLiteral("ERRO: Enc '") + printable(myCurrentCotentEncoding)
                                          + QStringLiteral("'"));
        myParmsDict = Dictionary();
    }

    ProcessWhenAllowed(request);
}

void VxQELConnection::ProcessWhenAllowed(const VxHTTPRequest &request)
{
    // After repeated wrong passwords from this address the check waits; a
    // request that waited looks again, since another one from the same
    // address may have failed meanwhile. So the address gets one check per
    // wait, however many connections it opens.
    VxPreferences *prefs = preferences();
    if (prefs && prefs->GetBool(QStringLiteral("reqAuth")) && request.HasField("Authorization")) {
        const qint64 wait = myServer->AuthWaitMs(peerAddress());
        if (wait > 0) {
            myWaiting = true;
            myDeferred = request;
            QTimer::singleShot(wait, this, [this] {
                myWaiting = false;
                VxHTTPRequest deferred = std::move(myDeferred);
                myDeferred = VxHTTPRequest();
                ProcessWhenAllowed(deferred);
                ProcessBuffer();
            });
            return;
        }
    }
    ProcessHeaders(request);
}

void VxQELConnection::GetParmsFromGETHeader(const VxHTTPRequest &request)
{
    const QByteArray query = request.Query();
    param = QString::fromUtf8(query);
    myParmsDict = VxHTTPRequestParser::ParseParameters(query);
}

void VxQELConnection::GetParmsFromPOSTContent(const QByteArray &content)
{
    myParmsDict = VxHTTPRequestParser::ParseParameters(content);
}

void VxQELConnection::ParseCookies(const VxHTTPRequest &request)
{
    myCookies = VxHTTPRequestParser::ParseCookies(request);
    const VxHTTPRequestParser::Credentials credentials = VxHTTPRequestParser::BasicCredentials(request);
    myUserID = credentials.user;
    myPassword = credentials.password;
}

QString VxQELConnection::ProcessContentPage(const QString &op, const QString &query)
{
    VxPageRequest request;
    request.method = cmd;
    request.params = myParmsDict;
    request.cookies = myCookies;
    request.query = query;
    request.localAddress = localAddress();
    request.localPort = localPort();
    request.peerAddress = peerAddress();
    request.board = myPortlet_Board;
    request.tasks = myPortlet_Tasks;
    const QString page = VxPageDispatch::ProcessContentPage(op, request);
    myPageStatus = request.status;
    return page;
}

QByteArray VxQELConnection::ErrorPage()
{
    try {
        return ProcessContentPage(QStringLiteral("error"), param).toUtf8();
    } catch (...) {
        return kLastResortPage;
    }
}

void VxQELConnection::ProcessHeaders(const VxHTTPRequest &request)
{
    VxYield::RequestScope scope;
    int status = 200;
    QByteArray type = "text/html";
    QByteArray body;
    bool withBody = true;
    myPageStatus = 200;
    try {
        ParseCookies(request);
        if (!myCookies.hasKey(QStringLiteral("style")))
            myCookies.setValue(QStringLiteral("style"), QStringLiteral("1"));
        cmd = QString::fromLatin1(request.method);
        param = QString::fromUtf8(request.Query());
        if (!myParmsDict.hasKey(QStringLiteral("op")))
            myParmsDict.setValue(QStringLiteral("op"), QStringLiteral("welcome"));
        if (myParmsDict.hasKey(QStringLiteral("URL")) && myParmsDict.value(QStringLiteral("URL")).toString().isEmpty())
            myParmsDict.setValue(QStringLiteral("URL"), QStringLiteral("/"));

        const bool isGet = cmd.compare(QLatin1String("GET"), Qt::CaseInsensitive) == 0;
        const bool isPost = cmd.compare(QLatin1String("POST"), Qt::CaseInsensitive) == 0;
        if (cmd.compare(QLatin1String("HEAD"), Qt::CaseInsensitive) == 0)
            withBody = false;

        VxPreferences *prefs = preferences();
        bool refused = false;
        if (prefs && prefs->GetBool(QStringLiteral("reqAuth"))) {
            const bool offered = request.HasField("Authorization");
            const bool passed = offered && prefs->CheckAdminPassword(myPassword);
            if (offered && !passed)
                myServer->NoteAuthFailure(peerAddress());
            else if (passed)
                myServer->NoteAuthSuccess(peerAddress());
            refused = !passed;
        }

        if (refused) {
            status = 401;
            body = ErrorPage();
        } else if (isGet || isPost) {
            VxQELXHTML *cache = VxWebServices::instance() ? VxWebServices::instance()->theABCache : nullptr;
            const QString op = myParmsDict.value(QStringLiteral("op")).toString();
            auto opIs = [&op](const char *name) { return op.compare(QLatin1String(name), Qt::CaseInsensitive) == 0; };
            if (myParmsDict.hasKey(QStringLiteral("asVCard"))) {
                body = ProcessContentPage(op, param).toUtf8();
                status = myPageStatus;
                type = "text/x-vcard";
            } else if (opIs("cache") || opIs("emb")) {
                const QString key = opIs("cache") ? QStringLiteral("hash") : QStringLiteral("name");
                if (!myParmsDict.hasKey(key)) {
                    status = 404;
                } else if (!cache) {
                    status = 500;
                } else {
                    const QString name = myParmsDict.value(key).toString();
                    body = opIs("cache") ? cache->GetCachedForHash(name) : cache->GetCachedLocalForHash(name);
                    type = opIs("cache") ? QByteArray("image/png") : typeForName(name);
                    if (body == "-")
                        status = 404;
                }
                if (status != 200) {
                    type = "text/html";
                    body = ErrorPage();
                }
            } else if (opIs("style")) {
                body = builtInFile(true, myCookies.value(QStringLiteral("style")).toString());
                type = "text/css";
            } else if (opIs("script")) {
                if (!myParmsDict.hasKey(QStringLiteral("name")))
                    body = "<!-- NO FOUND -->";
                else
                    body = builtInFile(false, myParmsDict.value(QStringLiteral("name")).toString());
                type = "text/javascript";
            } else {
                body = ProcessContentPage(op, param).toUtf8();
                status = myPageStatus;
            }
        } else {
            status = 501;
            body = ErrorPage();
            if (VxWebServices *app = VxWebServices::instance(); app && app->theLogManager)
                app->theLogManager->AddLogMessage(
                    VxLogMessagePtr::create(QStringLiteral("Not implemented: ") + printable(request.method)));
        }
    } catch (...) {
        status = 500;
        type = "text/html";
        body = ErrorPage();
    }
    // Credentials count only for the request that carried them.
    myUserID.clear();
    myPassword.clear();

    QByteArray reply = GetReplyHeader(status, body, type);
    if (withBody)
        reply += body;
    Write(reply);
    ++myRepliesUnsent;
    if (myCloseConnectionAfterDone) {
        myClosing = true;
        myBuffer = QByteArray();
    } else {
        StartPhase(myBuffer.isEmpty() ? myServer->myIdleTimeoutMs : myServer->myRequestTimeoutMs);
    }
}

void VxQELConnection::Refuse(int status, const QString &reason)
{
    myCookies = Dictionary();
    myCloseConnectionAfterDone = true;
    const QByteArray body = QByteArray::number(status) + ' ' + ReasonPhrase(status) + ": " + reason.toUtf8() + '\n';
    Write(GetReplyHeader(status, body, "text/plain; charset=utf-8") + body);
    ++myRepliesUnsent;
    myClosing = true;
    myBuffer = QByteArray();
}

QByteArray VxQELConnection::GetReplyHeader(int status, const QByteArray &body, const QByteArray &type) const
{
    const HttpClock &clock = httpClock();
    QByteArray h;
    h.reserve(512);
    h += "HTTP/1.1 ";
    h += QByteArray::number(status);
    h += ' ';
    h += ReasonPhrase(status);
    h += "\r\nDate: ";
    h += clock.date;
    static const QByteArray server = "\r\nServer: Corvello (" + VxMaker::HomePage().toUtf8() + ")";
    h += server;
    h += "\r\nAccept-Ranges: none\r\nContent-Length: ";
    h += QByteArray::number(body.size());
    h += "\r\nContent-Language: en\r\n";
    if (status == 401) {
        h += "WWW-Authenticate: BASIC realm=\"";
        h += realm();
        h += "\"\r\n";
    }
    // The site's images never change while it runs.
    h += isImage(type) ? "Cache-Control: public, max-age=86400\r\n" : "Cache-Control: no-cache\r\n";
    for (int i = 0; i < myCookies.count(); ++i) {
        const QString name = myCookies.key(i).toString();
        const QString value = myCookies.value(name).toString();
        if (!isOwnCookie(name) || !isCookieValue(value))
            continue;
        h += "Set-Cookie: ";
        h += name.toLatin1();
        h += '=';
        h += value.toLatin1();
        h += "; path=/; expires=";
        h += clock.cookieExpiry;
        h += "\r\n";
    }
    if (myCloseConnectionAfterDone) {
        h += "Connection: close\r\n";
    } else {
        h += "Keep-Alive: timeout=";
        h += QByteArray::number(qMax(1, myServer->myIdleTimeoutMs / 1000));
        h += ", max=";
        h += QByteArray::number(myServer->myMaxRequestsPerConnection - myRequestsServed);
        h += "\r\nConnection: Keep-Alive\r\n";
    }
    h += "Content-Type: ";
    h += type;
    h += "\r\n\r\n";
    return h;
}
