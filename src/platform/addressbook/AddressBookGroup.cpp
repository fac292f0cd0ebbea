/*
 * Stores what it is given; the contact list is not read again later.
 */
#include "AddressBookGroup.h"

AddressBookGroup::AddressBookGroup(const QString &uniqueID, const QString &name,
                                   const QList<AddressBookContact> &contacts)
    : myUniqueID(uniqueID), myName(name), myContacts(contacts)
{
}
