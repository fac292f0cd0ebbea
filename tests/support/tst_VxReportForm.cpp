#include "support/SendBugReport.h"
#include "support/SendFeedback.h"

#include "RecordingUiHooks.h"
#include "StandinHttpServer.h"

#include "core/VxAppPreferences.h"
#include "core/VxAppServices.h"
#include "core/VxTools.h"
#include "windows/SingleWindow.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTcpServer>
#include <QTimer>
#include <QUrlQuery>
#include <QtTest>

namespace {
// The one path the forms post to; replies are set and requests counted per path.
const QByteArray ReportPath = "/emu.php";
// Compared with hooks->messages after a send that succeeded.
const QString Thanks = QStringLiteral("Thanks for your feedback!\n\nYour message will shortly be processed. We listen and we act!");
// Compared with hooks->messages after every kind of failed send.
const QString NotSent = QStringLiteral("Message not sent.\n\nYou might wish to enable your internet connection.");

using Pairs = QList<QPair<QString, QString>>;

// The body as any standard form decoder reads it.
Pairs decoded(const QByteArray &body)
{
    // Plus signs become spaces before QUrlQuery decodes, because QUrlQuery itself leaves '+'
    // alone; a literal plus arrives as %2B and survives. For example "Ann+%26+Bob" gives "Ann &
    // Bob". Pairs keep their order.
    Pairs pairs;
    for (const auto &[name, value] :
         QUrlQuery(QString::fromLatin1(body).replace(QLatin1Char('+'), QLatin1Char(' '))).queryItems(QUrl::FullyDecoded))
        pairs.append({name, value});
    return pairs;
}

// The feedback or the bug form, reached as the program reaches it.
VxReportForm *form(bool bug)
{
    // While a form of that type is open, the same one comes back; after it is closed a new one is
    // made.
    if (bug)
        return SingleWindow<SendBugReport>::instance();
    return SingleWindow<SendFeedback>::instance();
}
} // namespace

class tst_VxReportForm : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void designOfBothForms_data();
    void designOfBothForms();
    void postsTheTypedFieldsInOrder_data();
    void postsTheTypedFieldsInOrder();
    void failedSendKeepsTheForm_data();
    void failedSendKeepsTheForm();
    void closingIsRefusedWhileSending_data();
    void closingIsRefusedWhileSending();
    void keysSendAndClose();
    void closedFormComesBackEmpty();

private:
    // Shared data rows for the cases that run once per form.
    void bothForms()
    {
        QTest::addColumn<bool>("bug");
        QTest::newRow("feedback") << false;
        QTest::newRow("bug report") << true;
    }
    // Made in init and deleted in cleanup, so each case starts fresh.
    VxAppServices *app = nullptr;
    StandinHttpServer *server = nullptr;
    RecordingUiHooks *hooks = nullptr;
};

void tst_VxReportForm::init()
{
    hooks = new RecordingUiHooks();
    app = new VxAppServices();
    // The forms read the server address from these preferences, set at the end of init.
    app->myPreferences = new VxAppPreferences();
    server = new StandinHttpServer();
    QVERIFY(server->Start());
    // The default reply is success. Cases that test failures replace it before sending.
    server->SetReply(ReportPath, 200, "OK");
    app->myPreferences->SetProperty(QStringLiteral("makerServerURL"), server->BaseUrl().toString());
}

void tst_VxReportForm::cleanup()
{
    // existing() gives the open form or null. Deleting the forms here makes the next case's form()
    // build new ones, and they go before the server and services.
    delete SingleWindow<SendFeedback>::existing();
    delete SingleWindow<SendBugReport>::existing();
    delete server;
    delete app;
    delete hooks;
}

void tst_VxReportForm::designOfBothForms_data()
{
    QTest::addColumn<bool>("bug");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("hintName");
    QTest::addColumn<QString>("hint");
    // The hint label has a different object name on each form, so the case looks it up by name.
    QTest::newRow("feedback") << false << "Send Report" << "StaticText4" << "Please fill at least the last field.";
    QTest::newRow("bug report") << true << "Bug Reporter" << "StaticText6"
                                << "Please issue a bug report. All fields are optional.";
}

