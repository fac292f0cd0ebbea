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
#include <QThread>
#include <QScopeGuard>
#include <QSet>
#include <QStringDecoder>

#include <algorithm>
#include <atomic>
#include <limits>
#include <optional>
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
    FileSignature halfWritten;
    qint64 halfWrittenSince = 0;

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
    // With keepText, text keeps what the cards' offsets count in. With
    // sameAs (the hash of the bytes of the file's last reading), bytes that
    // hash alike are not parsed again (sameBytes).
    FileRead(const QString &path, const QString &inBook, bool keepText = false,
             std::optional<size_t> sameAs = std::nullopt)
        : file(path), relative(inBook), myKeepText(keepText), mySameAs(sameAs)
    {
    }

    QString file;
    QString relative; // the file's path in the book
    bool present = false; // a regular file is at the path
    bool cutOff = false; // the text does not end where a card ends: empty, or cut off in a card
    bool sameBytes = false; // the file holds what its last reading held: entry has only its signature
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
        entry.settled = !changedWhileRead
                        && std::max(entry.signature.modified, entry.signature.changed) + kSettleNanoseconds < nowNanoseconds();
        // A file is looked at again and again until it has settled; the
        // same bytes are parsed once.
        entry.bytesHash = qHash(QByteArrayView(bytes));
        if (mySameAs && *mySameAs == entry.bytesHash) {
            sameBytes = true;
            myFinished = true;
            return;
        }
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
            // A writer may have cut or rewritten the file while it was read:
            // such a reading is of no settled file, however old the file
            // looked before.
            struct stat after;
            FileSignature now;
            if (::fstat(fd, &after) == 0)
                signatureFrom(after, now);
            changedWhileRead = !(now == entry.signature) || got != st.st_size;
        }
        ::close(fd);
        return outcome;
    }

    bool myKeepText;
    std::optional<size_t> mySameAs;
    bool changedWhileRead = false;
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

// What a look at a file answers: the file's reading (none when the file is
// gone), and whether that is the last whole reading of a file that holds
// something else now (being written, or read again on the side).
struct Looked
{
    std::optional<FileEntry> entry;
    bool lastWhole = false;
};

// A file larger than this that read whole before is read again on the side
// when it changes: the pages meanwhile answer from its last whole reading.
constexpr qsizetype kReadAsideSize = 256 * 1024;

} // namespace

struct AddressBook::Store : QEnableSharedFromThis<AddressBook::Store>
{
    // Guards what follows. It is held only to look things up and to put a
    // reading in; no file is read, parsed or waited for while it is held, so
    // that no page waits for another page's file.
    QMutex lock;
    QString location;
    QHash<QString, FileEntry> files;
    // The files a thread is reading now: one reader per file, the others
    // answer from its last reading meanwhile.
    QSet<QString> reading;
    QStringList order; // the files of the last scan
    QList<Item> items; // the cards of the last scan
    QHash<QString, int> itemByUniqueID;
    std::function<void()> readHook;
    std::function<void(const QString &)> parsedHook;
    bool scanning = false;

    // A read scope belongs to its thread: what the thread looked at in it.
    struct ThreadScope
    {
        int depth = 0;
        QHash<QString, Looked> seen;
        bool scanned = false;
    };
    QHash<Qt::HANDLE, ThreadScope> scopes;

    std::atomic<bool> locationIsFolder = false; // as the last listing found it
    QStringList unreadableFolders;  // as the last listing found them

    QString relativePath(const QString &file) const
    {
        if (locationIsFolder && file.startsWith(location + QLatin1Char('/')))
            return file.mid(location.size() + 1);
        return QFileInfo(file).fileName();
    }

    // Under the lock: the calling thread's read scope, if it is in one.
    ThreadScope *scopeLocked()
    {
        auto it = scopes.find(QThread::currentThreadId());
        return it == scopes.end() ? nullptr : &*it;
    }

    // Under the lock: what the look answers, noted for the thread's scope.
    Looked rememberLocked(const QString &file, Looked looked)
    {
        if (ThreadScope *scope = scopeLocked())
            scope->seen.insert(file, looked);
        return looked;
    }

    // Is this reading of a file one made while the file was being written?
    // It reads empty or ends inside a card, where it ended whole before, or
    // it lacks a card that the last reading held (it may have been caught
    // cut right after a card). A file that stays so for a while is what it
    // holds, and one that ended so before was made so.
    static bool seemsHalfWritten(const FileRead &read, const FileEntry &kept)
    {
        if (!read.present || kept.cards.isEmpty())
            return false;
        if (read.cutOff && kept.whole)
            return true;
        return std::any_of(kept.cards.cbegin(), kept.cards.cend(),
                           [&read](const FileEntry::Slot &slot) { return read.entry.indexOf(slot.key) < 0; });
    }

