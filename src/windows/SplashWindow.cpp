/*
 * Shows a welcome window with the logo and version, which closes itself after a countdown or on
 * Continue, Return or Escape. A one-second timer calls CountDown, which closes the window when the
 * count reaches zero. Every way of closing ends in closeEvent and Event_Close, whose work runs
 * once, guarded by myCloseHandled. Event_Close then switches the server on through VxWinStub when
 * the autoStartServer preference asks for it. Before each show, PlaceOnParentScreen centres the
 * window and keeps it on the screen.
 */
#include "SplashWindow.h"

#include "VxControlFactory.h"
#include "VxLockedLayout.h"

#include "server/VxWebServices.h"
#include "core/VxPreferences.h"
#include "core/VxWinStub.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <algorithm>

SplashWindow::SplashWindow(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("SplashWindow"));
    setWindowTitle(QStringLiteral("Welcome!"));
    // Makes the window a dialog with title, close and min/max buttons; the constructor passes no
    // window flag of its own.
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowMinMaxButtonsHint);
    setMinimumSize(64, 64);
    setMaximumSize(32000, 32000);
    auto *layout = new VxLockedLayout(DesignSize, this);

    ContinueButton = new QPushButton(QStringLiteral("Continue"), this);
    ContinueButton->setObjectName(QStringLiteral("ContinueButton"));
    VxControlFactory::SetDesignFont(ContinueButton, 12);
    ContinueButton->setDefault(true);
    layout->addWidget(ContinueButton, QRect(387, 125, 88, 20));
    connect(ContinueButton, &QPushButton::clicked, this, &SplashWindow::ContinueButton_Action);

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(1000);
    connect(Timer1, &QTimer::timeout, this, &SplashWindow::Timer1_Action);
    // The timer starts now, but ticks arrive only once the event loop runs, which is after
    // myRemainingTime is set at the end of the constructor.
    Timer1->start();

    StaticText3 = new QLabel(QStringLiteral(" "), this);
    StaticText3->setObjectName(QStringLiteral("StaticText3"));
    StaticText3->setTextFormat(Qt::PlainText);
    QFont arial(QStringLiteral("Arial"));
    arial.setPixelSize(12);
    arial.setBold(true);
    StaticText3->setFont(arial);
    QPalette black = StaticText3->palette();
    black.setColor(QPalette::WindowText, Qt::black);
    StaticText3->setPalette(black);
    layout->addWidget(StaticText3, QRect(12, 128, 123, 17));

    LogoCanvas = new QLabel(this);
    LogoCanvas->setObjectName(QStringLiteral("LogoCanvas"));
    layout->addWidget(LogoCanvas, QRect(20, 14, 85, 85));

    StaticText3_Open();
    LogoCanvas_Open();
    resize(DesignSize);

    // Five ticks close the window: the count goes 4, 3, 2, 1, 0, so the fifth tick, about five
    // seconds after the loop starts, calls close.
    myRemainingTime = 5;
}

// For example, (2, 1) gives "Version 2.1 [EN]".
QString SplashWindow::VersionLabel(int major, int minor)
{
    return QStringLiteral("Version ") + QString::number(major) + QStringLiteral(".") + QString::number(minor)
           + QStringLiteral(" [EN]");
}

void SplashWindow::StaticText3_Open() { StaticText3->setText(VersionLabel(VxAppServices::MajorVersion, VxAppServices::MinorVersion)); }

void SplashWindow::LogoCanvas_Open()
{
    // Without the app object the label stays without a pixmap. The image is requested at the
    // label's width at this moment, which is before resize(DesignSize).
    if (VxWebServices *app = VxWebServices::instance())
        LogoCanvas->setPixmap(QPixmap::fromImage(app->GetAppLogo(LogoCanvas->width())));
}

void SplashWindow::ContinueButton_Action() { close(); }

void SplashWindow::Timer1_Action() { CountDown(); }

void SplashWindow::CountDown()
{
    // Once closing has begun the count stops, even for a tick already queued before Timer1 was
    // stopped.
    if (myCloseHandled)
        return;
    myRemainingTime -= 1;
    if (myRemainingTime == 0)
        close();
}

void SplashWindow::keyPressEvent(QKeyEvent *event)
{
    // "Continue" is both the default and the cancel button.
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
        ContinueButton->click();
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}

void SplashWindow::showEvent(QShowEvent *event)
{
    // Placement comes before the base handler so the window appears at its new position.
    PlaceOnParentScreen();
    QWidget::showEvent(event);
}

void SplashWindow::PlaceOnParentScreen()
{
    const QWidget *parent = parentWidget();
    // The parent's screen is used when there is a parent; without any screen the window keeps its
    // position.
    const QScreen *screen = parent ? parent->screen() : this->screen();
    if (!screen)
        return;
    // Centred over the parent once that is on the screen, else on the
    // screen; then moved wholly onto the screen where the parent stands at
    // its edge.
    const QRect area = screen->availableGeometry();
    QRect frame = frameGeometry();
    frame.moveCenter(parent && parent->isVisible() ? parent->frameGeometry().center() : area.center());
    // The upper bound is max(left, right + 1 - width), so std::clamp never gets a bound below its
    // lower one. On a screen 1920 wide from x = 0, a 500-wide frame at x = 1600 moves to 1420, and
    // a frame wider than the screen goes to x = 0.
    frame.moveTo(std::clamp(frame.left(), area.left(), std::max(area.left(), area.right() + 1 - frame.width())),
                 std::clamp(frame.top(), area.top(), std::max(area.top(), area.bottom() + 1 - frame.height())));
    move(frame.topLeft());
}

void SplashWindow::closeEvent(QCloseEvent *event)
{
    Event_Close();
    // The close is always accepted; Event_Close has already done its work.
    event->accept();
}

void SplashWindow::Event_Close()
{
    // Runs once per window, also when ticks or clicks arrive while the start
    // below lets other events run.
    if (myCloseHandled)
        return;
    myCloseHandled = true;
    Timer1->stop();
    // The window is hidden first, so it is gone before the server is switched on below.
    hide();

    VxWebServices *app = VxWebServices::instance();
    // Nothing is switched on while the application is quitting or Qt is shutting down.
    if (!app || app->IsAboutToQuit() || QCoreApplication::closingDown())
        return;
    const VxPreferences *prefs = app->GetPreferences();
    // This is the key under which the preferences window's Auto-Enable Server box stores its
    // state.
    if (!prefs || !prefs->GetBool(QStringLiteral("autoStartServer")))
        return;
    // Switches on only: a server the owner started during the countdown stays on.
    if (!VxWinStub::ServerEnabledCheckBox_Value())
        VxWinStub::ServerEnabledCheckBox_Value(true);
}
