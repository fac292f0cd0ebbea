#pragma once

class QMainWindow;

// The application's menu bar with one handler per item.
class MenuBar1
{
public:
    // Builds the menu bar into the window.
    static void Install(QMainWindow *window);
};
