/*
 * Tests how VxModelDB_Qvzt finds, creates, checks and opens its SQLite file. Its user messages are
 * captured through RecordingUiHooks, and the file's contents are read back through Sqlite3Shell. A
 * fatal end surfaces as a thrown Terminated, which construct turns into an Outcome. Cases that
 * depend on file permissions run this same binary again as a child process under a user who is not
 * root. In that case main sees the child variables and hands over to childMain, which prints its
 * messages joined by the 0x1e character and encodes a fatal end in its exit code;
 * constructAsOtherUser decodes both back into an Outcome.
 */
#include "FileSizeLimit.h"
#include "RecordingStatusWindow.h"
#include "RecordingUiHooks.h"
#include "Sqlite3Shell.h"

#include "platform/database/SQLiteDatabase.h"
#include "portal/VxModelDB_Qvzt.h"

#include <QGuiApplication>
#include <QCryptographicHash>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

// Finding, creating, checking and opening the database file.
namespace {
// Set by the parent for the child: the folder to use, and the task, where "read-only" selects the
// write scenario and anything else a plain construction.
const QString kChildFolderVariable = QStringLiteral("CORVELLO_DBTEST_CHILD");
const QString kChildTaskVariable = QStringLiteral("CORVELLO_DBTEST_TASK");
// 77 tells the parent to skip. A fatal end with code n leaves the child with 100 + n, so exit code
// 1 becomes 101 and the parent maps it back to 1, while a normal return leaves 0.
constexpr int kChildCannotReachFolder = 77;
constexpr int kChildTerminatedBase = 100;

QString writeProtectedText()
{
    return QStringLiteral("The database's folder or the database file itself is write protected.\n\n"
                          "Please disable the write protection or copy the application and its database file to a "
                          "writeable directory.\n\nThe application will quit now.");
}

// Hashes the whole file so a test can prove a step left its bytes unchanged; a path that cannot be
// opened gives an empty array, which then has to match on both sides.
QByteArray sha256Of(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
}

// QVERIFY here only leaves this helper on failure, recording a test failure while the caller keeps
// running.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// The outcome of constructing the database: its messages, and the exit code
// of a fatal end (-1 when the construction returned).
struct Outcome
{
    QStringList messages;
    int exitCode = -1;
};

// hooks is declared first so it is in place for the whole construction; when the constructor ends
// fatally, the catch keeps its exit code and the messages gathered up to then are still copied
// out.
Outcome construct(const QString &folder)
{
    RecordingUiHooks hooks;
    Outcome outcome;
    try {
        VxModelDB_Qvzt db(nullptr, folder);
    } catch (const RecordingUiHooks::Terminated &end) {
        outcome.exitCode = end.exitCode;
    }
    outcome.messages = hooks.messages;
    return outcome;
}

// In the child: writes to the database, turns its file read-only and back,
// and prints what each step gave.
int childWritesWhileFileTurnsReadOnly(const QString &folder)
{
    RecordingUiHooks hooks;
    VxModelDB_Qvzt db(nullptr, folder);
    // The encoded path lets chmod change the file's mode while the database keeps its connection
    // open.
    const QByteArray file = QFile::encodeName(db.DBFolderItem());
    const auto insert = [&db](const char *title) {
        return db.NewBoardArticle(QString::fromLatin1(title), QString(), QString(), QString(), QString());
    };
    QStringList steps;
    // Each insert's result goes in as a number, so success prints 1 and refusal 0.
    steps << QString::number(insert("before"));
    ::chmod(file.constData(), 0444);
    // After the refused write, SQLite's error text is recorded, and the count after it shows that
    // reads still work.
    steps << QString::number(insert("while read-only")) << db.Database()->ErrorMessage();
    steps << QString::number(db.GetAllArticles().size());
    ::chmod(file.constData(), 0644);
    steps << QString::number(insert("after"));
    steps << QString::number(db.GetAllArticles().size());
    // The parent splits on the same 0x1e character; returning 0 makes the parent report exit code
    // -1.
    QTextStream(stdout) << steps.join(QChar(0x1e));
    return 0;
}

// Run in a child process as another user, so that file permissions hold.
int childMain(int argc, char **argv)
{
    // The child needs its own application object and name, since main creates none on this path.
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Corvello"));
    const QString folder = qEnvironmentVariable(qPrintable(kChildFolderVariable));
    // A folder the child user cannot reach reads as no directory and leads to a skip rather than a
    // failure.
    if (!QFileInfo(folder).isDir())
        return kChildCannotReachFolder;
    if (qEnvironmentVariable(qPrintable(kChildTaskVariable)) == QLatin1String("read-only"))
        return childWritesWhileFileTurnsReadOnly(folder);
    const Outcome outcome = construct(folder);
    QTextStream(stdout) << outcome.messages.join(QChar(0x1e));
    // A returned construction exits 0; a fatal one adds its code to kChildTerminatedBase.
    return outcome.exitCode < 0 ? 0 : kChildTerminatedBase + outcome.exitCode;
}
} // namespace

