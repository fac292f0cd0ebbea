#include "SQLiteFileWatch.h"

#include <QFile>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Where SQLite's file header keeps the counter every commit in rollback
// mode raises, and the bytes its locks take (its os_unix.c layout, the same
// for every version): a writer that keeps readers out holds the pending
// byte or the shared range for writing.
constexpr off_t kChangeCounterOffset = 24;
constexpr off_t kPendingByte = 0x40000000;
constexpr off_t kSharedFirst = kPendingByte + 2;
constexpr off_t kSharedSize = 510;

struct Watched
{
    int fd = -1;
    int users = 0;
};

QMutex lock;
QHash<QString, Watched> files;

// Whether another process holds a lock that would refuse a reader's.
bool lockedAgainstReaders(int fd, off_t start, off_t length)
{
    struct flock probe{};
    probe.l_type = F_RDLCK;
    probe.l_whence = SEEK_SET;
    probe.l_start = start;
    probe.l_len = length;
    return ::fcntl(fd, F_GETLK, &probe) == 0 && probe.l_type != F_UNLCK;
}

void appendTimes(QByteArray &mark, const struct stat &st)
{
    const qint64 values[] = {qint64(st.st_ino), qint64(st.st_size), qint64(st.st_mtim.tv_sec),
                             qint64(st.st_mtim.tv_nsec)};
    mark.append(reinterpret_cast<const char *>(values), sizeof values);
}

} // namespace

void SQLiteFileWatch::Opened(const QString &path)
{
    QMutexLocker locked(&lock);
    Watched &w = files[path];
    if (w.users++ == 0)
        w.fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
}

void SQLiteFileWatch::Closed(const QString &path)
{
    QMutexLocker locked(&lock);
    const auto it = files.find(path);
    if (it == files.end() || --it->users > 0)
        return;
    if (it->fd >= 0)
        ::close(it->fd);
    files.erase(it);
}

std::optional<QByteArray> SQLiteFileWatch::Mark()
{
    QByteArray mark;
    QMutexLocker locked(&lock);
    for (auto it = files.cbegin(); it != files.cend(); ++it) {
        const int fd = it->fd;
        if (fd < 0)
            return std::nullopt; // cannot tell
        if (lockedAgainstReaders(fd, kPendingByte, 1) || lockedAgainstReaders(fd, kSharedFirst, kSharedSize))
            return std::nullopt;
        char counter[4] = {};
        struct stat st{};
        if (::pread(fd, counter, sizeof counter, kChangeCounterOffset) < 0 || ::fstat(fd, &st) != 0)
            return std::nullopt;
        mark.append(counter, sizeof counter);
        appendTimes(mark, st);
        // In write-ahead-log mode commits go to the log, not the header.
        struct stat log{};
        if (::stat(QFile::encodeName(it.key() + QStringLiteral("-wal")).constData(), &log) == 0)
            appendTimes(mark, log);
        mark.append('|');
    }
    return mark;
}
