/*
 * Tests the welcome window: its fixed layout, the version label, its five-tick countdown and the
 * server start it triggers on closing. SwitchProbe stands in for the status switch that the
 * welcome window sets, and logs each value it is given. Each case builds a new application object
 * with fresh preferences and a new probe, then opens a window that deletes itself on close. Three
 * things together decide whether closing assigns true: the autoStartServer preference, the
 * switch's current state and the application's quitting flag. Each way of closing assigns it no
 * more than once.
 */
#include "RecordingStatusWindow.h"

#include "server/VxWebServices.h"
#include "core/VxAppPreferences.h"
#include "windows/SplashWindow.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QtTest>

namespace {

// The switch as the welcome window sees it through VxWinStub, with every
// assignment recorded.
class SwitchProbe : public RecordingStatusWindow
{
public:
    // Logs the value before passing it on, and runs onAssign after the base has applied it, so a
    // test can act while the close handling that made the assignment is still running.
    void SetServerEnabledValue(bool value) override
    {
        assigned << value;
        RecordingStatusWindow::SetServerEnabledValue(value);
        if (onAssign)
            onAssign();
    }
    QList<bool> assigned;
    std::function<void()> onAssign;
};

} // namespace

class tst_SplashWindow : public QObject
{
    Q_OBJECT

    VxWebServices *app = nullptr;
    SwitchProbe *status = nullptr;

    // Windows opened with WA_DeleteOnClose are deleted through posted DeferredDelete events;
    // sending those now makes the deletion happen at once, so QPointer checks can see it.
    static void flushDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    // Returns a guarded pointer because closing deletes the window; a test can check it for null
    // instead of holding a dangling pointer.
    QPointer<SplashWindow> open()
    {
        auto *w = new SplashWindow();
        w->setAttribute(Qt::WA_DeleteOnClose);
        w->show();
        return w;
    }

private Q_SLOTS:
    void init()
    {
        app = new VxWebServices();
        app->myPreferences = new VxAppPreferences();
        status = new SwitchProbe();
    }

    void cleanup()
    {
        delete status;
        delete app;
        // Flushing after the probe and application are gone lets any window a case closed be
        // destroyed before the next case starts.
        flushDeletes();
    }

    void showsLogoAndVersion()
    {
        QPointer<SplashWindow> w = open();
        QCOMPARE(w->windowTitle(), QStringLiteral("Welcome!"));
        QCOMPARE(w->size(), QSize(495, 165));
        QCOMPARE(w->minimumSize(), QSize(64, 64));
        QCOMPARE(w->ContinueButton->geometry(), QRect(387, 125, 88, 20));
        QCOMPARE(w->ContinueButton->text(), QStringLiteral("Continue"));
        QCOMPARE(w->StaticText3->geometry(), QRect(12, 128, 123, 17));
        QCOMPARE(w->StaticText3->text(), SplashWindow::VersionLabel(VxAppServices::MajorVersion, VxAppServices::MinorVersion));
        QVERIFY(w->StaticText3->font().bold());
        QCOMPARE(w->LogoCanvas->geometry(), QRect(20, 14, 85, 85));
        QCOMPARE(w->LogoCanvas->pixmap().size(), QSize(85, 85));
        QCOMPARE(w->Timer1->interval(), 1000);
        QVERIFY(w->Timer1->isActive());
        // Five remaining with a one-second interval: the countdown that closesOnTheFifthTick
        // drives by calling the tick slot itself.
        QCOMPARE(w->myRemainingTime, 5);
        delete w;
    }

    void versionLabel_data()
    {
        QTest::addColumn<int>("major");
        QTest::addColumn<int>("minor");
        QTest::addColumn<QString>("label");
        QTest::newRow("2.1") << 2 << 1 << "Version 2.1 [EN]";
        QTest::newRow("10.0") << 10 << 0 << "Version 10.0 [EN]";
    }

    void versionLabel()
    {
        QFETCH(int, major);
        QFETCH(int, minor);
        QFETCH(QString, label);
        QCOMPARE(SplashWindow::VersionLabel(major, minor), label);
    }

    void closesOnTheFifthTick()
    {
        app->myPreferences->SetProperty(QStringLiteral("autoStartServer"), true);
        QPointer<SplashWindow> w = open();
        // Four direct calls of the tick slot stand for four seconds without waiting: the window
        // stays open and no start has been assigned.
        for (int i = 0; i < 4; ++i)
            w->Timer1_Action();
        QVERIFY(w->isVisible());
        QVERIFY(status->assigned.isEmpty());
        w->Timer1_Action();
        // Right after the fifth tick the window is either already gone or only hidden until the
        // deferred deletes run.
        QVERIFY(w.isNull() || !w->isVisible());
        QCOMPARE(status->assigned, QList<bool>{true});
        flushDeletes();
        QVERIFY(w.isNull());
    }

    void closeHandlingRunsOnce_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("continue") << "continue";
        QTest::newRow("return key") << "return";
        QTest::newRow("escape key") << "escape";
        QTest::newRow("close control") << "close";
    }

    void closeHandlingRunsOnce()
    {
        QFETCH(QString, how);
        app->myPreferences->SetProperty(QStringLiteral("autoStartServer"), true);
        QPointer<SplashWindow> w = open();
        // ticks and a second close while the start runs change nothing
        status->onAssign = [&] {
            for (int i = 0; i < 6; ++i)
                w->Timer1_Action();
            w->close();
        };
        if (how == QLatin1String("continue"))
            w->ContinueButton->click();
        else if (how == QLatin1String("return"))
            QTest::keyClick(w, Qt::Key_Return);
        else if (how == QLatin1String("escape"))
            QTest::keyClick(w, Qt::Key_Escape);
        else
            w->close();
        QVERIFY(!w->isVisible());
        QVERIFY(!w->Timer1->isActive());
        QCOMPARE(status->assigned, QList<bool>{true});
    }

    void autoStart_data()
    {
        QTest::addColumn<bool>("autoStart");
        QTest::addColumn<bool>("switchOn");
        QTest::addColumn<bool>("quitting");
        QTest::addColumn<QList<bool>>("assigned");
        // A start is assigned only when it is wanted, the switch is off and the application is not
        // quitting; if the owner already turned the switch on, nothing is assigned.
        QTest::newRow("not wanted") << false << false << false << QList<bool>{};
        QTest::newRow("wanted, switch off") << true << false << false << QList<bool>{true};
        QTest::newRow("wanted, owner already started") << true << true << false << QList<bool>{};
        QTest::newRow("wanted, application quitting") << true << false << true << QList<bool>{};
    }

    void autoStart()
    {
        QFETCH(bool, autoStart);
        QFETCH(bool, switchOn);
        QFETCH(bool, quitting);
        QFETCH(QList<bool>, assigned);
        app->myPreferences->SetProperty(QStringLiteral("autoStartServer"), autoStart);
        status->enabled = switchOn;
        if (quitting)
            app->SetAboutToQuit();
        QPointer<SplashWindow> w = open();
        w->ContinueButton->click();
        QCOMPARE(status->assigned, assigned);
        // The switch ends on if it was already on or if a true was assigned: with a start wanted
        // and the switch off, assigned is {true}, so enabled ends true.
        QCOMPARE(status->enabled, switchOn || !assigned.isEmpty());
    }
};

QTEST_MAIN(tst_SplashWindow)
#include "tst_SplashWindow.moc"
