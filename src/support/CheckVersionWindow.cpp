#include "CheckVersionWindow.h"

#include "server/VxWebServices.h"

#include <QLabel>
#include <QVBoxLayout>

CheckVersionWindow::CheckVersionWindow(QWidget *parent) : QWidget(parent, Qt::Window)
{
    setWindowTitle(tr("Find Update"));
    auto *layout = new QVBoxLayout(this);
    auto *version = new QLabel(VxAppServices::VersionText(), this);
    version->setObjectName(QStringLiteral("VersionField"));
    layout->addWidget(version);
}

void CheckVersionWindow::CheckVersion() {}
