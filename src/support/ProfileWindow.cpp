/*
 * Builds the "System profile" window: an introduction naming the support address above a read-only
 * field that holds the system data gathered once when the window is made. Key presses go first to
 * the standard event handling and reach QWidget only when it declines them.
 */
#include "ProfileWindow.h"

#include "VxSystemProfile.h"
#include "server/VxMaker.h"
#include "windows/VxControlFactory.h"
#include "windows/VxLockedLayout.h"
#include "windows/VxStandardEvent.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>

namespace {
const QSize DesignSize(511, 329);
}

ProfileWindow::ProfileWindow(QWidget *parent) : QWidget(parent, Qt::Window)
{
    using F = VxControlFactory;
    setObjectName(QStringLiteral("ProfileWindow"));
    setWindowTitle(QStringLiteral("System profile"));
    resize(DesignSize);
    // The window may shrink far below its design size.
    setMinimumSize(64, 64);
    setMaximumSize(32000, 32000);
    F::SetDesignFont(this, 12);

    auto *layout = new VxLockedLayout(DesignSize, this);
    const QRect field(20, 63, 471, 246), intro(20, 14, 471, 37);
    SysDataField = new QPlainTextEdit(this);
    SysDataField->setObjectName(QStringLiteral("SysDataField"));
    SysDataField->setReadOnly(true);
    // Read-only, but the text can still be selected and copied.
    SysDataField->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    SysDataField->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    layout->addWidget(SysDataField, field, Qt::LeftEdge | Qt::TopEdge | Qt::RightEdge | Qt::BottomEdge);
    // The introduction ends with the maker's support address and a colon.
    StaticText1 = F::StaticText(this, "StaticText1", Introduction(), intro);
    StaticText1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    StaticText1->setWordWrap(true);
    layout->addWidget(StaticText1, intro, Qt::LeftEdge | Qt::TopEdge | Qt::RightEdge);

    // Filled from the constructor, so the data is the system's state at creation.
    Event_Open();
}

QString ProfileWindow::Introduction()
{
    return QStringLiteral("In case of problems, please copy the below Text in an email and send it to ")
           + VxMaker::SupportEmail() + QLatin1Char(':');
}

void ProfileWindow::Event_Open()
{
    // Taken once: the text stays as it was when the window opened.
    SysDataField->setPlainText(VxSystemProfile::FillSystemData());
}

// True when the standard handling dealt with the key.
bool ProfileWindow::Event_KeyDown(const QString &key) { return VxStandardEvent::HandleStandardEvent(this, key); }

void ProfileWindow::keyPressEvent(QKeyEvent *event)
{
    // A handled key is accepted and goes no further; any other goes to QWidget.
    if (Event_KeyDown(VxStandardEvent::KeyText(event))) {
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}
