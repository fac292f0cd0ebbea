#pragma once

#include <QMetaType>
#include <QString>

// One postal address of a card, in the parts the pages show.
class AddressBookAddress
{
public:
    AddressBookAddress() = default;
    AddressBookAddress(const QString &street, const QString &zip, const QString &city, const QString &state,
                       const QString &country);

    // Post office box, extended address and street, one per line.
    QString StreetAddress() const { return myStreet; }
    QString Zip() const { return myZip; }
    QString City() const { return myCity; }
    QString State() const { return myState; }
    QString Country() const { return myCountry; }

    bool operator==(const AddressBookAddress &other) const = default;

private:
    QString myStreet;
    QString myZip;
    QString myCity;
    QString myState;
    QString myCountry;
};

Q_DECLARE_METATYPE(AddressBookAddress)