void tst_VxReportForm::designOfBothForms()
{
    QFETCH(bool, bug);
    QFETCH(QString, title);
    QFETCH(QString, hintName);
    QFETCH(QString, hint);
    VxReportForm *w = form(bug);
    w->show();
    QCOMPARE(w->windowTitle(), title);
    // Both forms share one design size.
    QCOMPARE(w->size(), QSize(547, 377));
    QCOMPARE(w->findChild<QLabel *>(hintName)->text(), hint);
    QVERIFY(w->findChild<QLabel *>(hintName)->font().italic());
    // The activity indicator stays hidden while no send runs.
    QVERIFY(!w->ChasingArrows1->isVisible());
    QCOMPARE(w->PushButton1->text(), QStringLiteral("Send"));
    QCOMPARE(w->aCloseButton->text(), QStringLiteral("Close"));
    // Only the bug form has an ErrorCode field.
    QCOMPARE(w->findChild<QLineEdit *>(QStringLiteral("ErrorCode")) != nullptr, bug);
    if (bug) {
        auto *report = static_cast<SendBugReport *>(w);
        // On the bug form the error code and message are read-only.
        QVERIFY(report->ErrorCode->isReadOnly() && report->ErrorMessage->isReadOnly());
    }
    // Fields grow with the window; the buttons keep to the bottom right corner.
    w->resize(747, 477);
    // The window grew by 200 x 100. The 80x20 Send button keeps 20 px to the right edge (647 + 80
    // + 20 = 747) and to the bottom (437 + 20 + 20 = 477).
    QTRY_COMPARE(w->PushButton1->geometry(), QRect(647, 437, 80, 20));
    // The name field widens with the window and the message field's bottom edge moves down with
    // it.
    QCOMPARE(w->NameField->width(), 599);
    QCOMPARE(w->MessageField->geometry().bottom(), 424);
}

void tst_VxReportForm::postsTheTypedFieldsInOrder_data()
{
    QTest::addColumn<bool>("bug");
    QTest::addColumn<bool>("typed");
    QTest::newRow("feedback") << false << true;
    QTest::newRow("bug report") << true << true;
    // The nothing-typed rows check that empty fields still go out as pairs with empty values.
    QTest::newRow("feedback, nothing typed") << false << false;
    QTest::newRow("bug report, nothing typed") << true << false;
}

