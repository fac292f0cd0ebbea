#pragma once

#include "core/Dictionary.h"

#include <QHostAddress>
#include <QString>

class VxPortlet;
class VxQELXHTML;

// What the page side needs of one request: its parameters and cookies, the
// query as received, and where the connection was accepted.
struct VxPageRequest
{
    QString method;          // "GET", "POST", "HEAD", ...
    Dictionary params;       // parameter name -> decoded text
    Dictionary cookies;      // cookie name -> text; the page may set "style"
    QString query;           // the request target after "?", not decoded
    // The header fields that say where a request comes from: the server's
    // name as the client addressed it, and the page that sent the request
    // (empty when the client sent none).
    QString host;
    QString origin;
    QString referer;
    QHostAddress localAddress; // the address the connection was accepted on
    quint16 localPort = 0;
    QHostAddress peerAddress;
    // The connection's board and task portlets (null while there are none).
    VxPortlet *board = nullptr;
    VxPortlet *tasks = nullptr;
    // The page generator the connection was made with (null while there is
    // none).
    VxQELXHTML *pages = nullptr;
    // The reply's status and content type; the page side sets another
    // status for a page that does not exist (404) and the like.
    int status = 200;
    QByteArray type = "text/html";
    // A download's file name (none when empty).
    QString attachment;
    // Whether the reply may be kept for the next request like this one: the
    // page side says no for what changes by itself (the time on the page,
    // the neighbours, a fetched chart) or changes the cookies. False from the
    // start for a reply that is not to be kept anyway.
    bool keepable = true;
    // Kept no longer than this (seconds since 1970); 0: no limit.
    qint64 keepUntil = 0;
    // The card file the reply was read from; kept while the file stays as it is.
    QString liveFile;
    // Seconds after which a reply of what is busy a moment (503) may be asked again.
    int retryAfter = 0;

    // Parameter names compare without letter case; an exact match wins.
    bool HasParam(const QString &name) const { return ParamKey(name).isValid(); }
    // The parameter's text, or the empty text when it is absent.
    QString Param(const QString &name) const
    {
        const QVariant key = ParamKey(name);
        return !key.isValid() ? QString() : params.value(key).toString();
    }
    QVariant ParamKey(const QString &name) const { return params.keyWithoutCase(name); }

    // "address:port" as the connection was accepted.
    QString Host() const
    {
        const QString a = localAddress.protocol() == QAbstractSocket::IPv6Protocol
                              ? QStringLiteral("[") + localAddress.toString() + QStringLiteral("]")
                              : localAddress.toString();
        return a + QLatin1Char(':') + QString::number(localPort);
    }
};
