/*
 * Extends the in-memory model to a SQLite database. A name of the form set.field is split at its
 * first dot: the set part keys a record set and the query that made it, and the field part names a
 * column. RunQuery runs and stores a query, moves go to the set's record set, and MoveFirst reruns
 * the stored query, so reaching a row by key walks forward from a fresh result. Writes go through
 * BeginTransaction and EndTransaction, which track an open transaction so that long loops yield
 * only outside one. Connecting ends the program when the file cannot be written or opened.
 */
#include "VxModelDB.h"

#include "core/UiHooks.h"
#include "core/VxTools.h"
#include "core/VxYield.h"
#include "platform/database/DatabaseRecord.h"
#include "platform/database/RecordSet.h"
#include "platform/database/SQLiteDatabase.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QtDebug>

#include <cstdlib>
#include <unistd.h>

namespace {
// Every fatal end of the database ends the program with this status.
constexpr int kFatalExitCode = 1;
// SQLite's code for a write to a database that may only be read.
constexpr int kReadOnlyCode = 8;
// Statements run on the main thread, whose event loop serves the windows and
// every page the serving threads hand over: a lock another program holds is
// waited for only this long, then the statement fails and its request says
// so.
constexpr int kBusyWaitMs = 50;

QString paragraph() { return VxTools::EndOfLine + VxTools::EndOfLine; }
} // namespace

VxModelDB::VxModelDB(VxView *view, QObject *parent)
    : VxModel(view, parent), myDataFolder(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation))
{
}

VxModelDB::~VxModelDB()
{
    // Record sets may point at the connection; they go first.
    myRSDict.clear();
    db.reset();
}

// --- named record sets -------------------------------------------------

QString VxModelDB::SetName(const QString &name) { return name.section(QLatin1Char('.'), 0, 0); }

std::shared_ptr<RecordSet> VxModelDB::GetRSForName(const QString &name) const
{
    // Example: "pages.title" and "pages" both look up the set "pages".
    const auto it = myRSDict.constFind(SetName(name));
    return it == myRSDict.constEnd() ? nullptr : it->recordset;
}

void VxModelDB::SetRSForName(const QString &name, const std::shared_ptr<RecordSet> &recordSet)
{
    myRSDict[SetName(name)].recordset = recordSet;
}

QString VxModelDB::GetQueryForName(const QString &name) const
{
    const auto it = myRSDict.constFind(SetName(name));
    return it == myRSDict.constEnd() ? QString() : it->query;
}

void VxModelDB::SetQueryForName(const QString &name, const QString &query) { myRSDict[SetName(name)].query = query; }

int VxModelDB::Count(const QString &name)
{
    const auto rs = GetRSForName(name);
    return rs ? rs->RecordCount() : 0;
}

void VxModelDB::RunQuery(const QString &name, const QString &query)
{
    // The query is stored before it runs, so MoveFirst or RefreshSet can repeat it even after a
    // failure.
    SetQueryForName(name, query);
    if (const auto old = GetRSForName(name))
        old->Close();
    if (query.isEmpty())
        VxTools::VxMsgBox(QStringLiteral("VxModelDB: Empty query"));
    std::shared_ptr<RecordSet> result = db ? db->SQLSelect(query) : nullptr;
    if (result)
        result->AttachTable(db.get(), SetName(name));
    SetRSForName(name, result);
    // With no database or a failed statement the move to the first row is skipped and the user is
    // told why.
    if (!db || db->Error()) {
        VxTools::VxMsgBox(QStringLiteral("No recordset found : ")
                          + (db ? db->ErrorMessage() : QStringLiteral("no database")));
        return;
    }
    if (result)
        result->MoveFirst();
}

std::shared_ptr<RecordSet> VxModelDB::RSToMove(const QString &name) const
{
    const auto rs = GetRSForName(name);
    if (!rs)
        VxTools::VxMsgBox(QStringLiteral("Move...: No RS"));
    return rs;
}

void VxModelDB::MoveFirst(const QString &name)
{
    // RSToMove is called only to warn about a missing set; the query is rerun regardless, which
    // rebuilds the set from scratch.
    RSToMove(name);
    RunQuery(name, GetQueryForName(name));
}

void VxModelDB::MovePrevious(const QString &name)
{
    if (const auto rs = RSToMove(name))
        rs->MovePrevious();
}

void VxModelDB::MoveNext(const QString &name)
{
    if (const auto rs = RSToMove(name))
        rs->MoveNext();
}

void VxModelDB::MoveLast(const QString &name)
{
    if (const auto rs = RSToMove(name))
        rs->MoveLast();
}

