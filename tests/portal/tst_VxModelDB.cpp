/*
 * Tests the record model in two forms: VxModel, which holds records in memory, and VxModelDB_Qvzt,
 * which reads the tasks table through record sets kept by name. One database, created in
 * initTestCase with a recording view attached, serves the whole class. Because of that, init
 * resets tasks to three rows a, b and c owned by o and clears the view's notices, and tests that
 * add triggers drop them again. A dotted key such as tasks.title names the record set by its first
 * part and the column by its second. Inserts and deletes notify the view through RecordsChanged,
 * and a changed value through RecordChanged.
 */
#include "RecordingUiHooks.h"
#include "Sqlite3Shell.h"

#include "platform/database/DatabaseRecord.h"
#include "platform/database/RecordSet.h"
#include "platform/database/SQLiteDatabase.h"
#include "portal/VxModel.h"
#include "portal/VxModelDB_Qvzt.h"
#include "portal/VxView.h"

#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {
// Records which model sent each notice, so tests can count them.
class RecordingView : public VxView
{
public:
    void RecordsChanged(VxModel *model) override { recordsChanged << model; }
    void RecordChanged(VxModel *model) override { recordChanged << model; }
    QList<VxModel *> recordsChanged;
    QList<VxModel *> recordChanged;
};

// Builds a Dictionary of text values from key and value pairs.
Dictionary row(std::initializer_list<std::pair<const char *, const char *>> entries)
{
    Dictionary d;
    for (const auto &[key, value] : entries)
        d.setValue(QString::fromUtf8(key), QString::fromUtf8(value));
    return d;
}
} // namespace

// The record model: in memory, and over the database with named record sets.
class tst_VxModelDB : public QObject
{
    Q_OBJECT

    QTemporaryDir myDir;
    // Attached to myDB for the whole class; init clears its lists before each test.
    RecordingView myView;
    std::unique_ptr<RecordingUiHooks> myHooks;
    std::unique_ptr<VxModelDB_Qvzt> myDB;

    SQLiteDatabase *sql() const { return myDB->Database(); }
    // All task titles in the file, joined by commas and read outside the model.
    QString titles() const { return Sqlite3Shell(myDB->DBFolderItem(), QStringLiteral("select group_concat(title) from tasks")); }

private Q_SLOTS:
    void initTestCase()
    {
        RecordingUiHooks hooks;
        // Created once; the local recorder captures the messages raised while creating the file.
        myDB = std::make_unique<VxModelDB_Qvzt>(&myView, myDir.path());
        QVERIFY(myDB->IsConnected());
        QVERIFY(sql()->SQLExecute(QStringLiteral("PRAGMA synchronous = OFF")));
    }

    void init()
    {
        myHooks = std::make_unique<RecordingUiHooks>();
        // The rows inserted after emptying the table are addressed below by rowids 1 to 3.
        QVERIFY(sql()->SQLExecute(QStringLiteral("DELETE FROM tasks")));
        for (const char *title : {"a", "b", "c"})
            QVERIFY(myDB->NewTaskRecord(QString::fromLatin1(title), {}, {}, QStringLiteral("o"), {}));
        myView.recordsChanged.clear();
        myView.recordChanged.clear();
    }

    void cleanup()
    {
        QVERIFY(!myDB->InTransaction());
        myHooks.reset();
    }

    void inMemoryModel()
    {
        RecordingView view;
        VxModel model(&view);
        // With no record selected, the key is -1 and any column reads as -.
        QCOMPARE(model.GetKeyValue(QString()), QStringLiteral("-1"));
        QCOMPARE(model.GetDataForKey(QStringLiteral("k")), QStringLiteral("-"));
        for (const char *v : {"x", "y", "z"})
            model.NewRecord(QString(), row({{"k", v}}));
        QCOMPARE(view.recordsChanged.size(), 3);
        // Adding records does not select one.
        QCOMPARE(model.CurrentIndex(), -1);

        model.MoveFirst(QString());
        // Moving before the first record stays on it, and moving past the last record stays on the
        // last.
        model.MovePrevious(QString());
        QCOMPARE(model.CurrentIndex(), 0);
        model.MoveLast(QString());
        model.MoveNext(QString());
        QCOMPARE(model.CurrentIndex(), 2);
        // For the in-memory model the text is a position, so 1 selects y.
        model.MoveTo(QString(), QStringLiteral("1"));
        QCOMPARE(model.GetDataForKey(QStringLiteral("k")), QStringLiteral("y"));
        QCOMPARE(model.GetDataForKey(QStringLiteral("none")), QStringLiteral("-"));

        model.SetDataForKey(QStringLiteral("2"), QStringLiteral("k"), QStringLiteral("Z"));
        QCOMPARE(view.recordChanged.size(), 1);
        model.DeleteSelectedRecord(QString());
        QCOMPARE(model.Count(QString()), 2);
        // Deleting y leaves the record after it selected, and that record's k is Z from the
        // earlier call.
        QCOMPARE(model.GetDataForKey(QStringLiteral("k")), QStringLiteral("Z"));

        model.CloneSelectedRecord(QString());
        // Cloning is refused with a message and adds no record.
        QCOMPARE(myHooks->messages, QStringList{QStringLiteral("Clone for pure model not supported")});
        QCOMPARE(model.Count(QString()), 2);
    }

