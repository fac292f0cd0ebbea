#pragma once

#include <QObject>

class VxView;

// The application database. (Stand-in until the database lands.)
class VxModelDB_Qvzt : public QObject
{
    Q_OBJECT
public:
    explicit VxModelDB_Qvzt(VxView *view, QObject *parent = nullptr);

private:
    VxView *myView;
};
