/*
 * Builds the company table from contacts. ForContacts keeps each contact's company name and, for
 * the first ContactLimit contacts that have one, a person link. ForMembers gathers the links per
 * company in the order first seen, orders the company names by collation keys and renders one Row
 * each. It sets a LimitNote when contacts were left off.
 */
#include "VxCompanyRows.h"

#include "VxPageText.h"
#include "VxQELXHTML.h"
#include "VxTextOrder.h"

#include "core/VxYield.h"

#include <QHash>

#include <algorithm>

VxPersonRows::Table VxCompanyRows::ForContacts(const QList<AddressBookContact> &contacts, const LinkFor &linkFor)
{
    const int limit = VxQELXHTML::ContactLimit();
    // members.size() counts only contacts with a company, so links are made for exactly the first
    // `limit` of those, the same ones ForMembers keeps.
    QList<Member> members;
    for (const AddressBookContact &contact : contacts) {
        const QString company = contact.CompanyName().Text();
        // only a contact that is listed gets its link (and so its person id)
        if (!company.isEmpty())
            members << Member{company, members.size() < limit ? linkFor(contact) : QString()};
        VxYield::Yield();
    }
    return ForMembers(members);
}

VxPersonRows::Table VxCompanyRows::ForMembers(const QList<Member> &members)
{
    const int limit = VxQELXHTML::ContactLimit();
    QStringList names;
    QHash<QString, QString> links; // company name -> links joined by ";"
    int shown = 0;
    int total = 0;
    for (const Member &member : members) {
        // total counts every member with a company, including those past the limit; shown counts
        // the ones kept. With limit 3 and five members, shown is 3, total is 5 and the note reads
        // "first 3 of 5".
        if (member.company.isEmpty() || ++total > limit)
            continue;
        ++shown;
        const auto it = links.find(member.company);
        // names holds each company once, in the order first met. links joins a company's links
        // with ";", so a company met twice maps to "linkA;linkB".
        if (it == links.end()) {
            names << member.company;
            links.insert(member.company, member.link);
        } else {
            *it += QLatin1Char(';') + member.link;
        }
    }
    // One sort key per name is computed up front. An index list is sorted instead of the names, so
    // each key stays paired with its name by position.
    QList<QCollatorSortKey> keys;
    keys.reserve(names.size());
    for (const QString &name : std::as_const(names))
        keys.append(VxTextOrder::SortKey(name));
    QList<int> order(names.size());
    for (int i = 0; i < order.size(); ++i)
        order[i] = i;
    std::sort(order.begin(), order.end(), [&](int a, int b) {
        return VxTextOrder::Compare(keys.at(a), names.at(a), keys.at(b), names.at(b)) < 0;
    });
    QStringList rows;
    rows.reserve(order.size());
    for (int i : std::as_const(order)) {
        rows << Row(names.at(i), links.value(names.at(i)));
        VxYield::Yield();
    }
    VxPersonRows::Table table;
    table.rows = rows.join(QString());
    // The note is set only when some contacts were left off; otherwise it stays empty.
    if (shown < total)
        table.note = VxPageText::LimitNote(shown, total);
    return table;
}

QString VxCompanyRows::Row(const QString &company, const QString &members)
{
    return QStringLiteral("<tr bgcolor=\"FFFFFF\">\r<td width=\"300\" valign=\"top\">\r"
                          "<a title='Company Members...' href=\"http://[[host]]/qel?op=company&amp;companyName=")
           + VxPageText::Encoded(company) + QStringLiteral("\">\r") + VxPageText::Escaped(company)
           + QStringLiteral("\r</a>\r</td>\r<td align=\"right\" valign=\"top\" width=\"300\"> ") + members
           + QStringLiteral(" </td>\r</tr>");
}