    void packedFieldNames_data()
    {
        QTest::addColumn<QString>("column");
        QTest::addColumn<bool>("packed");
        // rowid, and names starting with ref in any letter case, are not packed; every other name
        // is, including re, which is shorter than ref, and rowids, which only begins with rowid.
        QTest::newRow("rowid") << "rowid" << false;
        QTest::newRow("rowID") << "rowID" << false;
        QTest::newRow("refBoardID") << "refBoardID" << false;
        QTest::newRow("RefUser") << "RefUser" << false;
        QTest::newRow("title") << "title" << true;
        QTest::newRow("re") << "re" << true;
        QTest::newRow("rowids") << "rowids" << true;
    }

    void packedFieldNames()
    {
        QFETCH(QString, column);
        QFETCH(bool, packed);
        QCOMPARE(myDB->IsPackedFieldName(column), packed);
    }

    void rowLists()
    {
        // A null record set gives an empty list.
        QVERIFY(myDB->GetDictArrayForRecordSetItems(nullptr).isEmpty());

        auto rs = sql()->SQLSelect(QStringLiteral("SELECT * FROM tasks"));
        QVERIFY(rs);
        rs->MoveNext();
        // Reading starts at the current row, so after one MoveNext only b and c come back.
        const QList<Dictionary> rest = myDB->GetDictArrayForRecordSetItems(rs.get());
        QCOMPARE(rest.size(), 2);
        QCOMPARE(rest.first().value(QStringLiteral("title")).toString(), QStringLiteral("b"));
        QCOMPARE(rest.first().value(QStringLiteral("rowid")).toString(), QStringLiteral("2"));
        // NULL columns read as empty text.
        QCOMPARE(rest.first().value(QStringLiteral("dueDate")).toString(), QString());
        // The read leaves the set at its end, so a second read finds nothing.
        QVERIFY(rs->IsEOF());
        QVERIFY(myDB->GetDictArrayForRecordSetItems(rs.get()).isEmpty());

        rs = sql()->SQLSelect(QStringLiteral("SELECT title, owner AS title, 7 AS n, 2.5 AS r, 3.0 AS w FROM tasks"));
        const Dictionary first = myDB->GetDictForRecordSetItem(rs.get());
        // Two columns named title give one key, kept in its first position but holding the later
        // value o.
        QCOMPARE(first.keys(), (QList<QVariant>{"title", "n", "r", "w"}));
        QCOMPARE(first.value(QStringLiteral("title")).toString(), QStringLiteral("o"));
        QCOMPARE(first.value(QStringLiteral("n")).toString(), QStringLiteral("7"));
        QCOMPARE(first.value(QStringLiteral("r")).toString(), QStringLiteral("2.5"));
        // Numbers come back as text, and 3.0 keeps its decimal.
        QCOMPARE(first.value(QStringLiteral("w")).toString(), QStringLiteral("3.0"));
    }

