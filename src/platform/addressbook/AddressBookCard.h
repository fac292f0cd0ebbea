#pragma once

#include "AddressBookData.h"
#include "VCardParser.h"

#include <QList>
#include <QString>
#include <QStringList>

// What the store keeps of one card: its values, read from the vCard once when
// its file is read. Pictures and other data that no page shows are dropped.
class AddressBookCard
{
public:
    explicit AddressBookCard(const QList<VCardParser::Property> &properties);

    QString uid; // UID, else the X-ABUID that Apple exports write; empty when neither
    bool isGroup = false;
    QStringList memberUids; // of a group card, as MEMBER names them
    QString groupName;

    // The parts of the name: honorific prefix, family, given and additional names.
    QString title;
    QString lastName;
    QString firstName;
    QString middleName;
    QString nickname;
    QString company;
    QString department;
    QString jobTitle;
    // "YYYY-MM-DD 00:00:00", with the year "0000" when the card keeps no year;
    // empty when the card has no birthday that is a real date.
    QString birthday;
    QString creation; // "YYYY-MM-DD HH:MM:SS" local time, or empty
    // REV as the card writes it; TimestampText makes the modification time of
    // it when someone asks (the conversion to local time is not cheap)
    QString revision;
    QString homepage;
    QString note;
    QList<AddressBookData::Entry> emails;
    QList<AddressBookData::Entry> phones;
    QList<AddressBookData::Entry> addresses; // values are AddressBookAddress
    QList<AddressBookData::Entry> icq;
    QList<AddressBookData::Entry> jabber;
    QList<AddressBookData::Entry> aim;
    QList<AddressBookData::Entry> msn;
    QStringList categories; // each value once, at most kMaxCategories
    // Values of CATEGORIES beyond the first kMaxCategories, left out: each
    // category is a group with a page of its own.
    int droppedCategories = 0;
    static constexpr int kMaxCategories = 1000;

    // A UID as MEMBER references compare it: without "urn:uuid:", in lower case.
    static QString NormalizedUid(const QString &uid);
    // A vCard date ("19800322", "1980-03-22", "--0322", "--03-22", with or
    // without a time) in the form above; empty when it is no real date. A year
    // equal to omitYear (Apple's way of saving a date without one) is dropped.
    static QString DateText(const QString &value, const QString &omitYear = QString());
    // A vCard timestamp ("20120305T131933Z", "2012-03-05T13:32:54Z") as local
    // "YYYY-MM-DD HH:MM:SS"; empty when it cannot be read.
    static QString TimestampText(const QString &value);
};
