/*
 * Tests the board article and task storage of VxModelDB_Qvzt against a real SQLite file.
 * initTestCase creates one database in a template folder. For each test, init copies that file
 * into a fresh temporary folder, opens it with a new recorder of user messages and turns off
 * synchronous writes. Tests write through the model's insert methods, read back through its list
 * and lookup methods, and check the raw file with Sqlite3Shell. cleanup requires that no test left
 * a user message or an open transaction, then closes the database before its folder is deleted.
 */
#include "RecordingUiHooks.h"
#include "Sqlite3Shell.h"

#include "platform/database/RecordSet.h"
#include "platform/database/SQLiteDatabase.h"
#include "portal/VxModelDB_Qvzt.h"

#include <QTemporaryDir>
#include <QtTest>

#include <memory>

// The board and task queries and inserts of the application database.
class tst_BoardTaskData : public QObject
{
    Q_OBJECT

    QTemporaryDir myTemplate;
    // Created anew in init for each test and reset in cleanup, after the database that lives
    // inside it.
    std::unique_ptr<QTemporaryDir> myDir;
    // Created before myDB in init so that messages raised while opening are recorded; cleanup
    // expects it to stay empty.
    std::unique_ptr<RecordingUiHooks> myHooks;
    std::unique_ptr<VxModelDB_Qvzt> myDB;

    // Path of the open database file, handed to Sqlite3Shell and to the second connection in the
    // lock test.
    QString file() const { return myDB->DBFolderItem(); }
    QString text(const Dictionary &row, const char *column) const
    {
        // A missing column gives an invalid QVariant, which converts to an empty string, so absent
        // and empty columns compare the same.
        return row.value(QString::fromLatin1(column)).toString();
    }
    // Collects the owner column of each row, in the order the query returned them.
    QStringList owners(const QList<Dictionary> &rows) const
    {
        QStringList out;
        for (const Dictionary &row : rows)
            out << text(row, "owner");
        return out;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QCoreApplication::setApplicationName(QStringLiteral("Corvello"));
        // One new database serves as the starting file of every test.
        RecordingUiHooks hooks;
        // Constructed only so that it writes a new database file into the template folder; the
        // object goes out of scope at the end of this slot.
        VxModelDB_Qvzt created(nullptr, myTemplate.path());
        // Creating a new database is expected to raise exactly one user message, which the local
        // recorder captures.
        QCOMPARE(hooks.messages.size(), 1);
    }

    void init()
    {
        myDir = std::make_unique<QTemporaryDir>();
        // Each test starts from its own copy of the template, so writes from one test never reach
        // another.
        QVERIFY(QFile::copy(myTemplate.filePath(QStringLiteral("Halvore.vxFU")),
                            myDir->filePath(QStringLiteral("Halvore.vxFU"))));
        myHooks = std::make_unique<RecordingUiHooks>();
        myDB = std::make_unique<VxModelDB_Qvzt>(nullptr, myDir->path());
        // Waiting for the disk after every commit tells these tests nothing.
        QVERIFY(myDB->Database()->SQLExecute(QStringLiteral("PRAGMA synchronous = OFF")));
    }

    void cleanup()
    {
        // A test that expects a message must clear it itself; any leftover message fails here.
        QVERIFY(myHooks->messages.isEmpty());
        QVERIFY(!myDB->InTransaction());
        // Order matters: the database closes before the folder holding its file is removed.
        myDB.reset();
        myHooks.reset();
        myDir.reset();
    }

    // A freshly created database has both tables empty, and reads return empty lists rather than
    // failing.
    void emptyTablesGiveEmptyLists()
    {
        QVERIFY(myDB->GetAllArticles().isEmpty());
        QVERIFY(myDB->GetAllTasks().isEmpty());
        QVERIFY(myDB->GetAllTasksOwnedBy(QStringLiteral("anyone")).isEmpty());
    }

