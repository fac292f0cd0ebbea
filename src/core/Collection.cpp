/*
 * Keeps a shared list indexed from 1. CheckIndex guards Item and Remove, and each turns index i
 * into list position i−1. Add appends without any check.
 */
#include "Collection.h"

#include "platform/framework/RuntimeException.h"

Collection::Collection() : d(QSharedPointer<Data>::create()) {}

void Collection::CheckIndex(int index) const
{
    if (index < 1 || index > Count())
        throw OutOfBoundsException(QStringLiteral("Collection index %1 of %2").arg(index).arg(Count()));
}

QVariant Collection::Item(int index) const
{
    CheckIndex(index);
    return d->items.at(index - 1);
}

void Collection::Add(const QVariant &value) { d->items.append(value); }

void Collection::Remove(int index)
{
    CheckIndex(index);
    d->items.removeAt(index - 1);
}