void VxModelDB::MoveTo(const QString &name, int n)
{
    MoveFirst(name);
    // Reaching row n takes n steps from a rerun query, yielding between steps when no transaction
    // is open.
    for (int i = 0; i < n; ++i) {
        MoveNext(name);
        YieldOutsideTransaction();
    }
}

void VxModelDB::MoveTo(const QString &name, const QString &rowKey)
{
    RSToMove(name);
    MoveFirst(name);
    // Stops at the row whose rowid text equals the key, or at end of file when none does;
    // SetDataForKey checks IsEOF for that case.
    for (auto rs = GetRSForName(name); rs && !rs->IsEOF() && rs->Field(QStringLiteral("rowid")) != rowKey;
         rs = GetRSForName(name)) {
        MoveNext(name);
        YieldOutsideTransaction();
    }
}

QString VxModelDB::GetDataForKey(const QString &fieldKey)
{
    const auto rs = GetRSForName(fieldKey);
    if (!rs)
        return QStringLiteral("(NULL)");
    // Example: "pages.title" reads column title of set pages; a missing set gives "(NULL)", not an
    // empty text.
    return Unpack(rs->Field(fieldKey.section(QLatin1Char('.'), 1, 1)));
}

QString VxModelDB::GetKeyValue(const QString &name)
{
    const auto rs = GetRSForName(name);
    return rs ? rs->Field(QStringLiteral("rowid")) : QStringLiteral("(NULL)");
}

void VxModelDB::SetDataForKey(const QString &fieldKey, const QString &rowKey, const QString &value)
{
    const QString set = SetName(fieldKey);
    // The row is found by its rowid column; when no row matches, the set sits at end of file and
    // nothing is written.
    MoveTo(set, rowKey);
    const auto rs = GetRSForName(set);
    if (!rs || rs->IsEOF())
        return;
    // Stored values compare exactly: a change of letter case is a change.
    if (value == GetDataForKey(fieldKey))
        return;
    if (!BeginTransaction()) {
        VxTools::VxMsgBox(QStringLiteral("SDFK:  ") + db->ErrorMessage());
        return;
    }
    rs->Edit();
    rs->SetField(fieldKey.section(QLatin1Char('.'), 1, 1), Pack(value));
    // A failed update is rolled back here, while a failed commit is rolled back inside
    // EndTransaction, so neither path leaves the transaction open.
    if (!rs->Update()) {
        VxTools::VxMsgBox(QStringLiteral("SDFK:  ") + db->ErrorMessage());
        RollbackTransaction();
        return;
    }
    if (!EndTransaction()) {
        VxTools::VxMsgBox(QStringLiteral("SDFK:  ") + db->ErrorMessage());
        return;
    }
    // Only a committed change reaches the view, and it is reported as a single-record change.
    NotifyRecordChanged();
}

void VxModelDB::DeleteSelectedRecord(const QString &name)
{
    const auto rs = GetRSForName(name);
    // Without a set no transaction is begun; a refused begin, such as on a read-only file, returns
    // without a message.
    if (!rs || !BeginTransaction())
        return;
    if (!rs->DeleteRecord()) {
        qWarning("Deleting a row failed: %s", qUtf8Printable(db->ErrorMessage()));
        RollbackTransaction();
        return;
    }
    if (!EndTransaction())
        return;
    NotifyRecordsChanged();
}

void VxModelDB::CloneSelectedRecord(const QString &name)
{
    const auto rs = GetRSForName(name);
    if (!rs || rs->IsEOF())
        return;
    Dictionary row;
    // Columns are 1-based; rowid is left out so the insert gets a new row id instead of repeating
    // the old one.
    for (int i = 1; i <= rs->FieldCount(); ++i) {
        const QString column = rs->ColumnName(i);
        if (column.compare(QLatin1String("rowid"), Qt::CaseInsensitive) == 0)
            continue;
        const QString text = rs->ColumnText(i);
        // Values are unpacked here because RecordForRow packs them again for the insert.
        row.setValue(column, IsPackedFieldName(column) ? Unpack(text) : text);
        YieldOutsideTransaction();
    }
    NewRecord(name, row, true);
}

// --- transactions and writes -------------------------------------------

bool VxModelDB::BeginTransaction()
{
    if (!db)
        return false;
    // SQLite keeps writing through the handle it opened, so a file the owner
    // has made read-only since would still change: every write asks first.
    if (!myDBFolderItem.isEmpty() && !IsWriteable(myDBFolderItem)) {
        // The error is set on the connection so that callers reporting db->ErrorMessage show this
        // reason.
        db->SetError(kReadOnlyCode, QStringLiteral("attempt to write a readonly database"));
        return false;
    }
    if (!db->SQLExecute(QStringLiteral("Begin Transaction")))
        return false;
    myInTransaction = true;
    return true;
}