    // Has the kept reading's file been seen half-written in this state for
    // long enough to be taken for what it holds?
    static bool halfWrittenForAWhile(const FileEntry &kept, const FileSignature &sig)
    {
        return kept.halfWritten == sig && kept.halfWrittenSince + kSettleNanoseconds < nowNanoseconds();
    }

    // Does the kept reading answer for the file as it is now, without
    // reading it? lastWhole tells whether it is the reading of another
    // state of the file (one found half-written and not yet settled).
    static bool answersFor(const FileEntry &kept, const FileSignature &sig, bool &lastWhole)
    {
        lastWhole = false;
        if (kept.signature == sig && kept.settled)
            return true;
        lastWhole = kept.halfWritten == sig && !halfWrittenForAWhile(kept, sig);
        return lastWhole;
    }

    // Under the lock: puts a reading of the file in, unless it seems made
    // while the file was being written; then the last whole reading stays
    // and answers, until the same state of the file is read again once it
    // has settled. (One look at a file that changed a moment ago cannot tell:
    // a look during a truncation may even find it empty with its times not
    // yet changed.)
    // The reading it replaces goes to dropped, to be freed once the lock is
    // given back (a large one takes a while).
    Looked takeLocked(FileRead &read, QByteArray *text, QList<FileEntry> &dropped)
    {
        const QString &file = read.file;
        if (!read.present) {
            if (auto gone = files.find(file); gone != files.end()) {
                dropped << std::move(*gone);
                files.erase(gone);
            }
            return rememberLocked(file, {});
        }
        auto kept = files.find(file);
        if (kept != files.end()) {
            if (read.sameBytes) {
                kept->signature = read.entry.signature;
                kept->settled = read.entry.settled;
                kept->halfWritten = FileSignature();
                kept->halfWrittenSince = 0;
                if (!text)
                    return rememberLocked(file, {*kept, false});
            } else {
                if (seemsHalfWritten(read, *kept) && !(read.entry.settled && halfWrittenForAWhile(*kept, read.entry.signature))) {
                    if (!(kept->halfWritten == read.entry.signature)) {
                        kept->halfWritten = read.entry.signature;
                        kept->halfWrittenSince = nowNanoseconds();
                    }
                    kept->settled = false; // looked at again once it has settled
                    return rememberLocked(file, {*kept, true});
                }
            }
        }
        if (text)
            *text = std::move(read.text);
        if (kept != files.end())
            dropped << std::move(*kept);
        return rememberLocked(file, {*files.insert(file, std::move(read.entry)), false});
    }

    // Reads the file again on a thread of its own and puts the reading in
    // when it is done; the caller holds the file's turn to read, which ends
    // there.
    void readAside(const QString &file, size_t lastBytes)
    {
        const QSharedPointer<Store> self = sharedFromThis();
        SideBySide::Later([self, file, relative = relativePath(file), lastBytes] {
            FileRead read(file, relative, false, lastBytes);
            read.readAndParse(kNoPieces);
            self->parsed(read);
            QList<FileEntry> dropped;
            const QMutexLocker locked(&self->lock);
            self->reading.remove(file);
            self->takeLocked(read, nullptr, dropped);
        });
    }

    // Tells the hook (outside the lock) that a file was parsed.
    void parsed(const FileRead &read)
    {
        if (read.sameBytes || !read.present)
            return;
        std::function<void(const QString &)> hook;
        {
            const QMutexLocker locked(&lock);
            hook = parsedHook;
        }
        if (hook)
            hook(read.file);
    }

    // The file as it is now, read again when it changed; no entry when it is
    // gone. A file caught half-written, or being read by another thread, is
    // answered at once from its last whole reading; so is a large file that
    // changed, which is read again on the side. With text, the file is read
    // anew whatever was read before, and text is what that reading's cards
    // count their offsets in (null when the last whole reading answers).
    Looked load(const QString &file, QByteArray *text = nullptr)
    {
        if (text)
            *text = QByteArray();
        std::optional<FileEntry> kept;
        {
            const QMutexLocker locked(&lock);
            if (const ThreadScope *scope = scopeLocked(); scope && !text) {
                auto seen = scope->seen.constFind(file);
                if (seen != scope->seen.constEnd())
                    return *seen;
            }
            auto it = files.constFind(file);
            if (it != files.constEnd())
                kept = *it;
        }
        FileSignature sig;
        const bool there = signatureOf(file, sig);
        bool mine = false;
        {
            const QMutexLocker locked(&lock);
            bool lastWhole = false;
            if (kept && !text && there && answersFor(*kept, sig, lastWhole))
                return rememberLocked(file, {kept, lastWhole});
            if (kept && !text && there && reading.contains(file))
                return rememberLocked(file, {kept, true});
            if (!reading.contains(file)) {
                reading.insert(file);
                mine = true;
            }
        }
        // (a file that was large is read aside even when it looks small for
        // a moment: a writer may be filling it again)
        if (mine && kept && !text && there && kept->whole && !kept->cards.isEmpty()
            && std::max(sig.size, kept->signature.size) > kReadAsideSize) {
            readAside(file, kept->bytesHash);
            const QMutexLocker locked(&lock);
            return rememberLocked(file, {kept, true});
        }
        FileRead read(file, relativePath(file), text != nullptr,
                      kept && !text ? std::optional<size_t>(kept->bytesHash) : std::nullopt);
        try {
            read.readAndParse(kNoPieces);
            parsed(read);
        } catch (...) {
            const QMutexLocker locked(&lock);
            if (mine)
                reading.remove(file);
            throw;
        }
        QList<FileEntry> dropped;
        const QMutexLocker locked(&lock);
        if (mine)
            reading.remove(file);
        return takeLocked(read, text, dropped);
    }