    void textsRoundTrip_data()
    {
        QTest::addColumn<QString>("value");
        // Quotes and SQL text must be stored literally, never run.
        QTest::newRow("quotes") << QStringLiteral("It's \"quoted\"; '); DROP TABLE tasks; --");
        // Percent and underscore are LIKE wildcards in SQLite; the name searches below must still
        // treat them as plain characters.
        QTest::newRow("wildcards") << QStringLiteral("100% of_the _ and %");
        QTest::newRow("non-ASCII") << QStringLiteral("Grüße aus Zürich, 東京, Ελλάδα ✓ 😀");
        // Eight characters repeated 1250 times give 10000 characters, mixing quotes, wildcards and
        // a non-ASCII letter.
        QTest::newRow("10000 characters") << QStringLiteral("ab\"c'%_ü").repeated(1250);
        QTest::newRow("line ends") << QStringLiteral("one\r\ntwo\nthree\r");
        // A null QString; the title checks below expect it to read back as an empty string.
        QTest::newRow("empty") << QString();
        QTest::newRow("placeholder") << QStringLiteral("[[head]] <b>&amp;</b>");
    }

    void textsRoundTrip()
    {
        QFETCH(QString, value);
        // Each column gets the value plus its own suffix, so a mix-up between columns shows up as
        // a wrong suffix.
        QVERIFY(myDB->NewBoardArticle(value, value + "t", value + "f", value + "d", value + "i"));
        QVERIFY(myDB->NewTaskRecord(value, value + "t", value + "d", value + "o", value + "g"));

        const QList<Dictionary> articles = myDB->GetAllArticles();
        QCOMPARE(articles.size(), 1);
        const Dictionary article = articles.first();
        // A null title comes back as an empty, non-null string, so the expected value is adjusted
        // for the empty row.
        QCOMPARE(text(article, "title"), value.isNull() ? QStringLiteral("") : value);
        QCOMPARE(text(article, "teaser"), value + "t");
        QCOMPARE(text(article, "fullText"), value + "f");
        QCOMPARE(text(article, "docURL"), value + "d");
        QCOMPARE(text(article, "imageURL"), value + "i");
        // The first insert into an empty table gets rowid 1, which the by-ID lookups below use.
        QCOMPARE(text(article, "rowid"), QStringLiteral("1"));
        QCOMPARE(myDB->GetAllArticlesUsingID(QStringLiteral("1")).first().value(QStringLiteral("fullText")),
                 QVariant(value + "f"));

        const QList<Dictionary> tasks = myDB->GetAllTasksUsingID(QStringLiteral("1"));
        QCOMPARE(tasks.size(), 1);
        const Dictionary task = tasks.first();
        QCOMPARE(text(task, "title"), value.isNull() ? QStringLiteral("") : value);
        QCOMPARE(text(task, "teaser"), value + "t");
        QCOMPARE(text(task, "description"), value + "d");
        QCOMPARE(text(task, "owner"), value + "o");
        QCOMPARE(text(task, "delegate"), value + "g");
        // A name holding wildcards or quotes finds its own task and only that.
        QCOMPARE(myDB->GetAllTasksOwnedBy(value + "o").size(), 1);
        QCOMPARE(myDB->GetAllTasksDelegatedTo(value + "g").size(), 1);

        // Stored as text that any reader of the file sees unchanged.
        QCOMPARE(Sqlite3Shell(file(), QStringLiteral("select typeof(title), length(fullText) from boardArticle")),
                 QStringLiteral("text|%1").arg(value.toUcs4().size() + 1));
    }

