#pragma once

#include "platform/addressbook/AddressBook.h"

#include <QByteArray>
#include <QHash>
#include <QMutex>
#include <QSet>
#include <QString>

#include <list>
#include <optional>

struct VxPageRequest;

// Finished replies, kept as the bytes they were sent with, so that a page
// whose content depends only on the snapshot, the settings, the database and
// the request is built at most twice: a page is kept once it is asked for a
// second time, so that one asked once (by a crawler, say) costs no more than
// building it, and the store holds the pages that are asked again. A kept
// reply goes when anything it shows may
// have changed: a setting, the database (also as another program writes or
// locks it), the snapshot, the card file behind it, or the day or hour it
// was made for. The least recently used go first
// once the kept bytes pass the limit.
//
// Connections on several threads share one store: every call is under its
// lock, and the bytes handed out are shared, never copied.
class VxKeptReplies
{
public:
    // What the reply carries besides the header the connection builds for
    // each request (its date and keep-alive lines differ from one to the next).
    struct Reply
    {
        int status = 200;
        QByteArray type;
        QByteArray body;
        QString attachment;
        // Made while the site asked no password: may be written without a
        // password check while the settings stay as they were.
        bool open = false;
    };

    // The state of everything a kept reply may show, as counters that only
    // grow: taken before a reply is built, it tells afterwards whether the
    // reply may be kept.
    struct Stamp
    {
        quint64 settings = 0;
        quint64 database = 0;
        quint64 snapshot = 0;
        bool operator==(const Stamp &) const = default;
    };

    // What else a reply's validity hangs on.
    struct Conditions
    {
        // Kept until this moment (seconds since 1970, UTC); 0: no limit.
        qint64 expires = 0;
        // The card file the reply was read from; it stays kept while the
        // file's signature stays the same.
        QString file;
        // When the reply's building began (nanoseconds since 1970): a file
        // changed later than shortly before is not trusted.
        qint64 startedNs = 0;
        // The reply was read from the database: it stays kept while no
        // program commits to the database files and none holds them locked.
        bool readsDatabase = false;
        // The files' state before the building began (SQLiteFileWatch::Mark).
        std::optional<QByteArray> databaseMark;
    };

    // Now, as Conditions::startedNs counts.
    static qint64 NowNs();

    static constexpr qint64 kDefaultLimitBytes = 64 * 1024 * 1024;

    explicit VxKeptReplies(qint64 limitBytes = kDefaultLimitBytes);

    static Stamp CurrentStamp();
    // Everything that shapes a reply beyond the snapshot, the settings and
    // the database: the part of the query the page is made from (its bytes,
    // see VxPageDispatch::ShapingQuery), the address the connection was
    // accepted on and the page generator (KeyPrefix, the same for every
    // request of a connection), and the style the style cookie chooses.
    static QByteArray KeyPrefix(const VxPageRequest &request);
    static QByteArray KeyFor(const QByteArray &prefix, const VxPageRequest &request, QByteArrayView query);

    std::optional<Reply> Find(const QByteArray &key);
    // Notes that a reply for the key is to be made, and tells whether one
    // was asked for before (and is worth keeping now). At most
    // kAskedRemembered keys are remembered, the most recently asked, so junk
    // cannot grow this.
    bool AskedBefore(const QByteArray &key);
    static constexpr qsizetype kAskedRemembered = 64 * 1024;
    // Keeps the reply when nothing it depends on changed since stamp was
    // taken and it fits; a card file that changed too recently to tell a
    // later change apart is not trusted.
    // True when it was kept.
    bool Keep(const QByteArray &key, const Reply &reply, const Stamp &stamp, const Conditions &conditions);
    void Clear();

    qint64 LimitBytes() const;
    void SetLimitBytes(qint64 bytes);
    qint64 KeptBytes() const;
    int Count() const;

private:
    struct Entry
    {
        Reply reply;
        qint64 expires = 0;
        QString file;
        AddressBook::FileSignature signature;
        std::optional<QByteArray> databaseMark; // none: does not hang on it
        qint64 cost = 0;
        std::list<QByteArray>::iterator use;
    };

    // Under the lock: drops everything when the world changed since the
    // last look.
    void FollowStamp(const Stamp &now);
    void RemoveLocked(QHash<QByteArray, Entry>::iterator it);
    void TrimLocked();

    mutable QMutex myLock;
    QHash<QByteArray, Entry> myEntries;
    std::list<QByteArray> myUse; // most recently used first
    qint64 myLimit = kDefaultLimitBytes;
    qint64 myBytes = 0;
    Stamp myStamp;
    // The keys asked for and not kept, as hashes: those noted most recently,
    // and the ones noted before them.
    QSet<size_t> myAsked;
    QSet<size_t> myAskedEarlier;
};
