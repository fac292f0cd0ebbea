/*
 * Builds the HTML rows of the person tables and joins them, keeping to the contact limit.
 * ForContacts turns each contact into a kept Entry once, through IndexFor. It then sorts the
 * indexes and passes entry pointers to table, which makes rows up to the limit and hands them to
 * Joined. Sorted follows the same path for entries the caller supplies. The first ForContacts
 * after construction or Clear stores each row's place as its rank, and later calls compare by rank
 * where both rows have one.
 */
#include "VxPersonRows.h"

#include "VxPageText.h"
#include "VxQELXHTML.h"
#include "VxTextOrder.h"

#include "core/VxYield.h"

#include <algorithm>

namespace {

// When names are equal, the person id breaks the tie, so two cards both named "Smith, Ann" come
// out in one fixed order.
bool entryLess(const VxPersonRows::Entry &a, const VxPersonRows::Entry &b)
{
    const int order = VxTextOrder::Compare(a.name, b.name);
    return order != 0 ? order < 0 : a.personID < b.personID;
}

VxPersonRows::Table table(const QList<const VxPersonRows::Entry *> &sorted)
{
    // Only the rows that will be shown are built: 25000 entries with a limit of 20000 make 20000
    // rows.
    const int shown = int(std::min<qsizetype>(sorted.size(), VxQELXHTML::ContactLimit()));
    QStringList rows;
    rows.reserve(shown);
    for (int i = 0; i < shown; ++i) {
        rows << VxPersonRows::Row(*sorted.at(i));
        VxYield::Yield();
    }
    // Joined reads only its first min(size, limit) pointers, so the null padding is never
    // dereferenced. The padding only carries the full count, which produces a note such as 20000
    // of 25000.
    QList<const QString *> made;
    made.reserve(sorted.size());
    for (const QString &row : std::as_const(rows))
        made << &row;
    // the rows beyond the limit are only counted
    made.resize(sorted.size(), nullptr);
    return VxPersonRows::Joined(made);
}

} // namespace

VxPersonRows::VxPersonRows(VxQELXHTML &generator) : myGenerator(generator) {}

void VxPersonRows::Clear()
{
    myKept.clear();
    myIndex.clear();
    myRanked = false;
}

int VxPersonRows::IndexFor(const AddressBookContact &contact)
{
    // A contact seen by an earlier list reuses its entry and rank, so its name and id are worked
    // out only the first time.
    const auto it = myIndex.constFind(contact);
    if (it != myIndex.constEnd())
        return *it;
    Kept kept;
    kept.entry.name = myGenerator.GetNiceNameForContactIncludingCompany(contact);
    kept.entry.personID = myGenerator.GetHashForPerson(contact.UniqueID());
    kept.entry.cell = PhoneCell(contact);
    myKept << kept;
    const int index = int(myKept.size()) - 1;
    myIndex.insert(contact, index);
    return index;
}

VxPersonRows::Table VxPersonRows::ForContacts(const QList<AddressBookContact> &contacts)
{
    QList<int> rows;
    rows.reserve(contacts.size());
    for (const AddressBookContact &contact : contacts) {
        rows << IndexFor(contact);
        VxYield::Yield();
    }
    // When both rows have a rank from the first list, the rank decides. A contact that list did
    // not hold is compared by name and then id instead.
    std::sort(rows.begin(), rows.end(), [this](int a, int b) {
        const Kept &x = myKept.at(a);
        const Kept &y = myKept.at(b);
        if (x.rank >= 0 && y.rank >= 0)
            return x.rank < y.rank;
        return entryLess(x.entry, y.entry);
    });
    // A contact named twice (a group that lists a member twice) gets one row.
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    // Only the first list after construction or Clear writes ranks; later lists read them without
    // changing them.
    if (!myRanked) {
        for (int i = 0; i < rows.size(); ++i)
            myKept[rows.at(i)].rank = i;
        myRanked = true;
    }
    QList<const Entry *> sorted;
    sorted.reserve(rows.size());
    for (int row : std::as_const(rows))
        sorted << &myKept.at(row).entry;
    return table(sorted);
}

VxPersonRows::Table VxPersonRows::Sorted(QList<Entry> entries)
{
    // The pointers in sorted point into this local copy, which lives until table has returned the
    // joined text.
    std::sort(entries.begin(), entries.end(), entryLess);
    QList<const Entry *> sorted;
    sorted.reserve(entries.size());
    for (const Entry &e : std::as_const(entries))
        sorted << &e;
    return table(sorted);
}

QString VxPersonRows::Row(const Entry &entry)
{
    // The name is escaped, but the cell is inserted as it stands because it is already markup; the
    // person id goes into the link without escaping.
    return QStringLiteral("<tr bgcolor=\"FFFFFF\">\r<td width=\"400\" valign=\"top\">\r"
                          "<a title='Person Details...' href=\"http://[[host]]/qel?op=person&amp;personID=")
           + entry.personID + QStringLiteral("\">\r") + VxPageText::Escaped(entry.name)
           + QStringLiteral("\r</a></td>\r<td valign=\"top\" width=\"200\" >") + entry.cell
           + QStringLiteral("</td>\r</tr>");
}

VxPersonRows::Table VxPersonRows::Joined(const QList<const QString *> &rows)
{
    Table t;
    // The sizes are summed first, so the joined text is reserved once instead of growing row by
    // row.
    const qsizetype shown = std::min<qsizetype>(rows.size(), VxQELXHTML::ContactLimit());
    qsizetype size = 0;
    for (qsizetype i = 0; i < shown; ++i)
        size += rows.at(i)->size();
    t.rows.reserve(size);
    for (qsizetype i = 0; i < shown; ++i)
        t.rows += *rows.at(i);
    if (shown < rows.size())
        t.note = VxPageText::LimitNote(int(shown), int(rows.size()));
    return t;
}

QString VxPersonRows::PhoneCell(const AddressBookContact &contact) { return PhoneCell(contact.PhoneNumbers()); }

QString VxPersonRows::PhoneCell(const AddressBookData &phones)
{
    QString cell;
    // Each number reads as its value and then its label in brackets, for example "555 1234
    // [work]", with a line break between numbers.
    for (int i = 0; i < phones.Count(); ++i) {
        if (!cell.isEmpty())
            cell += QStringLiteral("<br/>");
        cell += VxPageText::Escaped(phones.Value(i).toString()) + QStringLiteral(" [")
                + VxPageText::Escaped(phones.Label(i)) + QLatin1Char(']');
    }
    return cell.isEmpty() ? QStringLiteral("-") : cell;
}
