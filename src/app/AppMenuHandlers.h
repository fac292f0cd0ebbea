#pragma once

#include <QString>

// The application's menu commands, one per menu item name. Each reaches its
// window (the open one, else a new one) and shows it, never modally. Every
// handler answers false, leaving the command to the item's own action: only
// the quit item has one.
class AppMenuHandlers
{
public:
    // Binds the handlers to their item names; run once at start-up, after
    // the application object exists and before the first window opens.
    static void Bind();

    static bool AboutMenu();
    static bool HelpPreferences();
    static bool FileQuit();
    static bool HelpSystemProfile();
    static bool FileNew();
    static bool HelpSelvarinWeb();
    static bool HelpProductPageWeb();
    static bool AppleCheckforUpdate();
    static bool HelpSendFeedback();
    static bool ServerInterfaceConfiguration();

    // The maker's home page and the product's page on it.
    static QString MakerHomePageURL();
    static QString ProductPageURL();
};
