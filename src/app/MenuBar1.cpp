#include "MenuBar1.h"

#include "core/UiHooks.h"
#include "windows/VxStandardEvent.h"

#include <QApplication>
#include <QHash>
#include <QLineEdit>
#include <QMainWindow>
#include <QPointer>
#include <QPlainTextEdit>
#include <QTextEdit>

namespace {

enum class Kind { Menu, Item, Separator };

struct Row
{
    const char *parent; // null: the menu bar itself
    const char *name;
    Kind kind;
    const char *text;
    const char *shortcut;
    // Where a platform with an application menu moves the item; Linux has
    // none and leaves every item where it stands.
    QAction::MenuRole role = QAction::NoRole;
};

// The tree in the order it is built: menus go on the bar, items on their menu.
const Row rows[] = {
    {nullptr, "ServerMenu", Kind::Menu, "Configuration", ""},
    {"ServerMenu", "HelpPreferences", Kind::Item, "General...", "Ctrl+,"},
    {"ServerMenu", "UntitledSeparator", Kind::Separator, "-", ""},
    {"ServerMenu", "ServerInterfaceConfiguration", Kind::Item, "Browser Interface...", ""},
    {"ServerMenu", "FileQuit", Kind::Item, "Quit", "Ctrl+Q", QAction::QuitRole},
    {nullptr, "EditMenu", Kind::Menu, "&Edit", ""},
    {"EditMenu", "EditUndo", Kind::Item, "&Undo", "Ctrl+Z"},
    {"EditMenu", "UntitledMenu3", Kind::Separator, "-", ""},
    {"EditMenu", "EditCut", Kind::Item, "Cu&t", "Ctrl+X"},
    {"EditMenu", "EditCopy", Kind::Item, "&Copy", "Ctrl+C"},
    {"EditMenu", "EditPaste", Kind::Item, "&Paste", "Ctrl+V"},
    {"EditMenu", "EditClear", Kind::Item, "Clear", ""},
    {nullptr, "HelpMenu", Kind::Menu, "Help", ""},
    {"HelpMenu", "HelpWeb", Kind::Menu, "Web", ""},
    {"HelpWeb", "HelpSelvarinWeb", Kind::Item, "Selvarin...", ""},
    {"HelpWeb", "HelpProductPageWeb", Kind::Item, "Product Home...", ""},
    {"HelpMenu", "HelpSendFeedback", Kind::Item, "Feedback...", ""},
    {"HelpMenu", "UntitledMenu0", Kind::Separator, "-", ""},
    {"HelpMenu", "HelpSystemProfile", Kind::Item, "System Profile...", ""},
    {"HelpMenu", "AboutMenu", Kind::Item, "About 'Corvello'", "", QAction::AboutRole},
    {"HelpMenu", "UntitledMenu6", Kind::Separator, "-", ""},
    {"HelpMenu", "AppleCheckforUpdate", Kind::Item, "Find Update...", "", QAction::ApplicationSpecificRole},
};

QHash<QString, MenuBar1::Handler> &handlers()
{
    static QHash<QString, MenuBar1::Handler> h;
    return h;
}

// The window the keyboard focus last left for another window (or none).
QPointer<QWidget> &windowLeft()
{
    static QPointer<QWidget> window;
    return window;
}

// The field an Edit command is meant for: the focused one; or, when the
// menu bar's own window is active because its menus were clicked, the field
// that had focus in the window the user was working in before.
QWidget *editTarget()
{
    QWidget *focus = QApplication::focusWidget();
    if (VxStandardEvent::IsEditField(focus))
        return focus;
    const QWidget *active = QApplication::activeWindow();
    const QWidget *left = windowLeft();
    if (!active || !active->findChild<MenuBar1 *>(QString(), Qt::FindDirectChildrenOnly) || !left
        || !left->isVisible())
        return nullptr;
    focus = left->focusWidget();
    return VxStandardEvent::IsEditField(focus) ? focus : nullptr;
}

// The Edit commands work on the field through Qt's own text handling (each
// field class has the same slots); masked fields give nothing away and
// read-only ones are not changed.
void editCommand(const QString &name)
{
    QWidget *focus = editTarget();
    if (!focus)
        return;
    const bool masked = VxStandardEvent::IsMasked(focus);
    const bool readOnly = focus->property("readOnly").toBool();

    if (name == QLatin1String("EditCopy")) {
        if (!masked)
            QMetaObject::invokeMethod(focus, "copy");
        return;
    }
    if (readOnly)
        return;
    if (name == QLatin1String("EditCut")) {
        if (!masked)
            QMetaObject::invokeMethod(focus, "cut");
    } else if (name == QLatin1String("EditPaste")) {
        QMetaObject::invokeMethod(focus, "paste");
    } else if (name == QLatin1String("EditUndo")) {
        QMetaObject::invokeMethod(focus, "undo");
    } else if (name == QLatin1String("EditClear")) {
        // Clear removes the selection only, never the whole text.
        if (auto *line = qobject_cast<QLineEdit *>(focus)) {
            if (line->hasSelectedText())
                line->del();
        } else if (auto *plain = qobject_cast<QPlainTextEdit *>(focus)) {
            plain->textCursor().removeSelectedText();
        } else if (auto *rich = qobject_cast<QTextEdit *>(focus)) {
            rich->textCursor().removeSelectedText();
        }
    }
}

} // namespace

MenuBar1::MenuBar1(QWidget *parent) : QMenuBar(parent)
{
    setObjectName(QStringLiteral("MenuBar1"));
    connect(qApp, &QApplication::focusChanged, this, [](QWidget *old, QWidget *now) {
        if (old && (!now || now->window() != old->window()))
            windowLeft() = old->window();
    });
    for (const Row &row : rows) {
        const QString name = QString::fromLatin1(row.name);
        const QString text = QString::fromUtf8(row.text);
        QMenu *parentMenu = row.parent ? Child(QString::fromLatin1(row.parent)) : nullptr;

        QAction *action = nullptr;
        switch (row.kind) {
        case Kind::Menu: {
            QMenu *menu = parentMenu ? parentMenu->addMenu(text) : addMenu(text);
            menu->setObjectName(name);
            action = menu->menuAction();
            break;
        }
        case Kind::Separator:
            action = parentMenu->addSeparator();
            break;
        case Kind::Item:
            action = parentMenu->addAction(text);
            connect(action, &QAction::triggered, this, [name] { Choose(name); });
            break;
        }
        action->setObjectName(name);
        action->setMenuRole(row.role);
        if (*row.shortcut) {
            action->setShortcut(QKeySequence(QString::fromLatin1(row.shortcut)));
            // A menu bar's shortcuts work in every window of the application.
            action->setShortcutContext(Qt::ApplicationShortcut);
        }
    }
}

void MenuBar1::Install(QMainWindow *window) { window->setMenuBar(new MenuBar1(window)); }

QMenu *MenuBar1::Child(const QString &name) const { return findChild<QMenu *>(name); }

void MenuBar1::AddMenuHandler(const QString &itemName, Handler handler)
{
    handlers().insert(itemName, std::move(handler));
}

void MenuBar1::RemoveAllMenuHandlers() { handlers().clear(); }

void MenuBar1::Choose(const QString &itemName)
{
    const auto found = handlers().constFind(itemName);
    if (found != handlers().cend() && found.value() && found.value()())
        return;
    if (itemName == QLatin1String("FileQuit"))
        UiHooks::instance().quit(0);
    else if (itemName.startsWith(QLatin1String("Edit")))
        editCommand(itemName);
}
