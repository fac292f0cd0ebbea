/*
 * Turns each DNS-SD browse answer into log lines. The constructor routes the base class's
 * ServiceBrowse signal into Event_ServiceBrowse, which emits a header line and then one labelled
 * line per value through Write.
 */
#include "MyRendezvousBrowseMBS.h"

MyRendezvousBrowseMBS::MyRendezvousBrowseMBS(QObject *parent) : DNSServiceBrowseMBS(parent)
{
    // Connected once, for the object's whole life, so every browse answer reaches the slot without
    // a caller wiring it up.
    connect(this, &DNSServiceBrowseMBS::ServiceBrowse, this, &MyRendezvousBrowseMBS::Event_ServiceBrowse);
}

void MyRendezvousBrowseMBS::Event_ServiceBrowse(int flags, int interfaceIndex, int errorCode, const QString &name,
                                                const QString &type, const QString &domain)
{
    Q_UNUSED(interfaceIndex);
    Q_UNUSED(errorCode);
    // The values line up under each other in a fixed-width font.
    constexpr int width = 12;
    Q_EMIT Write(QStringLiteral("ServiceBrowse event."));
    Q_EMIT Write(QStringLiteral("   Name:").leftJustified(width) + name);
    Q_EMIT Write(QStringLiteral("   Type:").leftJustified(width) + type);
    Q_EMIT Write(QStringLiteral("   Domain:").leftJustified(width) + domain);
    Q_EMIT Write(QStringLiteral("   Flags:").leftJustified(width) + QString::number(flags));
}
