#include "VxKeptReplies.h"

#include "VxBuiltInFiles.h"
#include "VxPageRequest.h"
#include "core/VxPreferences.h"
#include "pages/VxAddressBookPages.h"
#include "platform/database/SQLiteDatabase.h"
#include "platform/database/SQLiteFileWatch.h"

#include <QDateTime>
#include <QMutexLocker>

#include <time.h>

namespace {

// A card file changed this recently may change again within the precision
// of its times, and the change would not show in its signature.
constexpr qint64 kSettleNanoseconds = 2'000'000'000;

// What a kept reply costs beside its bytes: the entry, its key twice and the
// table's share.
constexpr qint64 kEntryOverhead = 256;

} // namespace

VxKeptReplies::VxKeptReplies(qint64 limitBytes) : myLimit(limitBytes), myStamp(CurrentStamp()) {}

qint64 VxKeptReplies::NowNs()
{
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

VxKeptReplies::Stamp VxKeptReplies::CurrentStamp()
{
    return Stamp{VxPreferences::Generation(), SQLiteDatabase::ExecuteCount(), VxAddressBookPages::Generation()};
}

QByteArray VxKeptReplies::KeyPrefix(const VxPageRequest &request)
{
    return request.Host().toUtf8() + ' ' + QByteArray::number(quintptr(request.pages), 16);
}

QByteArray VxKeptReplies::KeyFor(const QByteArray &prefix, const VxPageRequest &request, QByteArrayView query)
{
    QByteArray key;
    key.reserve(prefix.size() + query.size() + 16);
    key += prefix;
    // Of the site's own cookies only the style shapes a body (the style
    // sheet's), and only as one of the styles the site has; the cookies
    // sent back are made anew for each reply.
    key += ' ';
    key += VxBuiltInFiles::StyleOf(request.cookies.value(QStringLiteral("style")).toString()).toLatin1();
    key += " ?";
    key += query;
    return key;
}

void VxKeptReplies::FollowStamp(const Stamp &now)
{
    if (now == myStamp)
        return;
    myEntries.clear();
    myUse.clear();
    myBytes = 0;
    myStamp = now;
}

std::optional<VxKeptReplies::Reply> VxKeptReplies::Find(const QByteArray &key)
{
    const Stamp now = CurrentStamp();
    Entry found;
    {
        QMutexLocker lock(&myLock);
        FollowStamp(now);
        const auto it = myEntries.find(key);
        if (it == myEntries.end())
            return std::nullopt;
        myUse.splice(myUse.begin(), myUse, it->use);
        found = *it;
    }
    bool valid = found.expires == 0 || QDateTime::currentSecsSinceEpoch() < found.expires;
    if (valid && !found.file.isEmpty()) {
        // The card shows as it is now: one look at its file, outside the lock.
        AddressBook::FileSignature signature;
        valid = AddressBook::SignatureOf(found.file, signature) && signature == found.signature;
    }
    if (valid && found.databaseMark) {
        // Other programs write the database too, and a list read before
        // another one took a lock is no answer while reading fails.
        const std::optional<QByteArray> now = SQLiteFileWatch::Mark();
        valid = now && *now == *found.databaseMark;
    }
    if (valid)
        return found.reply;
    QMutexLocker lock(&myLock);
    const auto it = myEntries.find(key);
    // Another thread may have kept a newer one meanwhile.
    if (it != myEntries.end() && it->reply.body.constData() == found.reply.body.constData())
        RemoveLocked(it);
    return std::nullopt;
}

bool VxKeptReplies::AskedBefore(const QByteArray &key)
{
    const size_t hash = qHash(key, QHashSeed::globalSeed());
    QMutexLocker lock(&myLock);
    if (myAsked.contains(hash) || myAskedEarlier.contains(hash))
        return true;
    // Two generations of half the number each: a key is remembered while at
    // least that many other keys are asked after it.
    if (myAsked.size() >= kAskedRemembered / 2) {
        myAskedEarlier.swap(myAsked);
        myAsked.clear();
    }
    myAsked.insert(hash);
    return false;
}

bool VxKeptReplies::Keep(const QByteArray &key, const Reply &reply, const Stamp &stamp,
                         const Conditions &conditions)
{
    Entry entry;
    entry.reply = reply;
    entry.expires = conditions.expires;
    entry.file = conditions.file;
    if (conditions.readsDatabase) {
        if (!conditions.databaseMark)
            return false; // locked by another program when it began
        entry.databaseMark = conditions.databaseMark;
    }
    entry.cost = reply.body.size() + reply.type.size() + 2 * key.size() + 2 * reply.attachment.size()
                 + 2 * conditions.file.size() + (entry.databaseMark ? entry.databaseMark->size() : 0) + kEntryOverhead;
    if (!entry.file.isEmpty()) {
        // The signature is taken after the page was read: a change in between
        // lies after the building began, and a file changed that late is not
        // trusted.
        if (!AddressBook::SignatureOf(entry.file, entry.signature))
            return false;
        if (std::max(entry.signature.modified, entry.signature.changed) + kSettleNanoseconds > conditions.startedNs)
            return false;
    }
    const Stamp now = CurrentStamp();
    if (!(stamp == now))
        return false; // something it shows changed while it was built
    QMutexLocker lock(&myLock);
    FollowStamp(now);
    // One reply may not push out more than half of the others.
    if (entry.cost > myLimit / 2)
        return false;
    const auto old = myEntries.find(key);
    if (old != myEntries.end())
        RemoveLocked(old);
    myUse.push_front(key);
    entry.use = myUse.begin();
    myBytes += entry.cost;
    myEntries.insert(key, entry);
    TrimLocked();
    return true;
}

void VxKeptReplies::RemoveLocked(QHash<QByteArray, Entry>::iterator it)
{
    myBytes -= it->cost;
    myUse.erase(it->use);
    myEntries.erase(it);
}

void VxKeptReplies::TrimLocked()
{
    while (myBytes > myLimit && !myUse.empty()) {
        const auto it = myEntries.find(myUse.back());
        if (it == myEntries.end()) {
            myUse.pop_back();
            continue;
        }
        RemoveLocked(it);
    }
}

void VxKeptReplies::Clear()
{
    QMutexLocker lock(&myLock);
    myEntries.clear();
    myUse.clear();
    myBytes = 0;
}

qint64 VxKeptReplies::LimitBytes() const
{
    QMutexLocker lock(&myLock);
    return myLimit;
}

void VxKeptReplies::SetLimitBytes(qint64 bytes)
{
    QMutexLocker lock(&myLock);
    myLimit = bytes;
    TrimLocked();
}

qint64 VxKeptReplies::KeptBytes() const
{
    QMutexLocker lock(&myLock);
    return myBytes;
}

int VxKeptReplies::Count() const
{
    QMutexLocker lock(&myLock);
    return int(myEntries.size());
}
