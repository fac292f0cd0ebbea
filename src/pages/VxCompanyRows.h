#pragma once

#include "VxPersonRows.h"

#include "platform/addressbook/AddressBookContact.h"

#include <QList>
#include <QString>
#include <functional>

// The rows of the company lists: each company's name linked to its members
// page, and beside it the links of its contacts. Rows sort by company name;
// a row's contacts keep the order in which they were given. Past the contact
// limit the rows hold the first contacts and the note says so.
class VxCompanyRows
{
public:
    // A contact as a link to the person's page.
    using LinkFor = std::function<QString(const AddressBookContact &)>;

    // Contacts without a company are passed over.
    static VxPersonRows::Table ForContacts(const QList<AddressBookContact> &contacts, const LinkFor &linkFor);
    // The same from each contact's company name and person link, in the
    // contacts' order.
    struct Member
    {
        QString company;
        QString link;
    };
    static VxPersonRows::Table ForMembers(const QList<Member> &members);
    static QString Row(const QString &company, const QString &members);
};
