#include "ProfileWindow.h"

#include <QPlainTextEdit>
#include <QVBoxLayout>

ProfileWindow::ProfileWindow(QWidget *parent) : QWidget(parent, Qt::Window)
{
    setWindowTitle(tr("System Profile"));
    SysDataField = new QPlainTextEdit(this);
    SysDataField->setObjectName(QStringLiteral("SysDataField"));
    SysDataField->setReadOnly(true);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(SysDataField);
}