    void rowsHaveEveryColumnAndTheirRowId()
    {
        // Teaser is passed as a null QString, yet the shell check below shows it stored as
        // non-NULL.
        QVERIFY(myDB->NewTaskRecord(QStringLiteral("T"), QString(), QString(), QStringLiteral("me"),
                                    QStringLiteral("you")));
        const Dictionary task = myDB->GetAllTasks().first();
        // Every column of the table is returned in this order, with rowid last.
        QCOMPARE(task.keys(), (QList<QVariant>{"title", "teaser", "description", "owner", "delegate", "duration",
                                               "dueDate", "creationDate", "updateDate", "rowid"}));
        // Only the five given columns are written; the others stay NULL.
        QCOMPARE(Sqlite3Shell(file(), QStringLiteral("select duration is null, dueDate is null, creationDate is null, "
                                                     "updateDate is null, teaser is null from tasks")),
                 QStringLiteral("1|1|1|1|0"));

        // The two clock readings bound the creation time that NewBoardArticle writes.
        const QDateTime before = QDateTime::currentDateTime();
        QVERIFY(myDB->NewBoardArticle(QStringLiteral("A"), QString(), QString(), QString(), QString()));
        const QDateTime after = QDateTime::currentDateTime();
        const Dictionary article = myDB->GetAllArticles().first();
        QCOMPARE(article.keys(), (QList<QVariant>{"title", "teaser", "fullText", "creationDate", "docURL",
                                                  "imageURL", "refBoardID", "rowid"}));
        const QString created = text(article, "creationDate");
        // refBoardID is written with the same value as creationDate.
        QCOMPARE(text(article, "refBoardID"), created);
        // Compared as numbers: CreationTimeText yields a count of seconds, so the stored text must
        // fall between the values for the moments just before and just after the insert.
        QVERIFY(created.toLongLong() >= VxModelDB_Qvzt::CreationTimeText(before).toLongLong());
        QVERIFY(created.toLongLong() <= VxModelDB_Qvzt::CreationTimeText(after).toLongLong());
    }

    // The title lists read only their key columns, while the by-ID reads return whole rows.
    void listsReadOnlyWhatTheyShow()
    {
        for (int i = 1; i <= 3; ++i) {
            QVERIFY(myDB->NewBoardArticle(QStringLiteral("A%1").arg(i), QStringLiteral("t"), QStringLiteral("long"), {}, {}));
            QVERIFY(myDB->NewTaskRecord(QStringLiteral("T%1").arg(i), QStringLiteral("t"), QStringLiteral("long"),
                                        QStringLiteral("Anna"), QStringLiteral("Ben")));
        }
        const auto articles = myDB->ArticleTitles();
        QVERIFY(articles);
        QCOMPARE(articles->size(), 3);
        QCOMPARE(articles->first().keys(), (QList<QVariant>{"rowid", "title"}));
        QCOMPARE(text(articles->last(), "title"), QStringLiteral("A3"));
        // With a count of 2 only the first two rows come back, and the last of them is rowid 2.
        QCOMPARE(myDB->ArticleTitles(2)->size(), 2);
        QCOMPARE(text(myDB->ArticleTitles(2)->last(), "rowid"), QStringLiteral("2"));

        const QList<QVariant> taskColumns{"rowid", "title", "owner", "delegate"};
        QCOMPARE(myDB->TaskTitles()->size(), 3);
        QCOMPARE(myDB->TaskTitles(1)->first().keys(), taskColumns);
        // Owner matching ignores letter case: anna finds the three tasks owned by Anna.
        QCOMPARE(myDB->TaskTitlesOwnedBy(QStringLiteral("anna"))->size(), 3);
        // Ben is only the delegate of these tasks, so an owner search finds none.
        QCOMPARE(myDB->TaskTitlesOwnedBy(QStringLiteral("Ben"))->size(), 0);
        QCOMPARE(myDB->TaskTitlesDelegatedTo(QStringLiteral("Ben"))->first().keys(), taskColumns);
        // One row's page reads all of it.
        QCOMPARE(text(myDB->ArticleUsingID(QStringLiteral("2"))->first(), "fullText"), QStringLiteral("long"));
        QCOMPARE(text(myDB->TaskUsingID(QStringLiteral("2"))->first(), "description"), QStringLiteral("long"));
        // An unknown rowid gives an empty list, which differs from the null result that a failed
        // read gives in the lock test.
        QVERIFY(myDB->TaskUsingID(QStringLiteral("9"))->isEmpty());
    }

