#pragma once

#include <QByteArray>
#include <QList>
#include <QSharedPointer>
#include <QString>
#include <QStringList>
#include <functional>

class AddressBookCard;
class AddressBookContact;
class AddressBookGroup;

// The address book, read only: the vCard files of a folder (searched
// recursively, one or more cards per file) or one vCard file.
//
// Every read sees the files as they are at that moment: a file that changed is
// read again, a file that is gone takes its cards with it. Read files are kept
// until they change, so looking at an unchanged file costs one stat. A file
// caught while it is written in place (empty, or cut off in a card, a moment
// after it changed) is not what it holds: a read of a card waits for it up to
// 200 ms, and the file's last whole reading answers until it is whole, or
// until it has stayed so for two seconds.
//
// A card's unique ID is its UID (or Apple's X-ABUID); a card without one gets
// "file:" + its file's path in the book + "#" + its number among the cards of
// that file that have none, which stays the same from run to run. A UID that
// an earlier card already holds is followed by "#" + the file's path.
class AddressBook
{
public:
    struct Store;

    // An empty book at no location.
    AddressBook();
    explicit AddressBook(const QString &location);

    // What tells that a file changed: a rewrite in place changes its times
    // (nanoseconds), a replacement by rename its inode.
    struct FileSignature
    {
        qint64 size = -1;
        qint64 modified = 0;
        qint64 changed = 0;
        quint64 inode = 0;
        bool operator==(const FileSignature &) const = default;
    };
    // False when there is no regular file at the path.
    static bool SignatureOf(const QString &path, FileSignature &signature);

    QString Location() const;
    // Is there a file or folder at the location?
    bool Exists() const;

    // The person and company cards, in the order of the files' paths and of
    // the cards in each file.
    QList<AddressBookContact> Contacts() const;
    // The same, and each contact's card as read (at the same index), for a
    // pass over every card that must not look each one up.
    QList<AddressBookContact> Contacts(QList<QSharedPointer<const AddressBookCard>> *cards) const;
    // Group cards (vCard 4 KIND:group, Apple's X-ADDRESSBOOKSERVER-KIND:group)
    // with the members they name, then one group per CATEGORIES value, in the
    // order of first use; a category's unique ID is "category:" + its name.
    QList<AddressBookGroup> Groups() const;
    // The cards that could not be read, as the files are now: one line each,
    // the file's path in the book, ": " and the reason.
    QStringList Problems() const;
    // What the owner should know of a book read in part, as the files are
    // now: folders that cannot be read, cards of which only a part is kept.
    // Each line is a sentence of its own.
    QStringList Notices() const;

    // Called every few milliseconds while files are read, so that a long
    // read can let the event loop run. The files are read and parsed side by
    // side meanwhile (SideBySide); the hook runs on the thread that asked.
    void SetReadHook(std::function<void()> hook);

    // While one exists, each file is looked at once at most: a long pass over
    // every card reads one state of the book and no file twice.
    class ReadScope
    {
    public:
        explicit ReadScope(const AddressBook &book);
        ~ReadScope();
        ReadScope(const ReadScope &) = delete;
        ReadScope &operator=(const ReadScope &) = delete;

    private:
        QSharedPointer<Store> d;
    };

    // What a contact reads through: its card as its file holds it now.
    // Throws KeyNotFoundException when the card is no longer in the book.
    QSharedPointer<const AddressBookCard> CurrentCard(const AddressBookContact &contact) const;
    // The card's text, BEGIN:VCARD to END:VCARD and its line end, as the file
    // holds it now (a UTF-16 file is given as UTF-8). Throws like CurrentCard,
    // and when the card's bytes are no longer in a file still half-written.
    QByteArray CurrentCardText(const AddressBookContact &contact) const;
    // The file that holds the card now. Throws like CurrentCard.
    QString CurrentFile(const AddressBookContact &contact) const;

    // The book is read by one thread at a time: every call above holds it
    // while it runs. TryLock holds it without waiting, for a caller that
    // reads it through several calls and would rather not wait for another
    // thread; false when another thread holds it. Unlock gives it back.
    bool TryLock() const;
    void Unlock() const;

    bool operator==(const AddressBook &other) const { return d == other.d; }

private:
    QSharedPointer<Store> d;
};
