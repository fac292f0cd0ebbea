#pragma once

#include <QLayout>
#include <QList>
#include <QRect>

// Places each control at a fixed rectangle of a window designed at one size.
// When the window is resized, a control keeps its distance to the edges it is
// locked to: locked left and right it stretches with the width, locked right
// only it moves with the right edge; the same holds for top and bottom.
class VxLockedLayout : public QLayout
{
    Q_OBJECT
public:
    explicit VxLockedLayout(const QSize &designSize, QWidget *parent = nullptr);
    ~VxLockedLayout() override;

    // The rectangle is in the design size's coordinates.
    void addWidget(QWidget *widget, const QRect &rect, Qt::Edges locked = Qt::LeftEdge | Qt::TopEdge);

    void addItem(QLayoutItem *item) override;
    QLayoutItem *itemAt(int index) const override;
    QLayoutItem *takeAt(int index) override;
    int count() const override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    void setGeometry(const QRect &rect) override;

    // The rectangle a control locked to these edges takes in an area of this size.
    static QRect Place(const QRect &designRect, Qt::Edges locked, const QSize &designSize, const QSize &size);

private:
    struct Entry
    {
        QLayoutItem *item;
        QRect rect;
        Qt::Edges locked;
    };
    QSize myDesignSize;
    QList<Entry> myEntries;
};
