#pragma once

#include <QPointer>
#include <QWidget>

// Every window class has at most one window: reaching it gives the open one
// or makes a new one. A closed window is gone (it deletes itself), and the
// next reach makes a fresh one that reads its values anew.
template <typename W> class SingleWindow
{
public:
    static W *instance()
    {
        if (!slot()) {
            W *w = new W();
            w->setAttribute(Qt::WA_DeleteOnClose, true);
            slot() = w;
        }
        return slot().data();
    }
    static W *existing() { return slot().data(); }

private:
    static QPointer<W> &slot()
    {
        static QPointer<W> window;
        return window;
    }
};