class tst_VxModelDB_Qvzt : public QObject
{
    Q_OBJECT

    // Constructs the database in a process of a user who is not root, since
    // root writes whatever the permissions say. Skips when that cannot be.
    Outcome constructAsOtherUser(const QString &folder, const QString &task = QString())
    {
        QProcess child;
        // The child inherits the environment plus the two variables, which is what routes main
        // into childMain.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(kChildFolderVariable, folder);
        env.insert(kChildTaskVariable, task);
        child.setProcessEnvironment(env);
        // Root is not held back by permissions, so the binary is rerun through setpriv with user
        // and group 65534 and no supplementary groups; any other user already obeys them and runs
        // the binary as is.
        if (::geteuid() == 0) {
            const QString setpriv = QStandardPaths::findExecutable(QStringLiteral("setpriv"));
            if (setpriv.isEmpty())
                return {{QStringLiteral("skip: setpriv is missing")}, -2};
            child.start(setpriv, {QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                                  QStringLiteral("--clear-groups"), QCoreApplication::applicationFilePath()});
        } else {
            child.start(QCoreApplication::applicationFilePath(), {});
        }
        // A timeout after 60 seconds or a crash returns -3 with the child's error output, so the
        // test comparing messages fails and shows it.
        if (!child.waitForFinished(60000) || child.exitStatus() != QProcess::NormalExit)
            return {{QStringLiteral("child failed: ") + QString::fromUtf8(child.readAllStandardError())}, -3};
        if (child.exitCode() == kChildCannotReachFolder)
            return {{QStringLiteral("skip: the other user cannot reach the test folder")}, -2};
        Outcome outcome;
        const QString out = QString::fromUtf8(child.readAllStandardOutput());
        // Splitting an empty output would give one empty message, so empty output leaves the list
        // empty instead.
        if (!out.isEmpty())
            outcome.messages = out.split(QChar(0x1e));
        // Undoes the child's encoding: 0 gives -1, and 101 gives 1.
        outcome.exitCode = child.exitCode() == 0 ? -1 : child.exitCode() - kChildTerminatedBase;
        return outcome;
    }

    QString newMessage(const QString &file)
    {
        // Only the file name, not the full path, appears in the creation message.
        return QStringLiteral("Corvello created a new default database.\n\nThis operation is performed only once.\n\n"
                              "The default database file is named: '")
               + QFileInfo(file).fileName() + QStringLiteral("'");
    }

private Q_SLOTS:
    void initTestCase()
    {
        // The name decides the last folder of AppDataLocation, which defaultPlaceIsTheDataFolder
        // checks.
        QCoreApplication::setApplicationName(QStringLiteral("Corvello"));
        // Another user must be able to pass through the test's own scratch
        // folder to reach the folders it checks.
        if (qEnvironmentVariable("CORVELLO_TEST_SCRATCH") == QDir::tempPath())
            ::chmod(QFile::encodeName(QDir::tempPath()).constData(), 0711);
    }

