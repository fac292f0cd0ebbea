/*
 * Stores each control's window-coordinate rectangle as a dynamic property and applies it at once;
 * Apply later rebases every marked descendant by its parent's offset in the window.
 */
#include "TabPanelPlacement.h"

#include <QWidget>

namespace {
const char *const WindowRect = "corvelloWindowRect";
}

void TabPanelPlacement::Place(QWidget *control, const QRect &windowRect)
{
    control->setProperty(WindowRect, windowRect);
    control->setGeometry(windowRect);
}

void TabPanelPlacement::Apply(QWidget *window)
{
    const QList<QWidget *> children = window->findChildren<QWidget *>();
    for (QWidget *control : children) {
        const QVariant rect = control->property(WindowRect);
        if (!rect.isValid() || !control->parentWidget())
            continue;
        const QPoint offset = control->parentWidget()->mapTo(window, QPoint(0, 0));
        // Example: a stored x of 40 with the parent page at x 12 in the window gives x 28.
        control->setGeometry(rect.toRect().translated(-offset));
    }
}
