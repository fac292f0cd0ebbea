#include "SendFeedback.h"

#include <QLabel>
#include <QVBoxLayout>

SendFeedback::SendFeedback(QWidget *parent) : QWidget(parent, Qt::Window)
{
    setWindowTitle(tr("Feedback"));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(tr("Sending feedback is not available in this version."), this));
}
