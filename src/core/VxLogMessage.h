#pragma once

#include "Dictionary.h"

#include <QSharedPointer>

// One log entry: text (key 1), severity (key 2) and source (key 3).
class VxLogMessage
{
public:
    VxLogMessage();
    explicit VxLogMessage(const QString &text);
    VxLogMessage(int severity, const QString &text, const QString &source);
    virtual ~VxLogMessage() = default;

    void SetProperty(int key, const QVariant &value);
    // The stored value, or an invalid variant when the key was never stored.
    QVariant GetProperty(int key) const;
    bool HasProperty(int key) const;

private:
    Dictionary myProperties;
};

using VxLogMessagePtr = QSharedPointer<VxLogMessage>;
