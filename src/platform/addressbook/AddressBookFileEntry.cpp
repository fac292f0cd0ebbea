/*
 * Finds a slot by key through byKey when it was built, else by a linear search; gives -1 when the
 * key is absent.
 */
#include "AddressBookFileEntry.h"

int AddressBookFileEntry::indexOf(const QString &key) const
{
    if (!byKey.isEmpty())
        return byKey.value(key, -1);
    for (int i = 0; i < cards.size(); ++i)
        if (cards.at(i).key == key)
            return i;
    return -1;
}
