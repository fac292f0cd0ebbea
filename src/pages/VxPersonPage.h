#pragma once

#include "platform/addressbook/AddressBookContact.h"

#include <QString>

class VxQELXHTML;

// The person details page, built from the card as its file holds it at the
// moment of the request: a headline, one row per kind of detail, and the
// card's modification and creation dates.
class VxPersonPage
{
public:
    explicit VxPersonPage(VxQELXHTML &generator);

    // The page of the card; the empty text when the card has gone from the book.
    QString FillPerson(const AddressBookContact &contact);
    // One row of the table: a label and its value (markup).
    static QString GetPersonRow(const QString &property, const QString &value);
    // "http://www." + the domain of the last e-mail address that has one + "/";
    // the empty text when no address has a domain.
    static QString GetHomepageBasedOnEmail(const AddressBookContact &contact);

private:
    QString Headline(const AddressBookContact &contact, const QString &nickname) const;
    static QString Born(const QString &birthday);
    QString Organisation(const QString &company) const;
    static QString Homepage(const AddressBookContact &contact);
    static QString Address(const QVariant &value);

    VxQELXHTML &myGenerator;
};
