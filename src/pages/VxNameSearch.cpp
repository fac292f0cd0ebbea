#include "VxNameSearch.h"

#include "core/VxTools.h"

#include <algorithm>

void VxNameSearch::Clear() { myEntries.clear(); }

void VxNameSearch::Add(const QString &name, const QString &uniqueID)
{
    myEntries.append({name, name.toCaseFolded(), uniqueID});
}

void VxNameSearch::Sort()
{
    std::stable_sort(myEntries.begin(), myEntries.end(), [](const Entry &a, const Entry &b) {
        if (const int c = a.folded.compare(b.folded))
            return c < 0;
        if (const int c = a.name.compare(b.name))
            return c < 0;
        return a.uniqueID < b.uniqueID;
    });
}

bool VxNameSearch::Contains(const QString &name) const
{
    return std::any_of(myEntries.cbegin(), myEntries.cend(), [&name](const Entry &e) { return e.name == name; });
}

QString VxNameSearch::FindRecordsForPattern(const QString &pattern, const IdFor &idFor) const
{
    const QString noFindings = QStringLiteral("No findings. Please change your query string.");
    if (pattern.isEmpty())
        return noFindings;
    const QString folded = pattern.toCaseFolded();
    QList<const Entry *> findings;
    for (const Entry &entry : myEntries) {
        if (!entry.folded.contains(folded))
            continue;
        if (findings.size() == kMaxFindings)
            return QStringLiteral("Too many findings. Please enter a more specific query.");
        findings << &entry;
    }
    if (findings.isEmpty())
        return noFindings;
    QString answer;
    for (const Entry *entry : std::as_const(findings))
        answer += QStringLiteral("<br /> <A HREF='http://[[host]]/qel?op=person&amp;personID=") + idFor(entry->uniqueID)
                  + QStringLiteral("'> ") + EscapeHTML(VxTools::HTMLForText(entry->name)) + QStringLiteral("</A>");
    return answer;
}

QString VxNameSearch::EscapeHTML(const QString &text)
{
    static const struct
    {
        QChar letter;
        QLatin1String entity;
    } entities[] = {
        {QChar(0xE4), QLatin1String("&auml;")}, {QChar(0xC4), QLatin1String("&Auml;")},
        {QChar(0xFC), QLatin1String("&uuml;")}, {QChar(0xDC), QLatin1String("&Uuml;")},
        {QChar(0xF6), QLatin1String("&ouml;")}, {QChar(0xD6), QLatin1String("&Ouml;")},
        {QChar(0xDF), QLatin1String("&szlig;")},
    };
    QString out = text;
    for (const auto &e : entities)
        out.replace(e.letter, e.entity);
    return out;
}
