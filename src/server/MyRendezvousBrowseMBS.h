#pragma once

#include "platform/dnssd/DNSServiceBrowseMBS.h"

// The web server's DNS-SD browse object: asked only whether DNS-SD is there.
class MyRendezvousBrowseMBS : public DNSServiceBrowseMBS
{
    Q_OBJECT
public:
    using DNSServiceBrowseMBS::DNSServiceBrowseMBS;
};
