#pragma once

#include <QList>
#include <QSharedPointer>
#include <QVariant>

// An ordered list of variants counted from 1, with reference semantics like
// Dictionary: copies of a Collection are the same collection. Dictionary
// files write it as an array.
class Collection
{
public:
    Collection();

    int Count() const { return int(d->items.size()); }
    // The value at the 1-based index; an index outside 1..Count is an
    // OutOfBoundsException.
    QVariant Item(int index) const;
    void Add(const QVariant &value);
    // Removes the value at the 1-based index (OutOfBoundsException outside).
    void Remove(int index);

    QList<QVariant> values() const { return d->items; }

    bool isSameAs(const Collection &other) const { return d == other.d; }
    const void *identity() const { return d.data(); }
    bool operator==(const Collection &other) const { return d == other.d; }

private:
    // Throws OutOfBoundsException for an index outside 1..Count.
    void CheckIndex(int index) const;

    struct Data
    {
        QList<QVariant> items;
    };
    QSharedPointer<Data> d;
};

Q_DECLARE_METATYPE(Collection)
