#include "VxPersonRows.h"

#include "VxPageText.h"
#include "VxQELXHTML.h"
#include "VxTextOrder.h"

#include "core/VxYield.h"

#include <algorithm>

namespace {

bool entryLess(const VxPersonRows::Entry &a, const VxPersonRows::Entry &b)
{
    const int order = VxTextOrder::Compare(a.name, b.name);
    return order != 0 ? order < 0 : a.personID < b.personID;
}

VxPersonRows::Table table(const QList<const VxPersonRows::Entry *> &sorted)
{
    VxPersonRows::Table t;
    const int limit = VxQELXHTML::ContactLimit();
    const int shown = int(std::min<qsizetype>(sorted.size(), limit));
    for (int i = 0; i < shown; ++i) {
        t.rows += VxPersonRows::Row(*sorted.at(i));
        VxYield::Yield();
    }
    if (shown < sorted.size())
        t.note = VxPageText::LimitNote(shown, int(sorted.size()));
    return t;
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
    std::sort(rows.begin(), rows.end(), [this](int a, int b) {
        const Kept &x = myKept.at(a);
        const Kept &y = myKept.at(b);
        if (x.rank >= 0 && y.rank >= 0)
            return x.rank < y.rank;
        return entryLess(x.entry, y.entry);
    });
    // A contact named twice (a group that lists a member twice) gets one row.
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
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
    std::sort(entries.begin(), entries.end(), entryLess);
    QList<const Entry *> sorted;
    sorted.reserve(entries.size());
    for (const Entry &e : std::as_const(entries))
        sorted << &e;
    return table(sorted);
}

QString VxPersonRows::Row(const Entry &entry)
{
    return QStringLiteral("<tr bgcolor=\"FFFFFF\">\r<td width=\"400\" valign=\"top\">\r"
                          "<a title='Person Details...' href=\"http://[[host]]/qel?op=person&amp;personID=")
           + entry.personID + QStringLiteral("\">\r") + VxPageText::Escaped(entry.name)
           + QStringLiteral("\r</a></td>\r<td valign=\"top\" width=\"200\" >") + entry.cell
           + QStringLiteral("</td>\r</tr>");
}

QString VxPersonRows::PhoneCell(const AddressBookContact &contact)
{
    const AddressBookData phones = contact.PhoneNumbers();
    QString cell;
    for (int i = 0; i < phones.Count(); ++i) {
        if (!cell.isEmpty())
            cell += QStringLiteral("<br/>");
        cell += VxPageText::Escaped(phones.Value(i).toString()) + QStringLiteral(" [")
                + VxPageText::Escaped(phones.Label(i)) + QLatin1Char(']');
    }
    return cell.isEmpty() ? QStringLiteral("-") : cell;
}
