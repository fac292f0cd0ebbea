#pragma once

#include "AddressBook.h"
#include "AddressBookFileEntry.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QEnableSharedFromThis>
#include <QHash>
#include <QList>
#include <QMutex>
#include <QSet>
#include <QSharedPointer>
#include <QString>
#include <QStringList>
#include <QWaitCondition>

#include <atomic>
#include <functional>
#include <optional>
#include <vector>

class QThread;

class AddressBookFileRead;

// The readings of the book's files and the cards of its last scan, shared by
// every thread that reads the book.
struct AddressBook::Store : QEnableSharedFromThis<AddressBook::Store>
{
    // A file larger than this that read whole before is read again on the side
    // when it changes: the pages meanwhile answer from its last whole reading.
    static constexpr qsizetype kReadAsideSize = 256 * 1024;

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
        std::optional<AddressBookFileEntry> entry;
        bool lastWhole = false;
    };

    // Guards what follows. It is held only to look things up and to put a
    // reading in; no file is read, parsed or waited for while it is held, so
    // that no page waits for another page's file.
    QMutex lock;
    QString location;
    QHash<QString, AddressBookFileEntry> files;
    // The files a thread is reading now: one reader per file, the others
    // answer from its last reading meanwhile.
    QSet<QString> reading;
    QStringList order; // the files of the last scan
    QList<Item> items; // the cards of the last scan
    QHash<QString, int> itemByUniqueID;
    // Readings put in or dropped, counted: a reading taken no later than a
    // scan ended is one that scan saw.
    quint64 changes = 0;
    std::function<void()> readHook;
    std::function<void(const QString &)> parsedHook;
    std::function<void()> listedHook;
    bool scanning = false;
    QThread *scanner = nullptr; // the thread of the scan under way
    // How long a card missing from its file waits for another thread's
    // listing of the book.
    static constexpr int kListingWaitMs = 2000;
    QWaitCondition scanEnded;
    // Since the last scan listed the book's files (invalid before the first).
    QElapsedTimer listedAgo;

    // A read scope belongs to its thread: what the thread looked at in it.
    // A scan in the scope saw every file: the readings it saw answer while
    // they stay in, without a look at their files.
    struct ThreadScope
    {
        int depth = 0;
        QHash<QString, Looked> seen;
        bool scanned = false;
        quint64 scannedAt = 0; // the store's changes when the scan ended
    };
    QHash<Qt::HANDLE, ThreadScope> scopes;

    std::atomic<bool> locationIsFolder = false; // as the last listing found it
    QStringList unreadableFolders;  // as the last listing found them

    QString relativePath(const QString &file) const;

    // Under the lock: the calling thread's read scope, if it is in one.
    ThreadScope *scopeLocked();

    // Under the lock: what the look answers, noted for the thread's scope.
    Looked rememberLocked(const QString &file, Looked looked);

    // Is this reading of a file one made while the file was being written?
    // It reads empty or ends inside a card, where it ended whole before, or
    // it lacks a card that the last reading held (it may have been caught
    // cut right after a card). A file that stays so for a while is what it
    // holds, and one that ended so before was made so.
    static bool seemsHalfWritten(const AddressBookFileRead &read, const AddressBookFileEntry &kept);

    // Has the kept reading's file been seen half-written in this state for
    // long enough to be taken for what it holds?
    static bool halfWrittenForAWhile(const AddressBookFileEntry &kept, const FileSignature &sig);

    // Does the kept reading answer for the file as it is now, without
    // reading it? lastWhole tells whether it is the reading of another
    // state of the file (one found half-written and not yet settled).
    static bool answersFor(const AddressBookFileEntry &kept, const FileSignature &sig, bool &lastWhole);

    // Under the lock: puts a reading of the file in, unless it seems made
    // while the file was being written; then the last whole reading stays
    // and answers, until the same state of the file is read again once it
    // has settled. (One look at a file that changed a moment ago cannot tell:
    // a look during a truncation may even find it empty with its times not
    // yet changed.)
    // The reading it replaces goes to dropped, to be freed once the lock is
    // given back (a large one takes a while). What it answers is noted for
    // the thread's scope.
    Looked takeLocked(AddressBookFileRead &read, QByteArray *text, QList<AddressBookFileEntry> &dropped);
    // The same, noted nowhere (a scan's scope holds what the scan saw by the
    // count of changes): the reading that answers, null when the file is gone.
    const AddressBookFileEntry *putLocked(AddressBookFileRead &read, QByteArray *text,
                                          QList<AddressBookFileEntry> &dropped, bool &lastWhole);

    // Reads the file again on a thread of its own and puts the reading in
    // when it is done; the caller holds the file's turn to read, which ends
    // there.
    void readAside(const QString &file, size_t lastBytes);

    // Tells the hook (outside the lock) that a file was parsed.
    void parsed(const AddressBookFileRead &read);

    // The file as it is now, read again when it changed; no entry when it is
    // gone. A file caught half-written, or being read by another thread, is
    // answered at once from its last whole reading; so is a large file that
    // changed, which is read again on the side. With text, the file is read
    // anew whatever was read before, and text is what that reading's cards
    // count their offsets in (null when the last whole reading answers).
    Looked load(const QString &file, QByteArray *text = nullptr);

    QStringList listFiles(QStringList &unreadable);

    void scan();

    // Reads and parses the files side by side, a large file in pieces,
    // while the hook lets the event loop run. What comes out depends on the
    // files alone, never on the number of threads.
    static void readSideBySide(std::vector<AddressBookFileRead> &reads, const std::function<void()> &readHook);

    struct Found
    {
        AddressBookFileEntry entry;
        int index = -1;
        QString file;
        bool lastWhole = false;
        // Found in another file than the contact names: where the card is
        // hangs on the other files of the book too.
        bool moved = false;
    };

    // The card where it is now: in the file the contact names, else where
    // the last listing of the book found it (see kListingStandsMs). With
    // text, the files are read anew and text is the one the card's offsets
    // count in (see load).
    Found find(const AddressBookContact &contact, QByteArray *text = nullptr);
    // Lists the book again, or, while another thread lists it, waits a
    // while for that listing: a card asked for meanwhile is looked for in
    // it rather than told gone.
    void listAgain();
};
