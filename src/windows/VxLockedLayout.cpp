#include "VxLockedLayout.h"

#include <QWidget>

VxLockedLayout::VxLockedLayout(const QSize &designSize, QWidget *parent) : QLayout(parent), myDesignSize(designSize)
{
    setContentsMargins(0, 0, 0, 0);
    // The window sets its own limits; the layout must not raise them.
    setSizeConstraint(QLayout::SetNoConstraint);
}

VxLockedLayout::~VxLockedLayout()
{
    for (const Entry &e : std::as_const(myEntries))
        delete e.item;
}

void VxLockedLayout::addWidget(QWidget *widget, const QRect &rect, Qt::Edges locked)
{
    addChildWidget(widget);
    // At its place from the start, as a control is when its window opens.
    widget->setGeometry(rect);
    myEntries.append({new QWidgetItem(widget), rect, locked});
    invalidate();
}

void VxLockedLayout::addItem(QLayoutItem *item)
{
    // Items without a rectangle of their own sit at the top left.
    myEntries.append({item, QRect(QPoint(0, 0), item->sizeHint()), Qt::LeftEdge | Qt::TopEdge});
}

QLayoutItem *VxLockedLayout::itemAt(int index) const
{
    return index >= 0 && index < myEntries.size() ? myEntries.at(index).item : nullptr;
}

QLayoutItem *VxLockedLayout::takeAt(int index)
{
    if (index < 0 || index >= myEntries.size())
        return nullptr;
    return myEntries.takeAt(index).item;
}

int VxLockedLayout::count() const { return int(myEntries.size()); }

QSize VxLockedLayout::sizeHint() const { return myDesignSize; }

QSize VxLockedLayout::minimumSize() const { return QSize(0, 0); }

QRect VxLockedLayout::Place(const QRect &designRect, Qt::Edges locked, const QSize &designSize, const QSize &size)
{
    const int dx = size.width() - designSize.width();
    const int dy = size.height() - designSize.height();
    QRect r = designRect;
    if (locked.testFlag(Qt::RightEdge)) {
        if (locked.testFlag(Qt::LeftEdge))
            r.setWidth(r.width() + dx);
        else
            r.translate(dx, 0);
    }
    if (locked.testFlag(Qt::BottomEdge)) {
        if (locked.testFlag(Qt::TopEdge))
            r.setHeight(r.height() + dy);
        else
            r.translate(0, dy);
    }
    return r;
}

void VxLockedLayout::setGeometry(const QRect &rect)
{
    QLayout::setGeometry(rect);
    for (const Entry &e : std::as_const(myEntries)) {
        QRect r = Place(e.rect, e.locked, myDesignSize, rect.size());
        r.translate(rect.topLeft());
        // Straight to the widget: a layout item would trim the rectangle to
        // the control's own size hint, and the rectangle is what counts.
        if (QWidget *w = e.item->widget())
            w->setGeometry(r);
        else
            e.item->setGeometry(r);
    }
}
