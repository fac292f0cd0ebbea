/*
 * Parses one HTTP/1.x request from the front of a byte buffer and extracts parameters, cookies and
 * Basic credentials from parsed requests. Parse walks leading blank lines, the request line, the
 * header lines and then the body length. It returns Incomplete as soon as bytes run out, Error
 * with a status at the first limit or syntax breach, and Complete with the bytes used. The helpers
 * in the anonymous namespace do the byte-level checks and decoding shared by Parse and the
 * extractors. Nothing is kept between calls, so the caller passes the whole unconsumed buffer each
 * time.
 */
#include "VxHTTPRequestParser.h"

namespace {

using Result = VxHTTPRequestParser::Result;
using Outcome = VxHTTPRequestParser::Outcome;

// Builds an Error result; its request stays empty and used and needed stay 0.
Result failure(int status, const char *reason)
{
    Result r;
    r.outcome = Outcome::Error;
    r.status = status;
    r.reason = QString::fromLatin1(reason);
    return r;
}

// RFC 9110 token characters.
bool isTokenChar(char c)
{
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
        return true;
    switch (c) {
    case '!': case '#': case '$': case '%': case '&': case '\'': case '*': case '+':
    case '-': case '.': case '^': case '_': case '`': case '|': case '~':
        return true;
    default:
        return false;
    }
}

// An empty text is no token, so an empty method or header name fails.
bool isToken(QByteArrayView text)
{
    if (text.isEmpty())
        return false;
    for (char c : text)
        if (!isTokenChar(c))
            return false;
    return true;
}

// Control characters other than the tab have no place in a header.
bool hasControl(QByteArrayView text)
{
    for (char c : text) {
        const auto u = static_cast<unsigned char>(c);
        // Bytes from 0x80 up pass, so UTF-8 in header values is accepted.
        if ((u < 0x20 && u != '\t') || u == 0x7f)
            return true;
    }
    return false;
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// "+" as a blank, then each percent escape once. QByteArray::fromPercentEncoding
// would turn a "%" without two hexadecimal digits into some other byte; here
// it stays as written.
QByteArray formDecoded(QByteArrayView text)
{
    QByteArray out;
    out.reserve(text.size());
    // Example: "x+y%21%2" gives "x y!%2": the trailing "%2" lacks a second digit and is copied as
    // written.
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '+') {
            out += ' ';
        } else if (c == '%' && i + 2 < text.size() && hexValue(text[i + 1]) >= 0 && hexValue(text[i + 2]) >= 0) {
            out += char(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2]));
            // Skips both digits, so "%2541" gives "%41" and that result is not decoded again.
            i += 2;
        } else {
            out += c;
        }
    }
    return out;
}

bool isBlank(char c) { return c == ' ' || c == '\t'; }

// Only spaces and tabs are removed from the ends; an all-blank text gives an empty view.
QByteArrayView trimmedBlanks(QByteArrayView text)
{
    qsizetype b = 0, e = text.size();
    while (b < e && isBlank(text[b]))
        ++b;
    while (e > b && isBlank(text[e - 1]))
        --e;
    return text.sliced(b, e - b);
}

// The line from pos up to the next LF, without its CR; -1 in next when no LF follows.
QByteArrayView lineAt(QByteArrayView data, qsizetype pos, qsizetype *next)
{
    // Example: "GET / HTTP/1.1\r\nHost: a\r\n" at pos 0 gives "GET / HTTP/1.1" with next 16.
    const qsizetype nl = data.indexOf('\n', pos);
    if (nl < 0) {
        *next = -1;
        return {};
    }
    *next = nl + 1;
    qsizetype end = nl;
    // Only one CR directly before the LF is dropped, and a lone LF also ends a line; end > pos
    // keeps an empty line from reaching back before pos.
    if (end > pos && data[end - 1] == '\r')
        --end;
    return data.sliced(pos, end - pos);
}

