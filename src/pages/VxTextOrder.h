#pragma once

#include <QCollatorSortKey>
#include <QString>

// The order in which the pages list names: letter case and accents decide
// only between texts that are otherwise the same ("anna" before "Anna" before
// "Anne"), and texts the collation holds equal fall back to their code points,
// so that the order is total and the same on every run. Safe on any thread.
class VxTextOrder
{
public:
    // Less than, equal to or greater than zero as a comes before, with or after b.
    static int Compare(const QString &a, const QString &b);

    // The same order for many comparisons of the same texts: each text's
    // collation key is made once.
    static QCollatorSortKey SortKey(const QString &text);
    static int Compare(const QCollatorSortKey &keyA, const QString &a, const QCollatorSortKey &keyB, const QString &b);
};
