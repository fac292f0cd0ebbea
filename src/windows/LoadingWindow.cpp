#include "LoadingWindow.h"

#include "VxControlFactory.h"

#include "core/SingleWindow.h"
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

    StaticText1 = F::StaticText(this, "StaticText1", QStringLiteral("Preparing Server"), {20, 14, 328, 20});
    Separator1 = F::Separator(this, "Separator1", {20, 46, 440, 4});
    MessageField = F::StaticText(this, "MessageField", QStringLiteral("Waiting..."), {20, 62, 440, 20});
    MessageField->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    MessageField->setWordWrap(true);
}

void LoadingWindow::SetMessage(const QString &message)
{
    MessageField->setText(message);
    // Paint now, not when the event loop next runs: only the progress line.
    MessageField->repaint();
}

void LoadingWindow::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The heading and the line keep their distances to the left, top and
    // right edges; the progress line to all four.
    StaticText1->setGeometry(20, 14, qMax(0, width() - 152), 20);
    Separator1->setGeometry(20, 46, qMax(0, width() - 40), 4);
    MessageField->setGeometry(20, 62, qMax(0, width() - 40), qMax(0, height() - 82));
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