// "HTTP/1.1" -> major 1; -1 when the text is no HTTP version.
int versionMajor(QByteArrayView v)
{
    // Only the exact form "HTTP/d.d" is taken: "HTTP/1.1" gives 1, while "HTTP/2" has six bytes,
    // gives -1 and so leads to 400, not 505.
    if (v.size() != 8 || !v.startsWith("HTTP/") || v[6] != '.')
        return -1;
    if (v[5] < '0' || v[5] > '9' || v[7] < '0' || v[7] > '9')
        return -1;
    return v[5] - '0';
}

} // namespace

Result VxHTTPRequestParser::Parse(QByteArrayView data, const Limits &limits)
{
    // Blank lines before a request are tolerated (some clients send a CR LF
    // after a body), as many as fit the header size. They are no part of the
    // request: its header counts from its request line, in every check, so
    // that the same bytes get the same answer however they arrive.
    qsizetype start = 0;
    // A CR at the very end of the data, whose LF has not come yet, stops the skipping; the request
    // line then waits for more bytes.
    while (start < data.size()) {
        if (data[start] == '\n')
            ++start;
        else if (data[start] == '\r' && start + 1 < data.size() && data[start + 1] == '\n')
            start += 2;
        else
            break;
        // Checked after each skipped line, so an endless stream of empty lines is refused once it
        // passes headerBytes instead of being read forever.
        if (start > limits.headerBytes)
            return failure(431, "Request header too large");
    }

    qsizetype pos = 0;
    const QByteArrayView requestLine = lineAt(data, start, &pos);
    if (pos < 0) {
        // Without an LF the line is still arriving. The + 1 leaves room for a full-length line
        // whose CR has come but whose LF has not: with the default 8192, 8193 bytes still wait and
        // 8194 are refused.
        if (data.size() - start > limits.requestLine + 1)
            return failure(414, "Request line too long");
        if (data.size() - start > limits.headerBytes)
            return failure(431, "Request header too large");
        // Incomplete with needed 0, since the header length is not known yet.
        return {};
    }
    // The line length excludes its CR, so the limit applies to the same bytes whether the line
    // ended in CR LF or LF alone.
    if (requestLine.size() > limits.requestLine)
        return failure(414, "Request line too long");
    if (hasControl(requestLine))
        return failure(400, "Malformed request line");

    // method SP target SP version
    const qsizetype sp1 = requestLine.indexOf(' ');
    const qsizetype sp2 = sp1 < 0 ? -1 : requestLine.indexOf(' ', sp1 + 1);
    // Exactly two spaces are required: sp1 <= 0 rejects a missing or leading space, and a third
    // space rejects a target with blanks, so "GET /a b HTTP/1.1" fails here.
    if (sp1 <= 0 || sp2 < 0 || requestLine.indexOf(' ', sp2 + 1) >= 0)
        return failure(400, "Malformed request line");
    const QByteArrayView method = requestLine.first(sp1);
    const QByteArrayView target = requestLine.sliced(sp1 + 1, sp2 - sp1 - 1);
    const QByteArrayView version = requestLine.sliced(sp2 + 1);
    // Two adjacent spaces give an empty target, which fails here.
    if (!isToken(method) || target.isEmpty())
        return failure(400, "Malformed request line");
    const int major = versionMajor(version);
    if (major < 0)
        return failure(400, "Malformed request line");
    // Any minor version of 1 is accepted; a well-formed other major such as "HTTP/2.0" gets 505
    // rather than 400.
    if (major != 1)
        return failure(505, "HTTP version not supported");

    Result r;
    VxHTTPRequest &req = r.request;
    int lines = 0;
    for (;;) {
        qsizetype next = 0;
        const QByteArrayView line = lineAt(data, pos, &next);
        // The header is not complete yet; the size check counts from start, so leading blank lines
        // never count against headerBytes.
        if (next < 0) {
            if (data.size() - start > limits.headerBytes)
                return failure(431, "Request header too large");
            return {};
        }
        // next - start covers the request line and every header line so far with their line ends,
        // checked before the line is used, so one oversized line is refused even when it is the
        // last.
        if (next - start > limits.headerBytes)
            return failure(431, "Request header too large");
        pos = next;
        // The empty line ends the header; pos then points at the first body byte.
        if (line.isEmpty())
            break;
        // Counts header lines only, not the request line or the closing empty line.
        if (++lines > limits.headerLines)
            return failure(431, "Too many header lines");
        // A line starting with a blank would continue the previous field; it is refused rather
        // than joined.
        if (isBlank(line[0]))
            return failure(400, "Folded header line");
        const qsizetype colon = line.indexOf(':');
        // colon <= 0 rejects a missing colon and an empty name; a blank before the colon makes the
        // name no token, so "Host : x" fails.
        if (colon <= 0 || !isToken(line.first(colon)))
            return failure(400, "Malformed header line");
        const QByteArrayView value = trimmedBlanks(line.sliced(colon + 1));
        if (hasControl(value))
            return failure(400, "Malformed header line");
        // Fields are appended in arrival order with their names as sent, and repeats are kept,
        // which lets the Content-Length loop below see every copy.
        req.fields.append({line.first(colon).toByteArray(), value.toByteArray()});
    }
    const qsizetype headerEnd = pos;

    // The body's length. Chunked (or any other) transfer coding is refused.
    if (req.HasField("Transfer-Encoding"))
        return failure(411, "Length required");
    qsizetype length = 0;
    bool seen = false;
    for (const auto &f : std::as_const(req.fields)) {
        if (f.first.compare("Content-Length", Qt::CaseInsensitive) != 0)
            continue;
        const QByteArray &v = f.second;
        if (v.isEmpty())
            return failure(400, "Bad Content-Length");
        // Only plain digits pass: a sign, inner blanks or a list such as "5, 5" gives 400.
        for (char c : v)
            if (c < '0' || c > '9')
                return failure(400, "Bad Content-Length");
        // Longer than the limit in digits alone: too large, whatever it says.
        qsizetype n = 0;
        // Eighteen digits always fit in a qsizetype, so toLongLong below never overflows.
        if (v.size() > 18)
            return failure(413, "Request body too large");
        n = v.toLongLong();
        // Repeated Content-Length fields pass only when all give the same number.
        if (seen && n != length)
            return failure(400, "Conflicting Content-Length");
        seen = true;
        length = n;
    }
    // Without a Content-Length the body is 0 bytes.
    if (length > limits.bodyBytes)
        return failure(413, "Request body too large");

    // The header is whole but the body is not: needed tells the caller how much to wait for, and
    // the request is cleared so no fields of an unfinished request reach the caller. Example: a
    // header ending at 120 with Content-Length 50 and 150 bytes gives needed 170.
    if (data.size() - headerEnd < length) {
        r.needed = headerEnd + length;
        r.request = VxHTTPRequest();
        return r;
    }

    req.method = method.toByteArray();
    req.target = target.toByteArray();
    req.version = version.toByteArray();
    // The header starts at the request line, so skipped blank lines are left out of it.
    req.header = data.sliced(start, headerEnd - start).toByteArray();
    req.body = data.sliced(headerEnd, length).toByteArray();
    // Parameters are counted only once the body is whole, and only in ParameterText, so query and
    // body are never both counted; counting stops at one past the limit.
    if (CountParameters(req.ParameterText(), limits.parameters) > limits.parameters)
        return failure(413, "Too many parameters");
    r.outcome = Outcome::Complete;
    // used includes any skipped leading blank lines, so the caller drops them with the request.
    r.used = headerEnd + length;
    return r;
}

