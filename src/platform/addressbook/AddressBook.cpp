#include "AddressBook.h"

#include "AddressBookCard.h"
#include "AddressBookContact.h"
#include "AddressBookGroup.h"
#include "VCardParser.h"

#include "platform/framework/RuntimeException.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QStringDecoder>

#include <algorithm>
#include <optional>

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
    quint64 checkedIn = 0; // the epoch of the last look at the file
    qsizetype base = 0;
    bool converted = false;
    QList<Slot> cards;
    QHash<QString, int> byKey; // only for files of many cards
    QStringList problems;
    QStringList notices;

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
    QString location;
    QHash<QString, FileEntry> files;
    QStringList order; // the files of the last scan
    QList<Item> items; // the cards of the last scan
    QHash<QString, int> itemByUniqueID;
    quint64 epoch = 1;
    int scopes = 0;
    quint64 scannedIn = 0;
    std::function<void()> readHook;

    bool locationIsFolder = false; // as the last listing found it
    QStringList unreadableFolders;  // as the last listing found them

    QString relativePath(const QString &file) const
    {
        if (locationIsFolder && file.startsWith(location + QLatin1Char('/')))
            return file.mid(location.size() + 1);
        return QFileInfo(file).fileName();
    }

    static void parse(const QString &file, const QString &relative, FileEntry &e)
    {
        QFile f(file);
        if (!f.open(QIODevice::ReadOnly)) {
            e.problems << relative + QStringLiteral(": the file cannot be opened");
            return;
        }
        const QByteArray text = textOf(f.readAll(), e.base, e.converted);
        bool otherText = false;
        int cardsSeen = 0;
        int withoutUid = 0;
        QSet<QString> uids;
        VCardParser::Parse(
            text,
            [&](VCardParser::Card &c) {
                ++cardsSeen;
                if (!c.error.isEmpty()) {
                    e.problems << relative + QStringLiteral(": ") + c.error;
                    return;
                }
                auto card = QSharedPointer<const AddressBookCard>::create(c.properties);
                if (card->droppedCategories > 0)
                    e.notices << QStringLiteral("Left out %1 categories beyond the first %2 of the card '%3' in %4")
                                     .arg(card->droppedCategories)
                                     .arg(AddressBookCard::kMaxCategories)
                                     .arg(nameOf(*card), relative);
                QString key = card->uid;
                if (key.isEmpty() || uids.contains(key))
                    key = QStringLiteral("#") + QString::number(++withoutUid);
                else
                    uids.insert(key);
                const size_t textHash = qHash(QByteArrayView(text).sliced(c.offset, c.length));
                e.cards << FileEntry::Slot{key, c.offset, c.length, textHash, card};
            },
            &otherText);
        if (cardsSeen == 0 && otherText)
            e.problems << relative + QStringLiteral(": the file holds no vCard");
        if (e.cards.size() > 16)
            for (int i = 0; i < e.cards.size(); ++i)
                e.byKey.insert(e.cards.at(i).key, i);
    }

    // The file as it is now, read again when it changed; null when it is gone.
    // wasRead tells whether it had to be read.
    const FileEntry *load(const QString &file, bool *wasRead = nullptr)
    {
        if (wasRead)
            *wasRead = false;
        auto it = files.find(file);
        if (it != files.end() && scopes > 0 && it->checkedIn == epoch)
            return &*it;
        FileSignature sig;
        if (!AddressBook::SignatureOf(file, sig)) {
            if (it != files.end())
                files.erase(it);
            return nullptr;
        }
        if (it != files.end() && it->signature == sig && it->settled) {
            it->checkedIn = epoch;
            return &*it;
        }
        FileEntry e;
        e.signature = sig;
        e.settled = std::max(sig.modified, sig.changed) + kSettleNanoseconds < nowNanoseconds();
        e.checkedIn = epoch;
        parse(file, relativePath(file), e);
        if (wasRead)
            *wasRead = true;
        return &*files.insert(file, std::move(e));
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
        const QStringList found = listFiles();
        const QSet<QString> present(found.cbegin(), found.cend());
        for (auto it = files.begin(); it != files.end();)
            it = present.contains(it.key()) ? std::next(it) : files.erase(it);
        QList<Item> next;
        QHash<QString, int> byUniqueID;
        for (const QString &file : found) {
            bool wasRead = false;
            const FileEntry *e = load(file, &wasRead);
            if (!e)
                continue;
            const QString relative = relativePath(file);
            for (int i = 0; i < e->cards.size(); ++i) {
                const QString &key = e->cards.at(i).key;
                QString uniqueID = key.startsWith(QLatin1Char('#')) ? QStringLiteral("file:") + relative + key : key;
                if (byUniqueID.contains(uniqueID))
                    uniqueID += QStringLiteral("#") + relative;
                if (byUniqueID.contains(uniqueID))
                    continue; // the same card twice in one file under a UID and a number: keep the first
                byUniqueID.insert(uniqueID, int(next.size()));
                next << Item{file, key, uniqueID, e->cards.at(i).card};
            }
            // the hook may let other events run: nothing here may point into the store
            if (wasRead && readHook)
                readHook();
        }
        order = found;
        items = std::move(next);
        itemByUniqueID = std::move(byUniqueID);
        scannedIn = epoch;
    }

    struct Found
    {
        const FileEntry *entry = nullptr;
        int index = -1;
        QString file;
    };

    Found find(const AddressBookContact &contact)
    {
        const QString file = contact.File();
        if (const FileEntry *e = load(file)) {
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
                if (const FileEntry *e = load(item.file)) {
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
    sig.size = st.st_size;
    sig.modified = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    sig.changed = qint64(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
    sig.inode = st.st_ino;
    return true;
}

QString AddressBook::Location() const { return d->location; }

bool AddressBook::Exists() const { return !d->location.isEmpty() && QFileInfo::exists(d->location); }

QList<AddressBookContact> AddressBook::Contacts() const
{
    d->scan();
    QList<AddressBookContact> contacts;
    contacts.reserve(d->items.size());
    for (const Item &item : std::as_const(d->items))
        if (!item.card->isGroup)
            contacts << AddressBookContact(*this, item.file, item.key, item.uniqueID);
    return contacts;
}

QList<AddressBookGroup> AddressBook::Groups() const
{
    d->scan();
    const QList<Item> items = d->items;
    QHash<QString, AddressBookContact> byUid; // MEMBER names a card by its UID
    QList<QPair<AddressBookContact, QSharedPointer<const AddressBookCard>>> contacts;
    for (const Item &item : items) {
        if (item.card->isGroup)
            continue;
        const AddressBookContact contact(*this, item.file, item.key, item.uniqueID);
        contacts << qMakePair(contact, item.card);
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

void AddressBook::SetReadHook(std::function<void()> hook) { d->readHook = std::move(hook); }

AddressBook::ReadScope::ReadScope(const AddressBook &book) : d(book.d)
{
    if (d->scopes++ == 0)
        ++d->epoch;
}

AddressBook::ReadScope::~ReadScope()
{
    if (--d->scopes == 0)
        ++d->epoch;
}

QSharedPointer<const AddressBookCard> AddressBook::CurrentCard(const AddressBookContact &contact) const
{
    const Store::Found found = d->find(contact);
    return found.entry->cards.at(found.index).card;
}

QString AddressBook::CurrentFile(const AddressBookContact &contact) const { return d->find(contact).file; }

QByteArray AddressBook::CurrentCardText(const AddressBookContact &contact) const
{
    for (int attempt = 0; attempt < 2; ++attempt) {
        const Store::Found found = d->find(contact);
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
        // The file changed after it was looked at, and the bytes there may be
        // another card's: read it again, whatever a read scope holds.
        d->files.remove(found.file);
    }
    throw KeyNotFoundException(QStringLiteral("The card %1 cannot be read.").arg(contact.UniqueID()));
}
