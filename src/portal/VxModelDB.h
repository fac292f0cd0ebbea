#pragma once

#include "VxModel.h"

#include <QHash>
#include <memory>

class DatabaseRecord;
class RecordSet;
class SQLiteDatabase;

// The record model over an SQLite database. It keeps named record sets with
// the query that produced each, turns record sets into row dictionaries
// (column name to text, "rowid" included when selected) and row lists, and
// writes rows each in a transaction of its own: a write that fails is rolled
// back and reported to its caller, never committed in part.
//
// Connecting the database file is the subclass's last constructor step
// (ConnectToDB), so that its own DBName and CreateEmptyDatabase are in force.
class VxModelDB : public VxModel
{
    Q_OBJECT
public:
    explicit VxModelDB(VxView *view, QObject *parent = nullptr);
    ~VxModelDB() override;

    using VxModel::MoveTo;
    using VxModel::NewRecord;

    int Count(const QString &name) override;
    void RunQuery(const QString &name, const QString &query) override;
    void MoveFirst(const QString &name) override;
    void MovePrevious(const QString &name) override;
    void MoveNext(const QString &name) override;
    void MoveLast(const QString &name) override;
    // The value of a field key "set.column" in the set's current row;
    // "(NULL)" when the set has no record set.
    QString GetDataForKey(const QString &fieldKey) override;
    // The arguments are (field key, row key, value).
    void SetDataForKey(const QString &fieldKey, const QString &rowKey, const QString &value) override;
    void DeleteSelectedRecord(const QString &name) override;
    QString GetKeyValue(const QString &name) override;
    void MoveTo(const QString &name, const QString &rowKey) override;
    void CloneSelectedRecord(const QString &name) override;

    // The database file: finding, checking, creating and connecting it.
    // A fatal failure shows its message and ends the program.
    virtual void AttachDatabaseFI(const QString &file);
    virtual void ConnectToDB();
    virtual void ConnectToDBUsingFolderItem(const QString &file);
    virtual void CreateEmptyDatabase();
    // Runs after an existing file has been connected.
    virtual void CompleteSchema();
    virtual QString DBName() const;

    void MoveTo(const QString &name, int n);
    bool BeginTransaction();
    bool EndTransaction();
    bool RollbackTransaction();
    bool InTransaction() const { return myInTransaction; }
    virtual QString Pack(const QString &text) const;
    virtual QString Unpack(const QString &text) const;
    std::shared_ptr<RecordSet> GetRSForName(const QString &name) const;
    void SetRSForName(const QString &name, const std::shared_ptr<RecordSet> &recordSet);
    QString GetQueryForName(const QString &name) const;
    void SetQueryForName(const QString &name, const QString &query);
    bool NewRecord(const QString &name, const Dictionary &row, bool transaction);
    bool IsPackedFieldName(const QString &column) const;
    virtual void BackupDBFile();
    bool NewRecordWithoutNotification(const QString &name, const Dictionary &row, bool transaction);
    // All rows or none: one failing row rolls the whole batch back.
    bool NewRecords(const QString &name, const QList<Dictionary> &rows);
    bool NewRecordWithoutNotification(const QString &table, const DatabaseRecord &record, bool transaction);
    bool NewRecord(const QString &table, const DatabaseRecord &record, bool transaction);
    Dictionary GetDictForRecordSetItem(RecordSet *recordSet);
    // The rows from the record set's current row to its end; empty for none.
    QList<Dictionary> GetDictArrayForRecordSetItems(RecordSet *recordSet);

    // The connected file's path; empty until a connection succeeded.
    QString DBFolderItem() const { return myDBFolderItem; }
    SQLiteDatabase *Database() const { return db.get(); }
    bool IsConnected() const;
    // The folder that holds the database file.
    QString DataFolder() const { return myDataFolder; }

    // May the path be written? A path that does not exist yet may be when
    // the nearest folder above it that exists may be written.
    static bool IsWriteable(const QString &path);

protected:
    struct RecordSetEntry
    {
        QString query;
        std::shared_ptr<RecordSet> recordset;
    };

    void SetDataFolder(const QString &folder) { myDataFolder = folder; }
    // The database file's path in the data folder; empty when there is no
    // data folder.
    QString DBFilePath() const;
    // Shows the message and ends the program with a failure status.
    [[noreturn]] void EndWithMessage(const QString &message);
    static void Beep();
    static QString SetName(const QString &name);
    // The set's record set; null, after a message box, when it has none.
    std::shared_ptr<RecordSet> RSToMove(const QString &name) const;
    // The row as a record to insert, its packed columns packed.
    DatabaseRecord RecordForRow(const Dictionary &row);
    // Runs the set's stored query again, when it has one.
    void RefreshSet(const QString &name);
    // Ends the open transaction without its changes; the error that made it
    // fail stays the database's error, for the caller to read.
    void RollbackKeepingError();
    // Lets other events run, but never while a transaction is open: another
    // request's statements would join it.
    void YieldOutsideTransaction() const;

    QString myDBFolderItem;
    QHash<QString, RecordSetEntry> myRSDict;
    std::unique_ptr<SQLiteDatabase> db;

private:
    QString myDataFolder;
    bool myInTransaction = false;
};
