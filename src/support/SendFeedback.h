#pragma once

#include <QWidget>

// The feedback form.
class SendFeedback : public QWidget
{
    Q_OBJECT
public:
    explicit SendFeedback(QWidget *parent = nullptr);
};
