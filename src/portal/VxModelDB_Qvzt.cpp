#include "VxModelDB_Qvzt.h"

VxModelDB_Qvzt::VxModelDB_Qvzt(VxView *view, QObject *parent) : QObject(parent), myView(view) {}
