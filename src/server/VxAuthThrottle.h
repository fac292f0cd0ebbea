#pragma once

#include <QHash>
#include <QHostAddress>
#include <QMutex>

#include <array>

// Slows password guessing down. Each address gets a few wrong guesses free,
// then waits before each check, the wait doubling with every further wrong
// guess. Addresses cost an attacker little, so once many wrong guesses have
// come from anywhere, the checks of all addresses together are spaced one
// first wait apart. Only wrong guesses count, and a right password forgives
// none: many people may share one address. The owner, whose password was
// right before, is not asked here at all (VxRightPassword).
//
// Safe to call from several threads. Times are milliseconds of one steady
// clock, given by the caller.
class VxAuthThrottle
{
public:
    static constexpr int FreeFailures = 5;
    // Wrong guesses over all addresses, within OverallWindowMs, before the
    // checks of all addresses are spaced.
    static constexpr int FreeFailuresOverall = 10;
    static constexpr qint64 OverallWindowMs = 60 * 1000;
    static constexpr qint64 MaxWaitMs = 16000;
    // An address that has not failed for this long starts afresh.
    static constexpr qint64 ForgetMs = 15 * 60 * 1000;
    static constexpr int MaxTrackedAddresses = 4096;

    // The first wait of a slowed address, and the spacing of checks over all
    // addresses once many guesses were wrong.
    void SetFirstWaitMs(int ms);
    int FirstWaitMs() const;

    // How long a request from the address must wait before its password is
    // checked; 0 lets it be checked now, and then takes the turn it uses
    // (one of the spaced turns, when they apply to the address).
    qint64 Admit(const QHostAddress &peer, qint64 now);
    void NoteFailure(const QHostAddress &peer, qint64 now);

private:
    struct Address
    {
        int failures = 0;
        qint64 lastFailure = 0;
        qint64 lockedUntil = 0;
    };

    bool Slowed(const Address &a, qint64 now) const;
    bool SpacingApplies(qint64 now) const;
    // The address's entry, made when there is room; never at the cost of a
    // slowed address.
    Address *Entry(const QHostAddress &peer, qint64 now);

    mutable QMutex myMutex;
    int myFirstWaitMs = 1000;
    QHash<QHostAddress, Address> myAddresses;
    // The times of the latest wrong guesses over all addresses, oldest
    // overwritten first.
    std::array<qint64, FreeFailuresOverall> myRecentFailures{};
    int myRecentCount = 0;
    int myRecentNext = 0;
    qint64 myNextSpacedCheck = 0;
};
