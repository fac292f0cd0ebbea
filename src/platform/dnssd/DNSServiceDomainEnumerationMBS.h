#pragma once

#include "DNSServiceQuery.h"

// Lists the domains recommended for registering or for browsing: the
// daemon's own domain first (FlagsAdd | FlagsDefault), then every further
// domain the network announces as it comes (FlagsAdd) or goes.
class DNSServiceDomainEnumerationMBS : public DNSServiceQuery
{
    Q_OBJECT
public:
    explicit DNSServiceDomainEnumerationMBS(QObject *parent = nullptr);

    // flags: FlagsRegistrationDomains or FlagsBrowseDomains; interfaceIndex
    // 0 means every interface. A new enumeration ends the earlier one. False
    // when the daemon cannot be reached or the flags ask for neither kind.
    bool EnumerateDomains(int flags, int interfaceIndex);

Q_SIGNALS:
    // errorCode is not 0 (and the domain empty) when the enumeration failed
    // and has ended.
    void ServiceDomainEnumeration(int flags, int interfaceIndex, int errorCode, const QString &domain);
};
