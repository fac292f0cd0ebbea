/*
 * Tests the application's startup, its handling of an unhandled error, its logo drawing and its
 * window check. The recording status window and UI hooks capture status lines, messages, modal
 * windows and quit codes instead of showing them. Each test builds its own App.
 */
#include "RecordingStatusWindow.h"
#include "RecordingUiHooks.h"

#include "app/App.h"
#include "platform/framework/RuntimeException.h"
#include "windows/SingleWindow.h"
#include "core/VxAppPreferences.h"
#include "core/VxLogManager.h"
#include "core/VxNotificationCenter.h"
#include "server/VxHTTPServer.h"
#include "server/VxInstanceDetector.h"
#include "pages/VxQELXHTML.h"
#include "portal/VxContentStore.h"
#include "portal/VxModelDB_Qvzt.h"
#include "support/CheckVersionWindow.h"
#include "support/SendBugReport.h"

#include <QLineEdit>
#include <QtTest>

class tst_App : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Before Event_Open there are no preferences. After it the core objects exist, and the
    // notification timer runs every 2000 ms.
    void initAppCreatesObjectsInOrder()
    {
        App app;
        QVERIFY(app.GetPreferences() == nullptr);
        app.Event_Open();
        QVERIFY(app.myPreferences);
        QVERIFY(app.theLogManager);
        QVERIFY(app.theInstanceDetector);
        QVERIFY(app.theContentStore);
        QVERIFY(app.theNotificationCenter);
        QCOMPARE(app.theNotificationCenter->timer().interval(), 2000);
        QVERIFY(app.theNotificationCenter->timer().isActive());
        QVERIFY(!app.IsAboutToQuit());
        // update check off by default: no update window
        QVERIFY(SingleWindow<CheckVersionWindow>::existing() == nullptr);
        // web services come later
        QVERIFY(!app.myHTTPServer && !app.theABCache && !app.myDatabase);
    }

    // A second InitWebServices keeps the same server and writes its preparing line only once.
    void initWebServicesRunsOnce()
    {
        RecordingStatusWindow status;
        RecordingUiHooks hooks;
        App app;
        app.Event_Open();
        app.InitWebServices();
        QVERIFY(app.myHTTPServer && app.theABCache && app.myDatabase);
        VxHTTPServer *server = app.myHTTPServer;
        app.InitWebServices();
        QCOMPARE(app.myHTTPServer, server);
        QCOMPARE(status.lines.count(QStringLiteral("CORE: Preparing...")), 1);
        // the generator's lines follow the preparing line
        QCOMPARE(status.lines.first(), QStringLiteral("CORE: Preparing..."));
        // An index above 0 means the line comes after the first line, the core's preparing line.
        QVERIFY(status.lines.indexOf(QStringLiteral("ADRB: Preparing...")) > 0);
        // the database is made last, once: its first-use message shows once
        QVERIFY(app.myDatabase->IsConnected());
        // A single message shows the database was created only once.
        QCOMPARE(hooks.messages.size(), 1);
        QVERIFY(hooks.messages.first().contains(QStringLiteral("created a new default database")));
    }

    // An out-of-bounds error with text "abc" and code 7 must end up in the bug-report form's two
    // fields and quit with -1.
    void unhandledErrorFillsBugReport()
    {
        RecordingUiHooks hooks;
        App app;
        QString code, message;
        // Runs while the form is shown modally, so its fields are read before the test deletes it.
        hooks.onShowModal = [&](QWidget *w) {
            code = w->findChild<QLineEdit *>(QStringLiteral("ErrorCode"))->text();
            message = w->findChild<QLineEdit *>(QStringLiteral("ErrorMessage"))->text();
        };
        QVERIFY(app.Event_UnhandledException(std::make_exception_ptr(OutOfBoundsException(QStringLiteral("abc"), 7))));
        QCOMPARE(hooks.messages.size(), 1);
        QVERIFY(hooks.messages.first().startsWith(QStringLiteral("Due to a severe system error")));
        QCOMPARE(code, QStringLiteral("7"));
        QCOMPARE(message, QStringLiteral("'abc'[OOBE]"));
        QCOMPARE(hooks.quitCodes, QList<int>{-1});
        // The form stays as the single existing window; deleting it keeps it out of later tests.
        delete SingleWindow<SendBugReport>::existing();
    }

    void unhandledErrorWithoutObjectStillShowsFormModally()
    {
        RecordingUiHooks hooks;
        App app;
        QString code;
        hooks.onShowModal = [&](QWidget *w) { code = w->findChild<QLineEdit *>(QStringLiteral("ErrorCode"))->text(); };
        // Even a null exception pointer shows the form once and quits.
        app.Event_UnhandledException(nullptr);
        QCOMPARE(hooks.modalWindows.size(), 1);
        QCOMPARE(code, QStringLiteral("- no code - [-]"));
        QCOMPARE(hooks.quitCodes, QList<int>{-1});
        delete SingleWindow<SendBugReport>::existing();
    }

    void logoIsSquareAndStretched()
    {
        // A logo twice as wide as tall, with a fully opaque mask, is drawn into an 80 by 80
        // square. It is stretched, not letterboxed, so both corners hold logo pixels.
        QImage logo(128, 64, QImage::Format_ARGB32);
        logo.fill(Qt::red);
        QImage mask(128, 64, QImage::Format_Grayscale8);
        mask.fill(255);
        const QImage picture = App::DrawLogo(logo, mask, 80);
        QCOMPARE(picture.size(), QSize(80, 80));
        // the wide logo fills the whole square: corners are logo, not empty
        QCOMPARE(QColor(picture.pixel(0, 0)).red(), 255);
        QCOMPARE(qAlpha(picture.pixel(79, 79)), 255);

        App app;
        // The size asked for is the square's side.
        QCOMPARE(app.GetAppLogo(85).size(), QSize(85, 85));
    }

    void missingLogoIsANilObjectError()
    {
        // Empty images make DrawLogo throw instead of returning an empty picture.
        QVERIFY_THROWS_EXCEPTION(NilObjectException, App::DrawLogo(QImage(), QImage(), 10));
    }

    // An unknown window number gives false in both cases. The warning message appears only once a
    // widget is shown.
    void windowCheckWarnsOnlyWithWindows()
    {
        RecordingUiHooks hooks;
        App app;
        QVERIFY(!app.IsWindowVisible(3));
        QVERIFY(hooks.messages.isEmpty());
        QWidget w;
        w.show();
        QVERIFY(!app.IsWindowVisible(3));
        QCOMPARE(hooks.messages, QStringList{QStringLiteral("Soory, winID 3not knows")});
    }
};

QTEST_MAIN(tst_App)
#include "tst_App.moc"
