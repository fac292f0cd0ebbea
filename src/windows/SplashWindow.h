#pragma once

#include <QWidget>

class QLabel;
class QPushButton;
class QTimer;

// The welcome window: logo and version, a five-second countdown and
// "Continue". When it closes and autoStartServer is set, it switches the
// server on (never off).
class SplashWindow : public QWidget
{
    Q_OBJECT
public:
    explicit SplashWindow(QWidget *parent = nullptr);

    static constexpr QSize DesignSize{495, 165};

    // "Version " + major + "." + minor + " [EN]".
    static QString VersionLabel(int major, int minor);

    int myRemainingTime = 0;

    QPushButton *ContinueButton = nullptr;
    QTimer *Timer1 = nullptr;
    QLabel *StaticText3 = nullptr;
    QLabel *LogoCanvas = nullptr;

public Q_SLOTS:
    void ContinueButton_Action();
    void Timer1_Action();

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void StaticText3_Open();
    void LogoCanvas_Open();
    void Event_Close();
    void CountDown();
    // On the screen of the parent window, over the parent and wholly visible.
    void PlaceOnParentScreen();

    bool myCloseHandled = false;
};
