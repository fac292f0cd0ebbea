#pragma once

#include <QApplication>

// The Qt application. Exceptions must not cross Qt's event loop: every event
// is delivered inside a guard that hands an escaping error to the
// application object's unhandled-error end.
class CorvelloApplication : public QApplication
{
    Q_OBJECT
public:
    CorvelloApplication(int &argc, char **argv);
    bool notify(QObject *receiver, QEvent *event) override;
};
