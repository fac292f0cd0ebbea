/*
 * Builds a Configuration menu with a Quit item on Ctrl+Q. Choosing it marks any running App as
 * about to quit, then quits with code 0 through the installed hooks.
 */
#include "MenuBar1.h"

#include "App.h"
#include "UiHooks.h"

#include <QMainWindow>
#include <QMenuBar>

void MenuBar1::Install(QMainWindow *window)
{
    QMenu *configuration = window->menuBar()->addMenu(QStringLiteral("Configuration"));
    QAction *quit = configuration->addAction(QStringLiteral("Quit"));
    quit->setShortcut(QKeySequence(QStringLiteral("Ctrl+Q")));
    QObject::connect(quit, &QAction::triggered, [] {
        if (App *app = App::instance())
            app->SetAboutToQuit();
        UiHooks::instance().quit(0);
    });
}
