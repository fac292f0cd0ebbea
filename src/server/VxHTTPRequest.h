#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QPair>

// One request as it came off the wire, split into its parts. Texts are bytes
// as received.
struct VxHTTPRequest
{
    QByteArray method;  // "GET", "POST", ...
    QByteArray target;  // the request target, "/qel?op=persons"
    QByteArray version; // "HTTP/1.1" or "HTTP/1.0"
    QByteArray header;  // request line, header lines and the closing empty line
    // Header fields in their order: the name as sent, the value without the
    // blanks around it.
    QList<QPair<QByteArray, QByteArray>> fields;
    QByteArray body;

    // The first value of the named field (names compare without letter
    // case), or an empty text.
    QByteArray Field(QByteArrayView name) const;
    bool HasField(QByteArrayView name) const;
    // The text of the target between its first "?" and the next "?" or its
    // end; empty when it has none.
    QByteArray Query() const;
    // Whether the client lets the connection stay open: HTTP/1.1 unless
    // "Connection:" lists close, HTTP/1.0 only when it lists keep-alive.
    bool WantsKeepAlive() const;
    // Whether the body is form data (parameters after ";" do not matter).
    bool HasFormBody() const;
    // The text the request's parameters come from: a body that is form data,
    // else the query when there is no body; a body of another type gives none.
    QByteArray ParameterText() const;
};
