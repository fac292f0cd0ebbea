#include "VxTextOrder.h"

#include <QCollator>

int VxTextOrder::Compare(const QString &a, const QString &b)
{
    // One fixed collation rather than the machine's locale: the C locale
    // a service often runs under would compare code units, which puts every
    // small letter after "Z".
    static const QCollator collator = [] {
        QCollator c{QLocale(QLocale::English)};
        c.setCaseSensitivity(Qt::CaseSensitive);
        return c;
    }();
    const int order = collator.compare(a, b);
    return order != 0 ? order : QString::compare(a, b);
}
