#pragma once

#include "DNSServiceQuery.h"


// Resolves a named service to its host, port and TXT record. Every answer
// arrives as ServiceLookup, again whenever the service's data changes, until
// Close.
class DNSServiceResolveMBS : public DNSServiceQuery
{
    Q_OBJECT
public:
    explicit DNSServiceResolveMBS(QObject *parent = nullptr);

    // interfaceIndex 0 means every interface; an empty domain the daemon's
    // own. A new lookup ends the earlier one. False when the daemon cannot
    // be reached or refuses the name.
    bool Lookup(int interfaceIndex, const QString &name, const QString &type, const QString &domain);

Q_SIGNALS:
    // errorCode is not 0 (and the rest empty) when the lookup failed and has
    // ended. fullName is the escaped "name.type.domain."; the TXT record's
    // entries are joined by line ends.
    void ServiceLookup(int flags, int interfaceIndex, int errorCode, const QString &fullName, const QString &host,
                       int port, const QString &txtRecord);
};

// The address last resolved by a lookup for a host name ("host.local." or
// "host.local"), or the text itself when it is an address already; empty for
// a host no lookup of this program has met. It asks nobody, so a host name
// never goes to a name server from here.
QString DNSNameToAddressMBS(const QString &host);
