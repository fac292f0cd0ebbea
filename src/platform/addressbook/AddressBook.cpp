#include "AddressBook.h"

#include "AddressBookCard.h"
#include "AddressBookContact.h"
#include "AddressBookGroup.h"
#include "VCardParser.h"

#include "platform/framework/RuntimeException.h"
#include "platform/framework/SideBySide.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutexLocker>
#include <QRecursiveMutex>
#include <QScopeGuard>
#include <QSet>
#include <QStringDecoder>

#include <algorithm>
#include <chrono>
#include <limits>
#include <optional>
#include <thread>
#include <vector>

#include <errno.h>

#include <time.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using FileSignature = AddressBook::FileSignature;

// A file whose last change lies closer than this to the moment it was read may
// change again without a different signature (file times are coarser than
// writes are quick): it is read again at each look until it has settled.
constexpr qint64 kSettleNanoseconds = 2'000'000'000;

// Many editors save a card file in place: they truncate it and write it
// anew. A look in between finds it empty or cut off, which is not what the
// file holds; the look waits for the writer in these pauses (200 ms in all)
// before it answers from the file's last whole reading.
constexpr int kHalfWrittenPausesMs[] = {5, 10, 25, 40, 60, 60};

qint64 nowNanoseconds()
{
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

void signatureFrom(const struct stat &st, FileSignature &sig);

bool signatureOf(const QString &path, FileSignature &sig) { return AddressBook::SignatureOf(path, sig); }

// The file's text as UTF-8 and where the cards' offsets start in the file.
// UTF-16 files (some Windows exports) are converted whole; their offsets then
// count in the converted text.
QByteArray textOf(const QByteArray &bytes, qsizetype &base, bool &converted)
{
    base = 0;
    converted = false;
    if (bytes.startsWith("\xEF\xBB\xBF")) {
        base = 3;
        return bytes.mid(3);
    }
    std::optional<QStringConverter::Encoding> utf16;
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

// Does the text end with the END:VCARD of its last card? A file cut off
// while it is written does not, nor does an empty one.
bool endsWithCardEnd(QByteArrayView text)
{
    qsizetype end = text.size();
    while (end > 0 && (text.at(end - 1) == ' ' || text.at(end - 1) == '\t' || text.at(end - 1) == '\r'
                       || text.at(end - 1) == '\n'))
        --end;
    static const QByteArrayView marker("END:VCARD");
    return end >= marker.size() && text.sliced(end - marker.size(), marker.size()).compare(marker, Qt::CaseInsensitive) == 0;
}

struct FileEntry
{
    struct Slot
    {
        QString key; // the card's UID, or "#" + its number among the cards without one
        qsizetype offset;
        qsizetype length;
        size_t textHash; // of the card's text as it was read
        QSharedPointer<const AddressBookCard> card;
    };
    FileSignature signature;
    bool settled = false; // the file had not changed for a while when it was read
    bool whole = true; // the file ended with the END:VCARD of its last card
    quint64 checkedIn = 0; // the epoch of the last look at the file
    qsizetype base = 0;
    bool converted = false;
    QList<Slot> cards;
    QHash<QString, int> byKey; // only for files of many cards
    QStringList problems;
    QStringList notices;
    // The last reading found half-written, and so not taken: the looks at the
    // same file state need not wait for the writer again.
    FileSignature halfWritten;

    int indexOf(const QString &key) const
    {
        if (!byKey.isEmpty())
            return byKey.value(key, -1);
        for (int i = 0; i < cards.size(); ++i)
            if (cards.at(i).key == key)
                return i;
        return -1;
    }
};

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

// Can this process list the folder and reach what it holds?
bool isReadableFolder(const QString &path)
{
    return ::faccessat(AT_FDCWD, QFile::encodeName(path).constData(), R_OK | X_OK, AT_EACCESS) == 0;
}

// A file larger than this is parsed in pieces side by side.
constexpr qsizetype kPieceSize = 256 * 1024;
constexpr qsizetype kNoPieces = std::numeric_limits<qsizetype>::max();

void signatureFrom(const struct stat &st, FileSignature &sig)
{
    sig.size = st.st_size;
    sig.modified = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    sig.changed = qint64(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
    sig.inode = st.st_ino;
}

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

// One file read for the store: opened, looked at and read once, parsed in
// one or more pieces (each may run on its own thread), then put together
// into the file's entry.
class FileRead
{
public:
    FileRead(const QString &path, const QString &inBook, quint64 epoch, bool keepText = false)
        : file(path), relative(inBook), myEpoch(epoch), myKeepText(keepText)
    {
    }

    QString file;
    QString relative; // the file's path in the book
    bool present = false; // a regular file is at the path
    bool cutOff = false; // the text does not end where a card ends: empty, or cut off in a card
    FileEntry entry;
    QByteArray text; // the text the cards' offsets count in, when kept

    void readAndParse(qsizetype pieceSize)
    {
        QByteArray bytes;
        const Outcome outcome = readFile(bytes);
        present = outcome != Outcome::Gone;
        if (outcome != Outcome::Read) {
            if (outcome == Outcome::Unreadable)
                entry.problems << relative + QStringLiteral(": the file cannot be opened");
            finish();
            return;
        }
        entry.settled = std::max(entry.signature.modified, entry.signature.changed) + kSettleNanoseconds < nowNanoseconds();
        myText = textOf(bytes, entry.base, entry.converted);
        bytes = QByteArray();
        cutOff = !endsWithCardEnd(myText);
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

    // The pieces left to parse, none when the file was parsed whole.
    int pieceCount() const { return myText.isNull() ? 0 : int(myPieces.size()); }
    bool finished() const { return myFinished; }

    void parsePiece(int p)
    {
        ParsedPiece &piece = myPieces[p];
        const QByteArrayView text = QByteArrayView(myText).sliced(piece.start, piece.end - piece.start);
        VCardParser::Parse(
            text,
            [&](VCardParser::Card &c) {
                ParsedCard parsed{piece.start + c.offset, c.length, c.error, {}, 0};
                if (c.error.isEmpty()) {
                    parsed.card = QSharedPointer<const AddressBookCard>::create(c.properties);
                    parsed.textHash = qHash(text.sliced(c.offset, c.length));
                }
                piece.cards << parsed;
            },
            &piece.otherText, &piece.endsOutsideCard);
    }

    // Do the pieces read alone as the whole file reads?
    bool piecesFit() const
    {
        for (int p = 0; p + 1 < myPieces.size(); ++p)
            if (!myPieces.at(p).endsOutsideCard)
                return false;
        return true;
    }

    void parseWhole()
    {
        myPieces = {ParsedPiece{0, myText.size(), {}, false, true}};
        parsePiece(0);
    }

    // The file's entry from its parsed cards, in their order.
    void finish()
    {
        myFinished = true;
        entry.checkedIn = myEpoch;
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
                if (key.isEmpty() || uids.contains(key))
                    key = QStringLiteral("#") + QString::number(++withoutUid);
                else
                    uids.insert(key);
                entry.cards << FileEntry::Slot{key, c.offset, c.length, c.textHash, c.card};
            }
        }
        if (cardsSeen == 0 && otherText)
            entry.problems << relative + QStringLiteral(": the file holds no vCard");
        if (entry.cards.size() > 16)
            for (int i = 0; i < entry.cards.size(); ++i)
                entry.byKey.insert(entry.cards.at(i).key, i);
        myPieces.clear();
        if (myKeepText)
            text = std::move(myText);
        myText = QByteArray();
    }

private:
    enum class Outcome { Read, Unreadable, Gone };

    // One open, one look at what the file is, one read of its size.
    Outcome readFile(QByteArray &bytes)
    {
        const QByteArray name = QFile::encodeName(file);
        // not blocking: a pipe under a card file's name must not stop the reading
        const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0)
            return signatureOf(file, entry.signature) ? Outcome::Unreadable : Outcome::Gone;
        struct stat st;
        Outcome outcome = Outcome::Gone;
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
            signatureFrom(st, entry.signature);
            outcome = Outcome::Read;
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
        }
        ::close(fd);
        return outcome;
    }

    quint64 myEpoch; // of the look that reads the file
    bool myKeepText;
    bool myFinished = false;
    QByteArray myText; // while pieces are left to parse
    QList<ParsedPiece> myPieces;
};