    // A second connection holds an exclusive lock while reads and writes go through myDB.
    void lockedDatabaseFailsAtOnceAndSaysSo()
    {
        QVERIFY(myDB->NewTaskRecord(QStringLiteral("kept"), {}, {}, {}, {}));
        {
            SQLiteDatabase other;
            other.SetDatabaseFile(file());
            QVERIFY(other.Connect());
            // BEGIN EXCLUSIVE takes the lock at once, so myDB can neither read nor write until
            // ROLLBACK.
            QVERIFY(other.SQLExecute(QStringLiteral("BEGIN EXCLUSIVE")));
            QElapsedTimer clock;
            clock.start();
            // Each read fails rather than giving an empty list, and none
            // waits for the driver's five seconds.
            QVERIFY(!myDB->TaskTitles());
            // IsBusy tells the caller that the failure came from the lock, not from the data.
            QVERIFY(myDB->Database()->IsBusy());
            QVERIFY(!myDB->ArticleTitles());
            QVERIFY(!myDB->TaskUsingID(QStringLiteral("1")));
            QVERIFY(!myDB->TaskTitlesOwnedBy(QStringLiteral("x")));
            QVERIFY(!myDB->NewTaskRecord(QStringLiteral("lost"), {}, {}, {}, {}));
            // A refused write is marked as busy, which sets it apart from a plain failure.
            QVERIFY(myDB->WriteWasRefusedBusy());
            QVERIFY(!myDB->UpdateTaskRecord(QStringLiteral("1"), QStringLiteral("lost"), {}, {}, {}, {}));
            QVERIFY(myDB->WriteWasRefusedBusy());
            // The limit covers all six calls together; the measured time is printed when it fails.
            QVERIFY2(clock.elapsed() < 2500, qPrintable(QString::number(clock.elapsed())));
            QVERIFY(other.SQLExecute(QStringLiteral("ROLLBACK")));
        }
        // The next read after the lock has gone gets through.
        QCOMPARE(myDB->TaskTitles()->size(), 1);
        // A successful read clears the busy mark left by the refused writes.
        QVERIFY(!myDB->WriteWasRefusedBusy());
        // kept with a NULL updateDate shows that neither the refused insert nor the refused update
        // reached the file.
        QCOMPARE(Sqlite3Shell(file(), QStringLiteral("select title, updateDate is null from tasks")), QStringLiteral("kept|1"));
    }

    void writesAfterALockWasFoundDoNotWaitAgain()
    {
        QVERIFY(myDB->NewTaskRecord(QStringLiteral("kept"), {}, {}, {}, {}));
        // Another program holds the database longer than one wait and
        // shorter than two: the first read waits and finds the lock; a write
        // that waited again would outlast the lock and be stored.
        constexpr int kWaitMs = 10000;
        // Raises the wait to ten seconds, so only the first blocked call should spend it.
        myDB->Database()->SetBusyTimeout(kWaitMs);
        Sqlite3Session other(file());
        QVERIFY(other.run("BEGIN EXCLUSIVE;"));
        // The session keeps the lock for seventeen seconds, which is longer than one wait of ten
        // seconds and shorter than two waits totalling twenty.
        QVERIFY(other.send(".shell sleep 17\nROLLBACK;"));
        QVERIFY(!myDB->TaskTitles()); // waits, and finds the lock
        QVERIFY(!myDB->NewTaskRecord(QStringLiteral("lost"), {}, {}, {}, {}));
        QVERIFY(myDB->WriteWasRefusedBusy());
        QVERIFY(!myDB->UpdateTaskRecord(QStringLiteral("1"), QStringLiteral("lost"), {}, {}, {}, {}));
        QVERIFY(myDB->WriteWasRefusedBusy());
        // Reads after the lock was found fail too, without a fresh wait.
        QVERIFY(!myDB->TaskTitles());
        // Runs only once the session's ROLLBACK has finished, allowing up to sixty seconds; on
        // failure the session output is shown.
        QVERIFY2(other.run("SELECT 1;", 60000), other.output().constData()); // the lock is gone
        QCOMPARE(Sqlite3Shell(file(), QStringLiteral("select title, updateDate is null from tasks")), QStringLiteral("kept|1"));
    }

    void creationTimeCountsFrom1904()
    {
        // Five seconds after midnight at the start of 1904 gives 5, so the text is whole seconds
        // counted from that moment.
        QCOMPARE(VxModelDB_Qvzt::CreationTimeText(QDateTime(QDate(1904, 1, 1), QTime(0, 0, 5))),
                 QStringLiteral("5"));
        QCOMPARE(VxModelDB_Qvzt::CreationTimeText(QDateTime(QDate(2007, 3, 14), QTime(12, 0))),
                 QStringLiteral("3256718400"));
    }

