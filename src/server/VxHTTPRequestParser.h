#pragma once

#include "VxHTTPRequest.h"
#include "core/Dictionary.h"

#include <QByteArrayView>
#include <QString>

// Turns received bytes into requests. Every function here is pure: no
// socket, no state, so each can be tested (and fuzzed) on bytes alone.
class VxHTTPRequestParser
{
public:
    // What one request may occupy. Past a limit the request is refused and
    // the connection closed.
    struct Limits
    {
        qsizetype requestLine = 8 * 1024;
        qsizetype headerBytes = 16 * 1024;
        int headerLines = 100;
        qsizetype bodyBytes = 1024 * 1024;
        qsizetype parameters = 1000;
    };

    enum class Outcome {
        Incomplete, // more bytes are needed
        Complete,   // request holds one whole request
        Error,      // the bytes are no acceptable request: status says why
    };

    struct Result
    {
        Outcome outcome = Outcome::Incomplete;
        VxHTTPRequest request;
        // Complete: the bytes the request took from the front of the data.
        qsizetype used = 0;
        // Incomplete: the number of bytes the whole request will take once
        // its header is known (0 while the header is still incomplete).
        qsizetype needed = 0;
        // Error: the reply status (400, 411, 413, 414, 431, 505) and a
        // short reason for people.
        int status = 0;
        QString reason;
    };

    // Looks for one request at the front of data.
    static Result Parse(QByteArrayView data, const Limits &limits);
    static Result Parse(QByteArrayView data) { return Parse(data, Limits()); }

    // "a=1&b=x+y%21": name to value; values lose their "+" and percent
    // escapes (once), names are kept as sent; a later name replaces an
    // earlier one.
    static Dictionary ParseParameters(QByteArrayView text);
    // Calls visit(name, value, piece) for each parameter of the text as
    // ParseParameters takes them, in order: name and value as sent, and the
    // whole "name=value" piece.
    template <typename Visit> static void ForEachParameter(QByteArrayView text, Visit &&visit)
    {
        for (qsizetype pos = 0; pos <= text.size();) {
            qsizetype amp = text.indexOf('&', pos);
            if (amp < 0)
                amp = text.size();
            const QByteArrayView piece = text.sliced(pos, amp - pos);
            pos = amp + 1;
            if (piece.isEmpty())
                continue;
            const qsizetype eq = piece.indexOf('=');
            visit(eq < 0 ? piece : piece.first(eq), eq < 0 ? QByteArrayView() : piece.sliced(eq + 1), piece);
        }
    }
    // One value as ParseParameters decodes it.
    static QByteArray FormDecoded(QByteArrayView value);
    // The number of parameters ParseParameters finds in the text, counted
    // up to one past most.
    static qsizetype CountParameters(QByteArrayView text, qsizetype most);
    // The cookies of every "Cookie:" field: name to value, both as sent.
    static Dictionary ParseCookies(const VxHTTPRequest &request);

    struct Credentials
    {
        bool present = false;
        QString user;
        QString password;
    };
    // The Basic credentials of the last "Authorization:" field that carries
    // any.
    static Credentials BasicCredentials(const VxHTTPRequest &request);

    // Whether the content type names a form-encoded body (parameters after
    // ";" do not matter).
    static bool IsFormContentType(QByteArrayView contentType);
};
