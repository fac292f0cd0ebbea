#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

class SQLiteDatabase;

// The result of a select: its column names and rows, with a cursor that moves
// both ways. The rows are read in full when the select runs, so a record set
// holds no statement open on the database and never blocks a later write.
// A record set that knows its table and whose rows carry a "rowid" column can
// also change and delete its current row.
class RecordSet
{
public:
    RecordSet(const QStringList &columns, const QList<QVariantList> &rows);

    // The cursor: EOF and BOF are true past the last and before the first row
    // (both for an empty set).
    bool IsEOF() const;
    bool IsBOF() const;
    void MoveFirst();
    void MoveNext();
    void MovePrevious();
    void MoveLast();
    int RecordCount() const { return int(myRows.size()); }

    // Columns count from 1, as the field count does.
    int FieldCount() const { return int(myColumns.size()); }
    QString ColumnName(int index) const;
    // The value of the current row's column as text: NULL is the empty text,
    // numbers as SQLite writes them. Empty when the cursor stands on no row.
    QString ColumnText(int index) const;
    // By name (without letter case); the first column of that name.
    bool HasField(const QString &name) const;
    QString Field(const QString &name) const;

    // Writing back: Edit starts a change of the current row, SetField changes
    // a value in it and Update writes the changed columns to the table
    // (matched by the row's "rowid"). DeleteRecord removes the current row
    // from the table and the set; the cursor then stands on the row after it.
    // Both report failure through the database's error.
    void AttachTable(SQLiteDatabase *db, const QString &table);
    bool Edit();
    void SetField(const QString &name, const QString &value);
    bool Update();
    bool DeleteRecord();
    void Close();

    static QString TextOf(const QVariant &value);

private:
    int ColumnIndex(const QString &name) const;
    bool OnRow() const { return myCursor >= 0 && myCursor < myRows.size(); }

    QStringList myColumns;
    QList<QVariantList> myRows;
    qsizetype myCursor = 0;
    SQLiteDatabase *myDB = nullptr;
    QString myTable;
    bool myEditing = false;
    QList<QPair<QString, QString>> myChanges;
};
