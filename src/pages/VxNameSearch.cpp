/*
 * Indexes display names for the type-ahead. Add collects entries with a case-folded copy of each
 * name. Sort orders the entries as the person lists do, then calls Index, which maps every piece
 * of one, two and three units of each folded name to the positions of the entries holding it. Find
 * answers from those maps, and FindRecordsForPattern turns the positions into links or one of two
 * messages. Sort must run after the last Add and before any query, because the positions refer to
 * the sorted list.
 */
#include "VxNameSearch.h"

#include "VxTextOrder.h"

#include "core/VxTools.h"


#include <algorithm>

namespace {

// A piece of one to three UTF-16 units as one number; the length is part of
// it, so that "a" and "a\0" differ.
quint64 pieceKey(const QChar *c, int length)
{
    // The length sits in bits 48 and up, and the units in bits 0, 16 and 32: "ab" gives 2<<48 |
    // 'b'<<16 | 'a'.
    quint64 key = quint64(length) << 48;
    for (int i = 0; i < length; ++i)
        key |= quint64(c[i].unicode()) << (16 * i);
    return key;
}

} // namespace

void VxNameSearch::Clear()
{
    myEntries.clear();
    myShortPieces.clear();
    myTriples.clear();
}

void VxNameSearch::Add(const QString &name, const QString &uniqueID, const QString &personID)
{
    myEntries.append({name, name.toCaseFolded(), uniqueID, personID});
}

void VxNameSearch::Sort()
{
    // the order of the person lists: the names by collation, then the person ids
    QList<QCollatorSortKey> keys;
    keys.reserve(myEntries.size());
    for (const Entry &e : std::as_const(myEntries))
        keys.append(VxTextOrder::SortKey(e.name));
    QList<int> order(myEntries.size());
    for (int i = 0; i < order.size(); ++i)
        order[i] = i;
    std::sort(order.begin(), order.end(), [&](int a, int b) {
        const Entry &x = myEntries.at(a);
        const Entry &y = myEntries.at(b);
        // Ties in the name fall back to personID, then uniqueID, so two cards of one name keep a
        // fixed order; an empty personID sorts before any other.
        if (const int c = VxTextOrder::Compare(keys.at(a), x.name, keys.at(b), y.name))
            return c < 0;
        if (x.personID != y.personID)
            return x.personID < y.personID;
        return x.uniqueID < y.uniqueID;
    });
    // The entries are moved into a new list in sorted order, which then replaces myEntries.
    QList<Entry> sorted;
    sorted.reserve(myEntries.size());
    for (int i : std::as_const(order))
        sorted.append(std::move(myEntries[i]));
    myEntries = std::move(sorted);
    Index();
}

void VxNameSearch::Index()
{
    myShortPieces.clear();
    myTriples.clear();
    myTriples.reserve(myEntries.size());
    for (int index = 0; index < myEntries.size(); ++index) {
        // Positions are added in ascending order, so every holders list stays sorted and a repeat
        // within one name shows up as its last element.
        const QString &folded = myEntries.at(index).folded;
        for (int length = 1; length <= 3; ++length) {
            QHash<quint64, QList<int>> &pieces = length == 3 ? myTriples : myShortPieces;
            for (qsizetype at = 0; at + length <= folded.size(); ++at) {
                QList<int> &holders = pieces[pieceKey(folded.constData() + at, length)];
                // the names come in order: a name that holds a piece twice is listed once
                if (!holders.isEmpty() && holders.constLast() == index)
                    continue;
                // A short-piece list stops growing at kMaxFindings + 1 positions, because the
                // check is "<=". Triples keep every holder, because longer queries filter them by
                // containment.
                if (length == 3 || holders.size() <= kMaxFindings)
                    holders << index;
            }
        }
    }
}

bool VxNameSearch::Contains(const QString &name) const
{
    return std::any_of(myEntries.cbegin(), myEntries.cend(), [&name](const Entry &e) { return e.name == name; });
}

QList<int> VxNameSearch::Find(const QString &folded) const
{
    // A query of one or two units is answered straight from its piece list; a piece no name holds
    // gives an empty list.
    if (folded.size() <= 2)
        return myShortPieces.value(pieceKey(folded.constData(), int(folded.size())));
    if (folded.size() == 3) {
        const QList<int> holders = myTriples.value(pieceKey(folded.constData(), 3));
        // A query of three units is a single piece, so its holders are the findings, cut to one
        // more than an answer lists.
        return holders.first(std::min<qsizetype>(holders.size(), kMaxFindings + 1));
    }
    // the names that hold the query hold each of its pieces: look only at
    // those that hold the rarest one
    const QList<int> *rarest = nullptr;
    // If any piece of the query is held by no name, nothing is found. Otherwise the piece with the
    // fewest holders gives the candidates: for "anna", if "nna" has 3 holders and "ann" has 50,
    // only those 3 names are checked.
    for (qsizetype at = 0; at + 3 <= folded.size(); ++at) {
        const auto it = myTriples.constFind(pieceKey(folded.constData() + at, 3));
        if (it == myTriples.constEnd())
            return {};
        if (!rarest || it->size() < rarest->size())
            rarest = &*it;
    }
    QList<int> findings;
    for (int index : *rarest) {
        // The candidates are in list order, and the scan stops once one finding more than an
        // answer lists is reached.
        if (myEntries.at(index).folded.contains(folded)) {
            findings << index;
            if (findings.size() > kMaxFindings)
                break;
        }
    }
    return findings;
}

QString VxNameSearch::FindRecordsForPattern(const QString &pattern, const IdFor &idFor) const
{
    const QString noFindings = QStringLiteral("No findings. Please change your query string.");
    const QString tooMany = QStringLiteral("Too many findings. Please enter a more specific query.");
    // An empty query never reaches Find.
    if (pattern.isEmpty())
        return noFindings;
    const QList<int> findings = Find(pattern.toCaseFolded());
    if (findings.isEmpty())
        return noFindings;
    // 41 findings, one over kMaxFindings, give the too-many message instead of a list.
    if (findings.size() > kMaxFindings)
        return tooMany;
    QString answer;
    for (int index : findings) {
        const Entry &entry = myEntries.at(index);
        // The link's id comes from idFor applied to the unique ID, not from the stored personID.
        answer += QStringLiteral("<br /> <A HREF='http://[[host]]/qel?op=person&amp;personID=") + idFor(entry.uniqueID)
                  + QStringLiteral("'> ") + EscapeHTML(VxTools::HTMLForText(entry.name)) + QStringLiteral("</A>");
    }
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
    // Applied after HTMLForText: only the seven characters in the table are replaced, and the rest
    // of the text stays as it is.
    QString out = text;
    for (const auto &e : entities)
        out.replace(e.letter, e.entity);
    return out;
}
