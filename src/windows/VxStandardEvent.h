#pragma once

#include <QObject>
#include <QString>

class QAbstractItemView;
class QKeyEvent;
class QWidget;

// The keyboard commands every window, list and edit field shares: Ctrl-W
// closes the window, Ctrl-A selects everything, Ctrl with an arrow moves the
// caret to the start or end of a field (with Shift: selects up to there), and
// Ctrl-C, Ctrl-X and Ctrl-V copy, cut and paste through the clipboard.
//
// Installed once as an application-wide event filter, it sees a key before
// the focused widget does, so these commands win over the widgets' own
// bindings of the same keys (Ctrl-Left moves to the start here, not by a word).
class VxStandardEvent : public QObject
{
    Q_OBJECT
public:
    // Command numbers that GetKeyCmd derives from a key and the modifiers.
    enum Command {
        NoCommand = -1,
        Delete = 6,
        Copy = 50,
        Cut = 51,
        Paste = 52,
        CaretToEndDown = 100,
        CaretToStartLeft = 101,
        CaretToEndRight = 102,
        CaretToStartUp = 103,
        SelectToEndDown = 200,
        SelectToStartLeft = 201,
        SelectToEndRight = 202,
        SelectToStartUp = 204,
        ForwardDelete = 210,
        SelectAll = 220,
        CloseWindow = 300,
        Escape = 301,
        Minimize = 303,
    };

    // Hands the key to the handler of the target's kind (window, edit field,
    // list); true when the key was dealt with and must not take its usual
    // effect. Any other target gives false.
    static bool HandleStandardEvent(QObject *target, const QString &key);
    static bool HandleStandardWindowEvent(QWidget *window, const QString &key);
    static bool HandleStandardListboxEvent(QAbstractItemView *list, const QString &key);
    // The field is a QLineEdit, QPlainTextEdit or QTextEdit.
    static bool HandleStandardEditFieldEvent(QWidget *field, const QString &key);

    // The command of the key under the modifier keys held down now.
    static int GetKeyCmd(const QString &key);
    // The same under the given modifier keys.
    static int GetKeyCmd(const QString &key, Qt::KeyboardModifiers modifiers);
    // The window that counts as the front one, or null.
    static QWidget *GetFrontWindowSkippingGlobalFloaters();

    // The key text a key event stands for: arrows, escape, backspace and
    // forward delete as their classic character codes, letters as typed
    // (lower case unless Shift is held), whatever control characters the
    // platform makes of Ctrl-letter.
    static QString KeyText(const QKeyEvent *event);

    static bool IsEditField(const QObject *object);
    // A masked field never gives its text away (no copy, no cut).
    static bool IsMasked(const QWidget *field);

    // Offers the commands in every window of the application (idempotent).
    static void InstallEverywhere();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit VxStandardEvent(QObject *parent);
    // Whether a handler of the target's kind acts on the command.
    static bool ActsOn(QObject *target, int command);
};
