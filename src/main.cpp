/*
 * Starts the application. It registers file types, builds the application object and reads an
 * optional --address-book path. It then wires the status and preferences windows into VxWinStub,
 * along with the other window hooks, before opening the app and entering the event loop. Any
 * exception escaping the open step or the event loop goes to App::Event_UnhandledException, and
 * the process returns -1.
 */
#include "core/App.h"
#include "core/AppMenuHandlers.h"
#include "core/CorvelloApplication.h"
#include "core/FileTypes.h"
#include "core/VxWinStub.h"
#include "windows/LoadingWindow.h"
#include "windows/StatusWindow.h"
#include "windows/VxStandardEvent.h"

#include <QCommandLineParser>

int main(int argc, char *argv[])
{
    FileTypes::Register();

    CorvelloApplication qapp(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Corvello"));
    QCoreApplication::setApplicationVersion(App::VersionText());

    QCommandLineParser options;
    options.setApplicationDescription(QStringLiteral("Publishes your address book on the local network."));
    options.addHelpOption();
    options.addVersionOption();
    const QCommandLineOption addressBook(QStringLiteral("address-book"),
                                         QStringLiteral("Publish the vCard file or folder at <path>."),
                                         QStringLiteral("path"));
    options.addOption(addressBook);
    // Handles --help and --version itself, printing and exiting before any window is set up.
    options.process(qapp);

    App app;
    // Empty when the option is not given.
    app.SetAddressBookOverride(options.value(addressBook));
    // Installed before Event_Open, so status lines produced while opening can reach the window.
    VxWinStub::SetStatusWindowProvider([] { return StatusWindow::instance(); });
    AppMenuHandlers::Bind();
    VxStandardEvent::InstallEverywhere();
    LoadingWindow::InstallAsProgressTarget();
    VxWinStub::SetPreferencesWindowProvider([] { AppMenuHandlers::HelpPreferences(); });

    int status = 0;
    try {
        app.Event_Open();
        // The window is shown only after opening returns.
        StatusWindow::instance()->show();
        status = qapp.exec();
    } catch (...) {
        app.Event_UnhandledException(std::current_exception());
        status = -1;
    }
    return status;
}
