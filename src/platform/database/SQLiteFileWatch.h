#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// What any program does to the database files this process has open, as
// the files themselves show it, for whatever was made from their contents
// to tell whether it still holds. Another program's commit changes the
// file's change counter (or, in write-ahead-log mode, the log); a program
// that holds a file locked against readers makes every read fail.
//
// Each file is watched through a descriptor of its own, kept open for as
// long as the database is: closing any descriptor of a file would drop the
// locks SQLite holds on it for this process. Safe from any thread.
class SQLiteFileWatch
{
public:
    // A database connection to the file has opened or closed. Calls pair up;
    // the watch ends with the last close.
    static void Opened(const QString &path);
    static void Closed(const QString &path);

    // The state of every watched file, equal as long as no program has
    // committed to any of them; none while another program holds one locked
    // so that reading it would fail.
    static std::optional<QByteArray> Mark();
};
