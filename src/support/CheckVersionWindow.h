#pragma once

#include <QWidget>

class MacPADVersionCheckSocket;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QFrame;

// The window "Update Check": the installed version, a check against the
// version file on the maker's web server, and what the check found. A check
// started at start-up runs with the window hidden and shows it only when a
// newer version is offered; opened by hand, the window shows every result.
class CheckVersionWindow : public QWidget
{
    Q_OBJECT
public:
    explicit CheckVersionWindow(QWidget *parent = nullptr);

    // Starts a check; a check still pending is dropped.
    void CheckVersion();

    // The address of the version file under the maker's web server.
    static QString VersionFileURL();

    MacPADVersionCheckSocket *versionSocket;
    QLabel *StaticText1;
    QLabel *StaticText2;
    QPlainTextEdit *ReleaseNotesField;
    QPushButton *CheckVersionButton;
    QProgressBar *ProgressIndicator;
    QLabel *StaticText3;
    QLineEdit *productURLText;
    QLabel *StaticText4;
    QLineEdit *downloadURLText;
    QPushButton *OpenDownloadButton;
    QPushButton *OpenInfoPageButton;
    QFrame *Separator1;
    QLineEdit *VersionText;
    QLabel *VersionField;
    QLabel *StaticText5;
    QLabel *MessageField;

public Q_SLOTS:
    void versionSocket_Finished(int code);
    void CheckVersionButton_Action();
    void OpenDownloadButton_Action();
    void OpenInfoPageButton_Action();

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void VersionField_Open();
};
