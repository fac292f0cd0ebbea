#include "VxAuthThrottle.h"

#include <QMutexLocker>

#include <algorithm>

void VxAuthThrottle::SetFirstWaitMs(int ms)
{
    QMutexLocker lock(&myMutex);
    myFirstWaitMs = ms;
}

int VxAuthThrottle::FirstWaitMs() const
{
    QMutexLocker lock(&myMutex);
    return myFirstWaitMs;
}

qint64 VxAuthThrottle::Admit(const QHostAddress &peer, qint64 now)
{
    QMutexLocker lock(&myMutex);
    const auto it = myAddresses.find(peer);
    const bool known = it != myAddresses.end();
    qint64 wait = known ? std::max<qint64>(0, it->lockedUntil - now) : 0;
    const bool spaced = SpacingApplies(now);
    if (spaced)
        wait = std::max(wait, myNextSpacedCheck - now);
    if (wait > 0)
        return wait;
    // The turn is taken before the check's outcome is known, so that
    // requests woken together (on several threads) are not all checked.
    if (spaced)
        myNextSpacedCheck = now + myFirstWaitMs;
    if (known && Slowed(*it, now))
        it->lockedUntil = now + myFirstWaitMs;
    return 0;
}

void VxAuthThrottle::NoteFailure(const QHostAddress &peer, qint64 now)
{
    QMutexLocker lock(&myMutex);
    myRecentFailures[std::size_t(myRecentNext)] = now;
    myRecentNext = (myRecentNext + 1) % FreeFailuresOverall;
    myRecentCount = std::min(myRecentCount + 1, FreeFailuresOverall);

    Address *a = Entry(peer, now);
    if (!a)
        return; // no room: the spacing over all addresses still holds it back
    if (now - a->lastFailure > ForgetMs) {
        a->failures = 0;
        a->lockedUntil = 0;
    }
    ++a->failures;
    a->lastFailure = now;
    if (a->failures >= FreeFailures) {
        const int doublings = std::min(a->failures - FreeFailures, 8);
        a->lockedUntil = now + std::min<qint64>(qint64(myFirstWaitMs) << doublings, MaxWaitMs);
    }
}

bool VxAuthThrottle::Slowed(const Address &a, qint64 now) const
{
    return a.failures >= FreeFailures && now - a.lastFailure <= ForgetMs;
}

bool VxAuthThrottle::SpacingApplies(qint64 now) const
{
    if (myRecentCount < FreeFailuresOverall)
        return false;
    const qint64 oldest = myRecentFailures[std::size_t(myRecentNext)];
    return now - oldest < OverallWindowMs;
}

VxAuthThrottle::Address *VxAuthThrottle::Entry(const QHostAddress &peer, qint64 now)
{
    const auto it = myAddresses.find(peer);
    if (it != myAddresses.end())
        return &*it;
    if (myAddresses.size() >= MaxTrackedAddresses) {
        // Room comes only from addresses that no longer matter; a slowed
        // address stays slowed however many others come.
        for (auto e = myAddresses.begin(); e != myAddresses.end();)
            e = Slowed(*e, now) ? std::next(e) : myAddresses.erase(e);
        if (myAddresses.size() >= MaxTrackedAddresses)
            return nullptr;
    }
    return &myAddresses[peer];
}