Dictionary VxHTTPRequestParser::ParseParameters(QByteArrayView text)
{
    Dictionary params;
    // The whole piece is not needed here; names are converted from UTF-8 without percent decoding,
    // values after formDecoded.
    ForEachParameter(text, [&params](QByteArrayView name, QByteArrayView value, QByteArrayView) {
        params.setValue(QString::fromUtf8(name), QString::fromUtf8(formDecoded(value)));
    });
    return params;
}

QByteArray VxHTTPRequestParser::FormDecoded(QByteArrayView value) { return formDecoded(value); }

qsizetype VxHTTPRequestParser::CountParameters(QByteArrayView text, qsizetype most)
{
    // Pieces between "&" that are not empty, as ParseParameters takes them.
    qsizetype count = 0;
    // A piece counts at its first byte that is not "&", so "a&&b" gives 2 and "&" gives 0,
    // matching the empty pieces ForEachParameter skips.
    bool pieceStart = true;
    for (char c : text) {
        if (c == '&') {
            pieceStart = true;
        } else if (pieceStart) {
            pieceStart = false;
            if (++count > most)
                break;
        }
    }
    return count;
}

Dictionary VxHTTPRequestParser::ParseCookies(const VxHTTPRequest &request)
{
    Dictionary cookies;
    for (const auto &f : request.fields) {
        if (f.first.compare("Cookie", Qt::CaseInsensitive) != 0)
            continue;
        // Each field is split on ";" separately; a piece without "=" becomes a name with an empty
        // value.
        for (const QByteArray &piece : f.second.split(';')) {
            const QByteArrayView p = trimmedBlanks(piece);
            if (p.isEmpty())
                continue;
            const qsizetype eq = p.indexOf('=');
            const QByteArrayView name = eq < 0 ? p : p.first(eq);
            // Only the name is trimmed around "=": "a = 1" gives name "a" and value " 1".
            const QByteArrayView value = eq < 0 ? QByteArrayView() : p.sliced(eq + 1);
            cookies.setValue(QString::fromUtf8(trimmedBlanks(name)), QString::fromUtf8(value));
        }
    }
    return cookies;
}

