/*
 * Reads one card file into an AddressBookFileEntry. readFile takes its bytes and signature through
 * one open; readAndParse decodes them to UTF-8 and either parses them at once or splits them into
 * pieces; finish joins the pieces' cards into slots whose keys are unique in the file. When pieces
 * are left, the caller runs parsePiece on each, then parseWhole if piecesFit is false, then
 * finish. Bytes that hash as the last reading's did stop the work before decoding.
 */
#include "AddressBookFileRead.h"

#include "AddressBookCard.h"
#include "VCardParser.h"

#include <QFile>
#include <QSet>
#include <QStringDecoder>

#include <algorithm>

#include <errno.h>
#include <time.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Does the text end with the END:VCARD of its last card? A file cut off
// while it is written does not, nor does an empty one.
bool endsWithCardEnd(QByteArrayView text)
{
    // Trailing blanks and line ends are skipped, so a text ending in END:VCARD and a line break
    // counts. An empty text leaves end at 0, below the marker's nine bytes.
    qsizetype end = text.size();
    while (end > 0 && (text.at(end - 1) == ' ' || text.at(end - 1) == '\t' || text.at(end - 1) == '\r'
                       || text.at(end - 1) == '\n'))
        --end;
    static const QByteArrayView marker("END:VCARD");
    return end >= marker.size() && text.sliced(end - marker.size(), marker.size()).compare(marker, Qt::CaseInsensitive) == 0;
}

// What a line for the owner calls a card.
QString nameOf(const AddressBookCard &card)
{
    QStringList parts;
    for (const QString &part : {card.lastName, card.firstName})
        if (!part.isEmpty())
            parts << part;
    if (parts.isEmpty())
        parts << (!card.company.isEmpty() ? card.company : card.uid);
    return parts.join(QStringLiteral(", "));
}

} // namespace

