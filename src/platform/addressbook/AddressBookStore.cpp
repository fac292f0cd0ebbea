#include "AddressBookStore.h"

#include "AddressBookCard.h"
#include "AddressBookContact.h"
#include "AddressBookFileRead.h"

#include "platform/framework/RuntimeException.h"
#include "platform/framework/SideBySide.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>
#include <QScopeGuard>
#include <QThread>

#include <algorithm>

#include <fcntl.h>
#include <unistd.h>

namespace {

// Can this process list the folder and reach what it holds?
bool isReadableFolder(const QString &path)
{
    return ::faccessat(AT_FDCWD, QFile::encodeName(path).constData(), R_OK | X_OK, AT_EACCESS) == 0;
}

} // namespace

QString AddressBook::Store::relativePath(const QString &file) const
{
    if (locationIsFolder && file.startsWith(location + QLatin1Char('/')))
        return file.mid(location.size() + 1);
    return QFileInfo(file).fileName();
}

AddressBook::Store::ThreadScope *AddressBook::Store::scopeLocked()
{
    auto it = scopes.find(QThread::currentThreadId());
    return it == scopes.end() ? nullptr : &*it;
}

AddressBook::Store::Looked AddressBook::Store::rememberLocked(const QString &file, Looked looked)
{
    if (ThreadScope *scope = scopeLocked())
        scope->seen.insert(file, looked);
    return looked;
}

bool AddressBook::Store::seemsHalfWritten(const AddressBookFileRead &read, const AddressBookFileEntry &kept)
{
    if (!read.present || kept.cards.isEmpty())
        return false;
    if (read.cutOff && kept.whole)
        return true;
    return std::any_of(kept.cards.cbegin(), kept.cards.cend(),
                       [&read](const AddressBookFileEntry::Slot &slot) { return read.entry.indexOf(slot.key) < 0; });
}

bool AddressBook::Store::halfWrittenForAWhile(const AddressBookFileEntry &kept, const FileSignature &sig)
{
    return kept.halfWritten == sig && kept.halfWrittenSince + AddressBookFileRead::kSettleNanoseconds < AddressBookFileRead::NowNanoseconds();
}

bool AddressBook::Store::answersFor(const AddressBookFileEntry &kept, const FileSignature &sig, bool &lastWhole)
{
    lastWhole = false;
    if (kept.signature == sig && kept.settled)
        return true;
    lastWhole = kept.halfWritten == sig && !halfWrittenForAWhile(kept, sig);
    return lastWhole;
}

AddressBook::Store::Looked AddressBook::Store::takeLocked(AddressBookFileRead &read, QByteArray *text,
                                                         QList<AddressBookFileEntry> &dropped)
{
    bool lastWhole = false;
    const AddressBookFileEntry *answer = putLocked(read, text, dropped, lastWhole);
    return rememberLocked(read.file, answer ? Looked{*answer, lastWhole} : Looked{});
}

const AddressBookFileEntry *AddressBook::Store::putLocked(AddressBookFileRead &read, QByteArray *text,
                                                          QList<AddressBookFileEntry> &dropped, bool &lastWhole)
{
    lastWhole = false;
    const QString &file = read.file;
    if (!read.present) {
        if (auto gone = files.find(file); gone != files.end()) {
            dropped << std::move(*gone);
            files.erase(gone);
            ++changes;
        }
        return nullptr;
    }
    auto kept = files.find(file);
    if (kept != files.end()) {
        if (read.sameBytes) {
            kept->signature = read.entry.signature;
            kept->settled = read.entry.settled;
            kept->halfWritten = FileSignature();
            kept->halfWrittenSince = 0;
            if (!text)
                return &*kept;
        } else {
            if (seemsHalfWritten(read, *kept) && !(read.entry.settled && halfWrittenForAWhile(*kept, read.entry.signature))) {
                if (!(kept->halfWritten == read.entry.signature)) {
                    kept->halfWritten = read.entry.signature;
                    kept->halfWrittenSince = AddressBookFileRead::NowNanoseconds();
                }
                kept->settled = false; // looked at again once it has settled
                lastWhole = true;
                return &*kept;
            }
        }
    }
    if (text)
        *text = std::move(read.text);
    if (kept != files.end())
        dropped << std::move(*kept);
    read.entry.taken = ++changes;
    return &*files.insert(file, std::move(read.entry));
}

void AddressBook::Store::readAside(const QString &file, size_t lastBytes)
{
    const QSharedPointer<Store> self = sharedFromThis();
    SideBySide::Later([self, file, relative = relativePath(file), lastBytes] {
        AddressBookFileRead read(file, relative, false, lastBytes);
        read.readAndParse(AddressBookFileRead::kNoPieces);
        self->parsed(read);
        QList<AddressBookFileEntry> dropped;
        const QMutexLocker locked(&self->lock);
        self->reading.remove(file);
        self->takeLocked(read, nullptr, dropped);
    });
}