    void namedRecordSets()
    {
        myDB->RunQuery(QStringLiteral("tasks"), QStringLiteral("SELECT * FROM tasks"));
        // Only the part before the first dot names the set, so any suffix gives the same query.
        QCOMPARE(myDB->GetQueryForName(QStringLiteral("tasks.anything")), QStringLiteral("SELECT * FROM tasks"));
        QCOMPARE(myDB->Count(QStringLiteral("tasks")), 3);
        QCOMPARE(myDB->GetDataForKey(QStringLiteral("tasks.title")), QStringLiteral("a"));
        myDB->MoveNext(QStringLiteral("tasks"));
        QCOMPARE(myDB->GetKeyValue(QStringLiteral("tasks")), QStringLiteral("2"));
        myDB->MoveLast(QStringLiteral("tasks"));
        myDB->MovePrevious(QStringLiteral("tasks"));
        // Parts after the column name are ignored.
        QCOMPARE(myDB->GetDataForKey(QStringLiteral("tasks.title.ignored")), QStringLiteral("b"));
        // An integer moves by position, so 2 selects the third row, c.
        myDB->MoveTo(QStringLiteral("tasks"), 2);
        QCOMPARE(myDB->GetDataForKey(QStringLiteral("tasks.title")), QStringLiteral("c"));
        // Text moves by rowid, so 1 selects a.
        myDB->MoveTo(QStringLiteral("tasks"), QStringLiteral("1"));
        QCOMPARE(myDB->GetDataForKey(QStringLiteral("tasks.title")), QStringLiteral("a"));
        myDB->MoveTo(QStringLiteral("tasks"), QStringLiteral("99"));
        // An unknown rowid leaves the set at its end without raising a message.
        QVERIFY(myDB->GetRSForName(QStringLiteral("tasks"))->IsEOF());
        QVERIFY(myHooks->messages.isEmpty());

        // A set that never ran a query.
        QCOMPARE(myDB->GetDataForKey(QStringLiteral("other.title")), QStringLiteral("(NULL)"));
        QCOMPARE(myDB->GetKeyValue(QStringLiteral("other")), QStringLiteral("(NULL)"));
        myDB->MoveNext(QStringLiteral("other"));
        QCOMPARE(myHooks->messages, QStringList{QStringLiteral("Move...: No RS")});
        myHooks->messages.clear();
        myDB->MoveFirst(QStringLiteral("other"));
        // MoveFirst on an unknown set reports the missing set, then tries to run the set's empty
        // query, which gives three messages in all.
        QCOMPARE(myHooks->messages.size(), 3);
        QCOMPARE(myHooks->messages.at(0), QStringLiteral("Move...: No RS"));
        QCOMPARE(myHooks->messages.at(1), QStringLiteral("VxModelDB: Empty query"));
        QVERIFY(myHooks->messages.at(2).startsWith(QStringLiteral("No recordset found : ")));
        QVERIFY(!myDB->GetRSForName(QStringLiteral("other")));
        myHooks->messages.clear();
        // A failing query reports the driver's error once and leaves the set without rows.
        myDB->RunQuery(QStringLiteral("bad"), QStringLiteral("SELECT nosuch FROM tasks"));
        QCOMPARE(myHooks->messages.size(), 1);
        QVERIFY(myHooks->messages.first().startsWith(QStringLiteral("No recordset found : no such column")));
        QCOMPARE(myDB->GetDataForKey(QStringLiteral("bad.nosuch")), QStringLiteral("(NULL)"));
    }

    void settingAValueWritesOnlyAChange()
    {
        QVERIFY(sql()->SQLExecute(QStringLiteral("CREATE TABLE IF NOT EXISTS updates(n)")));
        QVERIFY(sql()->SQLExecute(QStringLiteral("DELETE FROM updates")));
        // The trigger counts every UPDATE run on tasks, so a skipped write leaves the count at 0.
        QVERIFY(sql()->SQLExecute(QStringLiteral(
            "CREATE TRIGGER IF NOT EXISTS counted AFTER UPDATE ON tasks BEGIN INSERT INTO updates VALUES (1); END")));
        myDB->RunQuery(QStringLiteral("tasks"), QStringLiteral("SELECT * FROM tasks"));

        // b is already the title of rowid 2, so no UPDATE runs and the view is not notified.
        myDB->SetDataForKey(QStringLiteral("tasks.title"), QStringLiteral("2"), QStringLiteral("b"));
        QCOMPARE(Sqlite3Shell(myDB->DBFolderItem(), QStringLiteral("select count(*) from updates")), QStringLiteral("0"));
        QVERIFY(myView.recordChanged.isEmpty());

        // The quote must reach the file as part of the value.
        myDB->SetDataForKey(QStringLiteral("tasks.title"), QStringLiteral("2"), QStringLiteral("B'2"));
        QCOMPARE(titles(), QStringLiteral("a,B'2,c"));
        QCOMPARE(myDB->GetDataForKey(QStringLiteral("tasks.title")), QStringLiteral("B'2"));
        QCOMPARE(myView.recordChanged.size(), 1);

        // A column the table lacks: reported, and nothing is left half done.
        myDB->SetDataForKey(QStringLiteral("tasks.nosuch"), QStringLiteral("1"), QStringLiteral("x"));
        QCOMPARE(myHooks->messages.size(), 1);
        QVERIFY(myHooks->messages.first().startsWith(QStringLiteral("SDFK:  ")));
        QCOMPARE(titles(), QStringLiteral("a,B'2,c"));
        // Dropped because later tests share this database; the updates table stays and is emptied
        // when this test starts.
        QVERIFY(sql()->SQLExecute(QStringLiteral("DROP TRIGGER counted")));
    }

