/*
 * Tests that VxWindowPositions saves a window's top-left as "x,y" text under the preference key
 * "window_" plus a postfix, and restores it clamped into the primary screen's available area. Each
 * slot deletes the preferences file and creates a VxWebServices whose myPreferences the helpers
 * use. Calls made before myPreferences is set must not fail.
 */
#include "server/VxWebServices.h"
#include "core/VxAppPreferences.h"
#include "windows/VxWindowPositions.h"

#include <QScreen>
#include <QSysInfo>
#include <QWidget>
#include <QtTest>

class tst_VxWindowPositions : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void windowPositionIsRestored_data()
    {
        // Expected clamped positions come from the primary screen's available area and the window
        // size of 200 by 100.
        const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
        const QPoint start(33, 44);
        const QSize size(200, 100);
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<QPoint>("expected");
        QTest::newRow("stored position") << QVariant("120,45") << QPoint(120, 45);
        QTest::newRow("zeros") << QVariant("0,0") << QPoint(0, 0);
        QTest::newRow("left zero") << QVariant("0,45") << QPoint(0, 45);
        QTest::newRow("blanks") << QVariant(" 120 , 45 ") << QPoint(120, 45);
        QTest::newRow("third field ignored") << QVariant("1,2,3") << QPoint(1, 2);
        // A negative x is moved to the left edge of the area, while y is kept.
        QTest::newRow("left of every screen") << QVariant("-300,20") << QPoint(area.left(), 20);
        // For an area of 1920 by 1040 at the origin, the window lands at x 1920-200=1720 and y
        // 1040-100=940.
        QTest::newRow("far off") << QVariant("5000,5000")
                                 << QPoint(area.right() + 1 - size.width(), area.bottom() + 1 - size.height());
        QTest::newRow("half off the bottom") << QVariant(QStringLiteral("10,%1").arg(area.bottom() - 20))
                                             << QPoint(10, area.bottom() + 1 - size.height());
        // Missing or malformed entries leave the window at (33, 44), where it was moved before the
        // restore.
        QTest::newRow("no entry") << QVariant() << start;
        QTest::newRow("one field") << QVariant("120") << start;
        QTest::newRow("not numbers") << QVariant("abc,5") << start;
        // Only whole numbers are accepted.
        QTest::newRow("fraction") << QVariant("12.5,7") << start;
        QTest::newRow("empty") << QVariant("") << start;
        QTest::newRow("not a text") << QVariant(true) << start;
    }
    void windowPositionIsRestored()
    {
        QFETCH(QVariant, stored);
        QFETCH(QPoint, expected);
        // Each row starts with no stored preferences.
        QFile::remove(VxPreferences::FilePath());
        VxWebServices app;
        app.myPreferences = new VxAppPreferences();
        if (stored.isValid())
            app.myPreferences->SetProperty(QStringLiteral("window_status"), stored);
        QWidget window;
        window.resize(200, 100);
        window.move(33, 44);
        VxWindowPositions::SetWindowPositionBasedOnPostfix(&window, QStringLiteral("status"));
        QCOMPARE(window.pos(), expected);
    }

    void windowPositionIsStored()
    {
        QFile::remove(VxPreferences::FilePath());
        VxWebServices app;
        QWidget window;
        window.move(120, 45);
        VxWindowPositions::SaveWindowPositionBasedOnPostfix(&window, QStringLiteral("status")); // no preferences yet
        VxWindowPositions::SetWindowPositionBasedOnPostfix(&window, QStringLiteral("status"));
        app.myPreferences = new VxAppPreferences();
        VxWindowPositions::SaveWindowPositionBasedOnPostfix(nullptr, QStringLiteral("status"));
        // Saving a null widget writes nothing, so the lookup returns "-not found-".
        QCOMPARE(app.myPreferences->GetProperty(QStringLiteral("window_status")), QVariant(QStringLiteral("-not found-")));

        VxWindowPositions::SaveWindowPositionBasedOnPostfix(&window, QStringLiteral("status"));
        // An empty postfix stores under the bare key "window_".
        VxWindowPositions::SaveWindowPositionBasedOnPostfix(&window, QString());
        QCOMPARE(app.myPreferences->GetProperty(QStringLiteral("window_status")), QVariant(QStringLiteral("120,45")));
        QCOMPARE(app.myPreferences->GetProperty(QStringLiteral("window_")), QVariant(QStringLiteral("120,45")));
        // The restore that follows shows that ResetDefaults keeps the window_status entry.
        app.myPreferences->ResetDefaults();

        QWidget other;
        // The stored position is applied even to a window of a different size.
        other.resize(50, 50);
        VxWindowPositions::SetWindowPositionBasedOnPostfix(&other, QStringLiteral("status"));
        QCOMPARE(other.pos(), QPoint(120, 45));
    }

};

QTEST_MAIN(tst_VxWindowPositions)
#include "tst_VxWindowPositions.moc"
