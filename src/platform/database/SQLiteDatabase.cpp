/*
 * Wraps one named Qt SQLite connection per object: Open builds a file URI that decides whether a
 * missing file may be created, Connect opens and then checks that the file is an intact database,
 * and every statement goes through Run, which prepares, binds and executes it. Each Run clears the
 * error code and message first. A busy or locked error notes the time, and statements in the next
 * second get a zero busy wait instead of the full timeout. SQLSelect copies all rows into a
 * RecordSet.
 */
#include "SQLiteDatabase.h"

#include "DatabaseRecord.h"
#include "RecordSet.h"
#include "SQLiteFileWatch.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QUrl>

#include <atomic>
#include <chrono>
#include <utility>

namespace {
int connectionCounter = 0;
// What WatchStatements asked for, on this thread.
thread_local bool watching = false;
// Filled by Run with the file-watch mark taken just before the first statement after
// WatchStatements.
thread_local SQLiteDatabase::WatchedStatements watched;

// SQLite's codes for a database that another connection holds locked.
constexpr int kBusyCode = 5;
constexpr int kLockedCode = 6;
// After a statement found the database locked, the following ones try
// without waiting for this long.
constexpr qint64 kNoWaitAfterLockMs = 1000;

// A deferred BEGIN takes no lock and a ROLLBACK only lets go of one: that
// they get through says nothing of another program's lock, so a write
// refused a moment ago does not wait again for the statements around it.
bool takesNoLock(const QString &sql)
{
    // Any statement this long cannot match the pattern, so the regular expression is skipped for
    // it.
    if (sql.size() > 40)
        return false;
    static const QRegularExpression statement(
        QStringLiteral("^\\s*(begin(\\s+deferred)?|rollback)(\\s+transaction)?\\s*;?\\s*$"),
        QRegularExpression::CaseInsensitiveOption);
    // Matches, for example, "BEGIN", "begin deferred transaction;" and "ROLLBACK", but not "BEGIN
    // IMMEDIATE" or "COMMIT".
    return statement.match(sql).hasMatch();
}

qint64 nowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The code of a call that failed; never 0, even when the driver gave no
// error (it refuses an empty statement without one).
int codeOf(const QSqlError &error)
{
    bool ok = false;
    const int code = error.nativeErrorCode().toInt(&ok);
    // A driver code that is no number or is 0 becomes -1, so a failure is never mistaken for no
    // error.
    return ok && code != 0 ? code : -1;
}

QString messageOf(const QSqlError &error)
{
    return error.type() == QSqlError::NoError ? QStringLiteral("The statement could not be run") : error.text();
}

} // namespace

SQLiteDatabase::SQLiteDatabase()
    : myConnectionName(QStringLiteral("corvello-sqlite-%1").arg(++connectionCounter))
{
}

SQLiteDatabase::~SQLiteDatabase() { Close(); }

bool SQLiteDatabase::IsConnected() const
{
    return QSqlDatabase::contains(myConnectionName) && QSqlDatabase::database(myConnectionName, false).isOpen();
}

