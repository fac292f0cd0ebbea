/*
 * Renders the groups overview. Sorted orders its own copy of the entries by name, then member
 * count, then group id, so groups that share a name still sort in a fixed order. It then joins the
 * Row of each entry.
 */
#include "VxGroupRows.h"

#include "VxPageText.h"
#include "VxTextOrder.h"

#include "core/VxYield.h"

#include <algorithm>

QString VxGroupRows::Sorted(QList<Entry> entries)
{
    // The entries arrive by value, so sorting does not touch the caller's list.
    std::sort(entries.begin(), entries.end(), [](const Entry &a, const Entry &b) {
        const int order = VxTextOrder::Compare(a.name, b.name);
        if (order != 0)
            return order < 0;
        if (a.members != b.members)
            return a.members < b.members;
        return a.groupID < b.groupID;
    });
    QString rows;
    for (const Entry &entry : std::as_const(entries)) {
        rows += Row(entry);
        VxYield::Yield();
    }
    return rows;
}

QString VxGroupRows::Row(const Entry &entry)
{
    return QStringLiteral("<tr bgcolor=\"FFFFFF\">\r<td width=\"250\">\r"
                          "<a title='Group Details...' href=\"http://[[host]]/qel?op=group&amp;groupID=")
           + entry.groupID + QStringLiteral("\">\r") + VxPageText::Escaped(entry.name)
           + QStringLiteral("\r</a></td>\r<td align=\"right\">") + QString::number(entry.members)
           + QStringLiteral(" record(s)</td>\r</tr>");
}
