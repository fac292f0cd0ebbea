#pragma once

#include "core/Dictionary.h"

#include <QByteArray>

// The header of one reply as bytes, made from what the reply says about
// itself and nothing else: the same fields give the same bytes.
class VxReplyHeader
{
public:
    struct Fields
    {
        int status = 200;
        QByteArray type = "text/html";
        qint64 length = 0; // of the body, in bytes, also when no body is sent (HEAD)
        // Sent back as "Set-Cookie:" lines: only the site's own cookies, and
        // only values a cookie may carry.
        Dictionary cookies;
        // The connection stays open after the reply: the idle time-out in
        // seconds and the requests it will still take are announced.
        bool keepAlive = false;
        int idleSeconds = 5;
        int requestsLeft = 0;
        // A password challenge, with its realm.
        bool challenge = false;
        QString realm;
        // A download: the name to save it under (none when empty).
        QString attachment;
        // Seconds after which to ask again (a 503 of what is busy a moment); 0: none.
        int retryAfter = 0;
        // The time of the reply, seconds since 1970 (UTC).
        qint64 now = 0;
    };

    static QByteArray Build(const Fields &fields);
    static QByteArray ReasonPhrase(int status);
};
