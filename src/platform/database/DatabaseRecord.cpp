#include "DatabaseRecord.h"

void DatabaseRecord::Column(const QString &name, const QString &value)
{
    // A null text would be bound as SQL NULL; the program always writes text.
    const QString text = value.isNull() ? QStringLiteral("") : value;
    for (auto &column : myColumns) {
        if (column.first.compare(name, Qt::CaseInsensitive) == 0) {
            column.second = text;
            return;
        }
    }
    myColumns.append({name, text});
}

QString DatabaseRecord::Column(const QString &name) const
{
    for (const auto &column : myColumns)
        if (column.first.compare(name, Qt::CaseInsensitive) == 0)
            return column.second;
    return QString();
}

bool DatabaseRecord::HasColumn(const QString &name) const
{
    for (const auto &column : myColumns)
        if (column.first.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}
