#include "server/VxAuthThrottle.h"

#include <QtTest>

#include <atomic>
#include <thread>
#include <vector>

namespace {

QHostAddress loopback(int n) { return QHostAddress(quint32((127u << 24) | quint32(n + 2))); }

// Attackers at many addresses, each sending its next guess as soon as it may:
// the wrong guesses checked, at the milliseconds they were checked.
QList<qint64> attack(VxAuthThrottle &t, int addresses, qint64 from, qint64 to)
{
    QList<qint64> checked;
    for (qint64 now = from; now < to; now += 5)
        for (int a = 0; a < addresses; ++a)
            if (t.Admit(loopback(a), now) == 0) {
                t.NoteFailure(loopback(a), now);
                checked << now;
            }
    return checked;
}

void lockOut(VxAuthThrottle &t, const QHostAddress &peer, qint64 now, int failures)
{
    for (int i = 0; i < failures; ++i)
        t.NoteFailure(peer, now);
}

} // namespace

class tst_VxAuthThrottle : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // One address: a few guesses free, then each waits, doubling.
    void oneAddressIsSlowedDown()
    {
        VxAuthThrottle t;
        const QHostAddress a = loopback(0);
        for (int i = 0; i < VxAuthThrottle::FreeFailures - 1; ++i) {
            QCOMPARE(t.Admit(a, 0), 0);
            t.NoteFailure(a, 0);
        }
        QCOMPARE(t.Admit(a, 0), 0);
        t.NoteFailure(a, 0);
        QCOMPARE(t.Admit(a, 0), 1000);
        t.NoteFailure(a, 1000);
        QCOMPARE(t.Admit(a, 1000), 2000);
    }

    // Rotating addresses once got 26 wrong guesses a second through. Over all
    // addresses, no more than one a second is checked once the free ones
    // are spent.
    void rotatingAddressesGetOneGuessASecond()
    {
        VxAuthThrottle t;
        const QList<qint64> checked = attack(t, 200, 0, 60000);
        QVERIFY2(checked.size() <= VxAuthThrottle::FreeFailuresOverall + 60, qPrintable(QString::number(checked.size())));
        const QList<qint64> spaced = checked.mid(VxAuthThrottle::FreeFailuresOverall);
        for (qsizetype i = 1; i < spaced.size(); ++i)
            QVERIFY(spaced[i] - spaced[i - 1] >= 1000);
    }

    // However many other addresses fail, a slowed address is not forgotten.
    void slowedAddressIsNeverForgottenToMakeRoom()
    {
        VxAuthThrottle t;
        const QHostAddress slowed(QStringLiteral("10.9.9.9"));
        lockOut(t, slowed, 0, VxAuthThrottle::FreeFailures + 4); // 16 s
        for (int a = 0; a < VxAuthThrottle::MaxTrackedAddresses + 100; ++a)
            t.NoteFailure(loopback(a), 100);
        QVERIFY2(t.Admit(slowed, 200) >= 15000, qPrintable(QString::number(t.Admit(slowed, 200))));
        // An address slowed while the table is full of slowed ones is held back
        // by the spacing over all addresses.
        VxAuthThrottle full;
        for (int a = 0; a < VxAuthThrottle::MaxTrackedAddresses; ++a)
            lockOut(full, loopback(a), 0, VxAuthThrottle::FreeFailures);
        lockOut(full, slowed, 0, VxAuthThrottle::FreeFailures + 4);
        QCOMPARE(full.Admit(slowed, 0), 0);
        QVERIFY(full.Admit(slowed, 10) > 0);
        QVERIFY(full.Admit(loopback(VxAuthThrottle::MaxTrackedAddresses + 7), 10) > 0);
    }

    // While the site is attacked, an address new to it waits its turn, then
    // its password is checked.
    void newcomerWaitsItsTurnDuringAnAttack()
    {
        VxAuthThrottle t;
        attack(t, 200, 0, 10001); // the last turn taken at 10 s
        const QHostAddress newcomer(QStringLiteral("10.0.0.6"));
        const qint64 wait = t.Admit(newcomer, 10100);
        QVERIFY(wait > 0 && wait <= 1000);
        QCOMPARE(t.Admit(newcomer, 10100 + wait), 0);
    }

    // The spacing ends when the wrong guesses stop.
    void spacingEndsAfterTheAttack()
    {
        VxAuthThrottle t;
        attack(t, 50, 0, 5001);
        QVERIFY(t.Admit(QHostAddress(QStringLiteral("10.0.0.7")), 5000) > 0);
        QCOMPARE(t.Admit(QHostAddress(QStringLiteral("10.0.0.7")), 5000 + VxAuthThrottle::OverallWindowMs), 0);
    }

    // Requests woken together on several threads: one of them is checked.
    void oneTurnAcrossThreads()
    {
        VxAuthThrottle t;
        attack(t, 20, 0, 2000);
        const qint64 at = 10000;
        std::atomic<int> admitted{0};
        std::vector<std::thread> threads;
        for (int i = 0; i < 8; ++i)
            threads.emplace_back([&, i] {
                for (int j = 0; j < 200; ++j)
                    if (t.Admit(loopback(1000 + i * 200 + j), at) == 0)
                        ++admitted;
            });
        for (std::thread &th : threads)
            th.join();
        QCOMPARE(admitted.load(), 1);
    }
};

QTEST_GUILESS_MAIN(tst_VxAuthThrottle)
#include "tst_VxAuthThrottle.moc"
