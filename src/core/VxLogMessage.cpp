/*
 * Holds one log entry's values in a Dictionary keyed by small integers. Both shorter constructors
 * delegate with severity 1 and source "Local", and a key never stored reads as an invalid variant.
 */
#include "VxLogMessage.h"

VxLogMessage::VxLogMessage() : VxLogMessage(1, QString(), QStringLiteral("Local")) {}

VxLogMessage::VxLogMessage(const QString &text) : VxLogMessage(1, text, QStringLiteral("Local")) {}

VxLogMessage::VxLogMessage(int severity, const QString &text, const QString &source)
{
    myProperties.setValue(2, severity);
    myProperties.setValue(1, text);
    myProperties.setValue(3, source);
}

void VxLogMessage::SetProperty(int key, const QVariant &value) { myProperties.setValue(key, value); }

QVariant VxLogMessage::GetProperty(int key) const
{
    return HasProperty(key) ? myProperties.value(key) : QVariant();
}

bool VxLogMessage::HasProperty(int key) const { return myProperties.hasKey(key); }
