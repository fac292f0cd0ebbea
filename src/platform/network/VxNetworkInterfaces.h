#pragma once

#include <QHostAddress>
#include <QList>
#include <QNetworkInterface>

// The network interfaces the program offers, binds to and uses for discovery:
// those that are up and have an IPv4 address, in the system's order. The
// environment variable CORVELLO_INTERFACES (names, comma-separated) narrows
// the list.
class VxNetworkInterfaces
{
public:
    static QList<QNetworkInterface> List();
    // The interface's first IPv4 address (null when it has none).
    static QHostAddress IPv4Address(const QNetworkInterface &iface);
};
