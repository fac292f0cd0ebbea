/*
 * Reports each enumerated DNS-SD domain as log lines: the constructor routes the base class's
 * ServiceDomainEnumeration signal into the slot, which emits a header and two labelled lines
 * through Write.
 */
#include "MyRendezvousDomainEnumerationMBS.h"

MyRendezvousDomainEnumerationMBS::MyRendezvousDomainEnumerationMBS(QObject *parent)
    : DNSServiceDomainEnumerationMBS(parent)
{
    connect(this, &DNSServiceDomainEnumerationMBS::ServiceDomainEnumeration, this,
            &MyRendezvousDomainEnumerationMBS::Event_ServiceDomainEnumeration);
}

void MyRendezvousDomainEnumerationMBS::Event_ServiceDomainEnumeration(int flags, int interfaceIndex,
                                                                      int errorCode, const QString &domain)
{
    // Only the domain and the flags are shown; the interface and the error code are dropped.
    Q_UNUSED(interfaceIndex);
    Q_UNUSED(errorCode);
    // Labels are padded to 19 characters: "   Domain:" (10) gets 9 spaces.
    constexpr int width = 19;
    Q_EMIT Write(QStringLiteral("ServiceDomainEnumeration event."));
    Q_EMIT Write(QStringLiteral("   Domain:").leftJustified(width) + domain);
    Q_EMIT Write(QStringLiteral("   Flags:").leftJustified(width) + QString::number(flags));
}
