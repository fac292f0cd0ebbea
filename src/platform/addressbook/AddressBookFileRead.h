#pragma once

#include "AddressBook.h"
#include "AddressBookFileEntry.h"

#include <QByteArray>
#include <QList>
#include <QSharedPointer>
#include <QString>

#include <limits>
#include <optional>

struct stat;

// One file read for the book's store: opened, looked at and read once, parsed
// in one or more pieces (each may run on its own thread), then put together
// into the file's entry.
class AddressBookFileRead
{
public:
    // A file whose last change lies closer than this to the moment it was read may
    // change again without a different signature (file times are coarser than
    // writes are quick): it is read again at each look until it has settled.
    static constexpr qint64 kSettleNanoseconds = 2'000'000'000;

    // A file larger than this is parsed in pieces side by side.
    static constexpr qsizetype kPieceSize = 256 * 1024;
    static constexpr qsizetype kNoPieces = std::numeric_limits<qsizetype>::max();

    static qint64 NowNanoseconds();
    static void SignatureFrom(const struct stat &st, AddressBook::FileSignature &sig);
    // The file's text as UTF-8 and where the cards' offsets start in the file.
    // UTF-16 files (some Windows exports) are converted whole; their offsets then
    // count in the converted text.
    static QByteArray TextOf(const QByteArray &bytes, qsizetype &base, bool &converted);

    // With keepText, text keeps what the cards' offsets count in. With
    // sameAs (the hash of the bytes of the file's last reading), bytes that
    // hash alike are not parsed again (sameBytes).
    AddressBookFileRead(const QString &path, const QString &inBook, bool keepText = false,
                        std::optional<size_t> sameAs = std::nullopt);

    QString file;
    QString relative; // the file's path in the book
    bool present = false; // a regular file is at the path
    bool cutOff = false; // the text does not end where a card ends: empty, or cut off in a card
    bool sameBytes = false; // the file holds what its last reading held: entry has only its signature
    AddressBookFileEntry entry;
    QByteArray text; // the text the cards' offsets count in, when kept

    void readAndParse(qsizetype pieceSize);

    // The pieces left to parse, none when the file was parsed whole.
    int pieceCount() const { return myText.isNull() ? 0 : int(myPieces.size()); }
    bool finished() const { return myFinished; }

    void parsePiece(int p);
    // Do the pieces read alone as the whole file reads?
    bool piecesFit() const;
    void parseWhole();
    // The file's entry from its parsed cards, in their order.
    void finish();

private:
    // One card as a piece of a file gave it.
    struct ParsedCard
    {
        qsizetype offset;
        qsizetype length;
        QString error;
        QSharedPointer<const AddressBookCard> card;
        size_t textHash;
    };

    struct ParsedPiece
    {
        qsizetype start = 0;
        qsizetype end = 0;
        QList<ParsedCard> cards;
        bool otherText = false;
        bool endsOutsideCard = true;
    };

    enum class Outcome { Read, Unreadable, Gone };

    // One open, one look at what the file is, one read of its size.
    Outcome readFile(QByteArray &bytes);

    bool myKeepText;
    std::optional<size_t> mySameAs;
    bool changedWhileRead = false;
    bool myFinished = false;
    QByteArray myText; // while pieces are left to parse
    QList<ParsedPiece> myPieces;
};