void AddressBook::Store::parsed(const AddressBookFileRead &read)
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

AddressBook::Store::Looked AddressBook::Store::load(const QString &file, QByteArray *text)
{
    if (text)
        *text = QByteArray();
    {
        const QMutexLocker locked(&lock);
        const ThreadScope *scope = scopeLocked();
        if (scope && !text) {
            auto seen = scope->seen.constFind(file);
            if (seen != scope->seen.constEnd())
                return *seen;
            // A reading that a scan in this scope saw answers without a look
            // at its file, unless it answers as a last whole reading (found
            // half-written, or being read again): a look tells that.
            auto it = files.constFind(file);
            if (it != files.constEnd() && scope->scanned && it->taken <= scope->scannedAt
                && it->halfWritten == FileSignature() && !reading.contains(file))
                return rememberLocked(file, {*it, false});
        }
    }
    FileSignature sig;
    const bool there = SignatureOf(file, sig);
    std::optional<AddressBookFileEntry> kept;
    bool mine = false;
    {
        const QMutexLocker locked(&lock);
        // The reading as it is now, not as it was before the look: another
        // thread may have put the file's new state in meanwhile, and a large
        // file is not read again for a change already read.
        if (auto it = files.constFind(file); it != files.constEnd())
            kept = *it;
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
    AddressBookFileRead read(file, relativePath(file), text != nullptr,
                  kept && !text ? std::optional<size_t>(kept->bytesHash) : std::nullopt);
    try {
        read.readAndParse(AddressBookFileRead::kNoPieces);
        parsed(read);
    } catch (...) {
        const QMutexLocker locked(&lock);
        if (mine)
            reading.remove(file);
        throw;
    }
    QList<AddressBookFileEntry> dropped;
    const QMutexLocker locked(&lock);
    if (mine)
        reading.remove(file);
    return takeLocked(read, text, dropped);
}

QStringList AddressBook::Store::listFiles(QStringList &unreadable)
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

void AddressBook::Store::scan()
{
    std::function<void()> hook;
    std::function<void()> onListed;
    QHash<QString, AddressBookFileEntry> known;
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
        scanner = QThread::currentThread();
        hook = readHook;
        onListed = listedHook;
        known = files;
        if (scope)
            for (auto it = scope->seen.cbegin(); it != scope->seen.cend(); ++it)
                seen.insert(it.key());
    }
    std::vector<AddressBookFileRead> reads;
    std::vector<bool> mine;
    const auto done = qScopeGuard([&] {
        const QMutexLocker locked(&lock);
        scanning = false;
        scanner = nullptr;
        scanEnded.wakeAll();
        for (size_t i = 0; i < reads.size(); ++i)
            if (mine[i])
                reading.remove(reads[i].file);
    });
    QStringList unreadable;
    const QStringList found = listFiles(unreadable);
    if (onListed)
        onListed();

    // The files that changed since they were read, or were never read,
    // are read side by side; the others cost one look each. A large file
    // that read whole before is read on the side. The files to read are
    // claimed at once: a book of many files is not locked for each.
    struct Changed
    {
        const QString *file;
        QHash<QString, AddressBookFileEntry>::const_iterator known;
        FileSignature sig;
        bool claimed = false;
    };
    std::vector<Changed> changed;
    changed.reserve(size_t(found.size()));
    for (const QString &file : found) {
        auto it = known.constFind(file);
        FileSignature sig;
        bool lastWhole = false;
        if (it != known.constEnd()
            && (seen.contains(file) || (SignatureOf(file, sig) && answersFor(*it, sig, lastWhole))))
            continue;
        changed.push_back({&file, it, sig});
    }
    {
        const QMutexLocker locked(&lock);
        for (Changed &c : changed) {
            if (reading.contains(*c.file))
                continue;
            reading.insert(*c.file);
            c.claimed = true;
        }
    }
    reads.reserve(changed.size());
    mine.reserve(changed.size());
    for (const Changed &c : changed) {
        const bool wasRead = c.known != known.constEnd();
        if (wasRead && !c.claimed)
            continue;
        if (c.claimed && wasRead && c.known->whole && !c.known->cards.isEmpty()
            && std::max(c.sig.size, c.known->signature.size) > kReadAsideSize) {
            readAside(*c.file, c.known->bytesHash);
            continue;
        }
        reads.emplace_back(*c.file, relativePath(*c.file), false,
                           wasRead ? std::optional<size_t>(c.known->bytesHash) : std::nullopt);
        mine.push_back(c.claimed);
    }
    changed = {};
    known = QHash<QString, AddressBookFileEntry>(); // so that files is not copied when it changes below
    readSideBySide(reads, hook);
    for (const AddressBookFileRead &read : reads)
        parsed(read);

    QList<AddressBookFileEntry> dropped;
    const QMutexLocker locked(&lock);
    const QSet<QString> present(found.cbegin(), found.cend());
    for (auto it = files.begin(); it != files.end();) {
        if (present.contains(it.key())) {
            ++it;
            continue;
        }
        dropped << std::move(*it);
        it = files.erase(it);
        ++changes;
    }
    files.reserve(files.size() + qsizetype(reads.size()));
    for (size_t i = 0; i < reads.size(); ++i) {
        if (mine[i])
            reading.remove(reads[i].file);
        mine[i] = false;
        // a pass over the book does not wait for a writer: a file caught
        // half-written keeps its last whole reading
        bool lastWhole = false;
        putLocked(reads[i], nullptr, dropped, lastWhole);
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
    listedAgo.start();
    if (ThreadScope *scope = scopeLocked()) {
        scope->scanned = true;
        scope->scannedAt = changes;
    }
}

void AddressBook::Store::listAgain()
{
    {
        QMutexLocker locked(&lock);
        if (scanning && scanner != QThread::currentThread()) {
            // A listing takes a few milliseconds a thousand files; a scan
            // that also reads many changed files is not waited out.
            const QDeadlineTimer deadline(kListingWaitMs);
            while (scanning && scanEnded.wait(&lock, deadline)) {
            }
            return;
        }
    }
    // (returns at once when this thread's scope listed the book already)
    scan();
}

void AddressBook::Store::readSideBySide(std::vector<AddressBookFileRead> &reads, const std::function<void()> &readHook)
{
    SideBySide::Run(int(reads.size()), [&reads](int i) { reads[size_t(i)].readAndParse(AddressBookFileRead::kPieceSize); }, readHook);
    struct PieceRef
    {
        AddressBookFileRead *read;
        int piece;
    };
    std::vector<PieceRef> pieces;
    for (AddressBookFileRead &read : reads)
        for (int p = 0; p < read.pieceCount(); ++p)
            pieces.push_back({&read, p});
    SideBySide::Run(int(pieces.size()), [&pieces](int i) { pieces[size_t(i)].read->parsePiece(pieces[size_t(i)].piece); },
                  readHook);
    // a file whose cut fell inside a card is read again whole
    std::vector<AddressBookFileRead *> whole;
    for (AddressBookFileRead &read : reads)
        if (read.pieceCount() > 0 && !read.piecesFit())
            whole.push_back(&read);
    SideBySide::Run(int(whole.size()), [&whole](int i) { whole[size_t(i)]->parseWhole(); }, readHook);
    // the files read in pieces are put together here; the others were
    // on their threads
    for (AddressBookFileRead &read : reads)
        if (read.present && !read.finished())
            read.finish();
}

AddressBook::Store::Found AddressBook::Store::find(const AddressBookContact &contact, QByteArray *text)
{
    const QString file = contact.File();
    const Looked looked = load(file, text);
    if (looked.entry) {
        const int index = looked.entry->indexOf(contact.Key());
        if (index >= 0)
            return {*looked.entry, index, file, looked.lastWhole};
    }
    // Sync tools and editors move cards to other files and rename files: the
    // card is looked for where the last listing found it. A listing that
    // found it where it is no longer is made again at once; one that did not
    // find it stands for a while, shared by every thread.
    for (int listed = 0;; ++listed) {
        std::optional<Item> item;
        bool stale = false;
        {
            const QMutexLocker locked(&lock);
            auto it = itemByUniqueID.constFind(contact.UniqueID());
            if (it != itemByUniqueID.constEnd())
                item = items.at(*it);
            stale = !listedAgo.isValid() || listedAgo.hasExpired(kListingStandsMs);
        }
        if (item) {
            if (item->file != file || item->key != contact.Key()) {
                const Looked moved = load(item->file, text);
                if (moved.entry) {
                    const int index = moved.entry->indexOf(item->key);
                    if (index >= 0)
                        return {*moved.entry, index, item->file, moved.lastWhole, true};
                }
            }
            stale = true;
        }
        // A listing awaited on another thread may have been made before the
        // card moved: one more is made then.
        if (listed == 2 || !stale)
            break;
        listAgain();
    }
    throw KeyNotFoundException(
        QStringLiteral("The card %1 is no longer in the address book.").arg(contact.UniqueID()));
}
