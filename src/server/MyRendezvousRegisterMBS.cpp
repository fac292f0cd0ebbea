/*
 * Turns the daemon's answer to a registration into status-window lines. A nonzero error code gives
 * one failure line and nothing more. On success, a name that differs from the requested Name() is
 * reported before the "registered" line.
 */
#include "MyRendezvousRegisterMBS.h"

#include "core/VxWinStub.h"

MyRendezvousRegisterMBS::MyRendezvousRegisterMBS(QObject *parent) : DNSServiceRegisterMBS(parent)
{
    connect(this, &DNSServiceRegisterMBS::ServiceRegistration, this,
            &MyRendezvousRegisterMBS::Event_ServiceRegistration);
}

void MyRendezvousRegisterMBS::Event_ServiceRegistration(int flags, int errorCode, const QString &name,
                                                        const QString &type, const QString &domain)
{
    Q_UNUSED(flags);
    Q_UNUSED(type);
    Q_UNUSED(domain);
    // Any nonzero code stops here, so "registered" is never shown after a failure.
    if (errorCode != 0) {
        VxWinStub::StatusWindow_SetStatus(QStringLiteral("CORE: Bonjour failed [E-R2]"));
        return;
    }
    // The daemon may register the service under another name than requested; Name() is the
    // requested one and name the one granted.
    if (name != Name())
        VxWinStub::StatusWindow_SetStatus(QStringLiteral("CORE: Bonjour name '%1' in use, renamed to '%2'").arg(Name(), name));
    VxWinStub::StatusWindow_SetStatus(QStringLiteral("CORE: Bonjour registered"));
}
