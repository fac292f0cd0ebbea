#pragma once

#include "VxReportForm.h"

// The feedback form "Send Report", from the Help menu.
class SendFeedback : public VxReportForm
{
    Q_OBJECT
public:
    explicit SendFeedback(QWidget *parent = nullptr);
};
