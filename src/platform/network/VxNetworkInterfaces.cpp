/*
 * Filters the system's interfaces to those that are up and hold an IPv4 address, then to any names
 * set in the environment; the IPv4 test reuses IPv4Address.
 */
#include "VxNetworkInterfaces.h"

#include <QStringList>

QList<QNetworkInterface> VxNetworkInterfaces::List()
{
    QStringList wanted;
    const QByteArray env = qgetenv("CORVELLO_INTERFACES");
    // Split on commas and trimmed, "eth0, wlan0" gives eth0 and wlan0; with no names given, no
    // interface is left out by name.
    for (const QString &name : QString::fromLocal8Bit(env).split(QLatin1Char(','), Qt::SkipEmptyParts))
        wanted << name.trimmed();

    QList<QNetworkInterface> out;
    for (const QNetworkInterface &iface : QNetworkInterface::allInterfaces()) {
        if (!(iface.flags() & QNetworkInterface::IsUp))
            continue;
        if (!wanted.isEmpty() && !wanted.contains(iface.name()))
            continue;
        if (IPv4Address(iface).isNull())
            continue;
        out << iface;
    }
    return out;
}

QHostAddress VxNetworkInterfaces::IPv4Address(const QNetworkInterface &iface)
{
    for (const QNetworkAddressEntry &entry : iface.addressEntries())
        if (entry.ip().protocol() == QAbstractSocket::IPv4Protocol)
            return entry.ip();
    return QHostAddress();
}
