#pragma once

#include <QByteArray>
#include <QString>
#include <QVariantList>
#include <memory>
#include <optional>

class DatabaseRecord;
class QSqlError;
class QSqlQuery;
class RecordSet;

// One connection to an SQLite file through QtSql's SQLite driver. Every call
// leaves its outcome in ErrorCode and ErrorMessage (code 0: no error), as the
// program reads them after each statement. Values are always bound, never
// written into a statement's text.
class SQLiteDatabase
{
public:
    SQLiteDatabase();
    ~SQLiteDatabase();
    SQLiteDatabase(const SQLiteDatabase &) = delete;
    SQLiteDatabase &operator=(const SQLiteDatabase &) = delete;

    void SetDatabaseFile(const QString &path) { myFile = path; }
    QString DatabaseFile() const { return myFile; }

    // Creates the file, which must not exist yet, and opens it.
    bool CreateDatabaseFile();
    // Opens the existing file for reading and writing (never creating it),
    // or keeps the open connection, and checks that the file is a sound
    // SQLite database: a file that is not one, or is damaged, fails here
    // rather than at some later query.
    bool Connect();
    bool IsConnected() const;
    void Close();

    // Runs one statement with its values bound to its "?" in order.
    bool SQLExecute(const QString &sql, const QVariantList &values = {});
    // Statements executed (writes and transactions) by every database of
    // the process so far: what was read before the count grew may be out
    // of date.
    static quint64 ExecuteCount();
    // Whether the calling thread ran a statement, reads included, between
    // WatchStatements and EndWatch, and the state of the database files as
    // other programs leave them (SQLiteFileWatch::Mark) taken just before
    // the first: what was read is of that state or newer. Nothing is looked
    // at when no statement runs.
    struct WatchedStatements
    {
        bool ran = false;
        std::optional<QByteArray> mark; // none: locked by another program
    };
    static void WatchStatements();
    static WatchedStatements EndWatch();
    // Runs one select; null when it fails.
    std::shared_ptr<RecordSet> SQLSelect(const QString &sql, const QVariantList &values = {});
    // Inserts the record's columns into the table.
    bool InsertRecord(const QString &table, const DatabaseRecord &record);

    // How long a statement waits for a lock that another connection holds
    // (the driver's five seconds until set). Once a statement has found the
    // database locked, the following ones do not wait at all until one gets
    // through (a deferred BEGIN or a ROLLBACK, which take no lock, does not
    // count) or a second has passed: a lock held for long then costs each
    // statement, and each write, one quick refusal instead of a wait each.
    void SetBusyTimeout(int ms);
    // Whether the last call failed because another connection held the
    // database locked.
    bool IsBusy() const;

    bool Error() const { return myErrorCode != 0; }
    // Records a failure found outside SQLite (code -1 when it has none).
    void SetError(int code, const QString &message);
    int ErrorCode() const { return myErrorCode; }
    QString ErrorMessage() const { return myErrorMessage; }

    // A table or column name quoted for use in a statement.
    static QString QuoteIdentifier(const QString &name);

private:
    bool Open(bool create);
    bool Verify();
    // Prepares the statement, binds the values and runs it; nothing, with
    // the error set, when any step fails.
    std::optional<QSqlQuery> Run(const QString &sql, const QVariantList &values);
    void SetError(const QSqlError &error);
    void ClearError();
    // Sets the wait SQLite allows a statement, when it differs from the one set.
    void ApplyBusyWait(int ms);

    QString myConnectionName;
    QString myFile;
    QString myWatchedFile; // while open, as SQLiteFileWatch knows it
    int myErrorCode = 0;
    QString myErrorMessage;
    int myBusyTimeoutMs = -1; // -1: the driver's own
    int myAppliedWaitMs = -1;
    qint64 myLockedAt = -1; // when a statement last found the database locked
};
