#pragma once

#include <QWidget>

class QFrame;
class QLabel;

// The progress window of the first server start: a fixed heading and one
// line of progress text that the address-book reader replaces step by step.
class LoadingWindow : public QWidget
{
    Q_OBJECT
public:
    explicit LoadingWindow(QWidget *parent = nullptr);

    // Shows the message as the progress line, on the screen before this
    // returns: the caller keeps the event loop busy between its steps.
    void SetMessage(const QString &message);

    // Makes this window the one that code without windows shows its
    // progress in (the address book's first reading).
    static void InstallAsProgressTarget();

    QLabel *StaticText1;
    QFrame *Separator1;
    QLabel *MessageField;
};
