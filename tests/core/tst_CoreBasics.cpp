/*
 * Checks core pieces that need no windows: the ordered, shared Dictionary and its case-free name
 * matching, the registered file types, the log manager with its bound and fatal checks, exception
 * codes and reports, and the notification center's timer clients. While a RecordingUiHooks object
 * lives, fatal paths record their message and throw RecordingUiHooks::Terminated, so a case can
 * catch that and inspect the text. The notification cases stop the center's own timer and call
 * Event_Action by hand, so clients are served only when the test chooses.
 */
#include "RecordingUiHooks.h"

#include "core/Dictionary.h"
#include "core/FileTypes.h"
#include "platform/framework/RuntimeException.h"
#include "core/VxActionDelegate.h"
#include "core/VxLogManager.h"
#include "core/VxNotificationCenter.h"
#include "core/VxTools.h"

#include <QtTest>

// Lets exception_ptr serve as a column type in exceptionCodes_data.
Q_DECLARE_METATYPE(std::exception_ptr)

namespace {
// Counts PerformAction calls, so a case can tell how often the center served it.
struct CountingClient : VxActionDelegate
{
    int calls = 0;
    void PerformAction(const QVariant &) override { ++calls; }
};
}

class tst_CoreBasics : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void dictionaryKeepsOrderAndShares()
    {
        Dictionary a;
        a.setValue(QStringLiteral("b"), 1);
        a.setValue(QStringLiteral("a"), 2);
        // Int 1 and text "1" end up as separate keys, so keys compare with their type.
        a.setValue(1, QStringLiteral("int"));
        a.setValue(QStringLiteral("1"), QStringLiteral("text"));
        a.setValue(QStringLiteral("b"), 3); // replaced in place
        // Insertion order, with the replaced "b" still in its first place.
        QCOMPARE(a.keys(), (QList<QVariant>{QStringLiteral("b"), QStringLiteral("a"), 1, QStringLiteral("1")}));
        QCOMPARE(a.value(QStringLiteral("b")).toInt(), 3);
        QCOMPARE(a.value(1).toString(), QStringLiteral("int"));
        // hasKey is case-sensitive; keyWithoutCase is the case-free lookup.
        QVERIFY(!a.hasKey(QStringLiteral("A")));
        // A plain copy shares storage, so a change through it shows in a; clone() below gives
        // independent storage.
        Dictionary shared = a;
        shared.setValue(QStringLiteral("new"), true);
        QVERIFY(a.hasKey(QStringLiteral("new")));
        Dictionary copy = a.clone();
        copy.remove(QStringLiteral("b"));
        QVERIFY(a.hasKey(QStringLiteral("b")));
        // Removal shifts the later keys down: from b, a, 1, "1", new it leaves 1 at index 1.
        QVERIFY(a.remove(QStringLiteral("a")));
        QCOMPARE(a.key(0), QVariant(QStringLiteral("b")));
        QCOMPARE(a.key(1), QVariant(1));
        QVariant inVariant = QVariant::fromValue(a);
        // Wrapped in a QVariant, the dictionary still shares storage with a.
        QVERIFY(inVariant.value<Dictionary>().isSameAs(a));
    }

    // Names as sent (UTF-8 bytes) and the same names decoded compare alike,
    // so what keeps a parameter and what finds it agree.
    void namesCompareWithoutCase_data()
    {
        QTest::addColumn<QByteArray>("sent");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("same");
        // Matching rows differ only by case or by a letter variant, as the row names say; the
        // others are a percent-escaped name, bytes that are not UTF-8, an overlong encoding, and a
        // letter whose folded form is two letters, so only one-to-one folding counts.
        QTest::newRow("ASCII case") << QByteArray("PERSONid") << "personID" << true;
        QTest::newRow("long s") << QByteArray("per\xC5\xBFonID") << "personID" << true;
        QTest::newRow("Kelvin sign") << QByteArray("\xE2\x84\xAA") << "k" << true;
        QTest::newRow("accented") << QByteArray("\xC3\x89T\xC3\x89") << "\u00e9t\u00e9" << true;
        QTest::newRow("escaped") << QByteArray("per%C5%BFonID") << "personID" << false;
        QTest::newRow("no UTF-8") << QByteArray("per\xBFonID") << "personID" << false;
        QTest::newRow("overlong s") << QByteArray("per\xC1\xB3onID") << "personID" << false;
        QTest::newRow("sharp s is two letters") << QByteArray("\xC3\x9F") << "ss" << false;
    }

    void namesCompareWithoutCase()
    {
        QFETCH(QByteArray, sent);
        QFETCH(QString, name);
        QFETCH(bool, same);
        // The raw UTF-8 overload and the decoded one must agree.
        QCOMPARE(Dictionary::sameName(QUtf8StringView(sent), name), same);
        QCOMPARE(Dictionary::sameName(QString::fromUtf8(sent), name), same);
        Dictionary parameters;
        parameters.setValue(QStringLiteral("other"), 1);
        parameters.setValue(QString::fromUtf8(sent), 2);
        // A stored key in another case must be found exactly when sameName says the names match.
        QCOMPARE(parameters.keyWithoutCase(name).isValid(), same);
        // the spelling asked for wins over one in another case
        parameters.setValue(name, 3);
        // In rows where nothing matched, name is now the only candidate, so the value is 3 either
        // way.
        QCOMPARE(parameters.value(parameters.keyWithoutCase(name)).toInt(), 3);
    }

    void fileTypesInOrder()
    {
        FileTypes::Register();
        // Registering again must not add members: the count stays 6.
        FileTypes::Register();
        const auto &m = FileTypes::Members();
        QCOMPARE(m.size(), 6);
        QStringList names;
        for (const FileType &t : m)
            names << t.Name;
        QCOMPARE(names, (QStringList{"text", "any/any", "application/cm-x", "qvzt/feeds", "qvzt/database", "image/gif"}));
        // QString compares null and empty as equal, so this checks that the field is empty.
        QCOMPARE(m[0].Extensions, QString());
        QCOMPARE(m[0].MacCreator, QStringLiteral("R*ch"));
        QCOMPARE(m[1].MacType, QString());
        QCOMPARE(m[3].Extensions, QStringLiteral("*.fdb"));
        QCOMPARE(m[4].MacType, QStringLiteral("KQDO"));
        QCOMPARE(m[5].MacType, QStringLiteral("GIFf"));
        // Succeeds for a registered name; /tmp/x is not created by this case.
        QVERIFY(FileTypes::ApplyToFile(QStringLiteral("any/any"), QStringLiteral("/tmp/x")));
    }

    void logMessages()
    {
        VxLogMessage m(QStringLiteral("x"));
        QCOMPARE(m.GetProperty(1).toString(), QStringLiteral("x"));
        // A new message reads 1 for property 2 and "Local" for property 3.
        QCOMPARE(m.GetProperty(2).toInt(), 1);
        QCOMPARE(m.GetProperty(3).toString(), QStringLiteral("Local"));
        QVERIFY(!m.HasProperty(4));
        QVERIFY(!m.GetProperty(4).isValid());

        VxLogManager log;
        // An empty log reports -1 as its last index and a null pointer for index 0.
        QCOMPARE(log.GetLastLogMessageIndex(), -1);
        QVERIFY(log.GetMessageByIndex(0).isNull());
        auto entry = VxLogMessagePtr::create(QStringLiteral("a"));
        auto other = VxLogMessagePtr::create(QStringLiteral("b"));
        log.AddLogMessage(entry);
        log.AddLogMessage(other);
        // The same entry can be added twice, giving three slots.
        log.AddLogMessage(entry);
        QCOMPARE(log.GetLastLogMessageIndex(), 2);
        // Only one occurrence is removed: from entry, other, entry it leaves other, entry.
        log.DeleteLogMessage(entry);
        QCOMPARE(log.GetMessageByIndex(0), other);
        QCOMPARE(log.GetMessageByIndex(1), entry);
        log.ReInit();
        QCOMPARE(log.GetLastLogMessageIndex(), -1);
    }

    void logIsBounded()
    {
        VxLogManager log;
        auto first = VxLogMessagePtr::create(QStringLiteral("first"));
        log.AddLogMessage(first);
        // MaxEntries + 11 messages in all; the log keeps MaxEntries, so the last index is
        // MaxEntries - 1 and the first message added is no longer at index 0.
        for (int i = 0; i < VxLogManager::MaxEntries + 10; ++i)
            log.AddLogMessage(VxLogMessagePtr::create(QString::number(i)));
        QCOMPARE(log.GetLastLogMessageIndex(), VxLogManager::MaxEntries - 1);
        QVERIFY(log.GetMessageByIndex(0) != first);
    }

    void logChecksEndTheProgram_data()
    {
        QTest::addColumn<int>("which");
        QTest::addColumn<QString>("text");
        QTest::newRow("index low") << 0 << "VxLogManager: Index low";
        QTest::newRow("nil add") << 1 << "VxLogManager: NIL log message";
        QTest::newRow("not in list") << 2 << "VxLogManager: Can't remove non-existent LM";
    }
    void logChecksEndTheProgram()
    {
        QFETCH(int, which);
        QFETCH(QString, text);
        RecordingUiHooks hooks;
        VxLogManager log;
        // Each branch breaks a precondition: a negative index, a null message, or a message never
        // added.
        try {
            if (which == 0)
                log.GetMessageByIndex(-1);
            else if (which == 1)
                log.AddLogMessage(VxLogMessagePtr());
            else
                log.DeleteLogMessage(VxLogMessagePtr::create());
            // Reached only if the check returned instead of throwing Terminated.
            QFAIL("the check did not end the program");
        } catch (const RecordingUiHooks::Terminated &t) {
            QVERIFY(t.exitCode != 0);
        }
        QCOMPARE(hooks.messages.size(), 1);
        // The check's text, a blank line, then a request to report the error.
        QVERIFY(hooks.messages.first().startsWith(text + "\n\nPlease report an error to Selvarin!"));
    }

    void exceptionCodes_data()
    {
        QTest::addColumn<std::exception_ptr>("error");
        QTest::addColumn<QString>("code");
        // Each framework exception maps to a short code; std::bad_alloc shares OOME with
        // OutOfMemoryException, while ShellNotRunningException, a plain runtime_error and a thrown
        // int all fall back to GE.
        QTest::newRow("nil") << std::make_exception_ptr(NilObjectException()) << "NOE";
        QTest::newRow("cast") << std::make_exception_ptr(IllegalCastException()) << "ICE";
        QTest::newRow("key") << std::make_exception_ptr(KeyNotFoundException()) << "KNFE";
        QTest::newRow("memory") << std::make_exception_ptr(OutOfMemoryException()) << "OOME";
        QTest::newRow("bad_alloc") << std::make_exception_ptr(std::bad_alloc()) << "OOME";
        QTest::newRow("bounds") << std::make_exception_ptr(OutOfBoundsException()) << "OOBE";
        QTest::newRow("regex") << std::make_exception_ptr(RegExException()) << "REE";
        QTest::newRow("shell") << std::make_exception_ptr(ShellNotAvailableException()) << "SNAE";
        QTest::newRow("stack") << std::make_exception_ptr(StackOverflowException()) << "SOE";
        QTest::newRow("type") << std::make_exception_ptr(TypeMismatchException()) << "TME";
        QTest::newRow("format") << std::make_exception_ptr(UnsupportedFormatException()) << "USFE";
        QTest::newRow("shell not running") << std::make_exception_ptr(ShellNotRunningException()) << "GE";
        QTest::newRow("other") << std::make_exception_ptr(std::runtime_error("x")) << "GE";
        QTest::newRow("not an exception") << std::make_exception_ptr(42) << "GE";
    }
    void exceptionCodes()
    {
        QFETCH(std::exception_ptr, error);
        QFETCH(QString, code);
        QCOMPARE(VxTools::DescribeException(error), code);
    }

    void reportExceptionNamesClassAndSource()
    {
        RecordingUiHooks hooks;
        // ReportException ends through the hooks, so it throws Terminated; the message is the
        // class name, a blank line and the source passed in.
        QVERIFY_THROWS_EXCEPTION(RecordingUiHooks::Terminated,
                                 VxTools::ReportException(KeyNotFoundException(), QStringLiteral("VxHTTPServer")));
        QCOMPARE(hooks.messages, QStringList{QStringLiteral("KeyNotFoundException\n\nVxHTTPServer")});
        hooks.messages.clear();
        QVERIFY_THROWS_EXCEPTION(RecordingUiHooks::Terminated,
                                 VxTools::ReportException(std::runtime_error("x"), QStringLiteral("S")));
        // For an exception outside the framework set the source "S" is dropped and no class is
        // named.
        QCOMPARE(hooks.messages, QStringList{QStringLiteral("Unknown Exception\n\nPlease report an error to Selvarin!")});
    }

    void assertWithTrueConditionDoesNothing()
    {
        RecordingUiHooks hooks;
        VxTools::Assert(true, QStringLiteral("m"));
        VxTools::Assert(true, QStringLiteral("m"), QStringLiteral("d"));
        // With a true condition neither form shows a message.
        QVERIFY(hooks.messages.isEmpty());
    }

    void notificationCenterServesDueClients()
    {
        VxNotificationCenter center;
        // With the timer stopped, only the manual Event_Action calls serve clients.
        center.timer().stop();
        CountingClient a, b;
        // A null client is refused.
        QVERIFY(!center.AddTimerClient(static_cast<VxActionDelegate *>(nullptr), 0));
        QVERIFY(center.AddTimerClient(&a, 0));
        QVERIFY(center.AddTimerClient(&b, 0));
        // Duplicates stay separate entries, so b is served twice per round.
        QVERIFY(center.AddTimerClient(&b, 0)); // twice: served twice
        // Time passes before serving so the period-0 clients are due.
        QTest::qWait(40);
        center.Event_Action();
        QCOMPARE(a.calls, 1);
        QCOMPARE(b.calls, 2);
        center.DeleteTimerClient(&a, 0);
        QTest::qWait(40);
        center.Event_Action();
        // The test expects a to be served again after DeleteTimerClient and three entries to
        // remain.
        QCOMPARE(a.calls, 2);
        QCOMPARE(center.ClientCount(), 3);
    }

    void longPeriodWaits()
    {
        VxNotificationCenter center;
        center.timer().stop();
        CountingClient a;
        center.AddTimerClient(&a, 600); // ten seconds
        QTest::qWait(40);
        center.Event_Action();
        // 40 ms is far short of the period, so the client is not yet due.
        QCOMPARE(a.calls, 0);
    }
};

QTEST_MAIN(tst_CoreBasics)
#include "tst_CoreBasics.moc"