    void rowIdLookup_data()
    {
        QTest::addColumn<QString>("rowID");
        QTest::addColumn<QString>("found");
        QTest::newRow("7") << "7" << "task 7";
        QTest::newRow("1") << "1" << "task 1";
        // Empty, non-numeric, absent and negative rowids, and a rowid with SQL appended, all give
        // no row.
        QTest::newRow("empty") << "" << "";
        QTest::newRow("no number") << "x" << "";
        QTest::newRow("no such row") << "99" << "";
        QTest::newRow("negative") << "-1" << "";
        // The whole text is one value, so the appended OR clause selects nothing rather than every
        // row.
        QTest::newRow("injection") << "7 OR 1=1" << "";
    }

    void rowIdLookup()
    {
        QFETCH(QString, rowID);
        QFETCH(QString, found);
        for (int i = 1; i <= 8; ++i) {
            QVERIFY(myDB->NewTaskRecord(QStringLiteral("task %1").arg(i), {}, {}, {}, {}));
            QVERIFY(myDB->NewBoardArticle(QStringLiteral("task %1").arg(i), {}, {}, {}, {}));
        }
        // Tasks and articles are looked up by the same rowid text; both tables hold eight rows
        // with matching titles.
        for (const QList<Dictionary> &rows : {myDB->GetAllTasksUsingID(rowID), myDB->GetAllArticlesUsingID(rowID)}) {
            if (found.isEmpty()) {
                QVERIFY(rows.isEmpty());
            } else {
                QCOMPARE(rows.size(), 1);
                QCOMPARE(text(rows.first(), "title"), found);
                // The returned rowid equals the text that was asked for.
                QCOMPARE(text(rows.first(), "rowid"), rowID);
            }
        }
        // The lookups changed nothing: all eight tasks remain.
        QCOMPARE(myDB->GetAllTasks().size(), 8);
    }

