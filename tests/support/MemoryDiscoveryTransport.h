#pragma once

#include "platform/discovery/AutoDiscoveryTransport.h"

#include <QList>
#include <QMetaObject>
#include <QPointer>

// A multicast network in memory: every transport that is bound to the port
// and has joined the group gets each datagram sent there (the sender too, as
// multicast loopback does), one event-loop turn later.
class MemoryDiscoveryNetwork
{
public:
    void Deliver(const QByteArray &datagram, const QString &sender, const QHostAddress &group, quint16 port);
    QList<QPointer<class MemoryDiscoveryTransport>> transports;
    // Set to false to cut the wire (nothing arrives anywhere).
    bool connected = true;
};

class MemoryDiscoveryTransport : public AutoDiscoveryTransport
{
    Q_OBJECT
public:
    MemoryDiscoveryTransport(MemoryDiscoveryNetwork *network, const QString &address)
        : myNetwork(network), myAddress(address)
    {
        network->transports << this;
    }

    bool Bind(quint16 port) override
    {
        myPort = port;
        return true;
    }
    bool JoinGroup(const QHostAddress &group) override
    {
        myGroup = group;
        return true;
    }
    void LeaveGroup(const QHostAddress &) override { myGroup.clear(); }
    bool Send(const QByteArray &datagram, const QHostAddress &group, quint16 port) override
    {
        sent << datagram;
        myNetwork->Deliver(datagram, myAddress, group, port);
        return true;
    }

    bool Listens(const QHostAddress &group, quint16 port) const { return myPort == port && myGroup == group; }
    void Arrive(const QByteArray &datagram, const QString &sender)
    {
        QMetaObject::invokeMethod(
            this, [this, datagram, sender] { Q_EMIT DatagramReceived(datagram, sender); }, Qt::QueuedConnection);
    }

    QList<QByteArray> sent;

private:
    MemoryDiscoveryNetwork *myNetwork;
    QString myAddress;
    quint16 myPort = 0;
    QHostAddress myGroup;
};

inline void MemoryDiscoveryNetwork::Deliver(const QByteArray &datagram, const QString &sender,
                                            const QHostAddress &group, quint16 port)
{
    if (!connected)
        return;
    for (const auto &t : std::as_const(transports))
        if (t && t->Listens(group, port))
            t->Arrive(datagram, sender);
}
