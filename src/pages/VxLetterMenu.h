#pragma once

#include <QString>
#include <QStringList>

// The letter menu above the person and company lists: "All", the letters A
// to Z, then every other initial that has a page (a digit, "Å", "王"), so that
// every page of a list is reached from its menu. The menu is made once; each
// request marks its item, so that a book with many initials does not keep a
// copy of a long menu per page.
class VxLetterMenu
{
public:
    VxLetterMenu() = default;
    // op is the list's operation ("persons", "companies"); initials are the
    // keys of its pages.
    VxLetterMenu(const QString &op, const QStringList &initials);

    // The whole menu div with the item of `letter` shown as the current one;
    // allChosen marks "All" instead. A letter that is no item marks nothing.
    QString Text(const QString &letter, bool allChosen = false) const;

private:
    QString Item(const QString &letter, bool down) const;
    QString AllItem(bool down) const;

    QString myOp;
    QString myItems; // every item, none marked
};