    void firstUseCreatesTheSchemaOnce()
    {
        QTemporaryDir tmp;
        // The data folder does not exist before the first run.
        const QString folder = tmp.filePath(QStringLiteral("data/Corvello"));
        const QString file = folder + QStringLiteral("/Halvore.vxFU");
        {
            RecordingUiHooks hooks;
            // The constructor has to create both missing folder levels, then the file, and report
            // that exactly once.
            VxModelDB_Qvzt db(nullptr, folder);
            QCOMPARE(hooks.messages, QStringList{newMessage(file)});
            QVERIFY(db.IsConnected());
            QCOMPARE(db.DBFolderItem(), file);
        }
        QStringList expected;
        // SQLite keeps each statement as given, save for the leading keywords.
        for (const QString &statement : VxModelDB_Qvzt::SchemaStatements())
            expected << QStringLiteral("CREATE TABLE") + statement.mid(int(qstrlen("create table")));
        QCOMPARE(Sqlite3Shell(file, QStringLiteral("select sql from sqlite_master where type = 'table' order by rowid"))
                     .split(QLatin1Char('\n')),
                 expected);
        // auto_vacuum 1 is full vacuum, the default cache size is 4000 pages, and the file has to
        // pass SQLite's integrity check.
        QCOMPARE(Sqlite3Shell(file, QStringLiteral("pragma auto_vacuum")), QStringLiteral("1"));
        QCOMPARE(Sqlite3Shell(file, QStringLiteral("pragma default_cache_size")), QStringLiteral("4000"));
        QCOMPARE(Sqlite3Shell(file, QStringLiteral("pragma integrity_check")), QStringLiteral("ok"));
        // The file holds the user table: for its owner's eyes only.
        QCOMPARE(QFileInfo(file).permissions() & 0x7077, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        QCOMPARE(QFileInfo(folder).permissions() & 0x7077,
                 QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        // Hidden entries count too, so no journal, temporary or backup file may remain.
        QCOMPARE(QDir(folder).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden),
                 QStringList{QStringLiteral("Halvore.vxFU")});

        // A later start opens the file silently.
        const QByteArray before = sha256Of(file);
        RecordingUiHooks hooks;
        VxModelDB_Qvzt again(nullptr, folder);
        QVERIFY(hooks.messages.isEmpty());
        QVERIFY(again.IsConnected());
        QCOMPARE(again.DBFolderItem(), file);
        // An unchanged hash shows that a plain open writes nothing to the file.
        QCOMPARE(sha256Of(file), before);
    }

    void defaultPlaceIsTheDataFolder()
    {
        RecordingUiHooks hooks;
        // Without a folder argument the database goes to AppDataLocation; the expected creation
        // message assumes no file was there before this run.
        VxModelDB_Qvzt db(nullptr);
        const QString expected =
            QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/Halvore.vxFU");
        QVERIFY(expected.endsWith(QStringLiteral("/Corvello/Halvore.vxFU")));
        QCOMPARE(db.DBFolderItem(), expected);
        QVERIFY(QFileInfo::exists(expected));
        QCOMPARE(hooks.messages, QStringList{newMessage(expected)});
    }

    void unusableFileIsReportedAndKept_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("text") << "text";
        QTest::newRow("damaged database") << "damaged";
        QTest::newRow("folder of that name") << "folder";
    }

