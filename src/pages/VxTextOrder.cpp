#include "VxTextOrder.h"

#include <QCollator>

namespace {

const QCollator &collator()
{
    // One fixed collation rather than the machine's locale: the C locale
    // a service often runs under would compare code units, which puts every
    // small letter after "Z". One per thread, since a collator prepares
    // itself at first use.
    thread_local const QCollator c = [] {
        QCollator made{QLocale(QLocale::English)};
        made.setCaseSensitivity(Qt::CaseSensitive);
        made.compare(QStringLiteral("a"), QStringLiteral("b"));
        return made;
    }();
    return c;
}

} // namespace

int VxTextOrder::Compare(const QString &a, const QString &b)
{
    const int order = collator().compare(a, b);
    return order != 0 ? order : QString::compare(a, b);
}

QCollatorSortKey VxTextOrder::SortKey(const QString &text) { return collator().sortKey(text); }

int VxTextOrder::Compare(const QCollatorSortKey &keyA, const QString &a, const QCollatorSortKey &keyB, const QString &b)
{
    const int order = keyA.compare(keyB);
    return order != 0 ? order : QString::compare(a, b);
}
