#pragma once

#include <QWidget>

class QFrame;
class QLabel;

// The about window: logo, product name, version and build. It reopens where
// the owner last left it.
class AboutWindow : public QWidget
{
    Q_OBJECT
public:
    explicit AboutWindow(QWidget *parent = nullptr);

    // "v 2.1 [build 37]" for version 2.1, build 37.
    static QString VersionLabel(int major, int minor, int build);

    QLabel *Canvas1;
    QLabel *StaticText1;
    QLabel *StaticText3;
    QFrame *Separator1;

protected:
    void Canvas1_Open();
    void StaticText3_Open();
    void Event_Moved();
    void Event_Open();
    void moveEvent(QMoveEvent *event) override;
};