void SQLiteDatabase::Close()
{
    if (!QSqlDatabase::contains(myConnectionName))
        return;
    {
        // The handle lives in its own block so it is gone before removeDatabase, which Qt expects
        // to find no handle still using the connection.
        QSqlDatabase db = QSqlDatabase::database(myConnectionName, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(myConnectionName);
    if (!myWatchedFile.isEmpty()) {
        SQLiteFileWatch::Closed(myWatchedFile);
        myWatchedFile.clear();
    }
}

bool SQLiteDatabase::Open(bool create)
{
    ClearError();
    Close();
    if (myFile.isEmpty()) {
        SetError(-1, QStringLiteral("No database file"));
        return false;
    }
    // A URI lets the open say whether a missing file may be created: opening
    // an existing database must never make an empty one in its place.
    QUrl uri = QUrl::fromLocalFile(QFileInfo(myFile).absoluteFilePath());
    // mode=rw fails on a missing file instead of creating it; mode=rwc creates it.
    uri.setQuery(create ? QStringLiteral("mode=rwc") : QStringLiteral("mode=rw"));
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), myConnectionName);
    db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_URI"));
    db.setDatabaseName(uri.toString(QUrl::FullyEncoded));
    if (!db.open()) {
        SetError(db.lastError());
        // The handle is released before Close removes the connection, for the same reason as in
        // Close.
        db = QSqlDatabase();
        Close();
        return false;
    }
    // The new connection starts with SQLite's default wait, so the remembered value is forgotten
    // to make ApplyBusyWait set it again.
    myAppliedWaitMs = -1;
    if (myBusyTimeoutMs >= 0)
        ApplyBusyWait(myBusyTimeoutMs);
    myWatchedFile = QFileInfo(myFile).absoluteFilePath();
    SQLiteFileWatch::Opened(myWatchedFile);
    return true;
}

void SQLiteDatabase::SetBusyTimeout(int ms)
{
    // A negative wait becomes 0, and a new timeout also drops the note of a recent lock.
    myBusyTimeoutMs = qMax(0, ms);
    myLockedAt = -1;
    ApplyBusyWait(myBusyTimeoutMs);
}

void SQLiteDatabase::ApplyBusyWait(int ms)
{
    if (ms == myAppliedWaitMs || !IsConnected())
        return;
    QSqlQuery pragma(QSqlDatabase::database(myConnectionName, false));
    if (pragma.exec(QStringLiteral("PRAGMA busy_timeout = ") + QString::number(ms)))
        myAppliedWaitMs = ms;
}

bool SQLiteDatabase::IsBusy() const { return myErrorCode == kBusyCode || myErrorCode == kLockedCode; }

bool SQLiteDatabase::Verify()
{
    // SQLite opens any file without complaint; only reading the schema shows
    // a file that is not a database, and quick_check a damaged one.
    auto schema = SQLSelect(QStringLiteral("SELECT count(*) FROM sqlite_master"));
    if (!schema)
        return false;
    auto check = SQLSelect(QStringLiteral("PRAGMA quick_check"));
    if (!check)
        return false;
    if (check->IsEOF() || check->ColumnText(1) != QLatin1String("ok")) {
        // 11 is the code SQLite gives for a malformed database; the first line of quick_check's
        // report names the damage.
        SetError(11, QStringLiteral("database disk image is malformed: ")
                         + (check->IsEOF() ? QString() : check->ColumnText(1)));
        return false;
    }
    return true;
}

bool SQLiteDatabase::CreateDatabaseFile()
{
    if (QFileInfo::exists(myFile)) {
        SetError(-1, QStringLiteral("The database file exists already"));
        return false;
    }
    return Open(true);
}

bool SQLiteDatabase::Connect()
{
    if (!IsConnected() && !Open(false))
        return false;
    ClearError();
    if (!Verify()) {
        // The check's error is kept across Close and set again, so it is what the caller sees.
        const int code = myErrorCode;
        const QString message = myErrorMessage;
        Close();
        SetError(code, message);
        return false;
    }
    return true;
}

std::optional<QSqlQuery> SQLiteDatabase::Run(const QString &sql, const QVariantList &values)
{
    ClearError();
    if (!IsConnected()) {
        SetError(-1, QStringLiteral("The database is not connected"));
        return std::nullopt;
    }
    if (myBusyTimeoutMs >= 0) {
        // Within a second of a busy or locked error, the wait drops to 0 so that a write refused
        // just now fails at once instead of waiting again.
        const bool lockedLately = myLockedAt >= 0 && nowMs() - myLockedAt < kNoWaitAfterLockMs;
        ApplyBusyWait(lockedLately ? 0 : myBusyTimeoutMs);
    }
    if (watching && !watched.ran) {
        watched.ran = true;
        // Only the first statement run during a watch records a mark; later ones leave it.
        watched.mark = SQLiteFileWatch::Mark();
    }
    QSqlQuery query(QSqlDatabase::database(myConnectionName, false));
    query.setForwardOnly(true);
    if (!query.prepare(sql)) {
        SetError(query.lastError());
        return std::nullopt;
    }
    for (const QVariant &value : values)
        query.addBindValue(value);
    if (!query.exec()) {
        SetError(query.lastError());
        return std::nullopt;
    }
    // Success of a statement that takes a lock shows the database is free again, so the no-wait
    // window ends; a BEGIN or ROLLBACK leaves it open.
    if (!takesNoLock(sql))
        myLockedAt = -1;
    return query;
}

