#pragma once

#include "platform/dnssd/DNSServiceBrowseMBS.h"

// The program's DNS-SD browse object. The web server only asks it whether
// DNS-SD is there; the DNS-SD test window browses with it and shows what
// Write hands out.
class MyRendezvousBrowseMBS : public DNSServiceBrowseMBS
{
    Q_OBJECT
public:
    explicit MyRendezvousBrowseMBS(QObject *parent = nullptr);

public Q_SLOTS:
    // Writes five lines: the event, the service's name, type and domain, and
    // the flags as a number.
    void Event_ServiceBrowse(int flags, int interfaceIndex, int errorCode, const QString &name,
                             const QString &type, const QString &domain);

Q_SIGNALS:
    void Write(const QString &line);
};
