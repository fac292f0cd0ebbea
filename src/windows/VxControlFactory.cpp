/*
 * Creates named controls at design rectangles and sets a pixel-sized design font. A control whose
 * parent is not a window, such as a tab page, has its rectangle stored through TabPanelPlacement
 * for a later Apply; others are positioned at once. TabPanel adds one blank page per title, so
 * controls made on those pages take the stored path.
 */
#include "VxControlFactory.h"

#include "TabPanelPlacement.h"

#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>

namespace {
template <typename C> C *placed(C *control, const char *name, const QRect &place)
{
    control->setObjectName(QString::fromLatin1(name));
    // A window parent takes the rectangle as it is; any other parent's offset inside the window is
    // not known yet, so the rectangle is kept for TabPanelPlacement::Apply.
    if (control->parentWidget() && !control->parentWidget()->isWindow())
        TabPanelPlacement::Place(control, place);
    else
        control->setGeometry(place);
    return control;
}
} // namespace

QLabel *VxControlFactory::StaticText(QWidget *parent, const char *name, const QString &text, const QRect &place,
                                     Qt::Alignment alignment)
{
    auto *label = new QLabel(text, parent);
    // Static texts show what they are given, never markup: the loading
    // window shows names read from the address book.
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(alignment | Qt::AlignVCenter);
    // The designs' font is narrower than most on Linux: a label that sits
    // right-aligned against its field grows to the left rather than lose the
    // start of its text.
    QRect fitted = place;
    if (alignment.testFlag(Qt::AlignRight))
        fitted.setLeft(qMin(place.left(), place.right() + 1 - label->sizeHint().width()));
    return placed(label, name, fitted);
}

QLineEdit *VxControlFactory::EditField(QWidget *parent, const char *name, const QString &text, const QRect &place)
{
    return placed(new QLineEdit(text, parent), name, place);
}

QCheckBox *VxControlFactory::CheckBox(QWidget *parent, const char *name, const QString &caption, const QRect &place)
{
    return placed(new QCheckBox(caption, parent), name, place);
}

QRadioButton *VxControlFactory::RadioButton(QWidget *parent, const char *name, const QString &caption,
                                            const QRect &place)
{
    return placed(new QRadioButton(caption, parent), name, place);
}

QPushButton *VxControlFactory::PushButton(QWidget *parent, const char *name, const QString &caption,
                                          const QRect &place)
{
    return placed(new QPushButton(caption, parent), name, place);
}

QFrame *VxControlFactory::Separator(QWidget *parent, const char *name, const QRect &place)
{
    auto *line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return placed(line, name, place);
}

QTabWidget *VxControlFactory::TabPanel(QWidget *parent, const char *name, const QRect &place,
                                       const QStringList &titles)
{
    // The panel itself is placed first; its page widgets get no geometry of their own here.
    auto *panel = placed(new QTabWidget(parent), name, place);
    for (const QString &title : titles)
        panel->addTab(new QWidget(panel), title);
    return panel;
}

void VxControlFactory::SetDesignFont(QWidget *widget, int pixels, bool bold)
{
    QFont font = widget->font();
    // Pixel size rather than point size, so text keeps the design's pixel dimensions whatever the
    // screen's logical DPI.
    font.setPixelSize(pixels);
    font.setBold(bold);
    widget->setFont(font);
}