    void unusableFileIsReportedAndKept()
    {
        QFETCH(QString, kind);
        QTemporaryDir tmp;
        const QString file = tmp.filePath(QStringLiteral("Halvore.vxFU"));
        if (kind == QLatin1String("text")) {
            // A hundred repeated lines of plain text give the file content but no SQLite header.
            writeFile(file, QByteArray("This is no database, just a note beside the program.\n").repeated(100));
        } else if (kind == QLatin1String("damaged")) {
            // 2000 rows of 100 hex characters spread the database over many pages, so there is a
            // page beyond the header to damage.
            QCOMPARE(Sqlite3Shell(file, QStringLiteral("create table t(a); with recursive c(x) as (select 1 union all "
                                                       "select x+1 from c where x<2000) insert into t select "
                                                       "hex(randomblob(50)) from c;")),
                     QString());
            QFile damaged(file);
            QVERIFY(damaged.open(QIODevice::ReadWrite));
            // Overwrites 64 bytes with 0xff at the start of the fourth 4096-byte page, leaving the
            // header page intact.
            QVERIFY(damaged.seek(4096 * 3));
            damaged.write(QByteArray(64, '\xff'));
        } else {
            // A folder that is not empty, under the database's name.
            QVERIFY(QDir().mkpath(file + QStringLiteral("/inside")));
        }
        const QByteArray before = sha256Of(file);

        const Outcome outcome = construct(tmp.path());
        // Each kind gets the same single message and exit code 1, and the entry is neither changed
        // nor moved aside nor joined by another.
        QCOMPARE(outcome.messages, QStringList{QStringLiteral("Failed to open the database")});
        QCOMPARE(outcome.exitCode, 1);
        QCOMPARE(sha256Of(file), before);
        QCOMPARE(QDir(tmp.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
                 QStringList{QStringLiteral("Halvore.vxFU")});
    }

    void writeProtectionEndsTheProgram_data()
    {
        QTest::addColumn<bool>("fileExists");
        QTest::newRow("folder cannot be written") << false;
        QTest::newRow("file cannot be written") << true;
    }

    void writeProtectionEndsTheProgram()
    {
        QFETCH(bool, fileExists);
        QTemporaryDir tmp;
        // The other user must be able to enter the scratch folder to reach the database folder.
        QVERIFY(::chmod(QFile::encodeName(tmp.path()).constData(), 0755) == 0);
        const QString folder = tmp.filePath(QStringLiteral("Corvello"));
        const QString file = folder + QStringLiteral("/Halvore.vxFU");
        QVERIFY(QDir().mkpath(folder));
        if (fileExists) {
            RecordingUiHooks hooks;
            // Creates a real database as the test's user first, then takes write access from the
            // file but gives everyone full access to the folder, so only the file blocks writing.
            VxModelDB_Qvzt created(nullptr, folder);
            QVERIFY(::chmod(QFile::encodeName(file).constData(), 0444) == 0);
            QVERIFY(::chmod(QFile::encodeName(folder).constData(), 0777) == 0);
        } else {
            // Without a file, a read-only folder leaves no way to create one.
            QVERIFY(::chmod(QFile::encodeName(folder).constData(), 0555) == 0);
        }
        const QByteArray before = sha256Of(file);

        const Outcome outcome = constructAsOtherUser(folder);
        ::chmod(QFile::encodeName(folder).constData(), 0755);
        if (outcome.exitCode == -2)
            QSKIP(qPrintable(outcome.messages.join(QString())));
        QCOMPARE(outcome.messages, QStringList{writeProtectedText()});
        QCOMPARE(outcome.exitCode, 1);
        // Neither case may create, change or add anything: the folder keeps exactly the entries it
        // had.
        QCOMPARE(QFileInfo::exists(file), fileExists);
        QCOMPARE(sha256Of(file), before);
        QCOMPARE(QDir(folder).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).size(), fileExists ? 1 : 0);
    }

    void folderThatCannotBeMadeEndsTheProgram()
    {
        // A plain file where the data folder's parent should be.
        QTemporaryDir tmp;
        // A file named plain stands where the path needs a folder, so making plain/Corvello fails.
        writeFile(tmp.filePath(QStringLiteral("plain")), "x");
        const Outcome outcome = construct(tmp.filePath(QStringLiteral("plain/Corvello")));
        // The folder error comes first and the open failure follows, both before the fatal end.
        QCOMPARE(outcome.messages, (QStringList{QStringLiteral("Corvello can't locate its ownfolder [E-1003]"),
                                                QStringLiteral("Failed to open the database")}));
        QCOMPARE(outcome.exitCode, 1);
    }

    void halfMadeFileIsRemoved_data()
    {
        // Room for the file as SQLite grows it: nothing, its first page, and
        // the schema's first tables.
        QTest::addColumn<int>("bytes");
        QTest::newRow("no room") << 0;
        QTest::newRow("header page only") << 4096;
        QTest::newRow("first tables") << 4096 * 3;
    }

    void halfMadeFileIsRemoved()
    {
        QFETCH(int, bytes);
        QTemporaryDir tmp;
        const QString file = tmp.filePath(QStringLiteral("Halvore.vxFU"));
        Outcome outcome;
        {
            // The limit belongs to this block, so the listing below is read after it has ended.
            const FileSizeLimit full{rlim_t(bytes)};
            outcome = construct(tmp.path());
        }
        // Every limit gives the same two messages, the first naming the full path after two
        // carriage returns.
        QCOMPARE(outcome.messages,
                 (QStringList{QStringLiteral("Corvello failed to create the database file\r\r") + file,
                              QStringLiteral("Failed to open the database")}));
        QCOMPARE(outcome.exitCode, 1);
        // Nothing under the database's name, nothing half made beside it.
        QCOMPARE(QDir(tmp.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden), QStringList());
    }

