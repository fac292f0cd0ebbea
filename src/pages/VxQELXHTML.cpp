#include "VxQELXHTML.h"

#include "core/VxWinStub.h"

VxQELXHTML::VxQELXHTML(QObject *parent) : QObject(parent)
{
    VxWinStub::StatusWindow_SetStatus(QStringLiteral("ADRB: Preparing..."));
    VxWinStub::StatusWindow_SetStatus(QStringLiteral("ADRB: AB Data loaded"));
}

int VxQELXHTML::GetNrOfContacts() const { return 0; }

QByteArray VxQELXHTML::GetCachedLocalForHash(const QString &name) const
{
    Q_UNUSED(name);
    return QByteArrayLiteral("-");
}

QByteArray VxQELXHTML::GetCachedForHash(const QString &key) const
{
    Q_UNUSED(key);
    return QByteArrayLiteral("-");
}
