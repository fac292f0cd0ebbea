#include "VxBuiltInFiles.h"

QString VxBuiltInFiles::StyleSheet(const QString &styleCookie)
{
    Q_UNUSED(styleCookie);
    return QString();
}

QString VxBuiltInFiles::Script(const QString &name)
{
    Q_UNUSED(name);
    return QString();
}
