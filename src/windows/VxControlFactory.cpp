#include "VxControlFactory.h"

#include "TabPanelPlacement.h"

#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {
template <typename C> C *placed(C *control, const char *name, const QRect &place)
{
    control->setObjectName(QString::fromLatin1(name));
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
    label->setAlignment(alignment | Qt::AlignVCenter);
    return placed(label, name, place);
}

QLineEdit *VxControlFactory::EditField(QWidget *parent, const char *name, const QString &text, const QRect &place)
{
    return placed(new QLineEdit(text, parent), name, place);
}

QCheckBox *VxControlFactory::CheckBox(QWidget *parent, const char *name, const QString &caption, const QRect &place)
{
    return placed(new QCheckBox(caption, parent), name, place);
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

void VxControlFactory::SetDesignFont(QWidget *widget, int pixels, bool bold)
{
    QFont font = widget->font();
    font.setPixelSize(pixels);
    font.setBold(bold);
    widget->setFont(font);
}
