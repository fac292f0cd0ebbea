#pragma once

#include "platform/addressbook/AddressBookContact.h"

#include <QHash>
#include <QList>
#include <QString>

class VxQELXHTML;

// The rows of the person lists and member pages: a person's name linked to
// the person's page, and a cell beside it. Rows sort by name, then by person
// id. A list longer than the contact limit shows its first rows and says so.
class VxPersonRows
{
public:
    struct Entry
    {
        QString name; // plain text
        QString personID;
        QString cell; // markup
    };
    // The rows of one table, and the note to show above it when some were left out.
    struct Table
    {
        QString rows;
        QString note;
    };

    explicit VxPersonRows(VxQELXHTML &generator);

    // The contacts as the person lists show them: the name including the
    // company, and the phone numbers. Each contact's row is made once however
    // many lists show it; the first list made this way fixes their order, so
    // that later lists sort by a number.
    Table ForContacts(const QList<AddressBookContact> &contacts);
    // Drops what ForContacts keeps between lists.
    void Clear();

    // Any entries, sorted.
    static Table Sorted(QList<Entry> entries);
    static QString Row(const Entry &entry);
    // Every phone number with its label, "-" when there is none.
    static QString PhoneCell(const AddressBookContact &contact);
    static QString PhoneCell(const AddressBookData &phones);
    // Rows made before, in their order: the first ones up to the contact
    // limit, joined, and the note when some are left out.
    static Table Joined(const QList<const QString *> &rows);

private:
    struct Kept
    {
        Entry entry;
        int rank = -1; // place in the first list; -1 while there is none
    };
    int IndexFor(const AddressBookContact &contact);

    VxQELXHTML &myGenerator;
    QList<Kept> myKept;
    QHash<AddressBookContact, int> myIndex; // into myKept
    bool myRanked = false;
};
