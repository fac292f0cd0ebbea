#include "HttpServerFixture.h"
#include "PortalDatabase.h"
#include "Sqlite3Shell.h"
#include "VCardFixtures.h"

#include "core/VxPreferences.h"
#include "pages/VxQELXHTML.h"
#include "server/VxKeptReplies.h"
#include "server/VxPageRequest.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <functional>
#include <memory>
#include <chrono>
#include <thread>

#include <sys/stat.h>

namespace {

// The server's address book of two people, built once the files have
// settled (a file changed within the last two seconds is read anew at every
// look and its pages are never kept).
struct BookFixture : HttpServerFixture
{
    // more: writes further card files into the folder it is given.
    explicit BookFixture(const std::function<void(const QDir &)> &more = {})
    {
        VCardFixtures::writeFile(dir.filePath(QStringLiteral("a.vcf")), VCardFixtures::card("a", "N:Adler;Ada;;;\r\nFN:Ada Adler\r\n"));
        VCardFixtures::writeFile(dir.filePath(QStringLiteral("b.vcf")), VCardFixtures::card("b", "N:Berg;Bo;;;\r\nFN:Bo Berg\r\n"));
        if (more)
            more(QDir(dir.path()));
        QTest::qWait(2100);
        app.SetAddressBookOverride(dir.path());
        app.theABCache = new VxQELXHTML();
        // the application closes its database at its end
        db = database.db.get();
        app.myDatabase = database.db.release();
    }
    QByteArray personTarget(const QString &uid) const
    {
        return "/qel?op=person&personID=" + app.theABCache->GetHashForPerson(uid).toLatin1();
    }
    // A table's target as asked: "person:UID" and "vcard:UID" name a card's
    // page and vCard, anything else is a path.
    QByteArray resolve(const QByteArray &target) const
    {
        if (target.startsWith("person:"))
            return personTarget(QString::fromLatin1(target.mid(7)));
        if (target.startsWith("vcard:"))
            return personTarget(QString::fromLatin1(target.mid(6))) + "&asVCard=1";
        return target;
    }
    QTemporaryDir dir;
    PortalDatabase database;
    VxModelDB_Qvzt *db = nullptr;
};

// The server with the application database alone: the board and the tasks.
struct PortalFixture : HttpServerFixture
{
    PortalFixture()
    {
        db = database.db.get();
        app.myDatabase = database.db.release();
    }
    // What the tables hold: the articles' titles, and each task's title with
    // whether it was ever edited.
    QString stored() const
    {
        return Sqlite3Shell(db->DBFolderItem(),
                            QStringLiteral("SELECT (SELECT group_concat(title) FROM boardArticle), "
                                           "(SELECT group_concat(title || '/' || (updateDate IS NOT NULL)) FROM tasks)"));
    }
    HttpReply post(HttpTestClient &c, const QByteArray &form)
    {
        c.send("POST /qel HTTP/1.1\r\nHost: x\r\nContent-Type: application/x-www-form-urlencoded\r\n"
               "Content-Length: " + QByteArray::number(form.size()) + "\r\n\r\n" + form);
        return c.readReply(30000);
    }
    PortalDatabase database;
    VxModelDB_Qvzt *db = nullptr;
};

const QByteArray kBoardPost = "op=board&sub=new&BoardArticleTitle=Posted&BoardArticleTeaser=t&BoardArticleText=f"
                              "&BoardArticleDocURL=&BoardArticleImageURL=";
const QByteArray kTaskFields = "&TaskTitle=Posted&TaskTeaser=s&TaskDescription=d&TaskOwner=o&TaskDelegate=g";

} // namespace

