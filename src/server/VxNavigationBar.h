#pragma once

#include <QString>
#include <QStringList>

// The row of tabs that leads to the main address-book views.
class VxNavigationBar
{
public:
    // The tabs for a page of the operation op, that operation's tab selected.
    // The Search and Birthdays tabs follow their preferences, read anew on
    // every call.
    static QString GetNavigationCode(const QString &op);
    // The operations that select a tab; every other operation selects none.
    static QStringList TabOperations();
};
