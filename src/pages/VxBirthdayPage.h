#pragma once

#include "platform/addressbook/AddressBookContact.h"

#include <QList>
#include <QString>

#include <array>
#include <functional>

// The birthdays page: one row per day of the year on which somebody of the
// snapshot was born, with the links of everybody born that day. The rows are
// rendered once, while the snapshot is built; a request only puts the twelve
// months together, starting with the month it is asked for, so the page keeps
// showing the coming birthdays first however long the program runs.
class VxBirthdayPage
{
public:
    using LinkFor = std::function<QString(const AddressBookContact &)>;

    // Renders the rows from the cards, in their order. A card whose birthday
    // is no date of the calendar is left off; linkFor writes a person link.
    // Cards with a birthday beyond the first `limit` are left off too, and
    // the page says so.
    void Build(const QList<AddressBookContact> &contacts, const LinkFor &linkFor, int limit);
    // The same from what the snapshot computed of each card: its birthday
    // (an address-book date text) and its person link.
    struct Dated
    {
        QString birthday;
        QString link;
    };
    void Build(const QList<Dated> &cards, int limit);

    // The page, rows in calendar order from firstMonth (1 to 12) on.
    QString Page(int firstMonth) const;

    // "1st", "2nd", "3rd", "4th", "11th", "21st" ...
    static QString Ordinal(int day);
    // The day's label on the page: the ordinal and the month's name.
    static QString DayLabel(int month, int day);
    // The month and day of an address-book date text ("YYYY-MM-DD ..."); false
    // when it is no day of the calendar. A year of 0000 stands for none.
    static bool MonthAndDay(const QString &dateText, int *month, int *day);

private:
    std::array<QString, 12> myMonthRows;
    QString myNote; // that the page is cut, when it is
};
