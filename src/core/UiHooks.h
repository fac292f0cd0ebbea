#pragma once

#include <QString>
#include <QUrl>

class QWidget;

// The few things that block or end the program: modal message boxes, modal
// windows, quitting and opening a URL. Everything goes through the one
// installed hooks object, so tests can install a recorder instead.
class UiHooks
{
public:
    virtual ~UiHooks() = default;

    // Shows a modal message box and returns once it is dismissed (on a
    // platform without a screen: writes it to standard error and returns).
    virtual void msgBox(const QString &text);
    // Runs a window modally and returns once it closes.
    virtual void showModal(QWidget *window);
    // Ends the event loop with the exit code; quit handlers run.
    virtual void quit(int exitCode);
    // Ends the process at once with a failure status; no quit handler runs.
    [[noreturn]] virtual void terminate(int exitCode);
    virtual bool openUrl(const QUrl &url);
    // The system's alert sound, where there is one.
    virtual void beep();

    // True on a platform without a screen: modal boxes and windows then
    // cannot be answered, so they do not block.
    static bool IsHeadless();

    static UiHooks &instance();
    // Installs other hooks (tests); nullptr puts the default back.
    // The caller keeps ownership.
    static void install(UiHooks *hooks);
};
