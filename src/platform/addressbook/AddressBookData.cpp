/*
 * Reads an entry list without failing: an index outside it, or an empty list, gives the invalid
 * value, the empty label or the empty text, so a page needs no Count() check first.
 */
#include "AddressBookData.h"

AddressBookData AddressBookData::Single(const QString &text)
{
    if (text.isEmpty())
        return AddressBookData();
    return AddressBookData({Entry{text, QString()}});
}

QVariant AddressBookData::Value(int index) const
{
    return index >= 0 && index < myEntries.size() ? myEntries.at(index).value : QVariant();
}

QString AddressBookData::Label(int index) const
{
    return index >= 0 && index < myEntries.size() ? myEntries.at(index).label : QString();
}

QString AddressBookData::Text() const { return myEntries.isEmpty() ? QString() : myEntries.first().value.toString(); }
