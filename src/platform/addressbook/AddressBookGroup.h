#pragma once

#include "AddressBookContact.h"

#include <QList>
#include <QString>

// A group of the address book with the contacts it held when the book was read.
class AddressBookGroup
{
public:
    AddressBookGroup() = default;
    AddressBookGroup(const QString &uniqueID, const QString &name, const QList<AddressBookContact> &contacts);

    QString UniqueID() const { return myUniqueID; }
    QString Name() const { return myName; }
    QList<AddressBookContact> Contacts() const { return myContacts; }

private:
    QString myUniqueID;
    QString myName;
    QList<AddressBookContact> myContacts;
};