void tst_VxReportForm::postsTheTypedFieldsInOrder()
{
    QFETCH(bool, bug);
    QFETCH(bool, typed);
    VxReportForm *w = form(bug);
    w->show();
    if (typed) {
        // '&', '=', '+' and '%' must be escaped, or they would split, merge or change the pairs.
        w->NameField->setText(QStringLiteral("Ann & Bob = +50% off"));
        w->EmailField->setText(QStringLiteral("ann_b-c@corvello.example"));
        // Letters beyond ASCII, the euro sign and CJK characters check the UTF-8 percent escapes.
        w->CompanyField->setText(QStringLiteral("Ærø Öl € 株式会社"));
        // A newline and a run of ASCII punctuation in the multi-line message.
        w->MessageField->setPlainText(QStringLiteral("line one\nline two (*) ^$#!~`{}[]\\/,;?'\"<>|"));
    }
    if (bug && typed) {
        static_cast<SendBugReport *>(w)->ErrorCode->setText(QStringLiteral("7"));
        static_cast<SendBugReport *>(w)->ErrorMessage->setText(QStringLiteral("'abc'[OOBE]"));
    }
    // One second of slack, because the date sent carries whole seconds only.
    const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
    // The send has ended by the time click() returns: the next line already finds the thanks
    // message recorded.
    w->PushButton1->click();
    QCOMPARE(hooks->messages, QStringList{Thanks});

    const QList<StandinHttpServer::Request> requests = server->RequestsFor(ReportPath);
    // Exactly one request reached the report path.
    QCOMPARE(requests.size(), 1);
    const StandinHttpServer::Request &r = requests.first();
    QCOMPARE(r.method, QByteArray("POST"));
    QCOMPARE(r.header("Content-Type"), QByteArray("application/x-www-form-urlencoded"));
    // Pure ASCII: characters beyond it travel as UTF-8 escapes.
    for (const char c : r.body)
        QVERIFY2(uchar(c) < 0x80, r.body.constData());
    // The space in "App-Long Version" goes out as '+' and the hyphen as %2D.
    QVERIFY(r.body.contains("App%2DLong+Version="));
    // "Ærø" in UTF-8 is C3 86, 'r', C3 B8, so it appears as %C3%86r%C3%B8.
    QVERIFY(!typed || r.body.contains("%C3%86r%C3%B8"));

    // The first eight pairs in this order. The version is major.minor with the stage code written
    // right after the minor number.
    Pairs expected = {
        {"Feedback-Type", bug ? "*** In app bug report ***" : "*** In app feedback ***"},
        {"App-Name", VxTools::ApplicationName()},
        {"App-Version", QStringLiteral("%1.%2%3").arg(VxAppServices::MajorVersion).arg(VxAppServices::MinorVersion).arg(VxAppServices::StageCode)},
        {"App-Long Version", VxAppServices::LongVersion()},
        {"App-Short Version", VxAppServices::ShortVersion()},
        {"Client-Email", w->EmailField->text()},
        {"Client-Name", w->NameField->text()},
        {"Client-Company", w->CompanyField->text()},
    };
    const Pairs sent = decoded(r.body);
    QCOMPARE(sent.mid(0, expected.size()), expected);
    // The ninth pair, index 8, is the date, local time in "yyyy-MM-dd HH:mm:ss", within the time
    // the send took.
    const QDateTime date = QDateTime::fromString(sent.value(8).second, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    QCOMPARE(sent.value(8).first, QStringLiteral("Client-Date"));
    QVERIFY2(date >= before && date <= QDateTime::currentDateTime(), qPrintable(sent.value(8).second));
    // Client-System follows the date with a fixed value.
    expected = {{"Client-System", "Corvello 2.0"}};
    if (bug)
        expected += Pairs{{"Bug-Code", typed ? "7" : ""}, {"Bug-Message", typed ? "'abc'[OOBE]" : ""}};
    expected += Pairs{{"Client-Message", w->MessageField->toPlainText()}};
    QCOMPARE(sent.mid(9), expected);
    // The form stays open with its texts, ready for another send.
    QVERIFY(w->isVisible());
    // A successful send leaves the typed texts in place.
    QCOMPARE(w->NameField->text(), typed ? QStringLiteral("Ann & Bob = +50% off") : QString());
    QVERIFY(w->PushButton1->isEnabled() && w->aCloseButton->isEnabled() && !w->ChasingArrows1->isVisible());
}

void tst_VxReportForm::failedSendKeepsTheForm_data()
{
    QTest::addColumn<QString>("server");
    QTest::newRow("server error") << "500";
    QTest::newRow("not found") << "404";
    QTest::newRow("closed without a reply") << "close";
    QTest::newRow("nobody listens") << "refused";
    QTest::newRow("silent server") << "silence";
    // One byte over MaxAnswerBytes, so the answer exceeds the bound the form accepts.
    QTest::newRow("answer past the bound") << "large";
}

void tst_VxReportForm::failedSendKeepsTheForm()
{
    QFETCH(QString, server);
    // Each row sets up one way for the send to fail.
    if (server == QLatin1String("500"))
        this->server->SetReply(ReportPath, 500, "Internal Server Error");
    else if (server == QLatin1String("404"))
        this->server->SetReply(ReportPath, 404, "Not Found");
    else if (server == QLatin1String("close"))
        this->server->SetCloseWithoutReply(ReportPath);
    else if (server == QLatin1String("silence"))
        this->server->SetSilence(ReportPath);
    else if (server == QLatin1String("large"))
        this->server->SetReply(ReportPath, 200, QByteArray(VxReportForm::MaxAnswerBytes + 1, 'x'));
    else {
        // Its port is free again once this block ends, so the send finds nobody listening at that
        // address.
        QTcpServer unused; // a port that was free a moment ago
        QVERIFY(unused.listen(QHostAddress::LocalHost));
        app->myPreferences->SetProperty(QStringLiteral("makerServerURL"),
                                        QStringLiteral("http://127.0.0.1:%1").arg(unused.serverPort()));
    }
    // The failure rows use the feedback form only.
    VxReportForm *w = form(false);
    w->show();
    w->MessageField->setPlainText(QStringLiteral("Please keep me"));
    QElapsedTimer clock;
    clock.start();
    w->PushButton1->click();
    QCOMPARE(hooks->messages, QStringList{NotSent});
    // A silent server is given up on only after a wait, and at least nine seconds pass before the
    // failure.
    if (server == QLatin1String("silence"))
        QVERIFY(clock.elapsed() >= 9000);
    // A report that may have arrived is never sent a second time.
    QTest::qWait(200);
    QCOMPARE(this->server->RequestsFor(ReportPath).size(), server == QLatin1String("refused") ? 0 : 1);
    QVERIFY(w->isVisible());
    QCOMPARE(w->MessageField->toPlainText(), QStringLiteral("Please keep me"));
    // All controls are back to their idle state.
    QVERIFY(w->PushButton1->isEnabled() && w->aCloseButton->isEnabled() && !w->ChasingArrows1->isVisible());
}

void tst_VxReportForm::closingIsRefusedWhileSending_data() { bothForms(); }

void tst_VxReportForm::closingIsRefusedWhileSending()
{
    QFETCH(bool, bug);
    // The reply arrives slowly, so the send is still running when the timer below fires.
    server->SetTrickle(ReportPath, 200, "slowly", 150);
    QPointer<VxReportForm> w = form(bug);
    w->show();
    bool sendingSeen = false, closedWhileSending = false;
    // This fires 100 ms into the send, so the event loop turns during the send. The lambda first
    // notes the sending state, then tries both close() and Escape.
    QTimer::singleShot(100, w, [&] {
        sendingSeen = !w->PushButton1->isEnabled() && !w->aCloseButton->isEnabled() && w->ChasingArrows1->isVisible();
        w->close();
        QTest::keyClick(w, Qt::Key_Escape);
        // A null pointer would mean the close deleted the form.
        closedWhileSending = !w || !w->isVisible();
    });
    w->PushButton1->click();
    QVERIFY(sendingSeen);
    QVERIFY(!closedWhileSending);
    // Exactly one beep is recorded for the refused attempts, and the send still ends with thanks.
    QCOMPARE(hooks->beeps, 1);
    QCOMPARE(hooks->messages, QStringList{Thanks});
    // Once the send has ended the form closes as usual.
    w->aCloseButton->click();
    // Once idle, Close deletes the form and the guarded pointer turns null.
    QTRY_VERIFY(!w);
}

void tst_VxReportForm::keysSendAndClose()
{
    QPointer<VxReportForm> w = form(false);
    w->show();
    w->NameField->setFocus();
    // Return in a one-line field sends the form.
    QTest::keyClick(w->NameField, Qt::Key_Return);
    QCOMPARE(server->RequestsFor(ReportPath).size(), 1);
    // Return in the message makes a new line, not a send.
    QTest::keyClick(w->MessageField, Qt::Key_Return);
    QCOMPARE(server->RequestsFor(ReportPath).size(), 1);
    // Escape closes and deletes the form.
    QTest::keyClick(w, Qt::Key_Escape);
    QTRY_VERIFY(!w);
}

void tst_VxReportForm::closedFormComesBackEmpty()
{
    SendFeedback *w = SingleWindow<SendFeedback>::instance();
    w->show();
    w->NameField->setText(QStringLiteral("Ann"));
    // While open, instance() hands back the same form with its texts.
    QVERIFY(SingleWindow<SendFeedback>::instance() == w); // the open form again, texts kept
    QCOMPARE(w->NameField->text(), QStringLiteral("Ann"));
    QPointer<SendFeedback> old = w;
    w->aCloseButton->click();
    QTRY_VERIFY(!old);
    // After the close a new form is made, with empty fields.
    QVERIFY(SingleWindow<SendFeedback>::instance()->NameField->text().isEmpty());
    // Requests() counts requests on every path.
    QVERIFY(server->Requests().isEmpty()); // closing sends nothing
}

QTEST_MAIN(tst_VxReportForm)
#include "tst_VxReportForm.moc"
