/*
 * Remembers one password that proved right, as an HMAC digest, with the stored form it matched and
 * a deadline; Remember sets all three under the mutex, and Knows hashes the given password and
 * compares it in constant time.
 */
#include "VxRightPassword.h"

#include "core/VxTools.h"

#include <QMessageAuthenticationCode>
#include <QMutexLocker>

// The key is 32 random bytes made anew with each object, so digests never outlive the process that
// made them.
VxRightPassword::VxRightPassword() : myKey(VxTools::RandomBytes(32)) {}

void VxRightPassword::Remember(const QString &password, const QString &stored, qint64 now)
{
    const QByteArray digest = Digest(password);
    QMutexLocker lock(&myMutex);
    myDigest = digest;
    myStored = stored;
    myRightUntil = now + ForgetMs;
}

bool VxRightPassword::Knows(const QString &password, const QString &stored, qint64 now)
{
    const QByteArray digest = Digest(password);
    QMutexLocker lock(&myMutex);
    // Once the deadline is reached, or for another stored form, the digest is dropped and Knows
    // keeps answering false until Remember runs again.
    if (now >= myRightUntil || stored != myStored) {
        myDigest.clear();
        myStored.clear();
        return false;
    }
    return VxTools::EqualInConstantTime(digest, myDigest);
}

QByteArray VxRightPassword::Digest(const QString &password) const
{
    return QMessageAuthenticationCode::hash(password.toUtf8(), myKey, QCryptographicHash::Sha256);
}