bool VxModelDB::EndTransaction()
{
    if (!db)
        return false;
    if (db->SQLExecute(QStringLiteral("Commit"))) {
        myInTransaction = false;
        return true;
    }
    // A commit that fails leaves the transaction open; end it without its
    // changes.
    RollbackKeepingError();
    return false;
}

bool VxModelDB::RollbackTransaction()
{
    // The flag drops before the statement runs, so even a failed rollback lets loops yield again.
    myInTransaction = false;
    return db && db->SQLExecute(QStringLiteral("Rollback"));
}

void VxModelDB::RollbackKeepingError()
{
    // The failed step's error is saved first and restored afterwards, so the rollback's own
    // outcome does not replace it.
    const int code = db->ErrorCode();
    const QString message = db->ErrorMessage();
    RollbackTransaction();
    db->SetError(code, message);
}

QString VxModelDB::Pack(const QString &text) const { return text; }

QString VxModelDB::Unpack(const QString &text) const { return text; }

bool VxModelDB::IsPackedFieldName(const QString &column) const
{
    // Example: "title" is packed, while "rowid", "ROWID" and "refPage" are stored as given.
    return column.compare(QLatin1String("rowID"), Qt::CaseInsensitive) != 0
           && !column.startsWith(QLatin1String("ref"), Qt::CaseInsensitive);
}

bool VxModelDB::NewRecordWithoutNotification(const QString &table, const DatabaseRecord &record, bool transaction)
{
    if (!db)
        return false;
    // A false transaction flag means the caller already holds one, as NewRecords does.
    if (transaction && !BeginTransaction())
        return false;
    if (!db->InsertRecord(table, record)) {
        qWarning("Inserting into %s failed: %s", qUtf8Printable(table), qUtf8Printable(db->ErrorMessage()));
        if (transaction)
            RollbackKeepingError();
        return false;
    }
    // With the flag false, success means only the insert; otherwise the commit must succeed too.
    return !transaction || EndTransaction();
}

DatabaseRecord VxModelDB::RecordForRow(const Dictionary &row)
{
    DatabaseRecord record;
    // Columns follow the row's key order, and each value is stored as its text form.
    for (int i = 0; i < row.count(); ++i) {
        const QString column = row.key(i).toString();
        const QString text = row.value(row.key(i)).toString();
        record.Column(column, IsPackedFieldName(column) ? Pack(text) : text);
        YieldOutsideTransaction();
    }
    return record;
}

bool VxModelDB::NewRecordWithoutNotification(const QString &name, const Dictionary &row, bool transaction)
{
    return NewRecordWithoutNotification(name, RecordForRow(row), transaction);
}

bool VxModelDB::NewRecord(const QString &table, const DatabaseRecord &record, bool transaction)
{
    if (!NewRecordWithoutNotification(table, record, transaction))
        return false;
    // The set named like the table is rerun so that its record set includes the new row; only then
    // is the view told the rows changed.
    RefreshSet(table);
    NotifyRecordsChanged();
    return true;
}

bool VxModelDB::NewRecord(const QString &name, const Dictionary &row, bool transaction)
{
    return NewRecord(name, RecordForRow(row), transaction);
}

void VxModelDB::RefreshSet(const QString &name)
{
    const QString query = GetQueryForName(name);
    if (!query.isEmpty())
        RunQuery(name, query);
}

bool VxModelDB::NewRecords(const QString &name, const QList<Dictionary> &rows)
{
    // One transaction wraps the whole batch: each row is inserted without its own, and the first
    // failure undoes every row inserted before it.
    if (!BeginTransaction())
        return false;
    for (const Dictionary &row : rows) {
        if (!NewRecord(name, row, false)) {
            RollbackKeepingError();
            // The set refreshed inside the batch showed rows that are gone.
            RefreshSet(name);
            return false;
        }
    }
    return EndTransaction();
}

// --- row dictionaries ---------------------------------------------------

Dictionary VxModelDB::GetDictForRecordSetItem(RecordSet *recordSet)
{
    Dictionary row;
    if (!recordSet)
        return row;
    for (int i = 1; i <= recordSet->FieldCount(); ++i) {
        const QString column = recordSet->ColumnName(i);
        const QString text = recordSet->ColumnText(i);
        // Two columns of one name: the later one stands.
        row.setValue(column, IsPackedFieldName(column) ? Unpack(text) : text);
        YieldOutsideTransaction();
    }
    return row;
}

