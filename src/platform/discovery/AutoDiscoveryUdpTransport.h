#pragma once

#include "AutoDiscoveryTransport.h"

#include <QList>
#include <QNetworkInterface>
#include <QUdpSocket>

// Discovery over UDP multicast, joined and sent on the program's interface
// list alone (VxNetworkInterfaces), with a hop limit of one so that nothing
// is routed beyond the local link. Several copies on one machine share the
// port.
class AutoDiscoveryUdpTransport : public AutoDiscoveryTransport
{
    Q_OBJECT
public:
    explicit AutoDiscoveryUdpTransport(QObject *parent = nullptr);

    bool Bind(quint16 port) override;
    bool JoinGroup(const QHostAddress &group) override;
    void LeaveGroup(const QHostAddress &group) override;
    bool Send(const QByteArray &datagram, const QHostAddress &group, quint16 port) override;

private:
    void ReadPending();

    QUdpSocket mySocket;
    QList<QNetworkInterface> myInterfaces;
};
