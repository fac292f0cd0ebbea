#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QObject>
#include <QString>

// What the group messaging needs of the network: a port, a multicast group,
// sending to it, and the datagrams that arrive with their sender's IPv4
// address as text. The real one is UDP multicast; tests use one in memory.
class AutoDiscoveryTransport : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    virtual bool Bind(quint16 port) = 0;
    virtual bool JoinGroup(const QHostAddress &group) = 0;
    virtual void LeaveGroup(const QHostAddress &group) = 0;
    virtual bool Send(const QByteArray &datagram, const QHostAddress &group, quint16 port) = 0;

Q_SIGNALS:
    void DatagramReceived(const QByteArray &datagram, const QString &senderAddress);
};