QList<Dictionary> VxModelDB::GetDictArrayForRecordSetItems(RecordSet *recordSet)
{
    QList<Dictionary> rows;
    if (!recordSet)
        return rows;
    // Reads from the set's current row to end of file and leaves the set there; rows before the
    // current one are not included.
    while (!recordSet->IsEOF()) {
        rows.append(GetDictForRecordSetItem(recordSet));
        recordSet->MoveNext();
        YieldOutsideTransaction();
    }
    return rows;
}

void VxModelDB::YieldOutsideTransaction() const
{
    if (!myInTransaction)
        VxYield::Yield();
}

// --- the database file --------------------------------------------------

bool VxModelDB::IsConnected() const { return db && db->IsConnected(); }

QString VxModelDB::DBName() const { return QString(); }

void VxModelDB::CreateEmptyDatabase() {}

void VxModelDB::CompleteSchema() {}

void VxModelDB::BackupDBFile() { VxTools::VxMsgBox(QStringLiteral("Internal error: Please report code CDM-BA")); }

QString VxModelDB::DBFilePath() const
{
    // An empty data folder or database name gives an empty path, which ConnectToDB treats as
    // nothing to check.
    if (myDataFolder.isEmpty() || DBName().isEmpty())
        return QString();
    return QDir(myDataFolder).filePath(DBName());
}

bool VxModelDB::IsWriteable(const QString &path)
{
    if (path.isEmpty())
        return false;
    const QFileInfo info(path);
    // An existing file, or a link even when its target is missing, is tested with access for write
    // permission.
    if (info.exists() || info.isSymLink())
        return ::access(QFile::encodeName(info.absoluteFilePath()).constData(), W_OK) == 0;
    const QString parent = info.absolutePath();
    // Otherwise the nearest existing ancestor decides. Example: for /data/new/app.db with
    // /data/new missing, /data is checked. At the root the parent equals the path, and the walk
    // stops with false.
    if (parent == info.absoluteFilePath())
        return false;
    return IsWriteable(parent);
}

void VxModelDB::Beep()
{
    UiHooks::instance().beep();
}

void VxModelDB::EndWithMessage(const QString &message)
{
    VxTools::VxMsgBox(message);
    UiHooks::instance().terminate(kFatalExitCode);
    // Going on without the database is never an option.
    std::_Exit(kFatalExitCode);
}

void VxModelDB::ConnectToDB()
{
    // An attached file takes precedence over the default path in the data folder.
    const QString file = myDBFolderItem.isEmpty() ? DBFilePath() : myDBFolderItem;
    // Without a place for the file there is nothing to check; creating it
    // then reports the missing folder.
    if (!file.isEmpty()) {
        const QFileInfo info(file);
        const QFileInfo folder(info.absolutePath());
        // The folder is checked only when it exists; for a missing file IsWriteable walks up to
        // the nearest existing folder.
        if ((folder.exists() && !IsWriteable(folder.absoluteFilePath())) || !IsWriteable(file)) {
            Beep();
            EndWithMessage(QStringLiteral("The database's folder or the database file itself is write protected.")
                           + paragraph()
                           + QStringLiteral("Please disable the write protection or copy the application and its "
                                            "database file to a writeable directory.")
                           + paragraph() + QStringLiteral("The application will quit now."));
        }
    }
    // EndWithMessage does not return, so this line runs only when the checks pass or there was no
    // path to check.
    ConnectToDBUsingFolderItem(file);
}

void VxModelDB::ConnectToDBUsingFolderItem(const QString &file)
{
    // Record sets are dropped before the connection is replaced, since they may point at the old
    // one.
    myRSDict.clear();
    db = std::make_unique<SQLiteDatabase>();
    db->SetDatabaseFile(file);
    // Decided before CreateEmptyDatabase runs, so a newly created file does not also get
    // CompleteSchema.
    const bool existed = !file.isEmpty() && QFileInfo(file).exists();
    if (!existed)
        CreateEmptyDatabase();
    // The creation may have put a connection of its own in place.
    if (!db->Connect()) {
        qWarning("Opening the database %s failed: %s", qUtf8Printable(file), qUtf8Printable(db->ErrorMessage()));
        EndWithMessage(QStringLiteral("Failed to open the database"));
    }
    // Recorded only after a successful open; BeginTransaction later checks this path for write
    // access.
    myDBFolderItem = file;
    if (existed)
        CompleteSchema();
    db->SetBusyTimeout(kBusyWaitMs);
}

void VxModelDB::AttachDatabaseFI(const QString &file)
{
    myDBFolderItem = file;
    // myDBFolderItem holds the argument, which may be empty, until ConnectToDBUsingFolderItem
    // replaces it with the path it actually opened.
    ConnectToDBUsingFolderItem(file.isEmpty() ? DBFilePath() : file);
}
