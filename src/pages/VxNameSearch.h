#pragma once

#include <QHash>
#include <QList>
#include <QString>

#include <functional>

// The name search behind the search page's type-ahead: every card of the
// snapshot under its display name including the company. Two cards of one
// name are both found. Findings come in the order of the person lists.
//
// A request comes with every key the visitor types, so a query must not
// look at every name: the names are indexed by their pieces of one, two and
// three characters (case-folded). A query of up to three characters is one
// lookup; a longer one looks only at the names that hold its rarest piece.
class VxNameSearch
{
public:
    // Turns a card's unique ID into the person id of its link.
    using IdFor = std::function<QString(const QString &uniqueID)>;

    // The most findings one answer lists; one more gives the too-many message.
    static constexpr int kMaxFindings = 40;

    void Clear();
    // personID decides the order of two cards of one name, as on the lists;
    // without one the unique IDs do.
    void Add(const QString &name, const QString &uniqueID, const QString &personID = QString());
    // Puts the names in order and indexes them; called once all cards are added.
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
        QString personID;
    };
    QList<Entry> myEntries;
    // Piece -> the entries that hold it, in the entries' order. Pieces of
    // one and two characters keep one finding more than an answer lists:
    // more cannot change the answer.
    QHash<quint64, QList<int>> myShortPieces;
    QHash<quint64, QList<int>> myTriples;

    void Index();
    // The findings, at most one more than an answer lists.
    QList<int> Find(const QString &folded) const;
};
