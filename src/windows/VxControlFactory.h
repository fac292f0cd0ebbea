#pragma once

#include <QRect>
#include <QString>
#include <QStringList>
#include <Qt>

class QCheckBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QWidget;

// Builds the controls of the settings windows as their designs give them:
// a name (the object name other code finds them by), a caption and a place
// in pixels. A control on a tab page is placed in window coordinates.
class VxControlFactory
{
public:
    static QLabel *StaticText(QWidget *parent, const char *name, const QString &text, const QRect &place,
                              Qt::Alignment alignment = Qt::AlignLeft);
    static QLineEdit *EditField(QWidget *parent, const char *name, const QString &text, const QRect &place);
    static QCheckBox *CheckBox(QWidget *parent, const char *name, const QString &caption, const QRect &place);
    static QRadioButton *RadioButton(QWidget *parent, const char *name, const QString &caption, const QRect &place);
    static QPushButton *PushButton(QWidget *parent, const char *name, const QString &caption, const QRect &place);
    static QFrame *Separator(QWidget *parent, const char *name, const QRect &place);
    // A tab panel with one empty page for each title, in that order.
    static QTabWidget *TabPanel(QWidget *parent, const char *name, const QRect &place, const QStringList &titles);

    // The designs measure text in points of 1/72 inch that are pixels on
    // the screen they were drawn for; text keeps that size.
    static void SetDesignFont(QWidget *widget, int pixels, bool bold = false);
};
