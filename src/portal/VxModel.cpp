/*
 * Keeps rows as dictionaries in a list with a current position that the Move calls change, and
 * tells the optional view after inserts, removals and single-field edits. Row keys are decimal
 * indices parsed by indexOfKey, so MoveTo, SetDataForKey and DeleteRecordForKey all address rows
 * by position, and GetKeyValue returns the current position in the same form. The set names are
 * ignored throughout.
 */
#include "VxModel.h"

#include "VxView.h"
#include "core/VxTools.h"

namespace {
// A row key names a row by its index; anything else names none.
qsizetype indexOfKey(const QString &rowKey)
{
    bool ok = false;
    // Example: " 2 " gives 2 and "x" gives -1; a number past the last row is returned as is and
    // left to the caller to check.
    const int index = rowKey.trimmed().toInt(&ok);
    return ok ? index : -1;
}
} // namespace

VxModel::VxModel(VxView *view, QObject *parent) : QObject(parent), myView(view) {}

int VxModel::Count(const QString &name)
{
    Q_UNUSED(name);
    return int(myData.size());
}

void VxModel::RunQuery(const QString &name, const QString &query)
{
    Q_UNUSED(name);
    Q_UNUSED(query);
}

void VxModel::MoveFirst(const QString &name)
{
    Q_UNUSED(name);
    // Set to 0 even with no rows; the bounds check in GetDataForKey then answers "-".
    myCurrentIndex = 0;
}

void VxModel::MovePrevious(const QString &name)
{
    Q_UNUSED(name);
    if (myCurrentIndex > 0)
        --myCurrentIndex;
}

void VxModel::MoveNext(const QString &name)
{
    Q_UNUSED(name);
    // On an empty list the bound is -1, so the index stays where it is.
    if (myCurrentIndex < myData.size() - 1)
        ++myCurrentIndex;
}

void VxModel::MoveLast(const QString &name)
{
    Q_UNUSED(name);
    // With no rows this gives -1, the same no-current-row state as a new model.
    myCurrentIndex = int(myData.size()) - 1;
}

QString VxModel::GetDataForKey(const QString &key)
{
    if (!IsValidIndex(myCurrentIndex) || !myData.at(myCurrentIndex).hasKey(key))
        return QStringLiteral("-");
    return myData.at(myCurrentIndex).value(key).toString();
}

void VxModel::NewRecord(const QString &name)
{
    Q_UNUSED(name);
    myData.append(Dictionary());
    NotifyRecordsChanged();
}

void VxModel::DeleteRecordForKey(const QString &name, const QString &rowKey)
{
    Q_UNUSED(name);
    RemoveRow(indexOfKey(rowKey));
}

void VxModel::SetDataForKey(const QString &first, const QString &second, const QString &value)
{
    const qsizetype index = indexOfKey(first);
    if (!IsValidIndex(index))
        return;
    myData[index].setValue(second, value);
    // A field edit tells the view that one record changed, not that the row list changed.
    NotifyRecordChanged();
}

void VxModel::DeleteSelectedRecord(const QString &name)
{
    Q_UNUSED(name);
    RemoveRow(myCurrentIndex);
}

void VxModel::RemoveRow(qsizetype index)
{
    if (!IsValidIndex(index))
        return;
    // Example: with rows 0 to 2 and row 2 current, removing it leaves two rows with row 1 current;
    // removing the only row leaves -1.
    myData.removeAt(index);
    // The current index stays, moved back onto the last row when it fell off the end.
    if (myCurrentIndex >= myData.size())
        myCurrentIndex = int(myData.size()) - 1;
    NotifyRecordsChanged();
}

QString VxModel::GetKeyValue(const QString &name)
{
    Q_UNUSED(name);
    // With no current row this yields "-1".
    return QString::number(myCurrentIndex);
}

void VxModel::MoveTo(const QString &name, const QString &rowKey)
{
    Q_UNUSED(name);
    // An invalid key leaves the index at -1, so no row is current.
    myCurrentIndex = int(indexOfKey(rowKey));
}

void VxModel::NewRecord(const QString &name, const Dictionary &row)
{
    Q_UNUSED(name);
    myData.append(row);
    NotifyRecordsChanged();
}

void VxModel::CloneSelectedRecord(const QString &name)
{
    Q_UNUSED(name);
    VxTools::VxMsgBox(QStringLiteral("Clone for pure model not supported"));
}

void VxModel::NotifyRecordsChanged()
{
    // Without a view, changes go unreported.
    if (myView)
        myView->RecordsChanged(this);
}

void VxModel::NotifyRecordChanged()
{
    if (myView)
        myView->RecordChanged(this);
}
