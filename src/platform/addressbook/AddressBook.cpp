/*
 * Answers the book's read-only questions from one shared Store. Each query first calls scan() so
 * that the file readings are up to date, then reads the Store's items, files or order under its
 * lock. An item pairs a parsed card with its file, key and unique ID, and contacts and groups are
 * built from these. Read scopes keep a per-thread nesting depth in the Store. Single-contact
 * lookups go through Store::find, whose result tells whether the answer came from the last whole
 * reading or from another file than the contact names.
 */
#include "AddressBook.h"

#include "AddressBookCard.h"
#include "AddressBookContact.h"
#include "AddressBookFileRead.h"
#include "AddressBookGroup.h"
#include "AddressBookStore.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutexLocker>
#include <QSet>
#include <QThread>

#include <algorithm>

#include <sys/stat.h>

// Copies of a book share this Store, so operator== is true only for books that share one Store,
// not merely for two books at the same location.
AddressBook::AddressBook() : d(QSharedPointer<Store>::create()) {}

AddressBook::AddressBook(const QString &location) : AddressBook()
{
    // An empty location stays empty; any other is made absolute here, so a relative path is
    // resolved against the current directory at construction time.
    if (!location.isEmpty())
        d->location = QFileInfo(location).absoluteFilePath();
}

bool AddressBook::SignatureOf(const QString &path, FileSignature &sig)
{
    struct stat st;
    // A failed stat, or a path that is not a regular file (a folder, a device), returns false and
    // leaves sig untouched.
    if (::stat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    AddressBookFileRead::SignatureFrom(st, sig);
    return true;
}

QString AddressBook::Location() const { return d->location; }

bool AddressBook::Exists() const { return !d->location.isEmpty() && QFileInfo::exists(d->location); }

QList<AddressBookContact> AddressBook::Contacts() const { return Contacts(nullptr); }

QList<AddressBookContact> AddressBook::Contacts(QList<QSharedPointer<const AddressBookCard>> *cards) const
{
    // scan() is called before the locker is made, so this method does not hold the lock while it
    // runs.
    d->scan();
    const QMutexLocker locked(&d->lock);
    QList<AddressBookContact> contacts;
    contacts.reserve(d->items.size());
    // The caller's list is cleared and then filled in step with contacts, so index i of both lists
    // names the same card.
    if (cards)
        cards->clear();
    for (const Store::Item &item : std::as_const(d->items)) {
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
    // The item list is copied under the lock and the lock is then released, so building the groups
    // below does not hold it.
    QList<Store::Item> items;
    {
        const QMutexLocker locked(&d->lock);
        items = d->items;
    }
    // MEMBER names a card by its UID: the map is made only when a group card names members
    const bool membersNamed = std::any_of(items.cbegin(), items.cend(), [](const Store::Item &item) {
        return item.card->isGroup && !item.card->memberUids.isEmpty();
    });
    QHash<QString, AddressBookContact> byUid;
    QList<QPair<AddressBookContact, QSharedPointer<const AddressBookCard>>> contacts;
    contacts.reserve(items.size());
    for (const Store::Item &item : items) {
        if (item.card->isGroup)
            continue;
        // only cards with categories are read for them below
        if (!membersNamed && item.card->categories.isEmpty())
            continue;
        const AddressBookContact contact(*this, item.file, item.key, item.uniqueID);
        contacts << qMakePair(contact, item.card);
        if (!membersNamed)
            continue;
        // Both the card's own UID and its unique ID are registered under their normalized form.
        // The first contact in file order to claim an ID keeps it, so a later card with the same
        // UID does not take over the membership.
        for (const QString &id : {item.card->uid, item.uniqueID}) {
            const QString normalized = AddressBookCard::NormalizedUid(id);
            if (!normalized.isEmpty() && !byUid.contains(normalized))
                byUid.insert(normalized, contact);
        }
    }
    QList<AddressBookGroup> groups;
    for (const Store::Item &item : items) {
        if (!item.card->isGroup)
            continue;
        QList<AddressBookContact> members;
        QSet<QString> listed;
        for (const QString &member : item.card->memberUids) {
            auto it = byUid.constFind(AddressBookCard::NormalizedUid(member));
            // A member named twice, or once by each of its IDs, is listed once, keyed by the
            // contact's unique ID. A member that matches no contact is left out.
            if (it != byUid.constEnd() && !listed.contains(it->UniqueID())) {
                listed.insert(it->UniqueID());
                members << *it;
            }
        }
        groups << AddressBookGroup(item.uniqueID, item.card->groupName, members);
    }
    // The list keeps categories in the order of first use, which the hash does not keep. Category
    // groups come after every group card.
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
    // Walks d->order rather than the files hash, so problems come in file order; a path in order
    // with no entry in files adds nothing.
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
    // Unreadable folders come first, then the notices of each file in file order.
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
    // The hooks live in the Store that every copy of the book shares, so they are assigned under
    // its lock.
    const QMutexLocker locked(&d->lock);
    d->readHook = std::move(hook);
}


void AddressBook::SetParsedHook(std::function<void(const QString &)> hook)
{
    const QMutexLocker locked(&d->lock);
    d->parsedHook = std::move(hook);
}

void AddressBook::SetListedHook(std::function<void()> hook)
{
    const QMutexLocker locked(&d->lock);
    d->listedHook = std::move(hook);
}

AddressBook::ReadScope::ReadScope(const AddressBook &book) : d(book.d)
{
    const QMutexLocker locked(&d->lock);
    // operator[] creates the thread's entry on first use, so nested scopes on one thread raise its
    // depth to 2, 3, and so on.
    ++d->scopes[QThread::currentThreadId()].depth;
}

AddressBook::ReadScope::~ReadScope()
{
    // what the scope saw may be the last of a large reading: freed unlocked
    Store::ThreadScope ended;
    const QMutexLocker locked(&d->lock);
    auto it = d->scopes.find(QThread::currentThreadId());
    // Only the end of the outermost scope removes the thread's entry; a thread without an entry
    // changes nothing.
    if (it != d->scopes.end() && --it->depth == 0) {
        ended = std::move(*it);
        d->scopes.erase(it);
    }
}

QSharedPointer<const AddressBookCard> AddressBook::CurrentCard(const AddressBookContact &contact) const
{
    const Store::Found found = d->find(contact);
    // found.index is the card's slot in the file entry it was found in, which may belong to
    // another file than the contact names.
    return found.entry.cards.at(found.index).card;
}

QString AddressBook::CurrentFile(const AddressBookContact &contact) const
{
    const Store::Found found = d->find(contact);
    // Empty both for an answer from the last whole reading and for a card found in another file.
    return found.lastWhole || found.moved ? QString() : found.file;
}

QByteArray AddressBook::CurrentCardText(const AddressBookContact &contact) const
{
    // The card's bytes where the file held them when it was read, if they
    // are still those.
    const auto readSlot = [](const Store::Found &found) {
        // Reads the slot's bytes from disk again and keeps them only if their length and hash
        // match what was recorded when the file was read. Bytes shifted by a later rewrite are
        // never returned as this card.
        const AddressBookFileEntry &e = found.entry;
        const AddressBookFileEntry::Slot &slot = e.cards.at(found.index);
        QFile f(found.file);
        QByteArray text;
        if (f.open(QIODevice::ReadOnly)) {
            // For a converted file the slot offsets point into the converted text, so the whole
            // file is read and converted again before the slot is cut out. Otherwise the offsets
            // count from e.base in the raw bytes, and one seek and read suffice.
            if (e.converted) {
                qsizetype base = 0;
                bool converted = false;
                text = AddressBookFileRead::TextOf(f.readAll(), base, converted).mid(slot.offset, slot.length);
            } else if (f.seek(e.base + slot.offset)) {
                text = f.read(slot.length);
            }
        }
        // A failed open or seek gives a short text, which fails the length check and yields a null
        // array.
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
    if (first.lastWhole || first.entry.signature.size > Store::kReadAsideSize)
        return QByteArray();
    // The file changed after it was looked at, and the bytes there may be
    // another card's: it is read again, whatever a read scope holds, and the
    // card's bytes are taken from that reading.
    QByteArray fileText;
    // Passing fileText asks find to read the file again. A non-null text is that fresh reading,
    // and the slot found in it is cut out directly.
    const Store::Found found = d->find(contact, &fileText);
    if (!fileText.isNull()) {
        const AddressBookFileEntry::Slot &slot = found.entry.cards.at(found.index);
        return fileText.mid(slot.offset, slot.length);
    }
    // Answered from the last whole reading of a file still half-written: the
    // card's bytes are there only when the writer has not reached them yet.
    return readSlot(found);
}
