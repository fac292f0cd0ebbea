/*
 * Carries discovery datagrams over one IPv4 UDP socket bound to every address. JoinGroup joins the
 * multicast group on each interface VxNetworkInterfaces lists and keeps the ones that accepted.
 * Send writes once through each kept interface, and LeaveGroup leaves on the same ones.
 * ReadPending passes on only IPv4 datagrams that arrived through a kept interface, or through one
 * the socket could not name.
 */
#include "AutoDiscoveryUdpTransport.h"

#include "AutoDiscoveryDatagram.h"
#include "platform/network/VxNetworkInterfaces.h"

#include <QNetworkDatagram>
#include <QVariant>

AutoDiscoveryUdpTransport::AutoDiscoveryUdpTransport(QObject *parent) : AutoDiscoveryTransport(parent)
{
    connect(&mySocket, &QUdpSocket::readyRead, this, &AutoDiscoveryUdpTransport::ReadPending);
}

bool AutoDiscoveryUdpTransport::Bind(quint16 port)
{
    // IPv4 only: a dual-stack socket would report senders as "::ffff:a.b.c.d",
    // which no interface address matches.
    if (!mySocket.bind(QHostAddress::AnyIPv4, port, QUdpSocket::ShareAddress | QUdpSocket::ReuseAddressHint)) {
        qWarning("discovery: cannot bind UDP port %u: %s", port, qPrintable(mySocket.errorString()));
        return false;
    }
    // A hop limit of 1 keeps datagrams on the local link; loopback lets copies on the same machine
    // hear each other (and themselves, which AutoDiscovery drops by id).
    mySocket.setSocketOption(QAbstractSocket::MulticastTtlOption, QVariant(1));
    mySocket.setSocketOption(QAbstractSocket::MulticastLoopbackOption, QVariant(1));
    return true;
}

bool AutoDiscoveryUdpTransport::JoinGroup(const QHostAddress &group)
{
    // Clearing first stops a repeated join from listing an interface twice.
    myInterfaces.clear();
    for (const QNetworkInterface &iface : VxNetworkInterfaces::List()) {
        if (mySocket.joinMulticastGroup(group, iface))
            myInterfaces << iface;
        else
            qWarning("discovery: cannot join the group on %s: %s", qPrintable(iface.name()),
                     qPrintable(mySocket.errorString()));
    }
    // True when at least one interface joined; with none, Send writes nothing and returns false.
    return !myInterfaces.isEmpty();
}

void AutoDiscoveryUdpTransport::LeaveGroup(const QHostAddress &group)
{
    for (const QNetworkInterface &iface : std::as_const(myInterfaces))
        mySocket.leaveMulticastGroup(group, iface);
    myInterfaces.clear();
}

bool AutoDiscoveryUdpTransport::Send(const QByteArray &datagram, const QHostAddress &group, quint16 port)
{
    bool sent = false;
    for (const QNetworkInterface &iface : std::as_const(myInterfaces)) {
        // The outgoing interface is set before each write; the send counts as done if any one
        // interface took the whole datagram.
        mySocket.setMulticastInterface(iface);
        sent |= mySocket.writeDatagram(datagram, group, port) == datagram.size();
    }
    return sent;
}

void AutoDiscoveryUdpTransport::ReadPending()
{
    while (mySocket.hasPendingDatagrams()) {
        // Allowing one byte past MaxBytes means an oversized datagram arrives too long and decode
        // refuses it, rather than a cut copy that might still parse.
        const QNetworkDatagram datagram = mySocket.receiveDatagram(AutoDiscoveryDatagram::MaxBytes + 1);
        if (!datagram.isValid())
            continue;
        // The socket listens on every address; what came in through an
        // interface outside the list is no business of ours.
        const int index = int(datagram.interfaceIndex());
        // Index 0 means the socket could not name the interface; such datagrams are accepted.
        if (index != 0 && std::none_of(myInterfaces.cbegin(), myInterfaces.cend(),
                                       [index](const QNetworkInterface &i) { return i.index() == index; }))
            continue;
        const QHostAddress sender = datagram.senderAddress();
        if (sender.protocol() != QAbstractSocket::IPv4Protocol)
            continue;
        Q_EMIT DatagramReceived(datagram.data(), sender.toString());
    }
}
