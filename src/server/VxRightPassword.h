#pragma once

#include "VxAuthThrottle.h"

#include <QByteArray>
#include <QMutex>
#include <QString>

// Knows the site password again once it was right: the owner's browser sends
// the same password with every request, so the owner need not wait behind
// the wrong guesses of others who share the owner's address. Knowing it only
// spares the wait; the password is still checked.
//
// It is kept as a keyed hash (HMAC-SHA256 under a key made with the object
// and held only in memory), never as it was sent. Only one password is right
// at a time, so one is kept, together with the stored form of the site
// password it matched: a changed site password forgets it, and so does
// ForgetMs without it being right again.
//
// Safe to call from several threads. Times are milliseconds of one steady
// clock, given by the caller.
class VxRightPassword
{
public:
    static constexpr qint64 ForgetMs = VxAuthThrottle::ForgetMs;

    VxRightPassword();

    // stored: the site password's stored form, as the password was checked
    // against it.
    void Remember(const QString &password, const QString &stored, qint64 now);
    // Forgets what it kept once that no longer stands.
    bool Knows(const QString &password, const QString &stored, qint64 now);

private:
    QByteArray Digest(const QString &password) const;

    const QByteArray myKey;
    QMutex myMutex;
    QByteArray myDigest;
    QString myStored;
    qint64 myRightUntil = 0;
};
