/*
 * Tests remembering a correct password. Remember(password, stored, time) records it.
 * Knows(password, stored, time) is true only for the same password against the same stored string
 * within ForgetMs of the last Remember. The two stored strings differ only in their third
 * $-separated field, which stands for the site password having changed.
 */
#include "server/VxRightPassword.h"

#include <QtTest>

namespace {
const QString kStored = QStringLiteral("pbkdf2-sha256$20000$c2FsdA==$a2V5");
const QString kStoredAnew = QStringLiteral("pbkdf2-sha256$20000$bmV3$a2V5");
} // namespace

class tst_VxRightPassword : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void knownWhileItStands_data()
    {
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<qint64>("at");
        QTest::addColumn<bool>("known");
        const QString right = QStringLiteral("right");
        // These two rows pin the boundary: ForgetMs - 1 after Remember is still known, and exactly
        // ForgetMs is not.
        QTest::newRow("the same, later") << right << kStored << VxRightPassword::ForgetMs - 1 << true;
        // The comparison is case-sensitive.
        QTest::newRow("another password") << QStringLiteral("Right") << kStored << qint64(1) << false;
        QTest::newRow("an empty one") << QString() << kStored << qint64(1) << false;
        QTest::newRow("the site password changed") << right << kStoredAnew << qint64(1) << false;
        QTest::newRow("not right again for too long") << right << kStored << VxRightPassword::ForgetMs << false;
    }

    void knownWhileItStands()
    {
        QFETCH(QString, password);
        QFETCH(QString, stored);
        QFETCH(qint64, at);
        QFETCH(bool, known);
        VxRightPassword p;
        p.Remember(QStringLiteral("right"), kStored, 0);
        QCOMPARE(p.Knows(password, stored, at), known);
    }

    // Every time it is right counts anew; once the site password changed it
    // is gone, until it is right again.
    void rightAgainCountsAnewAndAChangeForgetsIt()
    {
        VxRightPassword p;
        const QString right = QStringLiteral("right");
        p.Remember(right, kStored, 0);
        p.Remember(right, kStored, VxRightPassword::ForgetMs - 1);
        // This is still known only because the second Remember at ForgetMs - 1 restarted the
        // window.
        QVERIFY(p.Knows(right, kStored, VxRightPassword::ForgetMs + 10));
        // Asking with another stored value does more than fail: the next line shows the entry is
        // dropped even for the old stored value, although it is still inside the window.
        QVERIFY(!p.Knows(right, kStoredAnew, VxRightPassword::ForgetMs + 20));
        QVERIFY(!p.Knows(right, kStored, VxRightPassword::ForgetMs + 30));
        p.Remember(right, kStoredAnew, VxRightPassword::ForgetMs + 40);
        QVERIFY(p.Knows(right, kStoredAnew, VxRightPassword::ForgetMs + 50));
    }
};

QTEST_GUILESS_MAIN(tst_VxRightPassword)
#include "tst_VxRightPassword.moc"
