#include "VxReplyHeader.h"

#include "VxMaker.h"

#include <QDateTime>
#include <QLocale>
#include <QUrl>

namespace {

// The reply's time as an HTTP date, and a cookie expiry a year ahead; both
// made again only when the second changes, in each serving thread.
struct Dates
{
    qint64 second = -1;
    QByteArray date;
    QByteArray cookieExpiry;
};

const Dates &datesFor(qint64 now)
{
    thread_local Dates d;
    if (now != d.second) {
        d.second = now;
        const QDateTime t = QDateTime::fromSecsSinceEpoch(now, Qt::UTC);
        const QString format = QStringLiteral("ddd, dd MMM yyyy hh:mm:ss 'GMT'");
        d.date = QLocale::c().toString(t, format).toLatin1();
        d.cookieExpiry = QLocale::c().toString(t.addDays(365), format).toLatin1();
    }
    return d;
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

// The realm as a quoted string: no control characters, quote and backslash escaped.
QByteArray quoted(const QString &text)
{
    QByteArray out = "\"";
    for (char c : text.toUtf8()) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            continue;
        if (c == '"' || c == '\\')
            out += '\\';
        out += c;
    }
    return out + '"';
}

// The file name as plain ASCII for every client, and whole, in UTF-8, for
// those that read the extended form.
QByteArray attachment(const QString &fileName)
{
    QByteArray ascii;
    for (QChar c : fileName)
        ascii += c.unicode() >= 0x20 && c.unicode() < 0x7f && c != QLatin1Char('"') && c != QLatin1Char('\\')
                     ? char(c.unicode())
                     : '_';
    return "Content-Disposition: attachment; filename=\"" + ascii + "\"; filename*=UTF-8''"
           + QUrl::toPercentEncoding(fileName) + "\r\n";
}

bool isImage(const QByteArray &type)
{
    return type == "image/png" || type == "image/jpeg" || type == "image/gif";
}

} // namespace

QByteArray VxReplyHeader::ReasonPhrase(int status)
{
    switch (status) {
    case 200: return "OK";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 408: return "Request Timeout";
    case 411: return "Length Required";
    case 413: return "Content Too Large";
    case 414: return "URI Too Long";
    case 431: return "Request Header Fields Too Large";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    case 504: return "Gateway Timeout";
    case 505: return "HTTP Version Not Supported";
    default: return status < 400 ? "OK" : "Error";
    }
}

QByteArray VxReplyHeader::Build(const Fields &f)
{
    const Dates &dates = datesFor(f.now);
    QByteArray h;
    h.reserve(512);
    h += "HTTP/1.1 ";
    h += QByteArray::number(f.status);
    h += ' ';
    h += ReasonPhrase(f.status);
    h += "\r\nDate: ";
    h += dates.date;
    static const QByteArray server = "\r\nServer: Corvello (" + VxMaker::HomePage().toUtf8() + ")";
    h += server;
    h += "\r\nAccept-Ranges: none\r\nContent-Length: ";
    h += QByteArray::number(f.length);
    h += "\r\nContent-Language: en\r\n";
    if (f.challenge) {
        h += "WWW-Authenticate: BASIC realm=";
        h += quoted(f.realm);
        h += "\r\n";
    }
    if (f.retryAfter > 0) {
        h += "Retry-After: ";
        h += QByteArray::number(f.retryAfter);
        h += "\r\n";
    }
    // The site's images never change while it runs.
    h += isImage(f.type) ? "Cache-Control: public, max-age=86400\r\n" : "Cache-Control: no-cache\r\n";
    for (int i = 0; i < f.cookies.count(); ++i) {
        const QString name = f.cookies.key(i).toString();
        const QString value = f.cookies.value(name).toString();
        if (!isOwnCookie(name) || !isCookieValue(value))
            continue;
        h += "Set-Cookie: ";
        h += name.toLatin1();
        h += '=';
        h += value.toLatin1();
        h += "; path=/; expires=";
        h += dates.cookieExpiry;
        h += "\r\n";
    }
    if (f.keepAlive) {
        h += "Keep-Alive: timeout=";
        h += QByteArray::number(f.idleSeconds);
        h += ", max=";
        h += QByteArray::number(f.requestsLeft);
        h += "\r\nConnection: Keep-Alive\r\n";
    } else {
        h += "Connection: close\r\n";
    }
    if (!f.attachment.isEmpty())
        h += attachment(f.attachment);
    h += "Content-Type: ";
    h += f.type;
    h += "\r\n\r\n";
    return h;
}
