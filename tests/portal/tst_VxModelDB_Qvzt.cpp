#include "RecordingUiHooks.h"
#include "Sqlite3Shell.h"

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
const QString kChildFolderVariable = QStringLiteral("CORVELLO_DBTEST_CHILD");
constexpr int kChildCannotReachFolder = 77;
constexpr int kChildTerminatedBase = 100;

QString writeProtectedText()
{
    return QStringLiteral("The database's folder or the database file itself is write protected.\n\n"
                          "Please disable the write protection or copy the application and its database file to a "
                          "writeable directory.\n\nThe application will quit now.");
}

QByteArray sha256Of(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
}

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

// Run in a child process as another user, so that file permissions hold.
int childMain(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Corvello"));
    const QString folder = qEnvironmentVariable(qPrintable(kChildFolderVariable));
    if (!QFileInfo(folder).isDir())
        return kChildCannotReachFolder;
    const Outcome outcome = construct(folder);
    QTextStream(stdout) << outcome.messages.join(QChar(0x1e));
    return outcome.exitCode < 0 ? 0 : kChildTerminatedBase + outcome.exitCode;
}
} // namespace

class tst_VxModelDB_Qvzt : public QObject
{
    Q_OBJECT

    // Constructs the database in a process of a user who is not root, since
    // root writes whatever the permissions say. Skips when that cannot be.
    Outcome constructAsOtherUser(const QString &folder)
    {
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(kChildFolderVariable, folder);
        child.setProcessEnvironment(env);
        if (::geteuid() == 0) {
            const QString setpriv = QStandardPaths::findExecutable(QStringLiteral("setpriv"));
            if (setpriv.isEmpty())
                return {{QStringLiteral("skip: setpriv is missing")}, -2};
            child.start(setpriv, {QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                                  QStringLiteral("--clear-groups"), QCoreApplication::applicationFilePath()});
        } else {
            child.start(QCoreApplication::applicationFilePath(), {});
        }
        if (!child.waitForFinished(60000) || child.exitStatus() != QProcess::NormalExit)
            return {{QStringLiteral("child failed: ") + QString::fromUtf8(child.readAllStandardError())}, -3};
        if (child.exitCode() == kChildCannotReachFolder)
            return {{QStringLiteral("skip: the other user cannot reach the test folder")}, -2};
        Outcome outcome;
        const QString out = QString::fromUtf8(child.readAllStandardOutput());
        if (!out.isEmpty())
            outcome.messages = out.split(QChar(0x1e));
        outcome.exitCode = child.exitCode() == 0 ? -1 : child.exitCode() - kChildTerminatedBase;
        return outcome;
    }

    QString newMessage(const QString &file)
    {
        return QStringLiteral("Corvello created a new default database.\n\nThis operation is performed only once.\n\n"
                              "The default database file is named: '")
               + QFileInfo(file).fileName() + QStringLiteral("'");
    }

private Q_SLOTS:
    void initTestCase()
    {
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
        QCOMPARE(Sqlite3Shell(file, QStringLiteral("pragma auto_vacuum")), QStringLiteral("1"));
        QCOMPARE(Sqlite3Shell(file, QStringLiteral("pragma default_cache_size")), QStringLiteral("4000"));
        QCOMPARE(Sqlite3Shell(file, QStringLiteral("pragma integrity_check")), QStringLiteral("ok"));

        // A later start opens the file silently.
        const QByteArray before = sha256Of(file);
        RecordingUiHooks hooks;
        VxModelDB_Qvzt again(nullptr, folder);
        QVERIFY(hooks.messages.isEmpty());
        QVERIFY(again.IsConnected());
        QCOMPARE(again.DBFolderItem(), file);
        QCOMPARE(sha256Of(file), before);
    }

