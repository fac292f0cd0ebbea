#pragma once

#include "core/Dictionary.h"

#include <QHostAddress>
#include <QString>

class VxPortlet_Board;
class VxPortlet_Tasks;

// What the page side needs of one request: its parameters and cookies, the
// query as received, and where the connection was accepted.
struct VxPageRequest
{
    QString method;          // "GET", "POST", "HEAD", ...
    Dictionary params;       // parameter name -> decoded text
    Dictionary cookies;      // cookie name -> text; the page may set "style"
    QString query;           // the request target after "?", not decoded
    QHostAddress localAddress; // the address the connection was accepted on
    quint16 localPort = 0;
    QHostAddress peerAddress;
    VxPortlet_Board *board = nullptr;
    VxPortlet_Tasks *tasks = nullptr;

    // "address:port" as the connection was accepted.
    QString Host() const
    {
        const QString a = localAddress.protocol() == QAbstractSocket::IPv6Protocol
                              ? QStringLiteral("[") + localAddress.toString() + QStringLiteral("]")
                              : localAddress.toString();
        return a + QLatin1Char(':') + QString::number(localPort);
    }
};
