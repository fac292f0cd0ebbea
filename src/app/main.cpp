/*
 * Sets up the Qt application and reads the --address-book option. It then wires the UI hooks, menu
 * bar, status window and menu handlers into the App, opens the app and runs the event loop. The
 * handlers are bound before the first window shows. Any exception escaping start-up or the loop
 * ends through Event_UnhandledException with status -1.
 */
#include "App.h"
#include "AppMenuHandlers.h"
#include "CorvelloApplication.h"
#include "MenuBar1.h"
#include "core/FileTypes.h"
#include "core/UiHooks.h"
#include "core/VxWinStub.h"
#include "windows/LoadingWindow.h"
#include "windows/StatusWindow.h"
#include "windows/VxStandardEvent.h"
#include "windows/WidgetUiHooks.h"

#include <QCommandLineParser>

int main(int argc, char *argv[])
{
    FileTypes::Register();

    CorvelloApplication qapp(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Corvello"));
    QCoreApplication::setApplicationVersion(VxAppServices::VersionText());
    // Desktops match the windows to the installed desktop entry (and its icon) by this name.
    QGuiApplication::setDesktopFileName(QStringLiteral(CORVELLO_APP_ID));

    QCommandLineParser options;
    options.setApplicationDescription(QStringLiteral("Publishes your address book on the local network."));
    options.addHelpOption();
    options.addVersionOption();
    const QCommandLineOption addressBook(QStringLiteral("address-book"),
                                         QStringLiteral("Publish the vCard file or folder at <path>."),
                                         QStringLiteral("path"));
    options.addOption(addressBook);
    options.process(qapp);

    // App is built after process(), so --help and --version end the program before any service
    // starts.
    App app;
    WidgetUiHooks widgetHooks;
    // The value is empty when the option is absent.
    app.SetAddressBookOverride(options.value(addressBook));
    // widgetHooks is declared after app, so it is destroyed before app.
    UiHooks::install(&widgetHooks);
    StatusWindow::SetMenuBarInstaller(&MenuBar1::Install);
    VxWinStub::SetStatusWindowProvider([] { return StatusWindow::instance(); });
    AppMenuHandlers::Bind();
    VxStandardEvent::InstallEverywhere();
    LoadingWindow::InstallAsProgressTarget();
    VxWinStub::SetPreferencesWindowProvider([] { AppMenuHandlers::HelpPreferences(); });

    int status = 0;
    try {
        // Event_Open creates the services before the status window is shown.
        app.Event_Open();
        StatusWindow::instance()->show();
        status = qapp.exec();
    } catch (...) {
        // Catches errors thrown outside event delivery, such as in Event_Open, which the notify
        // guard never sees.
        app.Event_UnhandledException(std::current_exception());
        status = -1;
    }
    return status;
}
