#pragma once

#include <QWidget>

class QPlainTextEdit;

// Shows the system profile text for support mails.
class ProfileWindow : public QWidget
{
    Q_OBJECT
public:
    explicit ProfileWindow(QWidget *parent = nullptr);
    QPlainTextEdit *SysDataField;
};
