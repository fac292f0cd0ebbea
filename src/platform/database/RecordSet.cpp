/*
 * Holds a select's column names and rows in memory and walks them with a cursor index: 0 to size-1
 * is a row, -1 lies before the first row and size lies past the last. Lookups by name turn into
 * 1-based column numbers for ColumnText. Edit, SetField and Update gather column changes for the
 * current row, write them to the attached table by its rowid through the database, then copy them
 * into the cached row; DeleteRecord removes the row from the table and the list alike.
 */
#include "RecordSet.h"

#include "SQLiteDatabase.h"

#include <QByteArray>
#include <cmath>
#include <utility>

RecordSet::RecordSet(const QStringList &columns, const QList<QVariantList> &rows) : myColumns(columns), myRows(rows)
{
}

bool RecordSet::IsEOF() const { return myCursor >= myRows.size(); }

bool RecordSet::IsBOF() const { return myRows.isEmpty() || myCursor < 0; }

void RecordSet::MoveFirst() { myCursor = 0; }

void RecordSet::MoveNext()
{
    // The cursor stops at the row count, one past the last row, so repeated calls keep IsEOF true.
    if (myCursor < myRows.size())
        ++myCursor;
}

void RecordSet::MovePrevious()
{
    // Stops at -1, one before the first row, where IsBOF becomes true.
    if (myCursor >= 0)
        --myCursor;
}

// An empty set puts the cursor at 0, which equals the row count, so IsEOF stays true.
void RecordSet::MoveLast() { myCursor = myRows.isEmpty() ? 0 : myRows.size() - 1; }

QString RecordSet::ColumnName(int index) const { return myColumns.value(index - 1); }

QString RecordSet::ColumnText(int index) const
{
    if (!OnRow() || index < 1 || index > myColumns.size())
        return QString();
    return TextOf(myRows.at(myCursor).at(index - 1));
}

int RecordSet::ColumnIndex(const QString &name) const
{
    for (qsizetype i = 0; i < myColumns.size(); ++i)
        if (myColumns.at(i).compare(name, Qt::CaseInsensitive) == 0)
            return int(i) + 1;
    return 0;
}

bool RecordSet::HasField(const QString &name) const { return ColumnIndex(name) > 0; }

QString RecordSet::Field(const QString &name) const { return ColumnText(ColumnIndex(name)); }

QString RecordSet::TextOf(const QVariant &value)
{
    if (value.isNull())
        return QStringLiteral("");
    switch (value.typeId()) {
    case QMetaType::Double: {
        // As SQLite itself prints a real: 15 significant digits, and a whole
        // number keeps its ".0".
        const double d = value.toDouble();
        QString text = QString::number(d, 'g', 15);
        // For example 3.0 prints as "3" and becomes "3.0", while 1e+20 and inf are left as they
        // are.
        if (std::isfinite(d) && !text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e')))
            text += QStringLiteral(".0");
        return text;
    }
    case QMetaType::QByteArray:
        return QString::fromUtf8(value.toByteArray());
    default:
        return value.toString();
    }
}

void RecordSet::AttachTable(SQLiteDatabase *db, const QString &table)
{
    myDB = db;
    myTable = table;
}

bool RecordSet::Edit()
{
    myChanges.clear();
    myEditing = OnRow();
    return myEditing;
}

void RecordSet::SetField(const QString &name, const QString &value)
{
    if (!myEditing)
        return;
    for (auto &change : myChanges) {
        if (change.first.compare(name, Qt::CaseInsensitive) == 0) {
            change.second = value;
            return;
        }
    }
    myChanges.append({name, value});
}

bool RecordSet::Update()
{
    const bool editing = myEditing;
    myEditing = false;
    // The pending changes are taken out at once, so every path, failing or not, ends the edit with
    // none left.
    const QList<QPair<QString, QString>> changes = std::exchange(myChanges, {});
    if (!myDB)
        return false;
    if (!editing || !OnRow() || !HasField(QStringLiteral("rowid")) || myTable.isEmpty()) {
        myDB->SetError(-1, QStringLiteral("No row of a known table to update"));
        return false;
    }
    if (changes.isEmpty())
        return true;
    QStringList sets;
    QVariantList values;
    for (const auto &change : changes) {
        sets << SQLiteDatabase::QuoteIdentifier(change.first) + QStringLiteral(" = ?");
        values << change.second;
    }
    // The rowid is bound last, matching the final placeholder after the SET list.
    values << Field(QStringLiteral("rowid"));
    if (!myDB->SQLExecute(QStringLiteral("UPDATE ") + SQLiteDatabase::QuoteIdentifier(myTable)
                              + QStringLiteral(" SET ") + sets.join(QStringLiteral(", "))
                              + QStringLiteral(" WHERE rowid = ?"),
                          values))
        return false;
    // Only columns that the set itself has are copied into the cached row; a column written to the
    // table but not selected stays unseen here.
    for (const auto &change : changes)
        if (const int index = ColumnIndex(change.first))
            myRows[myCursor][index - 1] = change.second;
    return true;
}

bool RecordSet::DeleteRecord()
{
    if (!myDB)
        return false;
    if (!OnRow() || !HasField(QStringLiteral("rowid")) || myTable.isEmpty()) {
        myDB->SetError(-1, QStringLiteral("No row of a known table to delete"));
        return false;
    }
    if (!myDB->SQLExecute(QStringLiteral("DELETE FROM ") + SQLiteDatabase::QuoteIdentifier(myTable)
                              + QStringLiteral(" WHERE rowid = ?"),
                          {Field(QStringLiteral("rowid"))}))
        return false;
    // Removing at the cursor leaves the cursor on the next row, or past the end when the last row
    // went.
    myRows.removeAt(myCursor);
    return true;
}

void RecordSet::Close()
{
    myRows.clear();
    myCursor = 0;
    myEditing = false;
    myChanges.clear();
}