    void defaultPlaceIsTheDataFolder()
    {
        RecordingUiHooks hooks;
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
            writeFile(file, QByteArray("This is no database, just a note beside the program.\n").repeated(100));
        } else if (kind == QLatin1String("damaged")) {
            QCOMPARE(Sqlite3Shell(file, QStringLiteral("create table t(a); with recursive c(x) as (select 1 union all "
                                                       "select x+1 from c where x<2000) insert into t select "
                                                       "hex(randomblob(50)) from c;")),
                     QString());
            QFile damaged(file);
            QVERIFY(damaged.open(QIODevice::ReadWrite));
            QVERIFY(damaged.seek(4096 * 3));
            damaged.write(QByteArray(64, '\xff'));
        } else {
            QVERIFY(QDir().mkpath(file + QStringLiteral("/inside")));
        }
        const QByteArray before = sha256Of(file);

        const Outcome outcome = construct(tmp.path());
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
        QVERIFY(::chmod(QFile::encodeName(tmp.path()).constData(), 0755) == 0);
        const QString folder = tmp.filePath(QStringLiteral("Corvello"));
        const QString file = folder + QStringLiteral("/Halvore.vxFU");
        QVERIFY(QDir().mkpath(folder));
        if (fileExists) {
            RecordingUiHooks hooks;
            VxModelDB_Qvzt created(nullptr, folder);
            QVERIFY(::chmod(QFile::encodeName(file).constData(), 0444) == 0);
            QVERIFY(::chmod(QFile::encodeName(folder).constData(), 0777) == 0);
        } else {
            QVERIFY(::chmod(QFile::encodeName(folder).constData(), 0555) == 0);
        }
        const QByteArray before = sha256Of(file);

        const Outcome outcome = constructAsOtherUser(folder);
        ::chmod(QFile::encodeName(folder).constData(), 0755);
        if (outcome.exitCode == -2)
            QSKIP(qPrintable(outcome.messages.join(QString())));
        QCOMPARE(outcome.messages, QStringList{writeProtectedText()});
        QCOMPARE(outcome.exitCode, 1);
        QCOMPARE(QFileInfo::exists(file), fileExists);
        QCOMPARE(sha256Of(file), before);
        QCOMPARE(QDir(folder).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).size(), fileExists ? 1 : 0);
    }

    void folderThatCannotBeMadeEndsTheProgram()
    {
        // A plain file where the data folder's parent should be.
        QTemporaryDir tmp;
        writeFile(tmp.filePath(QStringLiteral("plain")), "x");
        const Outcome outcome = construct(tmp.filePath(QStringLiteral("plain/Corvello")));
        QCOMPARE(outcome.messages, (QStringList{QStringLiteral("Corvello can't locate its ownfolder [E-1003]"),
                                                QStringLiteral("Failed to open the database")}));
        QCOMPARE(outcome.exitCode, 1);
    }

    void halfMadeFileIsRemoved()
    {
        // SQLite cannot write its journal where a folder of that name stands,
        // so the schema cannot be made.
        QTemporaryDir tmp;
        const QString file = tmp.filePath(QStringLiteral("Halvore.vxFU"));
        QVERIFY(QDir().mkpath(file + QStringLiteral("-journal")));
        const Outcome outcome = construct(tmp.path());
        QCOMPARE(outcome.messages,
                 (QStringList{QStringLiteral("Corvello failed to create the database file\r\r") + file,
                              QStringLiteral("Failed to open the database")}));
        QCOMPARE(outcome.exitCode, 1);
        QVERIFY(!QFileInfo::exists(file));
    }

    void attachingAGivenFileSkipsTheChecks()
    {
        QTemporaryDir tmp;
        const QString other = tmp.filePath(QStringLiteral("other.vxFU"));
        QCOMPARE(Sqlite3Shell(other, QStringLiteral("create table tasks(title, rowid INTEGER PRIMARY KEY); "
                                                    "insert into tasks(title) values ('from the other file');")),
                 QString());
        RecordingUiHooks hooks;
        VxModelDB_Qvzt db(nullptr, tmp.filePath(QStringLiteral("data")));
        db.AttachDatabaseFI(other);
        QCOMPARE(db.DBFolderItem(), other);
        const QList<Dictionary> rows = db.GetAllTasks();
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows.first().value(QStringLiteral("title")).toString(), QStringLiteral("from the other file"));
    }
};

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsSet(qPrintable(kChildFolderVariable)))
        return childMain(argc, argv);
    QGuiApplication app(argc, argv);
    tst_VxModelDB_Qvzt test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_VxModelDB_Qvzt.moc"
