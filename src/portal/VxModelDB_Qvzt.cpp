/*
 * Creates, checks and reads the portal's SQLite database file. A new file is built under a random
 * name beside the real one, given its tables and then renamed into place, so the real name only
 * ever holds a complete schema; an existing file gets any missing tables through CompleteSchema.
 * Reads go through Read, which returns nullopt on failure; Select turns that into an empty list.
 * Each write opens its own transaction and, on failure, calls RollbackKeepingError so that
 * db->ErrorMessage() and WriteWasRefusedBusy still describe the failure to the caller.
 */
#include "VxModelDB_Qvzt.h"

#include "core/FileTypes.h"
#include "core/VxTools.h"
#include "core/VxWinStub.h"
#include "core/VxYield.h"
#include "platform/database/DatabaseRecord.h"
#include "platform/database/RecordSet.h"
#include "platform/database/SQLiteDatabase.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QtDebug>

namespace {
// Two line ends: the gap between the blocks of a message box.
QString paragraph() { return VxTools::EndOfLine + VxTools::EndOfLine; }
QString appName() { return QCoreApplication::applicationName(); }

// A name matched under LIKE stands for itself: its wildcards are escaped.
QString likeLiteral(const QString &text)
{
    QString pattern = text;
    // The backslash must be escaped first; done later, it would double the backslashes just put
    // before "%" and "_". For example, "a_b%" becomes "a\_b\%".
    pattern.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    pattern.replace(QLatin1Char('%'), QStringLiteral("\\%"));
    pattern.replace(QLatin1Char('_'), QStringLiteral("\\_"));
    return pattern;
}

// A new database is built under a name of its own beside the file and put in
// place whole, so that no end of the program, however sudden, leaves a file
// with part of the schema under the database's name.
QString unfinishedPrefix(const QString &file) { return QFileInfo(file).fileName() + QStringLiteral(".new-"); }

// A random 64-bit number in base 36 gives two concurrent starts different build files. The name
// begins with unfinishedPrefix, so removeUnfinishedCreations finds it later.
QString unfinishedName(const QString &file)
{
    return file + QStringLiteral(".new-")
           + QString::number(QRandomGenerator::system()->generate64(), 36);
}

// What an interrupted creation left behind: the half-made file and its journal.
void removeUnfinishedCreations(const QString &file)
{
    // Leftovers are looked up in the database file's own folder, including hidden and system
    // entries, so a leftover with any attributes is matched.
    const QFileInfo info(file);
    QDir folder = info.absoluteDir();
    const QStringList names =
        folder.entryList({unfinishedPrefix(file) + QLatin1Char('*')}, QDir::Files | QDir::Hidden | QDir::System);
    for (const QString &name : names)
        folder.remove(name);
}

void removeDatabaseFiles(const QString &file)
{
    QFile::remove(file);
    // SQLite's rollback journal sits beside the file under this suffix; the rename would leave it
    // behind.
    QFile::remove(file + QStringLiteral("-journal"));
}

// 0700 for the data folder and 0600 for the file.
constexpr QFileDevice::Permissions kOwnerOnlyFolder =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
constexpr QFileDevice::Permissions kOwnerOnlyFile = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
} // namespace

// A virtual call made in a constructor reaches the overrides of the class under construction, so
// calling ConnectToDB here lets this class's DBName and CreateEmptyDatabase take part.
VxModelDB_Qvzt::VxModelDB_Qvzt(VxView *view, QObject *parent) : VxModelDB(view, parent) { ConnectToDB(); }

VxModelDB_Qvzt::VxModelDB_Qvzt(VxView *view, const QString &dataFolder, QObject *parent) : VxModelDB(view, parent)
{
    // Set first because DBFilePath is derived from the data folder, and ConnectToDB needs that
    // path.
    SetDataFolder(dataFolder);
    ConnectToDB();
}

QString VxModelDB_Qvzt::DBName() const { return QStringLiteral("Halvore.vxFU"); }

const QStringList &VxModelDB_Qvzt::SchemaStatements()
{
    // Built once, on the first call. CompleteSchema reads each table name with "^create table
    // (\w+)", so every statement must begin that way.
    static const QStringList statements{
        QStringLiteral("create table user(  name, password, rowid INTEGER UNIQUE  PRIMARY KEY)"),
        QStringLiteral("create table rights(  name, value, refUser, rowid INTEGER UNIQUE  PRIMARY KEY)"),
        QStringLiteral("create table board( title, teaser, creationDate, rowid INTEGER UNIQUE PRIMARY KEY)"),
        QStringLiteral("create table boardArticle( title, teaser, fullText, creationDate, docURL, imageURL, "
                       "refBoardID, rowid INTEGER UNIQUE PRIMARY KEY)"),
        QStringLiteral("create table tasks( title, teaser, description, owner, delegate, duration, dueDate, "
                       "creationDate, updateDate, rowid INTEGER UNIQUE PRIMARY KEY)"),
    };
    return statements;
}

