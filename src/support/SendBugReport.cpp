#include "SendBugReport.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

SendBugReport::SendBugReport(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(tr("Bug Report"));
    ErrorCode = new QLineEdit(this);
    ErrorCode->setObjectName(QStringLiteral("ErrorCode"));
    ErrorMessage = new QLineEdit(this);
    ErrorMessage->setObjectName(QStringLiteral("ErrorMessage"));
    auto *form = new QFormLayout;
    form->addRow(tr("Error code:"), ErrorCode);
    form->addRow(tr("Error message:"), ErrorMessage);
    auto *close = new QPushButton(tr("Close"), this);
    close->setObjectName(QStringLiteral("CloseButton"));
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(close);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(tr("Please describe what you were doing when the error happened."), this));
    layout->addLayout(form);
    layout->addLayout(buttons);
}
