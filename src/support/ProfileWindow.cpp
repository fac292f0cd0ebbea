#include "ProfileWindow.h"

#include "VxSystemProfile.h"
#include "core/VxTools.h"

#include <QPlainTextEdit>
#include <QVBoxLayout>

ProfileWindow::ProfileWindow(QWidget *parent) : QWidget(parent, Qt::Window)
{
    setWindowTitle(tr("System Profile"));
    SysDataField = new QPlainTextEdit(this);
    SysDataField->setObjectName(QStringLiteral("SysDataField"));
    SysDataField->setReadOnly(true);
    SysDataField->setPlainText(VxSystemProfile::FillSystemData());
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(SysDataField);
}
