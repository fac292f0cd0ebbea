#pragma once

#include "AddressBook.h"
#include "AddressBookData.h"

#include <QByteArray>
#include <QMetaType>
#include <QSharedPointer>
#include <QString>
#include <QVariant>

class AddressBookCard;

// One person or company card of the address book. Its unique ID is fixed;
// every value is read from the card as its file holds it at the moment of the
// call, and every such read throws KeyNotFoundException once the card has
// gone from the book. Copies are cheap and name the same card.
class AddressBookContact
{
public:
    AddressBookContact() = default;
    AddressBookContact(const AddressBook &book, const QString &file, const QString &key, const QString &uniqueID);

    bool IsNull() const { return !h; }
    QString UniqueID() const;
    // The file that holds the card, and what finds the card in it.
    QString File() const;
    QString Key() const;

    // A single value by its name: "Title" (the honorific prefix), "Middle",
    // "Nickname", "JobTitle", "ABDepartment", "Creation", "Modification";
    // any other name gives an invalid value, which reads as the empty text.
    QVariant Value(const QString &property) const;

    AddressBookData FirstName() const;
    AddressBookData LastName() const;
    AddressBookData CompanyName() const;
    // "YYYY-MM-DD 00:00:00"; the year is "0000" when the card keeps none.
    AddressBookData Birthday() const;
    AddressBookData Homepage() const;
    AddressBookData Note() const;
    AddressBookData EmailAddresses() const;
    AddressBookData PhoneNumbers() const;
    // Values are AddressBookAddress.
    AddressBookData Addresses() const;
    AddressBookData ICQNumbers() const;
    AddressBookData JabberScreenNames() const;
    AddressBookData AIMScreenNames() const;
    AddressBookData MSNScreenNames() const;

    // The card's vCard as its file holds it; null while its file is being
    // written and the card's bytes are not to be had (see
    // AddressBook::CurrentCardText).
    QByteArray VCard() const;
    // The same with the character set its text is in, so that nobody has to
    // guess; a card whose values mix character sets comes in UTF-8.
    QByteArray VCard(QByteArray *charset) const;

    bool operator==(const AddressBookContact &other) const;

private:
    struct Handle
    {
        AddressBook book;
        QString file;
        QString key; // finds the card in its file
        QString uniqueID;
    };
    QSharedPointer<const AddressBookCard> card() const;
    QSharedPointer<const Handle> h;
};

size_t qHash(const AddressBookContact &contact, size_t seed = 0);

Q_DECLARE_METATYPE(AddressBookContact)
