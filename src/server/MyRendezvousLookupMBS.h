#pragma once

#include "platform/dnssd/DNSServiceResolveMBS.h"

// The DNS-SD test window's lookup object: each answer becomes lines that
// Write hands out.
class MyRendezvousLookupMBS : public DNSServiceResolveMBS
{
    Q_OBJECT
public:
    explicit MyRendezvousLookupMBS(QObject *parent = nullptr);

public Q_SLOTS:
    // Writes four lines: the event, the host's address, the port and the host.
    void Event_ServiceLookup(int flags, int interfaceIndex, int errorCode, const QString &fullName,
                             const QString &host, int port, const QString &txtRecord);

Q_SIGNALS:
    void Write(const QString &line);
};
