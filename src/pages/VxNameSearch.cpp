#include "VxNameSearch.h"

#include "core/VxTools.h"

#include <QStringMatcher>

#include <algorithm>

void VxNameSearch::Clear()
{
    myEntries.clear();
    myFoldedText.clear();
    myStarts.clear();
}

void VxNameSearch::Add(const QString &name, const QString &uniqueID)
{
    myEntries.append({name, name.toCaseFolded(), uniqueID});
    myStarts << myFoldedText.size();
    myFoldedText += myEntries.constLast().folded + kSeparator;
}

void VxNameSearch::Join()
{
    myFoldedText.clear();
    myStarts.clear();
    qsizetype size = 0;
    for (const Entry &e : std::as_const(myEntries))
        size += e.folded.size() + 1;
    myFoldedText.reserve(size);
    myStarts.reserve(myEntries.size());
    for (const Entry &e : std::as_const(myEntries)) {
        myStarts << myFoldedText.size();
        myFoldedText += e.folded + kSeparator;
    }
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
    Join();
}

bool VxNameSearch::Contains(const QString &name) const
{
    return std::any_of(myEntries.cbegin(), myEntries.cend(), [&name](const Entry &e) { return e.name == name; });
}

QString VxNameSearch::FindRecordsForPattern(const QString &pattern, const IdFor &idFor) const
{
    const QString noFindings = QStringLiteral("No findings. Please change your query string.");
    const QString tooMany = QStringLiteral("Too many findings. Please enter a more specific query.");
    if (pattern.isEmpty())
        return noFindings;
    const QString folded = pattern.toCaseFolded();
    QList<const Entry *> findings;
    if (folded.contains(kSeparator)) {
        // the separator cannot mark the names' ends for such a query
        for (const Entry &entry : myEntries) {
            if (!entry.folded.contains(folded))
                continue;
            if (findings.size() == kMaxFindings)
                return tooMany;
            findings << &entry;
        }
    } else {
        // One search over the joined names; after a finding it goes on at
        // the next name, so that each name counts once.
        const QStringMatcher matcher(folded, Qt::CaseSensitive);
        for (qsizetype at = matcher.indexIn(myFoldedText, 0); at >= 0;) {
            const auto next = std::upper_bound(myStarts.cbegin(), myStarts.cend(), at);
            if (findings.size() == kMaxFindings)
                return tooMany;
            findings << &myEntries.at(next - myStarts.cbegin() - 1);
            if (next == myStarts.cend())
                break;
            at = matcher.indexIn(myFoldedText, *next);
        }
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
