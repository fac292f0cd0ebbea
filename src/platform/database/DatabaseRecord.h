#pragma once

#include <QList>
#include <QPair>
#include <QString>

// A new row to insert: column names with their text values, in the order in
// which they were first set.
class DatabaseRecord
{
public:
    // Sets the column's value; a column set again keeps its place. Column
    // names compare without letter case, as SQLite compares them.
    void Column(const QString &name, const QString &value);
    QString Column(const QString &name) const;
    bool HasColumn(const QString &name) const;

    int FieldCount() const { return int(myColumns.size()); }
    const QList<QPair<QString, QString>> &Columns() const { return myColumns; }

private:
    // The column's place, or -1.
    qsizetype IndexOf(const QString &name) const;

    QList<QPair<QString, QString>> myColumns;
};