    void namesMatchAsThemselvesWithoutLetterCase_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("found");
        QTest::newRow("same case") << "Anna" << QStringList{"Anna"};
        QTest::newRow("other case") << "aNNA" << QStringList{"Anna"};
        // Only whole names match: underscore and percent in the search are literal, so ann_ and
        // Ann% match nothing.
        QTest::newRow("underscore is no wildcard") << "ann_" << QStringList{};
        QTest::newRow("underscore in the name") << "ANNA_B" << QStringList{"anna_b"};
        QTest::newRow("percent is no wildcard") << "Ann%" << QStringList{};
        QTest::newRow("percent in the name") << "100%" << QStringList{"100%"};
        QTest::newRow("quote") << "o'brien" << QStringList{"O'Brien"};
        // A backslash is a literal character, not an escape.
        QTest::newRow("backslash") << "a\\b" << QStringList{"a\\b"};
        // Ann is a prefix of both Anna and Annabel, yet it finds neither.
        QTest::newRow("part of a name") << "Ann" << QStringList{};
        // The empty search finds only the task whose owner is empty.
        QTest::newRow("empty") << "" << QStringList{""};
    }

    void namesMatchAsThemselvesWithoutLetterCase()
    {
        QFETCH(QString, name);
        QFETCH(QStringList, found);
        // Each name is both owner and delegate of its task, so the two searches must agree in
        // count.
        for (const char *owner : {"Anna", "anna_b", "100%", "O'Brien", "a\\b", "", "Annabel"})
            QVERIFY(myDB->NewTaskRecord(QStringLiteral("T"), {}, {}, QString::fromUtf8(owner),
                                        QString::fromUtf8(owner)));
        QCOMPARE(owners(myDB->GetAllTasksOwnedBy(name)), found);
        QCOMPARE(myDB->GetAllTasksDelegatedTo(name).size(), found.size());
    }

    void failedInsertIsRolledBackAndReported()
    {
        // The trigger aborts only the insert titled bad, so the failure comes from inside the
        // statement.
        QVERIFY(myDB->Database()->SQLExecute(
            QStringLiteral("CREATE TRIGGER refuse AFTER INSERT ON tasks WHEN NEW.title = 'bad' "
                           "BEGIN SELECT RAISE(ABORT, 'refused'); END")));
        QVERIFY(!myDB->NewTaskRecord(QStringLiteral("bad"), {}, {}, {}, {}));
        // The driver's error text carries the message raised by the trigger.
        QVERIFY(myDB->Database()->ErrorMessage().contains(QStringLiteral("refused")));
        QVERIFY(!myDB->InTransaction());
        // No transaction is left open: the next insert commits on its own.
        QVERIFY(myDB->NewTaskRecord(QStringLiteral("good"), {}, {}, {}, {}));
        // Only good is in the file: the aborted row left nothing behind.
        QCOMPARE(Sqlite3Shell(file(), QStringLiteral("select title from tasks")), QStringLiteral("good"));
    }

    void brokenTableGivesEmptyListsAndFailedInserts()
    {
        QVERIFY(myDB->Database()->SQLExecute(QStringLiteral("DROP TABLE tasks")));
        // Reads of a missing table give empty lists, the same as an empty table.
        QVERIFY(myDB->GetAllTasks().isEmpty());
        QVERIFY(myDB->GetAllTasksUsingID(QStringLiteral("1")).isEmpty());
        QVERIFY(myDB->GetAllTasksOwnedBy(QStringLiteral("x")).isEmpty());
        QVERIFY(!myDB->NewTaskRecord(QStringLiteral("lost"), {}, {}, {}, {}));
        // The articles table is untouched and still accepts inserts.
        QVERIFY(myDB->NewBoardArticle(QStringLiteral("kept"), {}, {}, {}, {}));
    }

    void unusedTablesGiveNothing()
    {
        // The new database has no prefs table, so reading gives a null string and writing fails.
        QCOMPARE(myDB->GetPrefsValue(QStringLiteral("a")), QString());
        QVERIFY(!myDB->SetPrefsValue(QStringLiteral("a"), QStringLiteral("1")));
        QVERIFY(myDB->GetAllEnabledProducts().isEmpty());
        // Expected to finish without any user message, as cleanup checks.
        myDB->CreateDefaultItems();

        QVERIFY(myDB->Database()->SQLExecute(QStringLiteral("create table prefs(name, value)")));
        QVERIFY(myDB->SetPrefsValue(QStringLiteral("a"), QStringLiteral("1")));
        // Setting the same name twice replaces the value instead of adding a row, as the count of
        // one confirms.
        QVERIFY(myDB->SetPrefsValue(QStringLiteral("a"), QStringLiteral("2")));
        QCOMPARE(myDB->GetPrefsValue(QStringLiteral("a")), QStringLiteral("2"));
        QCOMPARE(Sqlite3Shell(file(), QStringLiteral("select count(*) from prefs")), QStringLiteral("1"));
    }

    void backupsTakeTheNextFreeName()
    {
        QVERIFY(myDB->NewTaskRecord(QStringLiteral("saved"), {}, {}, {}, {}));
        // Backup names carry the current date in this form.
        const QString date = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
        const QDir folder(myDir->path());
        for (int i = 0; i < 3; ++i)
            myDB->BackupDBFile();
        // The first copy takes the plain name, and each later copy on the same day inserts the
        // next number, 1 then 2.
        const QStringList expected{QStringLiteral("Halvore-%1.vxFB").arg(date),
                                   QStringLiteral("Halvore-1-%1.vxFB").arg(date),
                                   QStringLiteral("Halvore-2-%1.vxFB").arg(date)};
        for (const QString &name : expected) {
            QVERIFY2(folder.exists(name), qPrintable(name));
            const QString copy = folder.filePath(name);
            QCOMPARE(Sqlite3Shell(copy, QStringLiteral("select title from tasks")), QStringLiteral("saved"));
            // Each copy keeps these settings: auto_vacuum 1 and a default cache size of 4000.
            QCOMPARE(Sqlite3Shell(copy, QStringLiteral("pragma auto_vacuum")), QStringLiteral("1"));
            QCOMPARE(Sqlite3Shell(copy, QStringLiteral("pragma default_cache_size")), QStringLiteral("4000"));
        }
        // The folder holds the database and its three copies, and nothing else.
        QCOMPARE(folder.entryList(QDir::Files).size(), 4);
        // The database goes on working after the copies.
        QVERIFY(myDB->NewTaskRecord(QStringLiteral("after"), {}, {}, {}, {}));
    }
};

QTEST_MAIN(tst_BoardTaskData)
#include "tst_BoardTaskData.moc"
