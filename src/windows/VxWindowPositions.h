#pragma once

#include <QString>

class QWidget;

// Window positions kept in the preferences, per window.
namespace VxWindowPositions {

// Moves the window to the position stored under "window_" + postfix ("left,top"),
// kept on a screen that is there now.
void SetWindowPositionBasedOnPostfix(QWidget *window, const QString &postfix);
// Stores the window's position under "window_" + postfix and saves the preferences.
void SaveWindowPositionBasedOnPostfix(QWidget *window, const QString &postfix);

} // namespace VxWindowPositions