    void existingFileGetsWhatItLacks_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QStringList>("missing");
        const QStringList all = {"user", "rights", "board", "boardArticle", "tasks"};
        QTest::newRow("database without tables") << "pragma user_version = 7" << all;
        QTest::newRow("only the tasks, with a row")
            << "create table tasks(title, rowid INTEGER PRIMARY KEY); insert into tasks(title) values ('kept')"
            << all.mid(0, 4);
        // Table names are matched without regard to case, so none are missing here and no line is
        // expected.
        QTest::newRow("all five, in other letter case")
            << "create table USER(a); create table Rights(a); create table board(a); create table BOARDARTICLE(a); "
               "create table Tasks(a)"
            << QStringList();
    }

    void existingFileGetsWhatItLacks()
    {
        QFETCH(QString, setup);
        QFETCH(QStringList, missing);
        QTemporaryDir tmp;
        const QString file = tmp.filePath(QStringLiteral("Halvore.vxFU"));
        QCOMPARE(Sqlite3Shell(file, setup), QString());
        // What an earlier creation left when the program was ended in its middle.
        writeFile(file + QStringLiteral(".new-3k9x"), "half made");
        writeFile(file + QStringLiteral(".new-3k9x-journal"), "its journal");

        RecordingStatusWindow window;
        RecordingUiHooks hooks;
        {
            VxModelDB_Qvzt db(nullptr, tmp.path());
            QVERIFY(db.IsConnected());
        }
        // Missing tables bring no dialog message; the report goes to the status window only.
        QVERIFY(hooks.messages.isEmpty());
        const QStringList expected =
            missing.isEmpty() ? QStringList()
                              : QStringList{QStringLiteral("CORE: Database Halvore.vxFU lacked the tables ")
                                            + missing.join(QStringLiteral(", ")) + QStringLiteral("; they were created.")};
        // The one line lists the missing tables in the order user, rights, board, boardArticle,
        // tasks.
        QCOMPARE(window.lines, expected);
        QCOMPARE(Sqlite3Shell(file, QStringLiteral("select count(*) from sqlite_master where type = 'table' and lower(name) "
                                                   "in ('user', 'rights', 'board', 'boardarticle', 'tasks')")),
                 QStringLiteral("5"));
        // The existing row survives the repair.
        if (setup.contains(QLatin1String("kept")))
            QCOMPARE(Sqlite3Shell(file, QStringLiteral("select title from tasks")), QStringLiteral("kept"));
        // The two leftovers from an interrupted creation are gone afterwards.
        QCOMPARE(QDir(tmp.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden),
                 QStringList{QStringLiteral("Halvore.vxFU")});
    }

    void writeFailsWhileTheFileIsReadOnly()
    {
        QTemporaryDir tmp;
        const QString folder = tmp.filePath(QStringLiteral("Corvello"));
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(::chmod(QFile::encodeName(tmp.path()).constData(), 0755) == 0);
        // The folder is open to all so the other user can create the database in it; the child
        // then toggles the file's own mode.
        QVERIFY(::chmod(QFile::encodeName(folder).constData(), 0777) == 0);
        const Outcome outcome = constructAsOtherUser(folder, QStringLiteral("read-only"));
        if (outcome.exitCode == -2)
            QSKIP(qPrintable(outcome.messages.join(QString())));
        // Written, refused with SQLite's own words, still read, written again.
        QCOMPARE(outcome.messages, (QStringList{"1", "0", "attempt to write a readonly database", "1", "1", "2"}));
        // The child returned normally, which the parent reports as -1.
        QCOMPARE(outcome.exitCode, -1);
    }

    void attachingAGivenFileSkipsTheChecks()
    {
        QTemporaryDir tmp;
        const QString other = tmp.filePath(QStringLiteral("other.vxFU"));
        QCOMPARE(Sqlite3Shell(other, QStringLiteral("create table tasks(title, rowid INTEGER PRIMARY KEY); "
                                                    "insert into tasks(title) values ('from the other file');")),
                 QString());
        RecordingUiHooks hooks;
        // The constructor first sets up its own file under data; the attach then makes the other
        // file the one in use.
        VxModelDB_Qvzt db(nullptr, tmp.filePath(QStringLiteral("data")));
        db.AttachDatabaseFI(other);
        QCOMPARE(db.DBFolderItem(), other);
        // The row planted in the other file comes back, so reads go to the attached file.
        const QList<Dictionary> rows = db.GetAllTasks();
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows.first().value(QStringLiteral("title")).toString(), QStringLiteral("from the other file"));
    }
};

int main(int argc, char **argv)
{
    // Checked before any application object exists, since childMain creates its own
    // QCoreApplication and a process may hold only one.
    if (qEnvironmentVariableIsSet(qPrintable(kChildFolderVariable)))
        return childMain(argc, argv);
    QGuiApplication app(argc, argv);
    tst_VxModelDB_Qvzt test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_VxModelDB_Qvzt.moc"