struct Item
{
    QString file;
    QString key;
    QString uniqueID;
    QSharedPointer<const AddressBookCard> card;
};

} // namespace

struct AddressBook::Store
{
    // Every call of the book holds it; one thread reads it at a time.
    QRecursiveMutex lock;
    QString location;
    QHash<QString, FileEntry> files;
    QStringList order; // the files of the last scan
    QList<Item> items; // the cards of the last scan
    QHash<QString, int> itemByUniqueID;
    quint64 epoch = 1;
    int scopes = 0;
    quint64 scannedIn = 0;
    std::function<void()> readHook;
    bool scanning = false;

    bool locationIsFolder = false; // as the last listing found it
    QStringList unreadableFolders;  // as the last listing found them

    QString relativePath(const QString &file) const
    {
        if (locationIsFolder && file.startsWith(location + QLatin1Char('/')))
            return file.mid(location.size() + 1);
        return QFileInfo(file).fileName();
    }

    // Is this reading of a file that held cards one made while the file was
    // being written? It changed a moment ago and now reads empty or ends
    // inside a card, where it ended whole before. A file that stays so for a
    // while is what it holds, and one that ended so before was made so.
    static bool isHalfWritten(const FileRead &read, const FileEntry &kept)
    {
        return read.present && read.cutOff && !read.entry.settled && kept.whole && !kept.cards.isEmpty();
    }