    void insertsRefreshTheirSetAndTellTheView()
    {
        myDB->RunQuery(QStringLiteral("tasks"), QStringLiteral("SELECT * FROM tasks"));
        // After the insert the named set's count already includes d, and the view is notified
        // once.
        QVERIFY(myDB->NewRecord(QStringLiteral("tasks"), row({{"title", "d"}, {"owner", "o"}}), true));
        QCOMPARE(myDB->Count(QStringLiteral("tasks")), 4);
        QCOMPARE(myView.recordsChanged.size(), 1);

        DatabaseRecord record;
        record.Column(QStringLiteral("title"), QStringLiteral("e"));
        // A DatabaseRecord is accepted in place of a Dictionary.
        QVERIFY(myDB->NewRecord(QStringLiteral("tasks"), record, true));
        QCOMPARE(myDB->Count(QStringLiteral("tasks")), 5);
        QCOMPARE(titles(), QStringLiteral("a,b,c,d,e"));
    }

    void batchInsertIsAllOrNothing()
    {
        myDB->RunQuery(QStringLiteral("tasks"), QStringLiteral("SELECT * FROM tasks"));
        // The third row names a column the table lacks, so the first two rows must not be kept
        // either.
        QVERIFY(!myDB->NewRecords(QStringLiteral("tasks"),
                                  {row({{"title", "d"}}), row({{"title", "e"}}), row({{"nosuch", "f"}})}));
        QCOMPARE(titles(), QStringLiteral("a,b,c"));
        // The named set still counts three rows after the failed batch.
        QCOMPARE(myDB->Count(QStringLiteral("tasks")), 3);

        QVERIFY(myDB->NewRecords(QStringLiteral("tasks"), {row({{"title", "d"}}), row({{"title", "e"}})}));
        QCOMPARE(titles(), QStringLiteral("a,b,c,d,e"));
        QCOMPARE(myView.recordsChanged.size(), 4);
    }

    void deleteAndClone()
    {
        myDB->RunQuery(QStringLiteral("tasks"), QStringLiteral("SELECT * FROM tasks"));
        myDB->MoveTo(QStringLiteral("tasks"), QStringLiteral("2"));
        // Deletes b, the row with rowid 2, and leaves c selected.
        myDB->DeleteSelectedRecord(QStringLiteral("tasks"));
        QCOMPARE(titles(), QStringLiteral("a,c"));
        QCOMPARE(myDB->GetDataForKey(QStringLiteral("tasks.title")), QStringLiteral("c"));

        myDB->CloneSelectedRecord(QStringLiteral("tasks"));
        QCOMPARE(titles(), QStringLiteral("a,c,c"));
        // The clone is a new row with rowid 4 that copies c's owner.
        QCOMPARE(Sqlite3Shell(myDB->DBFolderItem(), QStringLiteral("select rowid, owner from tasks where rowid = 4")),
                 QStringLiteral("4|o"));
        QCOMPARE(myView.recordsChanged.size(), 2);
    }

    void baseModelHasNoBackup()
    {
        VxModelDB base(nullptr);
        base.BackupDBFile();
        // The base model has no backup and reports an internal error instead.
        QCOMPARE(myHooks->messages, QStringList{QStringLiteral("Internal error: Please report code CDM-BA")});
        // It has no database name and no connection.
        QCOMPARE(base.DBName(), QString());
        QVERIFY(!base.IsConnected());
    }
};

QTEST_MAIN(tst_VxModelDB)
#include "tst_VxModelDB.moc"
