#include "StatusWindow.h"

#include "core/App.h"
#include "core/SingleWindow.h"
#include "server/VxHTTPServer.h"

#include <QCheckBox>
#include <QListWidget>
#include <QTime>
#include <QVBoxLayout>

StatusWindow::StatusWindow(QWidget *parent) : QWidget(parent)
{
    setWindowTitle(QStringLiteral("Corvello"));
    ServerEnabledCheckBox = new QCheckBox(tr("Server enabled"), this);
    ServerEnabledCheckBox->setObjectName(QStringLiteral("ServerEnabledCheckBox"));
    StatusList = new QListWidget(this);
    StatusList->setObjectName(QStringLiteral("StatusList"));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(ServerEnabledCheckBox);
    layout->addWidget(StatusList);
    connect(ServerEnabledCheckBox, &QCheckBox::toggled, this, &StatusWindow::ServerEnabledCheckBox_Action);
    SetStatus(QStringLiteral("Server idle."));
}

StatusWindow *StatusWindow::instance() { return SingleWindow<StatusWindow>::instance(); }

void StatusWindow::SetStatus(const QString &message)
{
    StatusList->insertItem(0, message.isEmpty() ? QString()
                                                : QTime::currentTime().toString(QStringLiteral("HH:mm")) + QStringLiteral(": ") + message);
    while (StatusList->count() > 100)
        delete StatusList->takeItem(StatusList->count() - 1);
}

bool StatusWindow::ServerEnabledValue() const { return ServerEnabledCheckBox->isChecked(); }

void StatusWindow::SetServerEnabledValue(bool value) { ServerEnabledCheckBox->setChecked(value); }

void StatusWindow::ServerEnabledCheckBox_Action()
{
    App *app = App::instance();
    SetStatus(QString());
    app->InitWebServices();
    VxHTTPServer *server = app->myHTTPServer;
    if (!server || !app->theABCache)
        return;
    if (ServerEnabledCheckBox->isChecked() && !server->IsListening()) {
        SetStatus(QStringLiteral("USER: Start server"));
        server->Listen();
    } else if (!ServerEnabledCheckBox->isChecked() && server->IsListening()) {
        SetStatus(QStringLiteral("USER: Stop server"));
        server->StopListening();
    }
}