VxHTTPRequestParser::Credentials VxHTTPRequestParser::BasicCredentials(const VxHTTPRequest &request)
{
    Credentials found;
    for (const auto &f : request.fields) {
        if (f.first.compare("Authorization", Qt::CaseInsensitive) != 0)
            continue;
        // simplified collapses runs of blanks, so "Basic   abc" still splits into two words; any
        // words after the second are ignored.
        const QList<QByteArray> words = f.second.simplified().split(' ');
        if (words.size() < 2 || words.at(0).compare("Basic", Qt::CaseInsensitive) != 0)
            continue;
        // Invalid Base64 makes the field count as carrying no credentials, and the search goes on.
        const auto decoded = QByteArray::fromBase64Encoding(words.at(1), QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded)
            continue;
        const QByteArray &text = decoded.decoded;
        const qsizetype colon = text.indexOf(':');
        // Each valid field overwrites found, so the last one wins; without a colon the whole
        // decoded text is the user and the password is empty.
        found.present = true;
        found.user = QString::fromUtf8(colon < 0 ? text : text.first(colon));
        found.password = colon < 0 ? QString() : QString::fromUtf8(text.sliced(colon + 1));
    }
    return found;
}

bool VxHTTPRequestParser::IsFormContentType(QByteArrayView contentType)
{
    qsizetype semi = contentType.indexOf(';');
    // Only the media type before ";" is compared, trimmed and without letter case:
    // "Application/X-WWW-Form-Urlencoded; charset=utf-8" matches.
    const QByteArrayView media = trimmedBlanks(semi < 0 ? contentType : contentType.first(semi));
    return media.compare("application/x-www-form-urlencoded", Qt::CaseInsensitive) == 0
           || media.compare("application/x-www-form-url-encoded", Qt::CaseInsensitive) == 0
           || media.compare("application/x-www-form/url-encoded", Qt::CaseInsensitive) == 0;
}
