#pragma once

#include "Dictionary.h"

#include <QByteArray>
#include <QColor>
#include <QReadWriteLock>
#include <QString>
#include <QVariant>

// The key-to-value settings store, kept in the property-list file
// com.Selvarin.Tessary.plist in the user's configuration folder. Every setter
// reloads the file first and writes it whole afterwards.
//
// The main thread writes; serving threads may read text and Boolean values
// meanwhile (GetProperty, GetBool), under a lock. A nested dictionary handed
// out is shared with the store and is for the main thread only.
class VxPreferences
{
public:
    VxPreferences();
    virtual ~VxPreferences() = default;

    // The value under the key, or the text "-not found-". Reads memory only.
    QVariant GetProperty(const QString &key) const;
    // Reloads the file, stores the value, saves the file.
    void SetProperty(const QString &key, const QVariant &value);
    // Merges the file into memory; false when it cannot be read or is no
    // dictionary document. Values that could not be saved yet stay.
    bool Load();
    // Writes every entry to the file (mode 0600); false when it cannot be
    // written. The first failure after a good save adds a status line.
    bool Save();
    bool HasProperty(const QString &key);
    // Colours are kept as nine digits: red, green and blue, three each.
    void SetColorProperty(const QString &key, const QColor &colour);
    QColor GetColorProperty(const QString &key) const;
    // Stores the value only when the key is absent.
    void SetDefaultProperty(const QString &key, const QVariant &value);
    void SetDefaultColorProperty(const QString &key, const QColor &colour);

    // The site password: stored only as a salted PBKDF2 hash, compared in
    // constant time. An empty stored password never matches.
    void SetAdminPassword(const QString &password);
    bool CheckAdminPassword(const QString &password) const;
    // The stored form of a password: a hash text ("" for the empty password).
    static QString HashPassword(const QString &password);
    static bool IsPasswordHash(const QString &text);

    // Convenience for callers that need a Boolean: "-not found-" reads false.
    bool GetBool(const QString &key) const;

    static QString NotFound() { return QStringLiteral("-not found-"); }
    // Grows with every change of any preferences object's values (a set or
    // a reload): what was made from the values before may be out of date.
    static quint64 Generation();
    // Where the file lives.
    static QString FilePath();

protected:
    Dictionary myProperties;

private:
    // A free name to keep a damaged file under: the file's name, the time
    // and, when that is taken, a number; empty when none is free.
    static QString BackupName(const QString &path);
    // Removes what an interrupted save left beside the file.
    static void RemoveUnfinishedSaves();
    QVariant ForStorage(const QString &key, const QVariant &value) const;
    void Store(const QString &key, const QVariant &value);

    // Values set since the last good save; a reload never replaces them.
    Dictionary myUnsaved;
    bool mySaveFailureReported = false;
    // The last password that matched, as a keyed digest, and the stored hash
    // it matched: spares the slow derivation on every request of a browser.
    mutable QReadWriteLock myLock; // over myProperties
    mutable QByteArray myMatchedDigest;
    mutable QString myMatchedHash;
};
