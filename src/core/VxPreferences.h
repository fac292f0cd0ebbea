#pragma once

#include "Dictionary.h"

#include <QColor>
#include <QString>
#include <QVariant>

// The key-to-value settings store, kept in a property-list file.
class VxPreferences
{
public:
    VxPreferences();
    virtual ~VxPreferences() = default;

    // The value under the key, or the text "-not found-". Reads memory only.
    QVariant GetProperty(const QString &key) const;
    // Reloads the file, stores the value, saves the file.
    void SetProperty(const QString &key, const QVariant &value);
    bool Load();
    bool Save();
    bool HasProperty(const QString &key);
    void SetColorProperty(const QString &key, const QColor &colour);
    QColor GetColorProperty(const QString &key) const;
    void SetDefaultProperty(const QString &key, const QVariant &value);
    void SetDefaultColorProperty(const QString &key, const QColor &colour);

    // The site password: stored only as a salted hash. An empty stored
    // password never matches.
    void SetAdminPassword(const QString &password);
    bool CheckAdminPassword(const QString &password) const;

    // Convenience for callers that need a Boolean: "-not found-" reads false.
    bool GetBool(const QString &key) const;

    static QString NotFound() { return QStringLiteral("-not found-"); }

protected:
    Dictionary myProperties;
};
