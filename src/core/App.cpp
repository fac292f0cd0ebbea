/*
 * Creates, holds and destroys the program-wide objects. The constructor records the instance that
 * instance() returns. Event_Open runs InitApp, which builds the preferences, log manager, instance
 * detector, content store and notification center. InitWebServices later adds the HTTP server, the
 * address-book generator and the database, once. The destructor deletes every owned pointer;
 * deleting a null one is harmless. Logo drawing and the fatal-error path, which fills a bug report
 * and quits, live here too.
 */
#include "App.h"

#include "UiHooks.h"
#include "RuntimeException.h"
#include "VxAppPreferences.h"
#include "VxLogManager.h"
#include "VxNotificationCenter.h"
#include "VxTools.h"
#include "VxWinStub.h"
#include "SingleWindow.h"

#include "pages/VxQELXHTML.h"
#include "portal/VxContentStore.h"
#include "portal/VxModelDB_Qvzt.h"
#include "server/VxHTTPServer.h"
#include "server/VxInstanceDetector.h"
#include "support/CheckVersionWindow.h"
#include "support/SendBugReport.h"

#include <QApplication>
#include <QLineEdit>
#include <QPainter>
#include <QScopeGuard>

namespace {
App *theApp = nullptr;
}

App::App()
{
    theApp = this;
}

App::~App()
{
    // Owned objects go in the order of their fields.
    delete myPreferences;
    delete myHTTPServer;
    delete theLogManager;
    delete theContentStore;
    delete theABCache;
    delete myDatabase;
    delete theNotificationCenter;
    delete theInstanceDetector;
    // Cleared only while it still names this object, so destroying an older App leaves a newer one
    // registered.
    if (theApp == this)
        theApp = nullptr;
}

App *App::instance() { return theApp; }

QString App::VersionText()
{
    return QStringLiteral("%1.%2.%3").arg(MajorVersion).arg(MinorVersion).arg(BugVersion);
}

// Always returns false; a message box naming the window number appears only while some top-level
// widget exists.
bool App::IsWindowVisible(int winID)
{
    if (!QApplication::topLevelWidgets().isEmpty())
        VxTools::VxMsgBox(QStringLiteral("Soory, winID ") + QString::number(winID) + QStringLiteral("not knows"));
    return false;
}

VxPreferences *App::GetPreferences() const { return myPreferences; }

void App::Event_Open() { InitApp(); }

void App::InitApp()
{
    // Preferences come first because the update check below reads them.
    myPreferences = new VxAppPreferences();
    theLogManager = new VxLogManager();
    myCurrentOpenFI.clear();
    myAboutToQuit = false;

    auto *detector = new VxInstanceDetector();
    theInstanceDetector = detector;
    detector->Bind(9090);
    detector->Register(QStringLiteral("Tessary"));
    detector->UpdateMemberList();

    theContentStore = new VxContentStore();

    if (myPreferences->GetBool(QStringLiteral("enableUpdateCheck"))) {
        CheckVersionWindow *w = SingleWindow<CheckVersionWindow>::instance();
        w->hide();
        w->CheckVersion();
    }

    theNotificationCenter = new VxNotificationCenter();
}

void App::InitWebServices()
{
    if (theABCache || myBuildingWebServices)
        return;
    // The flag blocks re-entry while the address book is read; the scope guard clears it on every
    // exit, including the failure return and any exception.
    myBuildingWebServices = true;
    const auto reset = qScopeGuard([this] { myBuildingWebServices = false; });

    VxWinStub::StatusWindow_SetStatus(QStringLiteral("CORE: Preparing..."));
    // The server is kept when the generator fails, so a later attempt reuses it.
    if (!myHTTPServer)
        myHTTPServer = new VxHTTPServer();
    VxQELXHTML *generator = nullptr;
    try {
        generator = new VxQELXHTML();
    } catch (const std::exception &) {
        // The generator has told the owner why; the server stays off, and the
        // next switch-on reads the address book again.
        VxWinStub::ServerEnabledCheckBox_Value(false);
        return;
    }
    // theABCache is set only once the generator is complete; once non-null it also stops later
    // calls at the guard above.
    theABCache = generator;
    myDatabase = new VxModelDB_Qvzt(nullptr);
}

QImage App::DrawLogo(const QImage &logo, const QImage &mask, int size)
{
    if (logo.isNull() || mask.isNull())
        throw NilObjectException(QStringLiteral("The application logo is missing."));
    // The logo is stretched to size×size, ignoring its aspect ratio: a 200×100 logo at size 64
    // fills all of 64×64.
    QImage picture(size, size, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::transparent);
    {
        QPainter p(&picture);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(QRect(0, 0, size, size), logo, logo.rect());
    }
    // The mask's brightness is the picture's opacity.
    const QImage alpha = mask.scaled(size, size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                             .convertToFormat(QImage::Format_Grayscale8);
    // Painting uses the premultiplied format; the plain ARGB32 copy is what receives the mask as
    // its alpha channel.
    QImage out = picture.convertToFormat(QImage::Format_ARGB32);
    out.setAlphaChannel(alpha);
    return out;
}

QImage App::GetAppLogo(int size)
{
    static const QImage logo(QStringLiteral(":/app/logo.png"));
    static const QImage mask(QStringLiteral(":/app/logo-mask.png"));
    return DrawLogo(logo, mask, size);
}

QImage App::GetAppLogo()
{
    static const QImage logo(QStringLiteral(":/app/logo.png"));
    // The logo's own width is the size: a logo 256 pixels wide gives a 256×256 picture.
    return GetAppLogo(logo.width());
}

bool App::Event_UnhandledException(const std::exception_ptr &error)
{
    UiHooks &hooks = UiHooks::instance();
    hooks.msgBox(QStringLiteral("Due to a severe system error, the application needs to quit.") + VxTools::EndOfLine
                 + VxTools::EndOfLine + QStringLiteral("Please complete the bug report form."));

    SendBugReport *report = SingleWindow<SendBugReport>::instance();
    if (error) {
        QString number = QStringLiteral("0");
        QString message;
        // Rethrowing reads the error's details. A RuntimeException gives its number and message, a
        // std::exception only its text with number 0, and anything else an empty message. For
        // number 42 and message x, the form shows 42 and 'x' followed by the described exception
        // in brackets.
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
        report->ErrorMessage->setText(QStringLiteral("'") + message + QStringLiteral("'[")
                                      + VxTools::DescribeException(error) + QStringLiteral("]"));
    } else {
        report->ErrorCode->setText(QStringLiteral("- no code - [-]"));
        report->ErrorMessage->setText(QStringLiteral("- no message - "));
    }
    // Shown modally in both cases, so the report can be sent before the end.
    hooks.showModal(report);
    // Runs after the modal report closes and ends the event loop with -1 through the installed
    // hooks.
    hooks.quit(-1);
    return true;
}
