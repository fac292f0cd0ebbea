/*
 * Builds a fixed-size About window with the logo, the program name and a version line. The
 * controls are created first, and then the logo, the version text and the placement are filled in,
 * in that order. The window is centred on the main screen before a position saved under the key
 * "about" is applied. Every move of the visible window is saved under the same key.
 */
#include "AboutWindow.h"

#include "VxControlFactory.h"

#include "server/VxWebServices.h"
#include "core/VxTools.h"
#include "VxWindowPositions.h"

#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>

namespace {
// The one key that both restoring and saving the position use.
const QString PositionPostfix = QStringLiteral("about");
}

AboutWindow::AboutWindow(QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint
                          | Qt::WindowMinimizeButtonHint)
{
    using F = VxControlFactory;
    setObjectName(QStringLiteral("AboutWindow"));
    setWindowTitle(QStringLiteral("About 'Corvello'"));
    setFixedSize(287, 224);
    F::SetDesignFont(this, 12);
    QPalette black = palette();
    // The black text palette is given to the name and to the version line.
    black.setColor(QPalette::WindowText, Qt::black);

    Canvas1 = new QLabel(this);
    Canvas1->setObjectName(QStringLiteral("Canvas1"));
    Canvas1->setGeometry(102, 15, 80, 80);
    StaticText1 = F::StaticText(this, "StaticText1", QStringLiteral("Corvello"), {17, 107, 250, 19});
    F::SetDesignFont(StaticText1, 14, true);
    StaticText1->setPalette(black);
    StaticText3 = F::StaticText(this, "StaticText3", QString(), {18, 126, 211, 21});
    F::SetDesignFont(StaticText3, 12, true);
    StaticText3->setWordWrap(true);
    StaticText3->setPalette(black);
    Separator1 = F::Separator(this, "Separator1", {17, 159, 250, 4});

    // These run after the controls and their geometry exist, because the logo size is read from
    // Canvas1.
    Canvas1_Open();
    StaticText3_Open();
    Event_Open();
}

// For example, (2, 0, 57) gives "v 2.0 [build 57]".
QString AboutWindow::VersionLabel(int major, int minor, int build)
{
    return QStringLiteral("v %1.%2 [build %3]").arg(major).arg(minor).arg(build);
}

void AboutWindow::Canvas1_Open()
{
    // Without a VxWebServices instance the label stays empty. The logo is requested at the label's
    // 80 px width.
    if (VxWebServices *app = VxWebServices::instance())
        Canvas1->setPixmap(QPixmap::fromImage(app->GetAppLogo(Canvas1->width())));
}

void AboutWindow::StaticText3_Open()
{
    // The build number shown is NonReleaseVersion.
    StaticText3->setText(VersionLabel(VxAppServices::MajorVersion, VxAppServices::MinorVersion, VxAppServices::NonReleaseVersion));
}

void AboutWindow::Event_Open()
{
    // Centred on the main screen unless the owner put it somewhere.
    if (QScreen *screen = QGuiApplication::primaryScreen()) {
        QRect place(QPoint(0, 0), size());
        place.moveCenter(screen->availableGeometry().center());
        move(place.topLeft());
    }
    // This runs after the centring, so the centred position is only a starting point for the saved
    // one.
    VxWindowPositions::SetWindowPositionBasedOnPostfix(this, PositionPostfix);
}

void AboutWindow::Event_Moved() { VxWindowPositions::SaveWindowPositionBasedOnPostfix(this, PositionPostfix); }

void AboutWindow::moveEvent(QMoveEvent *event)
{
    QWidget::moveEvent(event);
    // Only a move of the shown window is the owner's doing.
    if (isVisible())
        Event_Moved();
}
