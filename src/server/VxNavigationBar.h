#pragma once

#include <QString>

// The row of tabs that leads to the main address-book views.
class VxNavigationBar
{
public:
    // The tabs for a page of the operation op, that operation's tab selected.
    // The Search and Birthdays tabs follow their preferences, read anew on
    // every call.
    static QString GetNavigationCode(const QString &op);
};
