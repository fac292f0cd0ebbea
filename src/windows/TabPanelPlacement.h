#pragma once

#include <QRect>

class QWidget;

// Controls on a tab page are laid out in window coordinates. The page's own
// offset inside its tab panel follows the style and is known only once the
// panel has laid itself out, when it is first shown; the window then moves
// its page controls into place.
class TabPanelPlacement
{
public:
    // Remembers where the control (a child of a tab page) belongs.
    static void Place(QWidget *control, const QRect &windowRect);
    // Moves every placed control under the window to its place.
    static void Apply(QWidget *window);
};
