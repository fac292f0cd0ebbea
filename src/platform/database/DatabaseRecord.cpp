/*
 * Keeps a new row's columns as name and text pairs in one list and finds them by a linear search
 * that ignores letter case, so setting a column twice replaces its value in place.
 */
#include "DatabaseRecord.h"

qsizetype DatabaseRecord::IndexOf(const QString &name) const
{
    for (qsizetype i = 0; i < myColumns.size(); ++i)
        if (myColumns.at(i).first.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

void DatabaseRecord::Column(const QString &name, const QString &value)
{
    // A null text would be bound as SQL NULL; the program always writes text.
    const QString text = value.isNull() ? QStringLiteral("") : value;
    const qsizetype at = IndexOf(name);
    // Setting "Name" after "name" changes the existing pair, which keeps the name as first
    // written.
    if (at >= 0)
        myColumns[at].second = text;
    else
        myColumns.append({name, text});
}

QString DatabaseRecord::Column(const QString &name) const
{
    const qsizetype at = IndexOf(name);
    return at >= 0 ? myColumns.at(at).second : QString();
}

bool DatabaseRecord::HasColumn(const QString &name) const { return IndexOf(name) >= 0; }