namespace {
std::atomic<quint64> executed{0};
}

bool SQLiteDatabase::SQLExecute(const QString &sql, const QVariantList &values)
{
    const bool ok = Run(sql, values).has_value();
    // Counted after the statement, so that what was read before it is older.
    executed.fetch_add(1, std::memory_order_acq_rel);
    return ok;
}

quint64 SQLiteDatabase::ExecuteCount() { return executed.load(std::memory_order_acquire); }

void SQLiteDatabase::WatchStatements()
{
    watching = true;
    // Starting a watch discards anything an earlier unfinished watch on this thread gathered.
    watched = WatchedStatements();
}

SQLiteDatabase::WatchedStatements SQLiteDatabase::EndWatch()
{
    watching = false;
    return std::exchange(watched, WatchedStatements());
}

std::shared_ptr<RecordSet> SQLiteDatabase::SQLSelect(const QString &sql, const QVariantList &values)
{
    std::optional<QSqlQuery> run = Run(sql, values);
    if (!run)
        return nullptr;
    QSqlQuery &query = *run;
    QStringList columns;
    const QSqlRecord record = query.record();
    for (int i = 0; i < record.count(); ++i)
        columns << record.fieldName(i);
    QList<QVariantList> rows;
    while (query.next()) {
        QVariantList row;
        row.reserve(columns.size());
        for (int i = 0; i < columns.size(); ++i)
            row << query.value(i);
        rows << row;
    }
    // An error while stepping through rows shows only after the loop, so it is checked once next()
    // returns false.
    if (query.lastError().type() != QSqlError::NoError) {
        SetError(query.lastError());
        return nullptr;
    }
    return std::make_shared<RecordSet>(columns, rows);
}

bool SQLiteDatabase::InsertRecord(const QString &table, const DatabaseRecord &record)
{
    if (record.FieldCount() == 0)
        return SQLExecute(QStringLiteral("INSERT INTO ") + QuoteIdentifier(table) + QStringLiteral(" DEFAULT VALUES"));
    QStringList names, marks;
    QVariantList values;
    for (const auto &column : record.Columns()) {
        names << QuoteIdentifier(column.first);
        marks << QStringLiteral("?");
        values << column.second;
    }
    return SQLExecute(QStringLiteral("INSERT INTO ") + QuoteIdentifier(table) + QStringLiteral(" (")
                          + names.join(QStringLiteral(", ")) + QStringLiteral(") VALUES (")
                          + marks.join(QStringLiteral(", ")) + QStringLiteral(")"),
                      values);
}

QString SQLiteDatabase::QuoteIdentifier(const QString &name)
{
    QString quoted = name;
    // For example a"b becomes "a""b", so any name is read as one identifier.
    quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

void SQLiteDatabase::ClearError()
{
    myErrorCode = 0;
    myErrorMessage.clear();
}

void SQLiteDatabase::SetError(int code, const QString &message)
{
    myErrorCode = code;
    myErrorMessage = message;
}

void SQLiteDatabase::SetError(const QSqlError &error)
{
    SetError(codeOf(error), messageOf(error));
    // Every busy or locked error starts the no-wait window, which Run checks before the next
    // statement.
    if (IsBusy())
        myLockedAt = nowMs();
}
