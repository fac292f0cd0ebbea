#include "windows/WidgetUiHooks.h"

#include <QApplication>
#include <QDialog>
#include <QTimer>
#include <QtTest>

// With no screen nobody can answer a modal box: the default hooks must not
// block there. A watchdog closes whatever modal window appears, so a
// regression fails the test instead of hanging it.
class tst_WidgetUiHooks : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void modalCallsDoNotBlockWithoutAScreen()
    {
        QCOMPARE(QGuiApplication::platformName(), QStringLiteral("offscreen"));
        QVERIFY(UiHooks::IsHeadless());
        WidgetUiHooks hooks;
        bool blocked = false;
        QTimer watchdog;
        watchdog.setInterval(200);
        QObject::connect(&watchdog, &QTimer::timeout, [&] {
            if (QWidget *modal = QApplication::activeModalWidget()) {
                blocked = true;
                modal->close();
            }
        });
        watchdog.start();

        hooks.msgBox(QStringLiteral("The database was created."));
        QDialog dialog;
        hooks.showModal(&dialog);
        QVERIFY(!blocked);
        QVERIFY(!dialog.isVisible());
    }
};

QTEST_MAIN(tst_WidgetUiHooks)
#include "tst_WidgetUiHooks.moc"
