#include "RecordingUiHooks.h"

#include "app/App.h"
#include "app/CorvelloApplication.h"
#include "support/SendBugReport.h"

#include <QLineEdit>
#include <QtTest>
#include <stdexcept>

namespace {
// An object whose event handler fails with an error nothing catches.
class Thrower : public QObject
{
public:
    bool event(QEvent *event) override
    {
        if (event->type() == QEvent::User)
            throw std::runtime_error("msg");
        return QObject::event(event);
    }
};

// Records the bug form instead of running it, and really ends the event loop.
struct EndingHooks : RecordingUiHooks
{
    void quit(int exitCode) override
    {
        RecordingUiHooks::quit(exitCode);
        UiHooks::quit(exitCode);
    }
};
} // namespace

// The application's own event delivery: an error that escapes an event
// handler ends in the bug-report form and a failed exit.
class tst_UnhandledError : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void endsInTheBugFormAndAFailedExit()
    {
        EndingHooks hooks;
        App app;
        QString code, message;
        bool shownWithFormHidden = false;
        hooks.onShowModal = [&](QWidget *w) {
            auto *report = qobject_cast<SendBugReport *>(w);
            QVERIFY(report);
            shownWithFormHidden = report->isHidden();
            code = report->ErrorCode->text();
            message = report->ErrorMessage->text();
        };
        Thrower thrower;
        QCoreApplication::postEvent(&thrower, new QEvent(QEvent::User));
        const int exitCode = QCoreApplication::exec();
        QCOMPARE(hooks.messages.size(), 1);
        QVERIFY(hooks.messages.first().startsWith(QStringLiteral("Due to a severe system error")));
        QCOMPARE(hooks.modalWindows.size(), 1);
        QVERIFY(shownWithFormHidden);
        QCOMPARE(code, QStringLiteral("0"));
        QCOMPARE(message, QStringLiteral("'msg'[GE]"));
        QCOMPARE(exitCode, -1);
    }
};

int main(int argc, char *argv[])
{
    CorvelloApplication application(argc, argv);
    tst_UnhandledError test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_UnhandledError.moc"
