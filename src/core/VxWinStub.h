#pragma once

#include <QString>
#include <functional>

class VxStatusWindowAccess;

// The one way for code that is no window to reach the status window: add a
// status line, show the window, read and set the server switch. Each call
// reaches the window that exists or creates it.
namespace VxWinStub {

void StatusWindow_SetStatus(const QString &message);
// For code that runs before the status window may exist (the preferences at
// start-up): the line is kept and added at the next turn of the event loop,
// or before the next line added directly, whichever comes first.
void StatusWindow_SetStatusLater(const QString &message);
void StatusWindow_Show();
bool ServerEnabledCheckBox_Value();
void ServerEnabledCheckBox_Value(bool value);

// Shows the preferences window (the server's port errors send the owner there).
void PreferencesWindow_Show();
void SetPreferencesWindowProvider(std::function<void()> show);

// Installed once at start-up (and by tests): gives the status window,
// creating it when none exists.
void SetStatusWindowProvider(std::function<VxStatusWindowAccess *()> provider);

} // namespace VxWinStub