qint64 AddressBookFileRead::NowNanoseconds()
{
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

void AddressBookFileRead::SignatureFrom(const struct stat &st, AddressBook::FileSignature &sig)
{
    sig.size = st.st_size;
    sig.modified = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    // The change time is kept too: it moves even when a writer sets the modification time back.
    sig.changed = qint64(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
    sig.inode = st.st_ino;
}

QByteArray AddressBookFileRead::TextOf(const QByteArray &bytes, qsizetype &base, bool &converted)
{
    base = 0;
    converted = false;
    // A UTF-8 byte order mark is cut, and base = 3 makes an offset in the text plus base point
    // into the file's bytes.
    if (bytes.startsWith("\xEF\xBB\xBF")) {
        base = 3;
        return bytes.mid(3);
    }
    std::optional<QStringConverter::Encoding> utf16;
    // Without a mark, a zero in one of the first two bytes is read as UTF-16 whose first character
    // is ASCII: for instance 'B' followed by a zero byte reads as little-endian.
    if (bytes.startsWith("\xFF\xFE") || (bytes.size() > 1 && bytes.at(0) != 0 && bytes.at(1) == 0))
        utf16 = QStringConverter::Utf16LE;
    else if (bytes.startsWith("\xFE\xFF") || (bytes.size() > 1 && bytes.at(0) == 0 && bytes.at(1) != 0))
        utf16 = QStringConverter::Utf16BE;
    if (!utf16)
        return bytes;
    converted = true;
    QStringDecoder decode(*utf16);
    QString text = decode.decode(bytes);
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    return text.toUtf8();
}

AddressBookFileRead::AddressBookFileRead(const QString &path, const QString &inBook, bool keepText,
                                         std::optional<size_t> sameAs)
    : file(path), relative(inBook), myKeepText(keepText), mySameAs(sameAs)
{
}

void AddressBookFileRead::readAndParse(qsizetype pieceSize)
{
    QByteArray bytes;
    const Outcome outcome = readFile(bytes);
    // A file that is there but cannot be opened or read counts as present, with a problem line and
    // no cards.
    present = outcome != Outcome::Gone;
    if (outcome != Outcome::Read) {
        if (outcome == Outcome::Unreadable)
            entry.problems << relative + QStringLiteral(": the file cannot be opened");
        finish();
        return;
    }
    // Example: a file last changed at 10 s and read at 13 s is settled, since 10 + 2 < 13. Read at
    // 11 s, it is not, and a file that changed while it was read never is.
    entry.settled = !changedWhileRead
                    && std::max(entry.signature.modified, entry.signature.changed) + kSettleNanoseconds < NowNanoseconds();
    // A file is looked at again and again until it has settled; the
    // same bytes are parsed once.
    entry.bytesHash = qHash(QByteArrayView(bytes));
    // Returning here leaves myText null and finish uncalled, so pieceCount is 0 and the entry has
    // no cards or problems.
    if (mySameAs && *mySameAs == entry.bytesHash) {
        sameBytes = true;
        myFinished = true;
        return;
    }
    myText = TextOf(bytes, entry.base, entry.converted);
    bytes = QByteArray();
    cutOff = !endsWithCardEnd(myText);
    // With kNoPieces as pieceSize no text is larger, so the text stays one piece starting at 0.
    const QList<qsizetype> starts =
        myText.size() > pieceSize ? VCardParser::PieceStarts(myText, pieceSize) : QList<qsizetype>{0};
    myPieces.resize(starts.size());
    for (int p = 0; p < starts.size(); ++p) {
        myPieces[p].start = starts.at(p);
        myPieces[p].end = p + 1 < starts.size() ? starts.at(p + 1) : myText.size();
    }
    if (myPieces.size() == 1) {
        parsePiece(0);
        finish();
    }
}

void AddressBookFileRead::parsePiece(int p)
{
    ParsedPiece &piece = myPieces[p];
    const QByteArrayView text = QByteArrayView(myText).sliced(piece.start, piece.end - piece.start);
    VCardParser::Parse(
        text,
        [&](VCardParser::Card &c) {
            // Adding piece.start makes the card's offset count in the whole text. A card with an
            // error keeps no card and a text hash of 0.
            ParsedCard parsed{piece.start + c.offset, c.length, c.error, {}, 0};
            if (c.error.isEmpty()) {
                parsed.card = QSharedPointer<const AddressBookCard>::create(c.properties);
                parsed.textHash = qHash(text.sliced(c.offset, c.length));
            }
            piece.cards << parsed;
        },
        &piece.otherText, &piece.endsOutsideCard);
}

bool AddressBookFileRead::piecesFit() const
{
    for (int p = 0; p + 1 < myPieces.size(); ++p)
        if (!myPieces.at(p).endsOutsideCard)
            return false;
    return true;
}

void AddressBookFileRead::parseWhole()
{
    myPieces = {ParsedPiece{0, myText.size(), {}, false, true}};
    parsePiece(0);
}

void AddressBookFileRead::finish()
{
    myFinished = true;
    // a 2.1 card carried inside another ends with an END:VCARD too
    if (!myPieces.isEmpty() && !myPieces.last().endsOutsideCard)
        cutOff = true;
    entry.whole = !cutOff;
    bool otherText = false;
    int cardsSeen = 0;
    int withoutUid = 0;
    QSet<QString> uids;
    for (const ParsedPiece &piece : std::as_const(myPieces)) {
        otherText = otherText || piece.otherText;
        for (const ParsedCard &c : piece.cards) {
            ++cardsSeen;
            if (!c.error.isEmpty()) {
                entry.problems << relative + QStringLiteral(": ") + c.error;
                continue;
            }
            if (c.card->droppedCategories > 0)
                entry.notices << QStringLiteral("Left out %1 categories beyond the first %2 of the card '%3' in %4")
                                     .arg(c.card->droppedCategories)
                                     .arg(AddressBookCard::kMaxCategories)
                                     .arg(nameOf(*c.card), relative);
            QString key = c.card->uid;
            // Example: cards with the UIDs a, none and a get the keys a, #1 and #2; a repeated UID
            // is numbered like a missing one.
            if (key.isEmpty() || uids.contains(key))
                key = QStringLiteral("#") + QString::number(++withoutUid);
            else
                uids.insert(key);
            entry.cards << AddressBookFileEntry::Slot{key, c.offset, c.length, c.textHash, c.card};
        }
    }
    // cardsSeen counts cards with errors too, so this line comes only when the parser found text
    // but no card.
    if (cardsSeen == 0 && otherText)
        entry.problems << relative + QStringLiteral(": the file holds no vCard");
    // byKey is built only beyond 16 cards; below that, indexOf searches the list itself.
    if (entry.cards.size() > 16)
        for (int i = 0; i < entry.cards.size(); ++i)
            entry.byKey.insert(entry.cards.at(i).key, i);
    myPieces.clear();
    if (myKeepText)
        text = std::move(myText);
    myText = QByteArray();
}

AddressBookFileRead::Outcome AddressBookFileRead::readFile(QByteArray &bytes)
{
    const QByteArray name = QFile::encodeName(file);
    // not blocking: a pipe under a card file's name must not stop the reading
    const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return AddressBook::SignatureOf(file, entry.signature) ? Outcome::Unreadable : Outcome::Gone;
    struct stat st;
    Outcome outcome = Outcome::Gone;
    // A directory or other non-regular file leaves the outcome Gone, so it reads as absent.
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        SignatureFrom(st, entry.signature);
        outcome = Outcome::Read;
        // The buffer is sized by the first fstat. A file that grew meanwhile is read only that
        // far, and the second fstat sees the growth.
        bytes.resize(qsizetype(st.st_size));
        qsizetype got = 0;
        while (got < bytes.size()) {
            const ssize_t n = ::read(fd, bytes.data() + got, size_t(bytes.size() - got));
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                outcome = Outcome::Unreadable;
            if (n <= 0)
                break; // the file is shorter now; its next look reads it again
            got += n;
        }
        bytes.truncate(got);
        // A writer may have cut or rewritten the file while it was read:
        // such a reading is of no settled file, however old the file
        // looked before.
        struct stat after;
        AddressBook::FileSignature now;
        if (::fstat(fd, &after) == 0)
            SignatureFrom(after, now);
        // A short read, or any change of size, times or inode, marks the reading changed, which
        // keeps it from counting as settled.
        changedWhileRead = !(now == entry.signature) || got != st.st_size;
    }
    ::close(fd);
    return outcome;
}
