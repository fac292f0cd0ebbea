#pragma once

#include <QWidget>

// The update window. Checking against the maker's server is not available in
// this build: the window shows the installed version only.
class CheckVersionWindow : public QWidget
{
    Q_OBJECT
public:
    explicit CheckVersionWindow(QWidget *parent = nullptr);
    void CheckVersion();
};
