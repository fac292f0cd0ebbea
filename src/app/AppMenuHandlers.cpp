/*
 * Binds each menu item name to a handler that opens its window, opens a web page or marks the
 * application as quitting. showWindow fetches the single window of its type, then shows, raises
 * and activates it. Every handler answers false, so MenuBar1::Choose still runs the item's own
 * default after the handler.
 */
#include "AppMenuHandlers.h"

#include "App.h"
#include "MenuBar1.h"
#include "windows/SingleWindow.h"
#include "core/UiHooks.h"
#include "core/VxWinStub.h"

#include "support/CheckVersionWindow.h"
#include "support/ProfileWindow.h"
#include "support/SendFeedback.h"
#include "windows/AboutWindow.h"
#include "windows/HTTPServerPrefsWindow.h"
#include "windows/InterfaceConfigWindow.h"

#include <QUrl>

namespace {

template <typename W> bool showWindow()
{
    // raise and activateWindow bring an already open window to the front; show alone would leave
    // it behind the others.
    W *window = SingleWindow<W>::instance();
    window->show();
    window->raise();
    window->activateWindow();
    return false;
}

} // namespace

void AppMenuHandlers::Bind()
{
    // Each name must match a menu item's object name exactly, or Choose never finds the handler.
    MenuBar1::AddMenuHandler(QStringLiteral("AboutMenu"), AboutMenu);
    MenuBar1::AddMenuHandler(QStringLiteral("HelpPreferences"), HelpPreferences);
    MenuBar1::AddMenuHandler(QStringLiteral("FileQuit"), FileQuit);
    MenuBar1::AddMenuHandler(QStringLiteral("HelpSystemProfile"), HelpSystemProfile);
    MenuBar1::AddMenuHandler(QStringLiteral("FileNew"), FileNew);
    MenuBar1::AddMenuHandler(QStringLiteral("HelpSelvarinWeb"), HelpSelvarinWeb);
    MenuBar1::AddMenuHandler(QStringLiteral("HelpProductPageWeb"), HelpProductPageWeb);
    MenuBar1::AddMenuHandler(QStringLiteral("AppleCheckforUpdate"), AppleCheckforUpdate);
    MenuBar1::AddMenuHandler(QStringLiteral("HelpSendFeedback"), HelpSendFeedback);
    MenuBar1::AddMenuHandler(QStringLiteral("ServerInterfaceConfiguration"), ServerInterfaceConfiguration);
}

bool AppMenuHandlers::AboutMenu() { return showWindow<AboutWindow>(); }

bool AppMenuHandlers::HelpPreferences() { return showWindow<HTTPServerPrefsWindow>(); }

bool AppMenuHandlers::FileQuit()
{
    // The quit item's own action ends the application after this.
    if (App *app = App::instance())
        app->SetAboutToQuit();
    return false;
}

bool AppMenuHandlers::HelpSystemProfile() { return showWindow<ProfileWindow>(); }

bool AppMenuHandlers::FileNew()
{
    // The status window comes through VxWinStub, so the provider set in main decides which window
    // this is.
    VxWinStub::StatusWindow_Show();
    return false;
}

bool AppMenuHandlers::HelpSelvarinWeb()
{
    // The fixed string becomes a QUrl and is handed to the installed UI hooks to open.
    UiHooks::instance().openUrl(QUrl(MakerHomePageURL()));
    return false;
}

bool AppMenuHandlers::HelpProductPageWeb()
{
    UiHooks::instance().openUrl(QUrl(ProductPageURL()));
    return false;
}

// Showing the update window starts no version check: its own button does.
bool AppMenuHandlers::AppleCheckforUpdate() { return showWindow<CheckVersionWindow>(); }

bool AppMenuHandlers::HelpSendFeedback() { return showWindow<SendFeedback>(); }

bool AppMenuHandlers::ServerInterfaceConfiguration() { return showWindow<InterfaceConfigWindow>(); }

QString AppMenuHandlers::MakerHomePageURL() { return QStringLiteral("https://www.selvarin.example/"); }

QString AppMenuHandlers::ProductPageURL() { return QStringLiteral("https://www.selvarin.example/corvello/"); }
