#pragma once

#include "platform/addressbook/AddressBookContact.h"

#include <QCollatorSortKey>
#include <QString>

class AddressBookCard;

// What the list pages show of one card, computed once while the snapshot is
// built, from the card as it was read. Safe to make on any thread. The rows
// and links themselves are made where a page needs them: kept for every
// card at once they would cost more memory than making them again.
class VxContactValues
{
public:
    VxContactValues(const AddressBookContact &contact, const AddressBookCard &card);

    AddressBookContact contact;
    QString name;            // the display name
    QString nameWithCompany; // the display name including the company
    QString company;
    QString birthday; // an address-book date text, or empty
    QString personID;
    QString initial;        // of the name including the company
    QString companyInitial; // of the company name
    QString phoneCell;      // markup
    QCollatorSortKey sortKey; // of the name including the company

    QString Row() const;
    QString Link() const;
};
