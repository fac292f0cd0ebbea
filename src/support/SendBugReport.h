#pragma once

#include "VxReportForm.h"

// The bug-report form "Bug Reporter", shown after an unhandled error with the
// error's number and message in two read-only fields, which go out with the
// report.
class SendBugReport : public VxReportForm
{
    Q_OBJECT
public:
    explicit SendBugReport(QWidget *parent = nullptr);

    QLineEdit *ErrorCode;
    QLineEdit *ErrorMessage;
};
