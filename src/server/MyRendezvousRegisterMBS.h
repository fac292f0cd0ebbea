#pragma once

#include "platform/dnssd/DNSServiceRegisterMBS.h"

// The web server's DNS-SD advertisement. It reports the daemon's answer as
// status lines: registered (saying so when the name had to change), or failed.
class MyRendezvousRegisterMBS : public DNSServiceRegisterMBS
{
    Q_OBJECT
public:
    explicit MyRendezvousRegisterMBS(QObject *parent = nullptr);

public Q_SLOTS:
    void Event_ServiceRegistration(int flags, int errorCode, const QString &name, const QString &type,
                                   const QString &domain);
};
