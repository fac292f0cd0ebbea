#pragma once

#include <QList>
#include <QString>

#include <functional>

// The name search behind the search page's type-ahead: every card of the
// snapshot under its display name including the company. Two cards of one
// name are both found. The names are kept sorted and case-folded once, and
// side by side in one text, so a query is one substring search over that
// text, fast enough for a request per key on a book of many thousands.
class VxNameSearch
{
public:
    // Turns a card's unique ID into the person id of its link.
    using IdFor = std::function<QString(const QString &uniqueID)>;

    // The most findings one answer lists; one more gives the too-many message.
    static constexpr int kMaxFindings = 40;

    void Clear();
    void Add(const QString &name, const QString &uniqueID);
    // Puts the names in order; called once all cards are added.
    void Sort();
    bool Contains(const QString &name) const;

    // The answer to a query: a fragment with one link per finding, in the
    // names' order, or one of the two messages. Letter case does not count;
    // an empty query finds nothing.
    QString FindRecordsForPattern(const QString &pattern, const IdFor &idFor) const;

    // The German umlauts and the sharp s as HTML entities.
    static QString EscapeHTML(const QString &text);

private:
    struct Entry
    {
        QString name;
        QString folded;
        QString uniqueID;
    };
    QList<Entry> myEntries;
    // Every folded name in the entries' order, each followed by kSeparator;
    // myStarts holds where each begins.
    QString myFoldedText;
    QList<qsizetype> myStarts;
    static constexpr QChar kSeparator = QChar(0xFFFF);

    void Join();
};
