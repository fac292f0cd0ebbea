#pragma once

#include <QDialog>

class QLineEdit;

// The bug-report form shown after an unhandled error. Its edit fields are
// found by name: "ErrorCode" and "ErrorMessage".
class SendBugReport : public QDialog
{
    Q_OBJECT
public:
    explicit SendBugReport(QWidget *parent = nullptr);
    QLineEdit *ErrorCode;
    QLineEdit *ErrorMessage;
};