bool VxModelDB_Qvzt::CreateSchema()
{
    // Auto-vacuum can only be chosen before the first page is written, so it
    // comes before the cache size, which writes the file's header.
    if (!db->SQLExecute(QStringLiteral("PRAGMA auto_vacuum =1;"))
        || !db->SQLExecute(QStringLiteral("PRAGMA default_cache_size = 4000;")))
        return false;
    // Each table is committed on its own. After a failure the earlier tables stay in the build
    // file, but that file is then deleted and never renamed.
    for (const QString &statement : SchemaStatements()) {
        if (!BeginTransaction())
            return false;
        if (!db->SQLExecute(statement)) {
            RollbackKeepingError();
            return false;
        }
        if (!EndTransaction())
            return false;
    }
    return true;
}

void VxModelDB_Qvzt::CreateEmptyDatabase()
{
    // A fresh connection object replaces any earlier one before the path is worked out.
    db = std::make_unique<SQLiteDatabase>();
    const QString file = DBFilePath();
    const QString folder = file.isEmpty() ? QString() : QFileInfo(file).absolutePath();

    // This check only applies to a folder that already exists; a missing data folder is created
    // further down.
    if (!folder.isEmpty() && QFileInfo(folder).exists() && !IsWriteable(folder)) {
        Beep();
        const QString app = appName();
        EndWithMessage(QStringLiteral("Please copy ") + app + QStringLiteral(" to a writeable directory.") + paragraph()
                       + app + QStringLiteral("'s current directory isn't writeable.") + paragraph()
                       + QStringLiteral("Thus, ") + app + QStringLiteral(" can't create a new database nor can't ")
                       + app + QStringLiteral(" use an existing database file.") + paragraph() + app
                       + QStringLiteral(" will quit now."));
    }

    // The data folder takes the place of the folder beside the program; it
    // does not exist before the first run, so it is made here.
    const QString dataFolder = DataFolder();
    if (dataFolder.isEmpty()) {
        VxTools::VxMsgBox(appName() + QStringLiteral(" can't locate its own file location [E-1002]"));
        return;
    }
    if (!QDir().mkpath(dataFolder)) {
        VxTools::VxMsgBox(appName() + QStringLiteral(" can't locate its ownfolder [E-1003]"));
        return;
    }
    // The file holds the user table: its folder is for its owner alone.
    QFile::setPermissions(dataFolder, kOwnerOnlyFolder);
    // This is checked after the permissions change, because the check must reflect the folder's
    // final mode.
    if (!IsWriteable(dataFolder)) {
        VxTools::VxMsgBox(appName()
                          + QStringLiteral(" can't create a new database. You don't have write access! [E-1004]"));
        return;
    }

    const auto creationFailed = [&] {
        VxTools::VxMsgBox(appName() + QStringLiteral(" failed to create the database file") + QStringLiteral("\r\r")
                          + QFileInfo(file).absoluteFilePath());
    };
    // Removes leftovers from an earlier interrupted run before the new build file is named.
    removeUnfinishedCreations(file);
    const QString building = unfinishedName(file);
    db->SetDatabaseFile(building);
    // folder is empty only when DBFilePath gave no path at all.
    if (!db->CreateDatabaseFile()) {
        if (folder.isEmpty())
            VxTools::VxMsgBox(appName() + QStringLiteral(" ailed to create the database file [E-1001]")
                              + QStringLiteral("\r\r") + QStringLiteral("Failed to find ") + appName()
                              + QStringLiteral("'s file folder."));
        else
            creationFailed();
        removeDatabaseFiles(building);
        return;
    }
    // The mode is set on the build file, so the database name appears with 0600 from the start;
    // the rename keeps it.
    QFile::setPermissions(building, kOwnerOnlyFile);
    FileTypes::ApplyToFile(QStringLiteral("qvzt/database"), building);

    // A file whose schema could not be made in full never takes the
    // database's name, so that no later start takes it for a working one.
    const bool complete = CreateSchema();
    if (!complete)
        qWarning("Creating the database schema failed: %s", qUtf8Printable(db->ErrorMessage()));
    // Closed before the rename, so no open handle or uncommitted journal goes with the file.
    db->Close();
    // QFile::rename does not overwrite, so it fails when another run has already put a file at the
    // target.
    if (!complete || !QFile::rename(building, file)) {
        const bool madeMeanwhile = complete && QFileInfo::exists(file);
        removeDatabaseFiles(building);
        // Another start of the program was quicker: its file is complete.
        if (!madeMeanwhile)
            creationFailed();
        // Points the connection at the real path even on failure, so later work opens whatever
        // file is there.
        db->SetDatabaseFile(file);
        return;
    }
    db->SetDatabaseFile(file);

    if (!QFileInfo::exists(file)) {
        VxTools::VxMsgBox(QStringLiteral("File system trouble [E-1005]"));
    } else {
        VxTools::VxMsgBox(appName() + QStringLiteral(" created a new default database.") + paragraph()
                          + QStringLiteral("This operation is performed only once.") + paragraph()
                          + QStringLiteral("The default database file is named: '") + QFileInfo(file).fileName()
                          + QStringLiteral("'"));
    }
    // This is set only here, so a creation that failed leaves it empty.
    myDBFolderItem = file;
}

