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
// after it changed) is not what it holds: it is answered at once from its last
// whole reading until it is whole, or until it has stayed so for two seconds.
// Nothing waits for a writer.
//
// Several threads read the book at once. A file is read by one of them at a
// time and never under the book's lock; the others answer from its last
// reading meanwhile. A large file that changed is read again on a thread of
// its own, and its last whole reading answers until that reading is in.
//
// A card's unique ID is its UID (or Apple's X-ABUID); a card without one gets
// "file:" + its file's path in the book + "#" + its number among the cards of
// that file that have none, which stays the same from run to run. A UID that
// an earlier card already holds is followed by "#" + the file's path.
//
// A card is read where it is now: one that moved to another file, or whose
// file was renamed, is found there by its unique ID (a card without a UID
// gets a new one from its new file's path, and so is gone under the old).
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

    // A listing of the book's files that did not find a card stands this
    // long: a card asked for again and again after it is gone costs one
    // listing in that time, while a card whose file changed since the last
    // listing is looked for anew at once.
    static constexpr qint64 kListingStandsMs = 1000;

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
    // Called with a file's path each time its text has been parsed, on the
    // thread that read it, before the reading is put in the book.
    void SetParsedHook(std::function<void(const QString &file)> hook);
    // Called each time the book's files are listed, on the thread that lists
    // them: a pass over every card, or a look for a card that is not where
    // it was.
    void SetListedHook(std::function<void()> hook);

    // While one exists, each file is looked at once at most by the thread
    // that made it: a long pass over every card, or a page, reads one state
    // of the book and no file twice.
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
    // holds it now (a UTF-16 file is given as UTF-8). Throws like CurrentCard.
    // Null while the card is answered from its last whole reading and its
    // bytes are not where that reading found them (its file is being
    // written, or read again): worth asking again in a moment.
    QByteArray CurrentCardText(const AddressBookContact &contact) const;
    // The file that holds the card now. Throws like CurrentCard. The empty
    // text while the card is answered from its file's last whole reading, so
    // that nothing made of that reading is taken for the file's present state;
    // and for a card found in another file than the contact names, since
    // where it is then hangs on the other files too.
    QString CurrentFile(const AddressBookContact &contact) const;

    bool operator==(const AddressBook &other) const { return d == other.d; }

private:
    QSharedPointer<Store> d;
};
