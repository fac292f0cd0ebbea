#pragma once

#include "AddressBook.h"

#include <QHash>
#include <QList>
#include <QSharedPointer>
#include <QString>
#include <QStringList>

class AddressBookCard;

// One reading of one card file: the cards it held, where each lay in the
// file, and what the owner should know of it.
struct AddressBookFileEntry
{
    struct Slot
    {
        QString key; // the card's UID, or "#" + its number among the cards without one
        qsizetype offset;
        qsizetype length;
        size_t textHash; // of the card's text as it was read
        QSharedPointer<const AddressBookCard> card;
    };
    AddressBook::FileSignature signature;
    bool settled = false; // the file had not changed for a while when it was read
    bool whole = true; // the file ended with the END:VCARD of its last card
    size_t bytesHash = 0; // of the file's bytes: a reading of the same bytes needs no parsing
    qsizetype base = 0;
    bool converted = false;
    QList<Slot> cards;
    QHash<QString, int> byKey; // only for files of many cards
    QStringList problems;
    QStringList notices;
    // The last reading found half-written, and so not taken: the looks at the
    // same file state answer from this reading without reading the file again,
    // until that state has been seen for a while (since halfWrittenSince, by
    // this process's clock: a file's own times may lag behind its size while
    // it is cut).
    AddressBook::FileSignature halfWritten;
    qint64 halfWrittenSince = 0;
    // When the store put this reading in, by its count of changes.
    quint64 taken = 0;

    int indexOf(const QString &key) const;
};
