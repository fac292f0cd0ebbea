#pragma once

#include "platform/dnssd/DNSServiceDomainEnumerationMBS.h"

// The DNS-SD test window's domain enumeration: each domain becomes lines
// that Write hands out.
class MyRendezvousDomainEnumerationMBS : public DNSServiceDomainEnumerationMBS
{
    Q_OBJECT
public:
    explicit MyRendezvousDomainEnumerationMBS(QObject *parent = nullptr);

public Q_SLOTS:
    // Writes three lines: the event, the domain and the flags as a number.
    void Event_ServiceDomainEnumeration(int flags, int interfaceIndex, int errorCode, const QString &domain);

Q_SIGNALS:
    void Write(const QString &line);
};