void VxModelDB_Qvzt::CompleteSchema()
{
    const QString file = DBFolderItem();
    removeUnfinishedCreations(file);
    const std::shared_ptr<RecordSet> rs =
        db->SQLSelect(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table'"));
    if (!rs)
        return; // the open has just read the same list: nothing to add to what it said
    QSet<QString> present;
    for (; !rs->IsEOF(); rs->MoveNext())
        present.insert(rs->ColumnText(1).toLower()); // SQLite's names know no letter case
    QStringList missing;
    QStringList statements;
    static const QRegularExpression tableName(QStringLiteral("^create table (\\w+)"),
                                              QRegularExpression::CaseInsensitiveOption);
    // For example, a file that holds only user, rights and board gives missing = boardArticle,
    // tasks. The lowercased name is compared with the lowercased names in sqlite_master.
    for (const QString &statement : SchemaStatements()) {
        const QString name = tableName.match(statement).captured(1);
        if (!present.contains(name.toLower())) {
            missing << name;
            statements << statement;
        }
    }
    if (missing.isEmpty())
        return;
    const QString where = QFileInfo(file).fileName();
    // All the missing tables are created in one transaction, so either all of them appear or none
    // do. The && stops running statements after the first failure.
    bool created = BeginTransaction();
    for (const QString &statement : std::as_const(statements))
        created = created && db->SQLExecute(statement);
    if (created)
        created = EndTransaction();
    else if (InTransaction())
        RollbackKeepingError();
    // The error text is still readable here because RollbackKeepingError leaves it in place.
    if (created)
        VxWinStub::StatusWindow_SetStatus(QStringLiteral("CORE: Database ") + where
                                          + QStringLiteral(" lacked the tables ") + missing.join(QStringLiteral(", "))
                                          + QStringLiteral("; they were created."));
    else
        VxWinStub::StatusWindow_SetStatus(QStringLiteral("ERRO: Database ") + where
                                          + QStringLiteral(" lacks the tables ") + missing.join(QStringLiteral(", "))
                                          + QStringLiteral(", which could not be created: ") + db->ErrorMessage());
}

// --- board and task data --------------------------------------------------

VxModelDB_Qvzt::Rows VxModelDB_Qvzt::Read(const QString &sql, const QVariantList &values)
{
    // With no connection at all, this returns nullopt without a warning.
    const std::shared_ptr<RecordSet> rs = db ? db->SQLSelect(sql, values) : nullptr;
    if (!rs) {
        if (db)
            qWarning("Database query failed: %s", qUtf8Printable(db->ErrorMessage()));
        return std::nullopt;
    }
    // A fresh record set starts at its first row, so this returns every row.
    return GetDictArrayForRecordSetItems(rs.get());
}

QList<Dictionary> VxModelDB_Qvzt::Select(const QString &sql, const QVariantList &values)
{
    return Read(sql, values).value_or(QList<Dictionary>());
}

namespace {
// The columns the title lists return, without the long texts.
const QString kArticleTitleColumns = QStringLiteral("rowid, title");
const QString kTaskTitleColumns = QStringLiteral("rowid, title, owner, delegate");
} // namespace

QList<Dictionary> VxModelDB_Qvzt::GetAllArticles() { return Select(QStringLiteral("SELECT * FROM boardArticle")); }

QList<Dictionary> VxModelDB_Qvzt::GetAllArticlesUsingID(const QString &rowID)
{
    return ArticleUsingID(rowID).value_or(QList<Dictionary>());
}

QList<Dictionary> VxModelDB_Qvzt::GetAllTasks() { return Select(QStringLiteral("SELECT * FROM tasks ")); }

QList<Dictionary> VxModelDB_Qvzt::GetAllTasksUsingID(const QString &rowID)
{
    return TaskUsingID(rowID).value_or(QList<Dictionary>());
}

VxModelDB_Qvzt::Rows VxModelDB_Qvzt::ReadTasksNamed(const QString &columns, const char *column, const QString &name)
{
    // The name is packed before it is escaped, so the pattern matches the packed text as stored.
    // ESCAPE '\' makes the backslashes added by likeLiteral take effect. The column name goes into
    // the SQL text itself and is only ever "owner" or "delegate" here.
    return Read(QStringLiteral("SELECT %1 FROM tasks WHERE %2 LIKE ? ESCAPE '\\' ORDER BY rowid")
                    .arg(columns, QLatin1String(column)),
                {likeLiteral(Pack(name))});
}

QList<Dictionary> VxModelDB_Qvzt::GetAllTasksOwnedBy(const QString &name)
{
    return ReadTasksNamed(QStringLiteral("*"), "owner", name).value_or(QList<Dictionary>());
}

QList<Dictionary> VxModelDB_Qvzt::GetAllTasksDelegatedTo(const QString &name)
{
    return ReadTasksNamed(QStringLiteral("*"), "delegate", name).value_or(QList<Dictionary>());
}

VxModelDB_Qvzt::Rows VxModelDB_Qvzt::ArticleTitles(int limit)
{
    // SQLite treats a negative LIMIT as no limit, so the default of -1 returns every row.
    return Read(QStringLiteral("SELECT %1 FROM boardArticle ORDER BY rowid LIMIT ?").arg(kArticleTitleColumns), {limit});
}

VxModelDB_Qvzt::Rows VxModelDB_Qvzt::TaskTitles(int limit)
{
    return Read(QStringLiteral("SELECT %1 FROM tasks ORDER BY rowid LIMIT ?").arg(kTaskTitleColumns), {limit});
}

VxModelDB_Qvzt::Rows VxModelDB_Qvzt::TaskTitlesOwnedBy(const QString &name)
{
    return ReadTasksNamed(kTaskTitleColumns, "owner", name);
}

VxModelDB_Qvzt::Rows VxModelDB_Qvzt::TaskTitlesDelegatedTo(const QString &name)
{
    return ReadTasksNamed(kTaskTitleColumns, "delegate", name);
}

VxModelDB_Qvzt::Rows VxModelDB_Qvzt::ArticleUsingID(const QString &rowID)
{
    return Read(QStringLiteral("SELECT * FROM boardArticle WHERE rowid = ?"), {rowID});
}

VxModelDB_Qvzt::Rows VxModelDB_Qvzt::TaskUsingID(const QString &rowID)
{
    return Read(QStringLiteral("SELECT * FROM tasks WHERE rowid = ?"), {rowID});
}

// IsBusy reports on the last statement, so this must be asked before any other statement runs.
bool VxModelDB_Qvzt::WriteWasRefusedBusy() const { return db && db->IsBusy(); }

// Example: local time 00:00:10 on 2 January 1904 gives daysTo = 1 and secsTo = 10, so the result
// is 86400 + 10 = "86410". Whole days count as 86400 seconds each and are added to the wall-clock
// time.
QString VxModelDB_Qvzt::CreationTimeText(const QDateTime &when)
{
    const QDateTime local = when.toLocalTime();
    const qint64 days = QDate(1904, 1, 1).daysTo(local.date());
    return QString::number(days * 86400 + QTime(0, 0).secsTo(local.time()));
}

bool VxModelDB_Qvzt::InsertPacked(const QString &table,
                                  std::initializer_list<std::pair<const char *, QString>> columns)
{
    DatabaseRecord record;
    // Every value is packed; no column goes in unpacked.
    for (const auto &[name, value] : columns)
        record.Column(QLatin1String(name), Pack(value));
    return NewRecordWithoutNotification(table, record, true);
}

bool VxModelDB_Qvzt::NewBoardArticle(const QString &title, const QString &teaser, const QString &fullText,
                                     const QString &docURL, const QString &imageURL)
{
    // One time text fills both creationDate and refBoardID.
    const QString created = CreationTimeText(QDateTime::currentDateTime());
    return InsertPacked(QStringLiteral("boardArticle"),
                        {{"title", title}, {"teaser", teaser}, {"fullText", fullText}, {"creationDate", created},
                         {"docURL", docURL}, {"imageURL", imageURL}, {"refBoardID", created}});
}

bool VxModelDB_Qvzt::NewTaskRecord(const QString &title, const QString &teaser, const QString &description,
                                   const QString &owner, const QString &delegate)
{
    // Only these five columns are filled; the task's dates and duration stay empty.
    return InsertPacked(QStringLiteral("tasks"), {{"title", title}, {"teaser", teaser}, {"description", description},
                                                  {"owner", owner}, {"delegate", delegate}});
}

bool VxModelDB_Qvzt::UpdateTaskRecord(const QString &rowID, const QString &title, const QString &teaser,
                                      const QString &description, const QString &owner, const QString &delegate)
{
    // The values bind to the "?" marks in order, with the unpacked rowID last for the WHERE
    // clause. The update time is packed like the texts.
    if (!BeginTransaction())
        return false;
    if (!db->SQLExecute(QStringLiteral("UPDATE tasks SET title = ?, teaser = ?, description = ?, owner = ?, "
                                       "delegate = ?, updateDate = ? WHERE rowid = ?"),
                        {Pack(title), Pack(teaser), Pack(description), Pack(owner), Pack(delegate),
                         Pack(CreationTimeText(QDateTime::currentDateTime())), rowID})) {
        qWarning("Updating a task failed: %s", qUtf8Printable(db->ErrorMessage()));
        RollbackKeepingError();
        return false;
    }
    return EndTransaction();
}

// --- operations the pages do not use -------------------------------------

QString VxModelDB_Qvzt::GetPrefsValue(const QString &name)
{
    // A missing row and a failed read both give an empty string.
    const std::shared_ptr<RecordSet> rs =
        db ? db->SQLSelect(QStringLiteral("SELECT * FROM prefs WHERE name = ?"), {name}) : nullptr;
    if (!rs || rs->IsEOF())
        return QString();
    return rs->Field(QStringLiteral("value"));
}

bool VxModelDB_Qvzt::SetPrefsValue(const QString &name, const QString &value)
{
    DatabaseRecord record;
    record.Column(QStringLiteral("name"), name);
    record.Column(QStringLiteral("value"), value);
    if (!BeginTransaction())
        return false;
    // Delete and insert share one transaction, so replacing a value is all or nothing. Deleting a
    // name that has no row is not an error.
    if (!db->SQLExecute(QStringLiteral("DELETE FROM prefs WHERE name = ?"), {name})
        || !db->InsertRecord(QStringLiteral("prefs"), record)) {
        RollbackKeepingError();
        return false;
    }
    return EndTransaction();
}

void VxModelDB_Qvzt::CreateDefaultItems() {}

QList<Dictionary> VxModelDB_Qvzt::GetAllEnabledProducts()
{
    // Stored values are packed, so the comparison uses the packed "true".
    return Select(QStringLiteral("SELECT * FROM product WHERE enabled = ? "), {Pack(QStringLiteral("true"))});
}

void VxModelDB_Qvzt::BackupDBFile()
{
    // Without a connected file there is nothing to copy.
    if (myDBFolderItem.isEmpty()) {
        VxTools::VxMsgBox(QStringLiteral("Sorry, currently no database file attached"));
        return;
    }
    const QFileInfo original(myDBFolderItem);
    const QString base = VxTools::LeftBut(original.fileName(), 5);
    const QString date = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
    // Tries up to 101 names: i = 0 uses no number, then 1 to 100. For example, if "…-<date>.vxFB"
    // and "…-1-<date>.vxFB" both exist, the copy goes to "…-2-<date>.vxFB".
    for (int i = 0; i <= 100; ++i) {
        const QString number = i == 0 ? QString() : QString::number(i) + QStringLiteral("-");
        const QString candidate = original.dir().filePath(base + QStringLiteral("-") + number + date
                                                          + QStringLiteral(".vxFB"));
        if (!QFileInfo::exists(candidate) && IsWriteable(candidate)) {
            // SQLite writes a consistent copy of the open database; copying
            // its file could catch a write half done.
            if (!db->SQLExecute(QStringLiteral("VACUUM INTO ?"), {candidate}))
                qWarning("Backing up the database failed: %s", qUtf8Printable(db->ErrorMessage()));
            // Linux keeps no type or creator codes, so the copy carries none.
            return;
        }
        // Lets other events run between candidates. When all 101 names are taken, it returns
        // without a message.
        VxYield::Yield();
    }
}