    // The file as it is now, read again when it changed; null when it is gone.
    // A file caught half-written is waited for a moment and then answered from
    // its last whole reading. A file that changed a moment ago and no longer
    // holds the wanted card (one that the last reading held) may have been
    // cut right after a card: it is waited for too, but taken as it is then.
    // With text, the file is read anew whatever was read before, and text is
    // what that reading's cards count their offsets in (null when the last
    // whole reading answers).
    const FileEntry *load(const QString &file, const QString &wantedKey = QString(), QByteArray *text = nullptr)
    {
        if (text)
            *text = QByteArray();
        auto it = files.find(file);
        if (it != files.end() && !text && scopes > 0 && it->checkedIn == epoch)
            return &*it;
        if (it != files.end() && !text && isUnchanged(file, *it))
            return &*it;
        std::optional<FileRead> read;
        const auto readNow = [&] {
            read.emplace(file, relativePath(file), epoch, text != nullptr);
            read->readAndParse(kNoPieces);
        };
        readNow();
        if (it != files.end()) {
            const auto lacksWanted = [&] {
                return read->present && !read->entry.settled && !wantedKey.isEmpty()
                       && read->entry.indexOf(wantedKey) < 0 && it->indexOf(wantedKey) >= 0;
            };
            for (const int pause : kHalfWrittenPausesMs) {
                const bool halfWritten = isHalfWritten(*read, *it);
                if (halfWritten && read->entry.signature == it->halfWritten)
                    break; // waited for in an earlier look
                if (!halfWritten && !lacksWanted())
                    break;
                std::this_thread::sleep_for(std::chrono::milliseconds(pause));
                readNow();
            }
            if (isHalfWritten(*read, *it)) {
                it->halfWritten = read->entry.signature;
                it->settled = false; // looked at again next time
                it->checkedIn = epoch;
                return &*it;
            }
        }
        if (!read->present) {
            files.remove(file);
            return nullptr;
        }
        if (text)
            *text = std::move(read->text);
        return &*files.insert(file, std::move(read->entry));
    }

    // Is the kept entry of the file still what the file holds? Marks it as
    // looked at in this epoch when it is.
    bool isUnchanged(const QString &file, FileEntry &e) const
    {
        FileSignature sig;
        if (!signatureOf(file, sig) || !(e.signature == sig) || !e.settled)
            return false;
        e.checkedIn = epoch;
        return true;
    }

