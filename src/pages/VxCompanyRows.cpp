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
    QStringList names;
    QHash<QString, QString> members; // company name -> links joined by ";"
    int shown = 0;
    int total = 0;
    for (const AddressBookContact &contact : contacts) {
        const QString company = contact.CompanyName().Text();
        if (!company.isEmpty() && ++total <= limit) {
            ++shown;
            const QString link = linkFor(contact);
            const auto it = members.find(company);
            if (it == members.end()) {
                names << company;
                members.insert(company, link);
            } else {
                *it += QLatin1Char(';') + link;
            }
        }
        VxYield::Yield();
    }
    std::sort(names.begin(), names.end(),
              [](const QString &a, const QString &b) { return VxTextOrder::Compare(a, b) < 0; });
    VxPersonRows::Table table;
    for (const QString &name : std::as_const(names)) {
        table.rows += Row(name, members.value(name));
        VxYield::Yield();
    }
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
