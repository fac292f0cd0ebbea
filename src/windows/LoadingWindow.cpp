#include "LoadingWindow.h"

#include "VxControlFactory.h"
#include "VxElidedLabel.h"
#include "VxLockedLayout.h"

#include "windows/SingleWindow.h"
#include "core/VxLoadingStub.h"

#include <QFrame>
#include <QLabel>

LoadingWindow::LoadingWindow(QWidget *parent) : QWidget(parent, Qt::Window)
{
    using F = VxControlFactory;
    setObjectName(QStringLiteral("LoadingWindow"));
    // A sheet needs a parent window; shown on its own it is a plain window.
    setWindowTitle(QStringLiteral("Loading..."));
    resize(480, 102);
    setMinimumSize(64, 64);
    setMaximumSize(32000, 32000);
    F::SetDesignFont(this, 12);

    // The heading and the line keep their distances to the left, top and
    // right edges when the window is resized; the progress line to all four.
    const Qt::Edges leftTopRight = Qt::LeftEdge | Qt::TopEdge | Qt::RightEdge;
    auto *layout = new VxLockedLayout(QSize(480, 102), this);
    const QRect heading(20, 14, 328, 20), line(20, 46, 440, 4), progress(20, 62, 440, 20);
    StaticText1 = F::StaticText(this, "StaticText1", QStringLiteral("Preparing Server"), heading);
    layout->addWidget(StaticText1, heading, leftTopRight);
    Separator1 = F::Separator(this, "Separator1", line);
    layout->addWidget(Separator1, line, leftTopRight);
    // One line, however long the name being read: the rest is elided.
    MessageField = new VxElidedLabel(QStringLiteral("Waiting..."), this);
    MessageField->setObjectName(QStringLiteral("MessageField"));
    MessageField->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    MessageField->setGeometry(progress);
    layout->addWidget(MessageField, progress, leftTopRight | Qt::BottomEdge);
}

void LoadingWindow::SetMessage(const QString &message)
{
    MessageField->setText(message);
    // Paint now, not when the event loop next runs: only the progress line.
    MessageField->repaint();
}

void LoadingWindow::InstallAsProgressTarget()
{
    // Each call reaches the window anew: one the owner closed meanwhile is
    // made again and the work goes on.
    VxLoadingStub::Install({
        [] { SingleWindow<LoadingWindow>::instance()->show(); },
        [](const QString &message) { SingleWindow<LoadingWindow>::instance()->SetMessage(message); },
        [] {
            if (LoadingWindow *w = SingleWindow<LoadingWindow>::existing())
                w->hide();
        },
    });
}