    QStringList listFiles()
    {
        const QFileInfo where(location);
        locationIsFolder = where.isDir();
        QStringList found;
        unreadableFolders.clear();
        if (where.isFile()) {
            found << where.absoluteFilePath();
        } else if (where.isDir()) {
            if (!isReadableFolder(location))
                unreadableFolders << location;
            // Folders are listed too: one that cannot be read would be passed
            // over without a word, and the owner would miss its contacts.
            QDirIterator it(location, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
            while (it.hasNext()) {
                const QString path = it.next();
                const QFileInfo info = it.fileInfo();
                if (info.isDir()) {
                    if (!info.isSymLink() && !isReadableFolder(path))
                        unreadableFolders << relativePath(path);
                } else if (path.endsWith(QLatin1String(".vcf"), Qt::CaseInsensitive)
                           || path.endsWith(QLatin1String(".vcard"), Qt::CaseInsensitive)) {
                    found << path;
                }
            }
            found.sort();
            unreadableFolders.sort();
        }
        return found;
    }

    void scan()
    {
        if (scopes > 0 && scannedIn == epoch)
            return;
        // The hook may let other events run while the files are read, and
        // one of them may ask for the cards: it gets what the last scan found.
        if (scanning)
            return;
        scanning = true;
        const auto done = qScopeGuard([this] { scanning = false; });
        const QStringList found = listFiles();
        const QSet<QString> present(found.cbegin(), found.cend());
        for (auto it = files.begin(); it != files.end();)
            it = present.contains(it.key()) ? std::next(it) : files.erase(it);

        // The files that changed since they were read, or were never read,
        // are read side by side; the others cost one look each.
        std::vector<FileRead> reads;
        for (const QString &file : found) {
            auto it = files.find(file);
            if (it != files.end() && ((scopes > 0 && it->checkedIn == epoch) || isUnchanged(file, *it)))
                continue;
            reads.emplace_back(file, relativePath(file), epoch);
        }
        readSideBySide(reads);

        QList<Item> next;
        QHash<QString, int> byUniqueID;
        next.reserve(std::max(items.size(), found.size()));
        byUniqueID.reserve(std::max(items.size(), found.size()));
        files.reserve(found.size());
        auto read = reads.begin(); // in the order of found
        for (const QString &file : found) {
            const FileEntry *e = nullptr;
            QString relative;
            if (read != reads.end() && read->file == file) {
                if (!read->present) {
                    files.remove(file);
                    ++read;
                    continue;
                }
                // A pass over the book does not wait for a writer: a file
                // caught half-written keeps its last whole reading.
                auto kept = files.find(file);
                if (kept != files.end() && isHalfWritten(*read, *kept)) {
                    kept->settled = false;
                    kept->checkedIn = epoch;
                    e = &*kept;
                } else {
                    e = &*files.insert(file, std::move(read->entry));
                }
                relative = read->relative;
                ++read;
            } else {
                auto kept = files.constFind(file);
                if (kept == files.constEnd())
                    continue;
                e = &*kept;
                relative = relativePath(file);
            }
            for (int i = 0; i < e->cards.size(); ++i) {
                const QString &key = e->cards.at(i).key;
                QString uniqueID = key.startsWith(QLatin1Char('#')) ? QStringLiteral("file:") + relative + key : key;
                if (byUniqueID.contains(uniqueID)) {
                    uniqueID += QStringLiteral("#") + relative;
                    if (byUniqueID.contains(uniqueID))
                        continue; // the same card twice in one file under a UID and a number: keep the first
                }
                byUniqueID.insert(uniqueID, int(next.size()));
                next << Item{file, key, uniqueID, e->cards.at(i).card};
            }
        }
        order = found;
        items = std::move(next);
        itemByUniqueID = std::move(byUniqueID);
        scannedIn = epoch;
    }

    // Reads and parses the files side by side, a large file in pieces,
    // while the hook lets the event loop run. What comes out depends on the
    // files alone, never on the number of threads.
    void readSideBySide(std::vector<FileRead> &reads)
    {
        SideBySide::Run(int(reads.size()), [&reads](int i) { reads[size_t(i)].readAndParse(kPieceSize); }, readHook);
        struct PieceRef
        {
            FileRead *read;
            int piece;
        };
        std::vector<PieceRef> pieces;
        for (FileRead &read : reads)
            for (int p = 0; p < read.pieceCount(); ++p)
                pieces.push_back({&read, p});
        SideBySide::Run(int(pieces.size()), [&pieces](int i) { pieces[size_t(i)].read->parsePiece(pieces[size_t(i)].piece); },
                      readHook);
        // a file whose cut fell inside a card is read again whole
        std::vector<FileRead *> whole;
        for (FileRead &read : reads)
            if (read.pieceCount() > 0 && !read.piecesFit())
                whole.push_back(&read);
        SideBySide::Run(int(whole.size()), [&whole](int i) { whole[size_t(i)]->parseWhole(); }, readHook);
        // the files read in pieces are put together here; the others were
        // on their threads
        for (FileRead &read : reads)
            if (read.present && !read.finished())
                read.finish();
    }

    struct Found
    {
        const FileEntry *entry = nullptr;
        int index = -1;
        QString file;
    };

    // With text, the files are read anew and text is the one the card's
    // offsets count in (see load).
    Found find(const AddressBookContact &contact, QByteArray *text = nullptr)
    {
        const QString file = contact.File();
        if (const FileEntry *e = load(file, contact.Key(), text)) {
            const int index = e->indexOf(contact.Key());
            if (index >= 0)
                return {e, index, file};
        }
        // The card may have moved to another file.
        if (scopes == 0) {
            scan();
            auto it = itemByUniqueID.constFind(contact.UniqueID());
            if (it != itemByUniqueID.constEnd()) {
                const Item &item = items.at(*it);
                if (const FileEntry *e = load(item.file, item.key, text)) {
                    const int index = e->indexOf(item.key);
                    if (index >= 0)
                        return {e, index, item.file};
                }
            }
        }
        throw KeyNotFoundException(
            QStringLiteral("The card %1 is no longer in the address book.").arg(contact.UniqueID()));
    }
};

AddressBook::AddressBook() : d(QSharedPointer<Store>::create()) {}

AddressBook::AddressBook(const QString &location) : AddressBook()
{
    if (!location.isEmpty())
        d->location = QFileInfo(location).absoluteFilePath();
}

bool AddressBook::SignatureOf(const QString &path, FileSignature &sig)
{
    struct stat st;
    if (::stat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    signatureFrom(st, sig);
    return true;
}

QString AddressBook::Location() const { return d->location; }

bool AddressBook::Exists() const { return !d->location.isEmpty() && QFileInfo::exists(d->location); }

QList<AddressBookContact> AddressBook::Contacts() const { return Contacts(nullptr); }

QList<AddressBookContact> AddressBook::Contacts(QList<QSharedPointer<const AddressBookCard>> *cards) const
{
    const QMutexLocker locked(&d->lock);
    d->scan();
    QList<AddressBookContact> contacts;
    contacts.reserve(d->items.size());
    if (cards)
        cards->clear();
    for (const Item &item : std::as_const(d->items)) {
        if (item.card->isGroup)
            continue;
        contacts << AddressBookContact(*this, item.file, item.key, item.uniqueID);
        if (cards)
            *cards << item.card;
    }
    return contacts;
}

QList<AddressBookGroup> AddressBook::Groups() const
{
    const QMutexLocker locked(&d->lock);
    d->scan();
    const QList<Item> items = d->items;
    // MEMBER names a card by its UID: the map is made only when a group card names members
    const bool membersNamed = std::any_of(items.cbegin(), items.cend(), [](const Item &item) {
        return item.card->isGroup && !item.card->memberUids.isEmpty();
    });
    QHash<QString, AddressBookContact> byUid;
    QList<QPair<AddressBookContact, QSharedPointer<const AddressBookCard>>> contacts;
    contacts.reserve(items.size());
    for (const Item &item : items) {
        if (item.card->isGroup)
            continue;
        // only cards with categories are read for them below
        if (!membersNamed && item.card->categories.isEmpty())
            continue;
        const AddressBookContact contact(*this, item.file, item.key, item.uniqueID);
        contacts << qMakePair(contact, item.card);
        if (!membersNamed)
            continue;
        for (const QString &id : {item.card->uid, item.uniqueID}) {
            const QString normalized = AddressBookCard::NormalizedUid(id);
            if (!normalized.isEmpty() && !byUid.contains(normalized))
                byUid.insert(normalized, contact);
        }
    }
    QList<AddressBookGroup> groups;
    for (const Item &item : items) {
        if (!item.card->isGroup)
            continue;
        QList<AddressBookContact> members;
        QSet<QString> listed;
        for (const QString &member : item.card->memberUids) {
            auto it = byUid.constFind(AddressBookCard::NormalizedUid(member));
            if (it != byUid.constEnd() && !listed.contains(it->UniqueID())) {
                listed.insert(it->UniqueID());
                members << *it;
            }
        }
        groups << AddressBookGroup(item.uniqueID, item.card->groupName, members);
    }
    QStringList categories;
    QHash<QString, QList<AddressBookContact>> inCategory;
    for (const auto &[contact, card] : contacts) {
        for (const QString &category : card->categories) {
            if (!inCategory.contains(category))
                categories << category;
            inCategory[category] << contact;
        }
    }
    for (const QString &category : categories)
        groups << AddressBookGroup(QStringLiteral("category:") + category, category, inCategory.value(category));
    return groups;
}

QStringList AddressBook::Problems() const
{
    const QMutexLocker locked(&d->lock);
    d->scan();
    QStringList problems;
    for (const QString &file : std::as_const(d->order)) {
        auto it = d->files.constFind(file);
        if (it != d->files.constEnd())
            problems << it->problems;
    }
    return problems;
}

QStringList AddressBook::Notices() const
{
    const QMutexLocker locked(&d->lock);
    d->scan();
    QStringList notices;
    for (const QString &folder : std::as_const(d->unreadableFolders))
        notices << QStringLiteral("Skipped a folder that cannot be read: ") + folder;
    for (const QString &file : std::as_const(d->order)) {
        auto it = d->files.constFind(file);
        if (it != d->files.constEnd())
            notices << it->notices;
    }
    return notices;
}

void AddressBook::SetReadHook(std::function<void()> hook)
{
    const QMutexLocker locked(&d->lock);
    d->readHook = std::move(hook);
}

bool AddressBook::TryLock() const { return d->lock.tryLock(); }

void AddressBook::Unlock() const { d->lock.unlock(); }

AddressBook::ReadScope::ReadScope(const AddressBook &book) : d(book.d)
{
    const QMutexLocker locked(&d->lock);
    if (d->scopes++ == 0)
        ++d->epoch;
}

AddressBook::ReadScope::~ReadScope()
{
    const QMutexLocker locked(&d->lock);
    if (--d->scopes == 0)
        ++d->epoch;
}

QSharedPointer<const AddressBookCard> AddressBook::CurrentCard(const AddressBookContact &contact) const
{
    const QMutexLocker locked(&d->lock);
    const Store::Found found = d->find(contact);
    return found.entry->cards.at(found.index).card;
}

QString AddressBook::CurrentFile(const AddressBookContact &contact) const
{
    const QMutexLocker locked(&d->lock);
    return d->find(contact).file;
}

QByteArray AddressBook::CurrentCardText(const AddressBookContact &contact) const
{
    const QMutexLocker locked(&d->lock);
    // The card's bytes where the file held them when it was read, if they
    // are still those.
    const auto readSlot = [](const Store::Found &found) {
        const FileEntry &e = *found.entry;
        const FileEntry::Slot &slot = e.cards.at(found.index);
        QFile f(found.file);
        QByteArray text;
        if (f.open(QIODevice::ReadOnly)) {
            if (e.converted) {
                qsizetype base = 0;
                bool converted = false;
                text = textOf(f.readAll(), base, converted).mid(slot.offset, slot.length);
            } else if (f.seek(e.base + slot.offset)) {
                text = f.read(slot.length);
            }
        }
        if (text.size() == slot.length && qHash(QByteArrayView(text)) == slot.textHash)
            return text;
        return QByteArray();
    };
    QByteArray text = readSlot(d->find(contact));
    if (!text.isNull())
        return text;
    // The file changed after it was looked at, and the bytes there may be
    // another card's: it is read again, whatever a read scope holds, and the
    // card's bytes are taken from that reading.
    QByteArray fileText;
    const Store::Found found = d->find(contact, &fileText);
    if (!fileText.isNull()) {
        const FileEntry::Slot &slot = found.entry->cards.at(found.index);
        return fileText.mid(slot.offset, slot.length);
    }
    // Answered from the last whole reading of a file still half-written: the
    // card's bytes are there only when the writer has not reached them yet.
    text = readSlot(found);
    if (!text.isNull())
        return text;
    throw KeyNotFoundException(QStringLiteral("The card %1 cannot be read.").arg(contact.UniqueID()));
}