    QStringList listFiles(QStringList &unreadable)
    {
        const QFileInfo where(location);
        const bool folder = where.isDir();
        locationIsFolder = folder;
        QStringList found;
        if (where.isFile()) {
            found << where.absoluteFilePath();
        } else if (folder) {
            if (!isReadableFolder(location))
                unreadable << location;
            // Folders are listed too: one that cannot be read would be passed
            // over without a word, and the owner would miss its contacts.
            QDirIterator it(location, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
            while (it.hasNext()) {
                const QString path = it.next();
                const QFileInfo info = it.fileInfo();
                if (info.isDir()) {
                    if (!info.isSymLink() && !isReadableFolder(path))
                        unreadable << relativePath(path);
                } else if (path.endsWith(QLatin1String(".vcf"), Qt::CaseInsensitive)
                           || path.endsWith(QLatin1String(".vcard"), Qt::CaseInsensitive)) {
                    found << path;
                }
            }
            found.sort();
            unreadable.sort();
        }
        return found;
    }

    void scan()
    {
        std::function<void()> hook;
        QHash<QString, FileEntry> known;
        QSet<QString> seen;
        {
            const QMutexLocker locked(&lock);
            ThreadScope *scope = scopeLocked();
            if (scope && scope->scanned)
                return;
            // The hook may let other events run while the files are read,
            // and one of them may ask for the cards; another thread may ask
            // too: they get what the last scan found.
            if (scanning)
                return;
            scanning = true;
            hook = readHook;
            known = files;
            if (scope)
                for (auto it = scope->seen.cbegin(); it != scope->seen.cend(); ++it)
                    seen.insert(it.key());
        }
        std::vector<FileRead> reads;
        std::vector<bool> mine;
        const auto done = qScopeGuard([&] {
            const QMutexLocker locked(&lock);
            scanning = false;
            for (size_t i = 0; i < reads.size(); ++i)
                if (mine[i])
                    reading.remove(reads[i].file);
        });
        QStringList unreadable;
        const QStringList found = listFiles(unreadable);

        // The files that changed since they were read, or were never read,
        // are read side by side; the others cost one look each. A large file
        // that read whole before is read on the side.
        for (const QString &file : found) {
            auto it = known.constFind(file);
            FileSignature sig;
            bool lastWhole = false;
            if (it != known.constEnd()
                && (seen.contains(file) || (signatureOf(file, sig) && answersFor(*it, sig, lastWhole))))
                continue;
            bool claimed = false;
            {
                const QMutexLocker locked(&lock);
                if (it != known.constEnd() && reading.contains(file))
                    continue;
                if (!reading.contains(file)) {
                    reading.insert(file);
                    claimed = true;
                }
            }
            if (claimed && it != known.constEnd() && it->whole && !it->cards.isEmpty()
                && std::max(sig.size, it->signature.size) > kReadAsideSize) {
                readAside(file, it->bytesHash);
                continue;
            }
            reads.emplace_back(file, relativePath(file), false,
                               it != known.constEnd() ? std::optional<size_t>(it->bytesHash) : std::nullopt);
            mine.push_back(claimed);
        }
        known = QHash<QString, FileEntry>(); // so that files is not copied when it changes below
        readSideBySide(reads, hook);
        for (const FileRead &read : reads)
            parsed(read);

        QList<FileEntry> dropped;
        const QMutexLocker locked(&lock);
        const QSet<QString> present(found.cbegin(), found.cend());
        for (auto it = files.begin(); it != files.end();) {
            if (present.contains(it.key())) {
                ++it;
                continue;
            }
            dropped << std::move(*it);
            it = files.erase(it);
        }
        for (size_t i = 0; i < reads.size(); ++i) {
            if (mine[i])
                reading.remove(reads[i].file);
            mine[i] = false;
            // a pass over the book does not wait for a writer: a file caught
            // half-written keeps its last whole reading
            takeLocked(reads[i], nullptr, dropped);
        }
        QList<Item> next;
        QHash<QString, int> byUniqueID;
        next.reserve(std::max(items.size(), found.size()));
        byUniqueID.reserve(std::max(items.size(), found.size()));
        for (const QString &file : found) {
            auto e = files.constFind(file);
            if (e == files.constEnd())
                continue;
            const QString relative = relativePath(file);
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
        unreadableFolders = unreadable;
        if (ThreadScope *scope = scopeLocked())
            scope->scanned = true;
    }

    // Reads and parses the files side by side, a large file in pieces,
    // while the hook lets the event loop run. What comes out depends on the
    // files alone, never on the number of threads.
    static void readSideBySide(std::vector<FileRead> &reads, const std::function<void()> &readHook)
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
        FileEntry entry;
        int index = -1;
        QString file;
        bool lastWhole = false;
    };

    bool inScope()
    {
        const QMutexLocker locked(&lock);
        return scopeLocked() != nullptr;
    }

    // With text, the files are read anew and text is the one the card's
    // offsets count in (see load).
    Found find(const AddressBookContact &contact, QByteArray *text = nullptr)
    {
        const QString file = contact.File();
        const Looked looked = load(file, text);
        if (looked.entry) {
            const int index = looked.entry->indexOf(contact.Key());
            if (index >= 0)
                return {*looked.entry, index, file, looked.lastWhole};
        }
        // The card may have moved to another file.
        if (!inScope()) {
            scan();
            std::optional<Item> item;
            {
                const QMutexLocker locked(&lock);
                auto it = itemByUniqueID.constFind(contact.UniqueID());
                if (it != itemByUniqueID.constEnd())
                    item = items.at(*it);
            }
            if (item) {
                const Looked moved = load(item->file, text);
                if (moved.entry) {
                    const int index = moved.entry->indexOf(item->key);
                    if (index >= 0)
                        return {*moved.entry, index, item->file, moved.lastWhole};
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
    d->scan();
    const QMutexLocker locked(&d->lock);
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
    d->scan();
    QList<Item> items;
    {
        const QMutexLocker locked(&d->lock);
        items = d->items;
    }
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
    d->scan();
    const QMutexLocker locked(&d->lock);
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
    d->scan();
    const QMutexLocker locked(&d->lock);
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


void AddressBook::SetParsedHook(std::function<void(const QString &)> hook)
{
    const QMutexLocker locked(&d->lock);
    d->parsedHook = std::move(hook);
}

AddressBook::ReadScope::ReadScope(const AddressBook &book) : d(book.d)
{
    const QMutexLocker locked(&d->lock);
    ++d->scopes[QThread::currentThreadId()].depth;
}

AddressBook::ReadScope::~ReadScope()
{
    // what the scope saw may be the last of a large reading: freed unlocked
    Store::ThreadScope ended;
    const QMutexLocker locked(&d->lock);
    auto it = d->scopes.find(QThread::currentThreadId());
    if (it != d->scopes.end() && --it->depth == 0) {
        ended = std::move(*it);
        d->scopes.erase(it);
    }
}

QSharedPointer<const AddressBookCard> AddressBook::CurrentCard(const AddressBookContact &contact) const
{
    const Store::Found found = d->find(contact);
    return found.entry.cards.at(found.index).card;
}

QString AddressBook::CurrentFile(const AddressBookContact &contact) const
{
    const Store::Found found = d->find(contact);
    return found.lastWhole ? QString() : found.file;
}

QByteArray AddressBook::CurrentCardText(const AddressBookContact &contact) const
{
    // The card's bytes where the file held them when it was read, if they
    // are still those.
    const auto readSlot = [](const Store::Found &found) {
        const FileEntry &e = found.entry;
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
    const Store::Found first = d->find(contact);
    QByteArray text = readSlot(first);
    if (!text.isNull())
        return text;
    // A large file is not read again for one card: it is read on the side,
    // and the card's bytes are there once that reading is in.
    if (first.lastWhole || first.entry.signature.size > kReadAsideSize)
        return QByteArray();
    // The file changed after it was looked at, and the bytes there may be
    // another card's: it is read again, whatever a read scope holds, and the
    // card's bytes are taken from that reading.
    QByteArray fileText;
    const Store::Found found = d->find(contact, &fileText);
    if (!fileText.isNull()) {
        const FileEntry::Slot &slot = found.entry.cards.at(found.index);
        return fileText.mid(slot.offset, slot.length);
    }
    // Answered from the last whole reading of a file still half-written: the
    // card's bytes are there only when the writer has not reached them yet.
    return readSlot(found);
}