// Finished replies: built once, answered from the store until something
// they show changes.
class tst_VxKeptReplies : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void pagesAreKeptAndAnsweredAlike()
    {
        BookFixture f;
        HttpTestClient c(f.port);
        const HttpReply first = c.get("/qel?op=persons");
        QCOMPARE(first.status, 200);
        QCOMPARE(c.get("/qel?op=persons").body, first.body);
        QCOMPARE(f.server->myKeptReplies.Count(), 1);
        const HttpReply again = c.get("/qel?op=persons");
        QCOMPARE(again.body, first.body);
        QCOMPARE(again.header("Content-Type"), first.header("Content-Type"));
        QCOMPARE(again.header("Set-Cookie").split(';').first(), first.header("Set-Cookie").split(';').first());
        QVERIFY(again.hasHeader("Date"));
        QCOMPARE(f.server->myKeptReplies.Count(), 1);
        // the site's own cookies shape the reply: another style is another reply
        c.get("/qel?op=persons", "Cookie: style=2\r\n");
        const HttpReply styled = c.get("/qel?op=persons", "Cookie: style=2\r\n");
        QVERIFY(styled.header("Set-Cookie").startsWith("style=2;"));
        QCOMPARE(f.server->myKeptReplies.Count(), 2);
        // HEAD is answered from the same reply, without its body
        c.send("HEAD /qel?op=persons HTTP/1.1\r\nHost: x\r\n\r\n");
        const HttpReply head = c.readReplies(1, 5000, {0}).value(0);
        QCOMPARE(head.header("Content-Length"), first.header("Content-Length"));
        QVERIFY(head.body.isEmpty());
    }

    void pageIsKeptOnItsSecondRequest_data()
    {
        QTest::addColumn<QByteArray>("target");
        QTest::addColumn<int>("threads");
        QTest::newRow("list page") << QByteArray("/qel?op=persons&letter=A") << 0;
        QTest::newRow("list page, serving thread") << QByteArray("/qel?op=persons&letter=A") << 2;
        QTest::newRow("person page") << QByteArray("person:a") << 0;
        QTest::newRow("person page, serving thread") << QByteArray("person:a") << 2;
        QTest::newRow("vCard, serving thread") << QByteArray("vcard:a") << 2;
        QTest::newRow("board, from the database") << QByteArray("/qel?op=board") << 2;
    }

    void pageIsKeptOnItsSecondRequest()
    {
        QFETCH(QByteArray, target);
        QFETCH(int, threads);
        BookFixture f;
        f.server->SetServingThreads(threads);
        target = f.resolve(target);
        HttpTestClient c(f.port);
        // Asked once, as a crawler asks: made and sent, and nothing kept.
        const HttpReply first = c.get(target);
        QCOMPARE(first.status, 200);
        QCOMPARE(f.server->myKeptReplies.Count(), 0);
        QCOMPARE(f.server->myKeptReplies.KeptBytes(), 0);
        // Other pages between do not make it forget the first request.
        QCOMPARE(c.get("/qel?op=about").status, 200);
        QCOMPARE(c.get(target + "&junk=1").body, first.body);
        QCOMPARE(f.server->myKeptReplies.Count(), 1);
        QCOMPARE(c.get(target).body, first.body);
        QCOMPARE(f.server->myKeptReplies.Count(), 1);
    }

    void askedKeysAreRememberedWithinABound()
    {
        VxKeptReplies store;
        QVERIFY(!store.AskedBefore("a"));
        QVERIFY(store.AskedBefore("a"));
        QVERIFY(!store.AskedBefore("b"));
        // As many other keys as are remembered push the first ones out.
        for (qsizetype i = 0; i < VxKeptReplies::kAskedRemembered; ++i)
            QVERIFY(!store.AskedBefore("junk " + QByteArray::number(i)));
        QVERIFY(!store.AskedBefore("a"));
        QVERIFY(store.AskedBefore("junk " + QByteArray::number(VxKeptReplies::kAskedRemembered - 1)));
    }

    void junkParametersAndCookiesFindTheKeptReply()
    {
        BookFixture f;
        HttpTestClient c(f.port);
        const HttpReply first = c.get("/qel?op=persons&letter=A");
        QCOMPARE(first.status, 200);
        // asked again with junk: the same page, kept now
        QCOMPARE(c.get("/qel?op=persons&letter=A&utm=1").body, first.body);
        QCOMPARE(f.server->myKeptReplies.Count(), 1);
        const struct
        {
            QByteArray target;
            QByteArray headers;
        } junk[] = {
            {"/qel?op=persons&letter=A&x1=731", ""},
            {"/qel?x9=1&op=persons&personID=5&letter=A&utm=q", ""},
            {"/qel?op=persons&letter=A", "Cookie: fontSize=77; track=1\r\n"},
            {"/qel?op=persons&letter=A", "Cookie: fontSize=12\r\n"},
        };
        for (const auto &j : junk) {
            const HttpReply r = c.get(j.target, j.headers);
            QCOMPARE(r.status, 200);
            QCOMPARE(r.body, first.body);
        }
        QCOMPARE(f.server->myKeptReplies.Count(), 1);
        // A style the site does not have is one more reply, whatever its text.
        for (const QByteArray style : {"9f3a", "zz", "%22"})
            QCOMPARE(c.get("/qel?op=persons&letter=A", "Cookie: style=" + style + "\r\n").body, first.body);
        QCOMPARE(f.server->myKeptReplies.Count(), 2);
        // The page links to itself (split views) with what it was made from.
        QVERIFY(!first.body.contains("x1"));
        // What the page reads is still another page.
        QVERIFY(c.get("/qel?op=persons&letter=B&x1=731").body != first.body);
        QVERIFY(c.get("/qel?op=persons&letter=B").body != first.body);
        QCOMPARE(f.server->myKeptReplies.Count(), 3);
    }

    void whatIsNotKept_data()
    {
        QTest::addColumn<QByteArray>("target");
        QTest::newRow("missing page") << QByteArray("/qel?op=person&personID=nobody");
        QTest::newRow("missing parameter") << QByteArray("/qel?op=company");
        QTest::newRow("style from the request") << QByteArray("/qel?op=settings&style=2");
        QTest::newRow("neighbours") << QByteArray("/qel?op=friends");
        QTest::newRow("the time on the page") << QByteArray("/qel?op=tasks&sub=singlePortlet");
    }

    void whatIsNotKept()
    {
        QFETCH(QByteArray, target);
        BookFixture f;
        HttpTestClient c(f.port);
        c.get(target);
        c.get(target);
        QCOMPARE(f.server->myKeptReplies.Count(), 0);
    }

    void postsAreNeverAnsweredFromTheStore()
    {
        BookFixture f;
        HttpTestClient c(f.port);
        for (int kept = 0; kept < 2; ++kept)
            QCOMPARE(c.get("/qel?op=board").status, 200);
        QCOMPARE(f.server->myKeptReplies.Count(), 1);
        const QByteArray body = "op=board&sub=new&BoardArticleTitle=Kept&BoardArticleTeaser=t&BoardArticleText=f"
                                "&BoardArticleDocURL=&BoardArticleImageURL=";
        c.send("POST /qel?op=board HTTP/1.1\r\nHost: x\r\nContent-Type: application/x-www-form-urlencoded\r\n"
               "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body);
        QCOMPARE(c.readReply().status, 200);
        // the write put the kept board list out of date
        QVERIFY(c.get("/qel?op=board").body.contains("Kept"));
    }

    void passwordIsCheckedBeforeTheStore()
    {
        BookFixture f;
        HttpTestClient c(f.port);
        for (int kept = 0; kept < 2; ++kept)
            QCOMPARE(c.get("/qel?op=about").status, 200);
        QCOMPARE(f.server->myKeptReplies.Count(), 1);
        const auto off = qScopeGuard([&] { f.app.myPreferences->SetProperty(QStringLiteral("reqAuth"), false); });
        f.app.myPreferences->SetAdminPassword(QStringLiteral("secret"));
        f.app.myPreferences->SetProperty(QStringLiteral("reqAuth"), true);
        QCOMPARE(c.get("/qel?op=about").status, 401);
        const QByteArray credentials = "Authorization: Basic " + QByteArray("u:secret").toBase64() + "\r\n";
        QCOMPARE(c.get("/qel?op=about", credentials).status, 200);
        QCOMPARE(c.get("/qel?op=about").status, 401);
    }

    void replyMadeAcrossTheSwitchToAPasswordIsNotOpen()
    {
        BookFixture f;
        f.server->SetServingThreads(2);
        f.app.myPreferences->SetAdminPassword(QStringLiteral("secret"));
        const auto off = qScopeGuard([&] { f.app.myPreferences->SetProperty(QStringLiteral("reqAuth"), false); });
        HttpTestClient c(f.port);
        const QByteArray person = f.personTarget(QStringLiteral("a"));
        // Asked before: the next one is kept when it may be.
        QCOMPARE(c.get(person).status, 200);
        // The person page is made on this thread: the serving thread decides
        // on the password when the request arrives and hands it over; the
        // owner switches protection on before this thread gets to it (no
        // events run here until then).
        c.socket.write("GET " + person + " HTTP/1.1\r\nHost: x\r\n\r\n");
        QVERIFY(c.socket.waitForBytesWritten(5000));
        QThread::msleep(300);
        f.app.myPreferences->SetProperty(QStringLiteral("reqAuth"), true);
        QCOMPARE(c.readReply().status, 200); // asked before the switch
        for (int i = 0; i < 2; ++i) {
            QCOMPARE(c.get(person).status, 401);
            c.send("HEAD " + person + " HTTP/1.1\r\nHost: x\r\n\r\n");
            QCOMPARE(c.readReply(5000, true).status, 401);
        }
    }

    void keptReplyChangesWith_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QByteArray>("target");
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QByteArray>("after");
        QTest::newRow("its card") << "card" << QByteArray("person:a") << QByteArray("Ada") << QByteArray("Ida");
        QTest::newRow("its card, vCard") << "card" << QByteArray("vcard:a") << QByteArray("FN:Ada Adler")
                                         << QByteArray("FN:Ida Adler");
        QTest::newRow("a setting") << "setting" << QByteArray("/qel?op=persons") << QByteArray("ACME Corp")
                                   << QByteArray("Kept &amp; Co");
        QTest::newRow("the database") << "database" << QByteArray("/qel?op=start") << QByteArray("From the board")
                                      << QByteArray("Stored meanwhile");
        QTest::newRow("the snapshot") << "snapshot" << QByteArray("/qel?op=persons") << QByteArray("Berg")
                                      << QByteArray("Corrigan");
    }

    void keptReplyChangesWith()
    {
        QFETCH(QString, change);
        QFETCH(QByteArray, target);
        QFETCH(QByteArray, before);
        QFETCH(QByteArray, after);
        BookFixture f;
        f.app.myPreferences->SetProperty(QStringLiteral("publishServerManagerDetails"), true);
        target = f.resolve(target);
        HttpTestClient c(f.port);
        const HttpReply first = c.get(target);
        QCOMPARE(first.status, 200);
        QVERIFY2(first.body.contains(before), first.body.constData());
        QCOMPARE(c.get(target).body, first.body); // kept now
        QCOMPARE(f.server->myKeptReplies.Count(), 1);
        QCOMPARE(c.get(target).body, first.body); // from the store

        if (change == QLatin1String("card")) {
            VCardFixtures::writeFile(f.dir.filePath(QStringLiteral("a.vcf")),
                                     VCardFixtures::card("a", "N:Adler;Ida;;;\r\nFN:Ida Adler\r\n"));
        } else if (change == QLatin1String("setting")) {
            f.app.myPreferences->SetProperty(QStringLiteral("serverCompanyName"), QStringLiteral("Kept & Co"));
        } else if (change == QLatin1String("database")) {
            QVERIFY(f.db->NewBoardArticle(QStringLiteral("Stored meanwhile"), QStringLiteral("t"),
                                                   QStringLiteral("f"), QString(), QString()));
        } else {
            VCardFixtures::writeFile(f.dir.filePath(QStringLiteral("c.vcf")),
                                     VCardFixtures::card("c", "N:Corrigan;Cy;;;\r\nFN:Cy Corrigan\r\n"));
            delete f.app.theABCache;
            f.app.theABCache = new VxQELXHTML();
        }
        const HttpReply changed = c.get(target);
        QCOMPARE(changed.status, 200);
        QVERIFY2(changed.body.contains(after), changed.body.constData());
    }

    void keptListsFollowWhatAnotherProgramDoesToTheDatabase()
    {
        const QString sqlite3 = QStandardPaths::findExecutable(QStringLiteral("sqlite3"));
        if (sqlite3.isEmpty())
            QSKIP("the sqlite3 program is not installed");
        BookFixture f;
        const QString file = f.db->DBFolderItem();
        QVERIFY(f.db->NewBoardArticle(QStringLiteral("Written here"), QStringLiteral("t"), QStringLiteral("f"),
                                      QString(), QString()));
        HttpTestClient c(f.port);
        for (int kept = 0; kept < 2; ++kept) {
            QVERIFY(c.get("/qel?op=board").body.contains("Written here"));
            QCOMPARE(c.get("/qel?op=about").status, 200);
        }
        QCOMPARE(f.server->myKeptReplies.Count(), 2);

        // Another program holds the database locked: the kept list is no
        // answer while a list not yet kept would fail.
        QProcess locker;
        locker.setProcessChannelMode(QProcess::MergedChannels);
        locker.start(sqlite3, {QStringLiteral("-batch"), file});
        QVERIFY(locker.waitForStarted());
        locker.write("BEGIN EXCLUSIVE; SELECT 'locked';\n");
        QByteArray said;
        QTRY_VERIFY2_WITH_TIMEOUT((said += locker.readAll()).contains("locked"), said.constData(), 10000);
        QCOMPARE(c.get("/qel?op=board").status, 503);
        QCOMPARE(c.get("/qel?op=about").status, 200);
        locker.write("ROLLBACK;\n.quit\n");
        locker.closeWriteChannel();
        QVERIFY(locker.waitForFinished(10000));
        QCOMPARE(c.get("/qel?op=board").status, 200);

        // and writes to it: the kept list shows the change at once.
        QVERIFY(c.get("/qel?op=board").body.contains("Written here"));
        QCOMPARE(QProcess::execute(sqlite3, {file, QStringLiteral("DELETE FROM boardArticle;")}), 0);
        const HttpReply after = c.get("/qel?op=board");
        QCOMPARE(after.status, 200);
        QVERIFY(!after.body.contains("Written here"));
    }

    void postWhileAnotherProgramHoldsTheDatabaseStoresNothing_data()
    {
        QTest::addColumn<QByteArray>("held");   // what the other program does and keeps open
        QTest::addColumn<QByteArray>("form");
        QTest::addColumn<bool>("notice");       // the refusal says the post was not stored
        QTest::addColumn<QString>("posted");    // what the tables hold once the post gets through
        const struct
        {
            const char *name;
            QByteArray sql;
            bool readable; // whether reads get through meanwhile
        } holders[] = {
            {"an insert not yet committed",
             "BEGIN IMMEDIATE; INSERT INTO boardArticle (title) VALUES ('theirs'); "
             "INSERT INTO tasks (title) VALUES ('theirs');",
             true},
            {"an exclusive lock", "BEGIN EXCLUSIVE;", false},
            {"a read in a transaction", "BEGIN; SELECT count(*) FROM boardArticle, tasks;", true},
        };
        for (const auto &h : holders) {
            QTest::addRow("new article, %s", h.name) << h.sql << kBoardPost << true << "Kept,Posted|Task/0";
            QTest::addRow("new task, %s", h.name)
                << h.sql << "op=tasks&sub=new" + kTaskFields << true << "Kept|Task/0,Posted/0";
            // An edit reads its task first; when that fails, there is
            // nothing to store yet.
            QTest::addRow("edited task, %s", h.name)
                << h.sql << "op=tasks&sub=editSave&rowid=MQ%3D%3D" + kTaskFields << h.readable << "Kept|Posted/1";
        }
    }

    void postWhileAnotherProgramHoldsTheDatabaseStoresNothing()
    {
        QFETCH(QByteArray, held);
        QFETCH(QByteArray, form);
        QFETCH(bool, notice);
        QFETCH(QString, posted);
        if (QStandardPaths::findExecutable(QStringLiteral("sqlite3")).isEmpty())
            QSKIP("the sqlite3 program is not installed");
        PortalFixture f;
        QVERIFY(f.db->NewBoardArticle(QStringLiteral("Kept"), {}, {}, {}, {}));
        QVERIFY(f.db->NewTaskRecord(QStringLiteral("Task"), {}, {}, {}, {}));
        const QString before = f.stored();
        QCOMPARE(before, QStringLiteral("Kept|Task/0"));
        HttpTestClient c(f.port);
        {
            Sqlite3Session other(f.db->DBFolderItem());
            QVERIFY2(other.run(held), other.output().constData());
            const HttpReply refused = f.post(c, form);
            QCOMPARE(refused.status, 503);
            QVERIFY2(refused.body.contains("could not be stored. Please try again later.") == notice,
                     refused.body.constData());
            QVERIFY2(other.run("ROLLBACK;"), other.output().constData());
        }
        QCOMPARE(f.stored(), before);
        // Nothing of the refused post stayed open: the same post now gets
        // through, once.
        QCOMPARE(f.post(c, form).status, 200);
        QCOMPARE(f.stored(), posted);
    }

    void postWaitsForALockReleasedMeanwhile()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("sqlite3")).isEmpty())
            QSKIP("the sqlite3 program is not installed");
        PortalFixture f;
        QVERIFY(f.db->NewBoardArticle(QStringLiteral("Kept"), {}, {}, {}, {}));
        HttpTestClient c(f.port);
        Sqlite3Session other(f.db->DBFolderItem());
        QVERIFY2(other.run("BEGIN IMMEDIATE; INSERT INTO boardArticle (title) VALUES ('theirs');"),
                 other.output().constData());
        // The other program commits a moment after the post has begun to
        // wait; the wait is made long enough here that the commit falls
        // within it however busy the machine is.
        f.db->Database()->SetBusyTimeout(30000);
        QVERIFY(other.send(".shell sleep 1\nCOMMIT;"));
        const HttpReply reply = f.post(c, kBoardPost);
        QCOMPARE(reply.status, 200);
        QCOMPARE(f.stored(), QStringLiteral("Kept,theirs,Posted|"));
        QVERIFY(reply.body.contains(">Posted</a>"));
    }

    void cardSavedInPlaceIsNeverMissing()
    {
        // An editor saves the card again and again, in place: truncated,
        // half written, a moment later whole.
        BookFixture f;
        const QString file = f.dir.filePath(QStringLiteral("a.vcf"));
        const QList<QByteArray> versions = {VCardFixtures::card("a", "N:Adler;Ada;;;\r\nFN:Ada Adler\r\n"),
                                            VCardFixtures::card("a", "N:Adler;Ida;;;\r\nFN:Ida Adler\r\n")};
        std::atomic<bool> stop = false;
        std::atomic<qint64> longestSave = 0; // ms
        std::thread writer([&] {
            QElapsedTimer took;
            for (int n = 0; !stop || n % 2 == 0; ++n) {
                const QByteArray &text = versions.at(n % 2);
                took.start();
                QFile out(file);
                if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
                    return;
                out.write(text.first(text.size() / 2));
                out.flush();
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
                out.write(text.sliced(text.size() / 2));
                out.close();
                longestSave = std::max(longestSave.load(), took.elapsed());
                std::this_thread::sleep_for(std::chrono::milliseconds(3));
            }
        });
        const auto stopWriter = qScopeGuard([&] {
            stop = true;
            if (writer.joinable())
                writer.join();
        });
        const QByteArray person = f.personTarget(QStringLiteral("a"));
        QElapsedTimer timer;
        timer.start();
        int asked = 0;
        int retries = 0;
        QList<int> pageStatuses, cardStatuses;
        bool wrongCard = false;
        while (timer.elapsed() < 1500 || asked < 20) {
            // a connection serves a limited number of requests
            HttpTestClient c(f.port);
            const HttpReply page = c.get(person);
            if (page.status != 200 || !page.body.contains("Adler, "))
                pageStatuses << page.status;
            // a card whose bytes are being written is asked again a moment later
            const HttpReply card = c.get(person + "&asVCard=1");
            if (card.status == 503 && card.header("Retry-After") == "1")
                ++retries;
            else if (card.status != 200)
                cardStatuses << card.status;
            else
                wrongCard = wrongCard || !versions.contains(card.body);
            ++asked;
        }
        stop = true;
        writer.join();
        QVERIFY(!wrongCard);
        // What was made while the file was half written is not kept under
        // the state the writer left it in.
        QTest::qWait(2100);
        HttpTestClient c(f.port);
        for (int n = 0; n < 2; ++n) {
            QVERIFY(c.get(person).body.contains("Adler, Ada"));
            QCOMPARE(c.get(person + "&asVCard=1").body, versions.first());
        }
        // A file that stays cut off for two seconds is what it holds.
        if (longestSave >= 1500)
            QSKIP("The writer was held up in the middle of a save.");
        const auto missing = [&](const QList<int> &statuses) {
            return QStringLiteral("%1 of %2 missing, the first with status %3; the longest save took %4 ms")
                .arg(statuses.size())
                .arg(asked)
                .arg(statuses.value(0))
                .arg(longestSave.load());
        };
        QVERIFY2(pageStatuses.isEmpty(), qPrintable(missing(pageStatuses)));
        QVERIFY2(cardStatuses.isEmpty(), qPrintable(missing(cardStatuses)));
    }

    void cardsCutOffAtOnceAreNeverMissing()
    {
        // Many card files are caught half-written at once (a sync tool
        // saving them in place), and finished only once their pages and
        // vCards have been asked: none of them is gone meanwhile.
        constexpr int kCards = 60;
        QList<QByteArray> before, after;
        for (int i = 0; i < kCards; ++i) {
            const QByteArray uid = "c" + QByteArray::number(i);
            before << VCardFixtures::card(uid, "N:Cutter" + QByteArray::number(i) + ";Cy;;;\r\n");
            after << VCardFixtures::card(uid, "N:Cutter" + QByteArray::number(i) + ";Di;;;\r\nNOTE:saved again\r\n");
        }
        BookFixture f([&](const QDir &dir) {
            for (int i = 0; i < kCards; ++i)
                VCardFixtures::writeFile(dir.filePath(QStringLiteral("c%1.vcf").arg(i)), before.at(i));
        });
        QList<QByteArray> people;
        for (int i = 0; i < kCards; ++i)
            people << f.personTarget(QStringLiteral("c%1").arg(i));
        std::vector<std::unique_ptr<QFile>> open;
        for (int i = 0; i < kCards; ++i) {
            open.push_back(std::make_unique<QFile>(f.dir.filePath(QStringLiteral("c%1.vcf").arg(i))));
            QVERIFY(open.back()->open(QIODevice::WriteOnly | QIODevice::Truncate));
            open.back()->write(after.at(i).first(after.at(i).size() / 2));
            open.back()->flush();
        }
        HttpTestClient pages(f.port);
        HttpTestClient cards(f.port);
        QByteArray pageRequests, cardRequests;
        for (const QByteArray &person : people) {
            pageRequests += "GET " + person + " HTTP/1.1\r\nHost: x\r\n\r\n";
            cardRequests += "GET " + person + "&asVCard=1 HTTP/1.1\r\nHost: x\r\n\r\n";
        }
        pages.send(pageRequests);
        cards.send(cardRequests);
        const QList<HttpReply> pageReplies = pages.readReplies(kCards, 30000);
        const QList<HttpReply> cardReplies = cards.readReplies(kCards, 30000);
        for (int i = 0; i < kCards; ++i) {
            open.at(size_t(i))->write(after.at(i).sliced(after.at(i).size() / 2));
            open.at(size_t(i))->close();
        }
        QCOMPARE(pageReplies.size(), kCards);
        QCOMPARE(cardReplies.size(), kCards);
        for (int i = 0; i < kCards; ++i) {
            QVERIFY2(pageReplies.at(i).status == 200, qPrintable(QStringLiteral("card %1: %2").arg(i).arg(pageReplies.at(i).status)));
            QVERIFY(pageReplies.at(i).body.contains("Cutter" + QByteArray::number(i) + ", Cy"));
            const HttpReply &card = cardReplies.at(i);
            QVERIFY2(card.status == 200 || (card.status == 503 && card.header("Retry-After") == "1"),
                     qPrintable(QStringLiteral("card %1: %2").arg(i).arg(card.status)));
            if (card.status == 200)
                QCOMPARE(card.body, before.at(i));
        }
        // once saved, each answers what it holds
        HttpTestClient c(f.port);
        for (int i = 0; i < kCards; i += 7) {
            QVERIFY(c.get(people.at(i)).body.contains("Cutter" + QByteArray::number(i) + ", Di"));
            QCOMPARE(c.get(people.at(i) + "&asVCard=1").body, after.at(i));
        }
    }

    void cardMovedToAnotherFileIsStillAnswered_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("uid");
        QTest::addColumn<QByteArray>("after");  // the page once the card moved; empty: gone
        QTest::addColumn<bool>("atOnce");       // the first reply after the change shows it
        QTest::addColumn<int>("threads");
        QTest::newRow("appended to another file, its own deleted") << "appended" << "a" << QByteArray("Ida") << true << 0;
        QTest::newRow("appended to another file, serving thread") << "appended" << "a" << QByteArray("Ida") << true << 2;
        // the file it left answers from its last whole reading a moment
        QTest::newRow("moved out of a file of many") << "out of many" << "m1" << QByteArray("Mira") << false << 2;
        QTest::newRow("its file renamed") << "renamed" << "a" << QByteArray("Ada") << true << 2;
        QTest::newRow("deleted") << "deleted" << "a" << QByteArray() << true << 2;
    }

    void cardMovedToAnotherFileIsStillAnswered()
    {
        QFETCH(QString, change);
        QFETCH(QString, uid);
        QFETCH(QByteArray, after);
        QFETCH(bool, atOnce);
        QFETCH(int, threads);
        const QByteArray mia = VCardFixtures::card("m1", "N:Mohn;Mia;;;\r\nFN:Mia Mohn\r\n");
        const QByteArray mira = VCardFixtures::card("m1", "N:Mohn;Mira;;;\r\nFN:Mira Mohn\r\n");
        const QByteArray max = VCardFixtures::card("m2", "N:Mohn;Max;;;\r\nFN:Max Mohn\r\n");
        const QByteArray ida = VCardFixtures::card("a", "N:Adler;Ida;;;\r\nFN:Ida Adler\r\n");
        BookFixture f([&](const QDir &dir) { VCardFixtures::writeFile(dir.filePath(QStringLiteral("many.vcf")), mia + max); });
        f.server->SetServingThreads(threads);
        const QByteArray page = f.personTarget(uid);
        const QByteArray vCard = page + "&asVCard=1";
        {
            HttpTestClient c(f.port);
            for (int kept = 0; kept < 2; ++kept) {
                QCOMPARE(c.get(page).status, 200);
                QCOMPARE(c.get(vCard).status, 200);
            }
            QCOMPARE(f.server->myKeptReplies.Count(), 2);
        }
        const QString a = f.dir.filePath(QStringLiteral("a.vcf"));
        const QString b = f.dir.filePath(QStringLiteral("b.vcf"));
        QByteArray moved;
        if (change == QLatin1String("appended")) {
            moved = ida;
            VCardFixtures::writeFile(b, VCardFixtures::card("b", "N:Berg;Bo;;;\r\nFN:Bo Berg\r\n") + moved);
            QVERIFY(QFile::remove(a));
        } else if (change == QLatin1String("out of many")) {
            moved = mira;
            VCardFixtures::writeFile(b, VCardFixtures::card("b", "N:Berg;Bo;;;\r\nFN:Bo Berg\r\n") + moved);
            VCardFixtures::writeFile(f.dir.filePath(QStringLiteral("many.vcf")), max);
        } else if (change == QLatin1String("renamed")) {
            moved = VCardFixtures::card("a", "N:Adler;Ada;;;\r\nFN:Ada Adler\r\n");
            QVERIFY(QFile::rename(a, f.dir.filePath(QStringLiteral("renamed-3.vcf"))));
        } else {
            QVERIFY(QFile::remove(a));
        }

        if (after.isEmpty()) {
            // gone, and still gone once the listing that found it so has stood
            for (int pass = 0; pass < 2; ++pass) {
                HttpTestClient c(f.port);
                QCOMPARE(c.get(page).status, 404);
                QCOMPARE(c.get(vCard).status, 404);
                QTest::qWait(int(AddressBook::kListingStandsMs) + 100);
            }
            return;
        }
        // Never gone; the page and the vCard show it where it is now (a
        // vCard whose bytes are being written is asked again a moment later).
        const QDeadlineTimer patience(30000);
        for (int asked = 0;; ++asked) {
            HttpTestClient c(f.port);
            const HttpReply shown = c.get(page);
            const HttpReply card = c.get(vCard);
            QCOMPARE(shown.status, 200);
            QVERIFY2(card.status == 200 || (card.status == 503 && card.header("Retry-After") == "1"),
                     qPrintable(QString::number(card.status)));
            const bool now = shown.body.contains(after) && card.status == 200 && card.body == moved;
            if (now)
                break;
            QVERIFY2(!atOnce || asked > 0 || shown.body.contains(after), shown.body.constData());
            QVERIFY2(!patience.hasExpired(), shown.body.constData());
            QTest::qWait(50);
        }
        // and go on doing so
        HttpTestClient c(f.port);
        for (int again = 0; again < 2; ++again) {
            QVERIFY(c.get(page).body.contains(after));
            QCOMPARE(c.get(vCard).body, moved);
        }
    }

    void leastRecentlyUsedGoFirst()
    {
        VxKeptReplies store(10 * 1024);
        const VxKeptReplies::Stamp stamp = VxKeptReplies::CurrentStamp();
        const auto reply = [](char c) { return VxKeptReplies::Reply{200, "text/html", QByteArray(2000, c), QString()}; };
        for (char c : {'a', 'b', 'c', 'd'})
            store.Keep(QByteArray(1, c), reply(c), stamp, {});
        QVERIFY(store.Find("a")); // a is used again
        store.Keep("e", reply('e'), stamp, {});
        store.Keep("f", reply('f'), stamp, {});
        QVERIFY(store.KeptBytes() <= 10 * 1024);
        QVERIFY(store.Find("a"));
        QVERIFY(!store.Find("b"));
        QVERIFY(store.Find("f"));
        // one reply may not take more than half of the store
        store.Keep("big", VxKeptReplies::Reply{200, "text/html", QByteArray(6000, 'x'), QString()}, stamp, {});
        QVERIFY(!store.Find("big"));
        // a reply built while something changed is not kept
        const VxKeptReplies::Stamp old{stamp.settings, stamp.database, stamp.snapshot - 1};
        store.Keep("stale", reply('s'), old, {});
        QVERIFY(!store.Find("stale"));
        // nor one past its time
        store.Keep("past", reply('p'), stamp, {QDateTime::currentSecsSinceEpoch() - 1, QString(), 0});
        QVERIFY(!store.Find("past"));
    }
};

QTEST_GUILESS_MAIN(tst_VxKeptReplies)
#include "tst_VxKeptReplies.moc"
