/*
 * Reports each DNS-SD resolve answer as log lines: the constructor routes the base class's
 * ServiceLookup signal into Event_ServiceLookup, which emits a header and then the address, port
 * and host through Write.
 */
#include "MyRendezvousLookupMBS.h"

MyRendezvousLookupMBS::MyRendezvousLookupMBS(QObject *parent) : DNSServiceResolveMBS(parent)
{
    connect(this, &DNSServiceResolveMBS::ServiceLookup, this, &MyRendezvousLookupMBS::Event_ServiceLookup);
}

void MyRendezvousLookupMBS::Event_ServiceLookup(int flags, int interfaceIndex, int errorCode,
                                                const QString &fullName, const QString &host, int port,
                                                const QString &txtRecord)
{
    // Only the host and the port are used; the full name, the TXT record, the flags and the error
    // code are not shown.
    Q_UNUSED(flags);
    Q_UNUSED(interfaceIndex);
    Q_UNUSED(errorCode);
    Q_UNUSED(fullName);
    Q_UNUSED(txtRecord);
    // Padded to 9 characters: "   IP:" (6) gets 3 spaces, "   Port:" and "   Host:" (8) get 1
    // each.
    constexpr int width = 9;
    Q_EMIT Write(QStringLiteral("ServiceLookup event."));
    // The address line comes from DNSNameToAddressMBS applied to the host, so it precedes the host
    // name it was derived from.
    Q_EMIT Write(QStringLiteral("   IP:").leftJustified(width) + DNSNameToAddressMBS(host));
    Q_EMIT Write(QStringLiteral("   Port:").leftJustified(width) + QString::number(port));
    Q_EMIT Write(QStringLiteral("   Host:").leftJustified(width) + host);
}
