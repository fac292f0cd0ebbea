#pragma once

#include "platform/http/HTTPSocket.h"

#include <QDateTime>
#include <QWidget>

class QFrame;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;

// What the feedback and the bug-report form share: the owner's name, e-mail
// address, company and message, sent with the program's name and version as
// one form to the maker's web server. The form stays open after a send, with
// its texts, and refuses to close while a send runs; the windows keep working
// meanwhile.
class VxReportForm : public QWidget
{
    Q_OBJECT
public:
    // The form data of one send, in the order it goes out.
    HTTPSocket::FormData FormData(const QDateTime &clicked) const;
    // Where reports go: "/emu.php" on the maker's web server.
    static QString ReportURL();
    // "Major.Minor" followed by the stage code ("2.03").
    static QString AppVersion();

    static constexpr int TimeoutSeconds = 10;
    // The server's answer is a short acknowledgement; a larger one is a failure.
    static constexpr qint64 MaxAnswerBytes = 64 * 1024;

    QLabel *StaticText1;
    QLineEdit *NameField;
    QLabel *StaticText2;
    QLineEdit *EmailField;
    QLabel *StaticText3;
    QLineEdit *CompanyField;
    QFrame *Separator1;
    QPlainTextEdit *MessageField;
    QPushButton *PushButton1;
    QProgressBar *ChasingArrows1;
    QPushButton *aCloseButton;

public Q_SLOTS:
    // Send: posts the form and says whether the message went out.
    void PushButton1_Action();
    // Close: closes the form; typed texts are lost.
    void aCloseButton_Action();

protected:
    struct Design
    {
        QString title;
        QString hint;
        const char *hintName; // the hint line's control name
        QString feedbackType;
        bool errorRows; // the bug form's read-only error message and code
    };
    VxReportForm(const Design &design, QWidget *parent);

    // True refuses the close: a send is running (the Close button is off).
    bool Event_CancelClose();
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

    // The error rows; null in a form without them.
    QLineEdit *myErrorMessage = nullptr;
    QLineEdit *myErrorCode = nullptr;

private:
    QString myFeedbackType;
};
