#pragma once

#include "core/Dictionary.h"

#include <QList>
#include <QObject>
#include <QString>

class VxView;

// Rows held in memory, each a Dictionary, with a current row and an optional
// view that hears of changes. A row's key is its index, as decimal text.
// The set name that every operation takes lets the database form keep
// several named result sets; the in-memory rows ignore it.
class VxModel : public QObject
{
    Q_OBJECT
public:
    explicit VxModel(VxView *view, QObject *parent = nullptr);

    virtual int Count(const QString &name);
    virtual void RunQuery(const QString &name, const QString &query);
    virtual void MoveFirst(const QString &name);
    virtual void MovePrevious(const QString &name);
    virtual void MoveNext(const QString &name);
    virtual void MoveLast(const QString &name);
    // The current row's value under the key; "-" when it has none.
    virtual QString GetDataForKey(const QString &key);
    virtual void NewRecord(const QString &name);
    virtual void DeleteRecordForKey(const QString &name, const QString &rowKey);
    // In memory the arguments are (row key, key, value).
    virtual void SetDataForKey(const QString &first, const QString &second, const QString &value);
    virtual void DeleteSelectedRecord(const QString &name);
    virtual QString GetKeyValue(const QString &name);
    virtual void MoveTo(const QString &name, const QString &rowKey);
    virtual void NewRecord(const QString &name, const Dictionary &row);
    virtual void CloneSelectedRecord(const QString &name);

    VxView *View() const { return myView; }
    const QList<Dictionary> &Data() const { return myData; }
    int CurrentIndex() const { return myCurrentIndex; }

protected:
    void NotifyRecordsChanged();
    void NotifyRecordChanged();
    bool IsValidIndex(qsizetype index) const { return index >= 0 && index < myData.size(); }

    VxView *myView = nullptr;
    QList<Dictionary> myData;
    int myCurrentIndex = -1;

private:
    // Removes the row when there is one at the index, and tells the view.
    void RemoveRow(qsizetype index);
};
