/*
 * Starts the application-wide objects and ends the program after an unhandled error. InitApp
 * creates the preferences and log manager first, because the update check further down reads those
 * preferences. Event_UnhandledException warns the user, fills the single bug-report window from
 * the error, shows it modally and then quits with -1.
 */
#include "App.h"

#include "platform/framework/RuntimeException.h"
#include "core/UiHooks.h"
#include "core/VxAppPreferences.h"
#include "core/VxLogManager.h"
#include "core/VxNotificationCenter.h"
#include "core/VxTools.h"
#include "windows/SingleWindow.h"

#include "portal/VxContentStore.h"
#include "server/VxInstanceDetector.h"
#include "support/CheckVersionWindow.h"
#include "support/SendBugReport.h"

#include <QApplication>
#include <QLineEdit>

App::App() = default;

App::~App() = default;

// The cast gives null both when no services object exists and when it is not an App.
App *App::instance() { return qobject_cast<App *>(VxAppServices::instance()); }

bool App::IsWindowVisible(int winID)
{
    // Every window id gets false; the message box appears only when some top-level widget exists,
    // so a run without windows stays silent.
    if (!QApplication::topLevelWidgets().isEmpty())
        VxTools::VxMsgBox(QStringLiteral("Soory, winID ") + QString::number(winID) + QStringLiteral("not knows"));
    return false;
}

void App::Event_Open() { InitApp(); }

void App::InitApp()
{
    myPreferences = new VxAppPreferences();
    theLogManager = new VxLogManager();
    // Each InitApp call starts with no current file and the quit flag cleared.
    myCurrentOpenFI.clear();
    myAboutToQuit = false;

    auto *detector = new VxInstanceDetector();
    theInstanceDetector = detector;
    detector->Bind(9090);
    detector->Register(QStringLiteral("Tessary"));
    detector->UpdateMemberList();

    theContentStore = new VxContentStore();

    if (myPreferences->GetBool(QStringLiteral("enableUpdateCheck"))) {
        // The single update window stays hidden while it runs the check.
        CheckVersionWindow *w = SingleWindow<CheckVersionWindow>::instance();
        w->hide();
        w->CheckVersion();
    }

    theNotificationCenter = new VxNotificationCenter();
}

bool App::Event_UnhandledException(const std::exception_ptr &error)
{
    UiHooks &hooks = UiHooks::instance();
    hooks.msgBox(QStringLiteral("Due to a severe system error, the application needs to quit.") + VxTools::EndOfLine
                 + VxTools::EndOfLine + QStringLiteral("Please complete the bug report form."));

    SendBugReport *report = SingleWindow<SendBugReport>::instance();
    // std::rethrow_exception needs a non-null pointer, so a null error takes the else branch
    // instead.
    if (error) {
        // Stays "0" unless the error is a RuntimeException, which carries its own number.
        QString number = QStringLiteral("0");
        QString message;
        try {
            std::rethrow_exception(error);
        } catch (const RuntimeException &e) {
            number = QString::number(e.ErrorNumber());
            message = e.Message();
        } catch (const std::exception &e) {
            message = QString::fromUtf8(e.what());
        } catch (...) {
        }
        report->hide();
        report->ErrorCode->setText(number);
        // For example, a message "disk full" becomes 'disk full'[ followed by the description and
        // ].
        report->ErrorMessage->setText(QStringLiteral("'") + message + QStringLiteral("'[")
                                      + VxTools::DescribeException(error) + QStringLiteral("]"));
    } else {
        report->ErrorCode->setText(QStringLiteral("- no code - [-]"));
        report->ErrorMessage->setText(QStringLiteral("- no message - "));
    }
    // Shown modally in both cases, so the report can be sent before the end.
    hooks.showModal(report);
    hooks.quit(-1);
    return true;
}
