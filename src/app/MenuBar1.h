#pragma once

#include <QMenuBar>
#include <QString>
#include <functional>

class QMainWindow;
class QMenu;

// The application's menu bar: Configuration, Edit and Help. Each item's
// object name is the name its handler is bound under; choosing an item calls
// that handler. Linux has no application menu, so "About 'Corvello'" and
// "Find Update..." close the Help menu, and Ctrl stands for the command key.
class MenuBar1 : public QMenuBar
{
    Q_OBJECT
public:
    explicit MenuBar1(QWidget *parent = nullptr);

    // Builds the menu bar into the window.
    static void Install(QMainWindow *window);

    // A menu handler answers true when it handled the command; false leaves
    // it to the item's own action (the quit item quits, the Edit items act
    // on the focused text field).
    using Handler = std::function<bool()>;
    static void AddMenuHandler(const QString &itemName, Handler handler);
    static void RemoveAllMenuHandlers();
    // What choosing the item of that name does.
    static void Choose(const QString &itemName);

    // The menu or submenu of that name, or null.
    QMenu *Child(const QString &name) const;
};
