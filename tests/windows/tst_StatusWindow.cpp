/*
 * Tests the status window: its layout and resizing, the switch that starts and stops the HTTP
 * server, the time-stamped status list, and the welcome window it opens. Each case gets a new
 * application object with fresh preferences, a free loopback port, enableBonjour set false and a
 * clock fixed at 09:05, so every stamped line begins "09:05: ". ProbeStatusWindow is handed to
 * VxWinStub as the status window, so calls made through the stub reach it. It logs announcements
 * instead of sending them, and can run test code while the first start is still building the
 * pages. RecordingUiHooks collects the links opened and the messages shown, which the cases then
 * inspect.
 */
#include "RecordingUiHooks.h"

#include "server/VxWebServices.h"
#include "windows/SingleWindow.h"
#include "core/VxAppPreferences.h"
#include "core/VxWinStub.h"
#include "pages/VxQELXHTML.h"
#include "server/VxHTTPServer.h"
#include "windows/SplashWindow.h"
#include "windows/StatusWindow.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QTcpServer>
#include <QTemporaryFile>
#include <QtTest>

#include <cstdio>
#include <unistd.h>

namespace {

// Records the neighbour announcements and lets a test act in the middle of
// the first start, when the page generator reports its first line.
class ProbeStatusWindow : public StatusWindow
{
public:
    // The base runs first, so the line is already in the list when the hook runs; the hook is
    // moved out and cleared before it is called, so it runs once even if it leads to another
    // SetStatus with the same text.
    void SetStatus(const QString &message) override
    {
        StatusWindow::SetStatus(message);
        if (message == QLatin1String("ADRB: Preparing...") && duringBuild) {
            auto act = std::move(duringBuild);
            duringBuild = nullptr;
            act();
        }
    }

    // Oldest first, the opening "Server idle." line left out.
    QStringList lines() const
    {
        // The list holds the newest line at row 0 and the opening idle line at the last row, so
        // walking from count-2 down to 0 gives the rest oldest first: with count 4, rows 2, 1 and
        // 0.
        QStringList out;
        for (int i = StatusMessageListBox->count() - 2; i >= 0; --i)
            out << StatusMessageListBox->item(i)->text();
        return out;
    }

    QList<QPair<QString, QString>> announced;
    std::function<void()> duringBuild;

protected:
    // Logs the url and name instead of announcing them on the network, so cases can count
    // announcements and read the name sent.
    void AnnounceToNeighbours(const QString &url, const QString &name) override { announced.append({url, name}); }
};

// Listening on port 0 makes the system choose an unused port, which is read back; the probe
// releases it when it is destroyed on return.
int freePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

} // namespace

class tst_StatusWindow : public QObject
{
    Q_OBJECT

    RecordingUiHooks *hooks = nullptr;
    VxWebServices *app = nullptr;
    ProbeStatusWindow *window = nullptr;
    int port = 0;

    ProbeStatusWindow *open()
    {
        window = new ProbeStatusWindow();
        // The stub asks this provider for the status window, so the stub's calls in each case land
        // on the probe created here.
        VxWinStub::SetStatusWindowProvider([this] { return window; });
        return window;
    }

    QString stamped(const QString &message) { return QStringLiteral("09:05: ") + message; }

private Q_SLOTS:
    void init()
    {
        hooks = new RecordingUiHooks();
        app = new VxWebServices();
        app->myPreferences = new VxAppPreferences();
        port = freePort();
        app->myPreferences->SetProperty(QStringLiteral("HTTPPortNumber"), QString::number(port));
        app->myPreferences->SetProperty(QStringLiteral("enableBonjour"), false);
        // A fixed clock makes every stamp 09:05, which stamped() relies on.
        StatusWindow::SetClock([] { return QTime(9, 5); });
    }

    void cleanup()
    {
        // A server a case left listening is stopped before the application is deleted, so the next
        // case starts with no listener.
        if (app->myHTTPServer && app->myHTTPServer->IsListening())
            app->myHTTPServer->StopListening();
        // The provider is cleared first so no stub call can reach the window being deleted.
        VxWinStub::SetStatusWindowProvider(nullptr);
        delete window;
        window = nullptr;
        // Deletes the window that accessCreatesTheWindowFirst made through instance(), which is
        // not the probe.
        delete SingleWindow<StatusWindow>::existing();
        delete app;
        delete hooks;
        StatusWindow::SetClock(nullptr);
    }

    void opensWithItsControls_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QRect>("designed");
        QTest::addColumn<QRect>("resized"); // content area 500 x 400
        QTest::newRow("xx") << "xx" << QRect(20, 128, 128, 26) << QRect(20, 128, 128, 26);
        QTest::newRow("switch") << "ServerEnabledCheckBox" << QRect(20, 9, 143, 20) << QRect(20, 9, 143, 20);
        // The content area grows by 149 pixels, from 351 to 500. Fields anchored on both sides
        // widen by that much (171 to 320, and 314 to 463 for the separator). The right-anchored
        // button moves from 260 to 409. The list also grows 79 in height (99 to 178), and
        // left-only controls keep their place.
        QTest::newRow("contacts") << "ABSizeField" << QRect(160, 131, 171, 20) << QRect(160, 131, 320, 20);
        QTest::newRow("requests") << "NrOfRequestsField" << QRect(160, 160, 171, 20) << QRect(160, 160, 320, 20);
        QTest::newRow("name") << "ServerNameField" << QRect(160, 51, 171, 20) << QRect(160, 51, 320, 20);
        QTest::newRow("label") << "StaticText8" << QRect(20, 83, 128, 20) << QRect(20, 83, 128, 20);
        QTest::newRow("separator1") << "Separator1" << QRect(20, 115, 314, 4) << QRect(20, 115, 463, 4);
        QTest::newRow("browse") << "BevelButton1" << QRect(260, 9, 74, 20) << QRect(409, 9, 74, 20);
        QTest::newRow("popup") << "NICSelectorPopup" << QRect(160, 83, 171, 20) << QRect(160, 83, 320, 20);
        QTest::newRow("list") << "StatusMessageListBox" << QRect(20, 208, 311, 99) << QRect(20, 208, 460, 178);
    }

    void opensWithItsControls()
    {
        QFETCH(QString, name);
        QFETCH(QRect, designed);
        QFETCH(QRect, resized);
        open();
        QCOMPARE(window->windowTitle(), QStringLiteral("Corvello Status"));
        QVERIFY(window->isVisible());
        QCOMPARE(window->centralWidget()->size(), QSize(351, 321));
        auto *control = window->findChild<QWidget *>(name);
        QVERIFY(control);
        QCOMPARE(control->geometry(), designed);

        // The gap between window height and central widget height is what the menu takes; adding
        // it makes the content area itself 400 high.
        const int menu = window->height() - window->centralWidget()->height();
        window->resize(500, 400 + menu);
        // QTRY waits because the resize reaches the layout through events.
        QTRY_COMPARE(window->centralWidget()->size(), QSize(500, 400));
        QCOMPARE(control->geometry(), resized);
    }

    void startsIdleWithTheLoopbackSelected()
    {
        open();
        QCOMPARE(window->NICSelectorPopup->count(), 1);
        QCOMPARE(window->NICSelectorPopup->currentText(), QStringLiteral("NIC-0: 127.0.0.1"));
        QVERIFY(window->ServerEnabledCheckBox->isEnabled());
        QVERIFY(!window->ServerEnabledCheckBox->isChecked());
        // With the server off, browsing stays disabled and the interface choice stays open;
        // starting reverses both, as startStopAndStartAgain checks.
        QVERIFY(!window->BevelButton1->isEnabled());
        QVERIFY(window->NICSelectorPopup->isEnabled());
        // "-" stays until a start or a timer tick with the server listening fills in a count.
        QCOMPARE(window->NrOfRequestsField->text(), QStringLiteral("-"));
        QCOMPARE(window->ABSizeField->text(), QStringLiteral("-"));
        QCOMPARE(window->StatusMessageListBox->count(), 1);
        QCOMPARE(window->StatusMessageListBox->item(0)->text(), stamped(QStringLiteral("Server idle.")));
        QCOMPARE(window->Timer1->interval(), 1000);
        QVERIFY(window->Timer1->isActive());
        QVERIFY(window->ServerEnabledCheckBox->toolTip().startsWith(QStringLiteral("Service requests\n\nCheck")));
        QCOMPARE(window->ABSizeField->toolTip(), QStringLiteral("Size of the currently published address book."));
        // the welcome window comes with it
        QVERIFY(SingleWindow<SplashWindow>::existing());
        QVERIFY(SingleWindow<SplashWindow>::existing()->isVisible());
    }

    // The welcome window opens over the status window once that is placed,
    // and wholly on the screen, on a first run as beside a screen's edge.
    void welcomeWindowLiesOnTheScreen_data()
    {
        QTest::addColumn<QString>("statusPlace"); // the stored place; empty: first run
        QTest::newRow("first run") << QString();
        QTest::newRow("top left") << "0,0";
        // Coordinates far past any screen check that a stored place off the screen still puts the
        // welcome window inside the available area.
        QTest::newRow("bottom right") << "100000,100000";
        QTest::newRow("middle") << "200,150";
    }

    void welcomeWindowLiesOnTheScreen()
    {
        QFETCH(QString, statusPlace);
        if (!statusPlace.isEmpty())
            app->myPreferences->SetProperty(QStringLiteral("window_status"), statusPlace);
        open();
        SplashWindow *splash = SingleWindow<SplashWindow>::existing();
        QVERIFY(splash && splash->isVisible());
        QVERIFY(QTest::qWaitForWindowExposed(splash));
        const QRect frame = splash->frameGeometry();
        const QRect screen = splash->screen()->availableGeometry();
        QVERIFY2(screen.contains(frame), qPrintable(QStringLiteral("%1,%2 %3x%4 not within %5x%6")
                                                       .arg(frame.x()).arg(frame.y()).arg(frame.width())
                                                       .arg(frame.height()).arg(screen.width()).arg(screen.height())));
        // Where the screen leaves room it stands centred over its parent.
        QRect centred(QPoint(), frame.size());
        // Centring is required only when a centred frame would fit on the screen; near an edge,
        // only containment is checked.
        centred.moveCenter(window->frameGeometry().center());
        if (screen.contains(centred))
            QCOMPARE(frame, centred);
    }

    void sizeStaysWithinItsLimits()
    {
        open();
        const int menu = window->height() - window->centralWidget()->height();
        window->resize(100, 100);
        // Shrinking to 100x100 stops at a 348x313 minimum; growing to 2000 wide stops at 600,
        // while the height of 700 is allowed.
        QTRY_COMPARE(window->centralWidget()->size(), QSize(348, 313));
        window->resize(2000, 700 + menu);
        QTRY_COMPARE(window->centralWidget()->size(), QSize(600, 700));
    }

    void refusesToClose()
    {
        open();
        // close() returns false because the window refuses the close, and it offers no close
        // button at all.
        QVERIFY(!window->close());
        QVERIFY(window->isVisible());
        QVERIFY(!window->windowFlags().testFlag(Qt::WindowCloseButtonHint));
    }

    void startStopAndStartAgain()
    {
        open();
        window->ServerEnabledCheckBox->click();
        VxHTTPServer *server = app->myHTTPServer;
        QVERIFY(server);
        QVERIFY(server->IsListening());
        QStringList lines = window->lines();
        QCOMPARE(lines.value(0), QString());
        QCOMPARE(lines.value(1), stamped(QStringLiteral("CORE: Preparing...")));
        const int start = int(lines.indexOf(stamped(QStringLiteral("USER: Start server"))));
        QVERIFY(start > 2);
        QCOMPARE(lines.value(2), stamped(QStringLiteral("ADRB: Preparing...")));
        // Every line from the address book's first line up to the start line must come from the
        // address book build.
        for (int i = 2; i < start; ++i)
            QVERIFY2(lines.at(i).startsWith(stamped(QStringLiteral("ADRB: "))), qPrintable(lines.at(i)));
        QCOMPARE(window->ServerNameField->text(), QStringLiteral("ACME Pellrun"));
        QCOMPARE(window->ABSizeField->text(), QString::number(app->theABCache->GetNrOfContacts()));
        QVERIFY(!window->NICSelectorPopup->isEnabled());
        QVERIFY(window->BevelButton1->isEnabled());
        // The announced and opened links use the loopback address and the free port chosen in
        // init.
        const QString base = QStringLiteral("http://127.0.0.1:%1/qel?op=").arg(port);
        QCOMPARE(window->announced, (QList<QPair<QString, QString>>{{base, QStringLiteral("ACME Pellrun")}}));

        window->BevelButton1->click();
        QCOMPARE(hooks->openedUrls, QList<QUrl>{QUrl(base + QStringLiteral("welcome"))});

        // Setting the count directly stands for seven served requests; the timer tick then copies
        // it into the field even after the stop.
        server->myRequests = 7;
        int before = int(window->lines().size());
        window->ServerEnabledCheckBox->click();
        lines = window->lines().mid(before);
        QCOMPARE(lines.value(0), QString());
        QCOMPARE(lines.value(1), stamped(QStringLiteral("USER: Stop server")));
        QVERIFY(!server->IsListening());
        QVERIFY(window->NICSelectorPopup->isEnabled());
        QVERIFY(!window->BevelButton1->isEnabled());
        window->Timer1_Action();
        QCOMPARE(window->NrOfRequestsField->text(), QStringLiteral("7"));

        before = int(window->lines().size());
        window->ServerEnabledCheckBox->click();
        lines = window->lines().mid(before);
        QCOMPARE(lines.value(0), QString());
        QCOMPARE(lines.value(1), stamped(QStringLiteral("USER: Start server")));
        // A second start reuses the same server object and does not rebuild the core pages, so the
        // request count of 7 survives.
        QVERIFY(!lines.contains(stamped(QStringLiteral("CORE: Preparing..."))));
        QCOMPARE(app->myHTTPServer, server);
        QVERIFY(server->IsListening());
        QCOMPARE(server->myRequests, 7);
    }

    void programmaticSwitchActsOnlyOnAChange()
    {
        open();
        // Each switch action adds exactly one empty line, so counting empty lines counts actions.
        auto actions = [this] { return window->lines().count(QString()); };
        VxWinStub::ServerEnabledCheckBox_Value(true);
        QCOMPARE(actions(), 1);
        QVERIFY(VxWinStub::ServerEnabledCheckBox_Value());
        QVERIFY(app->myHTTPServer->IsListening());
        // Setting the value the switch already has adds no action.
        VxWinStub::ServerEnabledCheckBox_Value(true);
        QCOMPARE(actions(), 1);
        VxWinStub::ServerEnabledCheckBox_Value(false);
        QCOMPARE(actions(), 2);
        QVERIFY(!app->myHTTPServer->IsListening());
        VxWinStub::ServerEnabledCheckBox_Value(false);
        QCOMPARE(actions(), 2);
    }

    void errorHandlingSwitchOffStartsNothing()
    {
        open();
        window->ServerEnabledCheckBox->click();
        VxHTTPServer *server = app->myHTTPServer;
        // what the server's error handling does: stop, then switch off
        server->StopListening();
        const int before = int(window->lines().size());
        VxWinStub::ServerEnabledCheckBox_Value(false);
        QCOMPARE(window->lines().mid(before), QStringList{QString()});
        QVERIFY(!server->IsListening());
        QVERIFY(!window->ServerEnabledCheckBox->isChecked());
        QVERIFY(window->NICSelectorPopup->isEnabled());
    }

    void switchDuringFirstBuild_data()
    {
        QTest::addColumn<QList<bool>>("clicks");
        QTest::addColumn<bool>("listening");
        QTest::newRow("off while building") << QList<bool>{false} << false;
        QTest::newRow("off and on again") << QList<bool>{false, true} << true;
    }

    void switchDuringFirstBuild()
    {
        QFETCH(QList<bool>, clicks);
        QFETCH(bool, listening);
        open();
        // Runs when the first build reports "ADRB: Preparing...", while the click's start is still
        // building the pages. Switch changes made then add no action line of their own, and the
        // last one decides whether the server listens once the build ends.
        window->duringBuild = [&] {
            QVERIFY(app->IsBuildingWebServices());
            for (bool on : clicks)
                VxWinStub::ServerEnabledCheckBox_Value(on);
            // nothing starts before the web services exist
            QVERIFY(!app->myHTTPServer || !app->myHTTPServer->IsListening());
        };
        window->ServerEnabledCheckBox->click();
        // The hook has run and been cleared, which shows the build reached the address book step.
        QVERIFY(!window->duringBuild);
        const QStringList lines = window->lines();
        QCOMPARE(lines.count(stamped(QStringLiteral("CORE: Preparing..."))), 1);
        QCOMPARE(lines.count(QString()), 1);
        QCOMPARE(lines.count(stamped(QStringLiteral("USER: Start server"))), listening ? 1 : 0);
        QCOMPARE(app->myHTTPServer->IsListening(), listening);
        QCOMPARE(window->ServerEnabledCheckBox->isChecked(), listening);
        QCOMPARE(window->NICSelectorPopup->isEnabled(), !listening);
        QCOMPARE(window->ServerNameField->text(), QStringLiteral("ACME Pellrun"));
    }

    void timerAnnouncesOnlyWhileListening()
    {
        open();
        window->Timer1_Action();
        QCOMPARE(window->NrOfRequestsField->text(), QStringLiteral("-"));
        QVERIFY(window->announced.isEmpty());

        window->ServerEnabledCheckBox->click();
        QCOMPARE(window->announced.size(), 1);
        // A name changed after the start is announced on the next tick, but not yet shown in the
        // name field.
        app->myPreferences->SetProperty(QStringLiteral("serverName"), QStringLiteral("Front desk"));
        window->Timer1_Action();
        QCOMPARE(window->announced.size(), 2);
        QCOMPARE(window->announced.last().second, QStringLiteral("Front desk"));
        QCOMPARE(window->NrOfRequestsField->text(), QStringLiteral("0"));
        // the field shows the new name only after the next switch action
        QCOMPARE(window->ServerNameField->text(), QStringLiteral("ACME Pellrun"));

        // After stopping, ticks still copy the request count into the field but announce nothing.
        window->ServerEnabledCheckBox->click();
        app->myHTTPServer->myRequests = 3;
        window->Timer1_Action();
        QCOMPARE(window->announced.size(), 2);
        QCOMPARE(window->NrOfRequestsField->text(), QStringLiteral("3"));
    }

    void withoutInterfacesTheServerNeverStarts()
    {
        // The interfaces variable is saved so it can be put back for later cases.
        const QByteArray saved = qgetenv("CORVELLO_INTERFACES");
        // An interface name that matches nothing leaves the popup empty and the switch disabled,
        // with one message saying the server can't be enabled.
        qputenv("CORVELLO_INTERFACES", "no-such-interface");
        open();
        QCOMPARE(window->NICSelectorPopup->count(), 0);
        QVERIFY(!window->ServerEnabledCheckBox->isEnabled());
        QCOMPARE(hooks->messages.size(), 1);
        QVERIFY(hooks->messages.first().startsWith(QStringLiteral("Server can't be enabled on this system.\n\n")));
        // Pressing the empty popup shows the message again.
        window->NICSelectorPopup_MouseDown(1, 1);
        QCOMPARE(hooks->messages.size(), 2);

        // the welcome window may still flip the disabled switch
        VxWinStub::ServerEnabledCheckBox_Value(true);
        // Restored before any check, since a failing QVERIFY returns at once and would skip the
        // restore.
        qputenv("CORVELLO_INTERFACES", saved);
        QVERIFY(!app->myHTTPServer->IsListening());
        QVERIFY(!window->ServerEnabledCheckBox->isChecked());
        // The start is still logged, but nothing listens, the switch stays unchecked and nothing
        // is announced.
        QVERIFY(window->lines().contains(stamped(QStringLiteral("USER: Start server"))));
        QVERIFY(window->announced.isEmpty());
    }

    void preferredInterfaceIsNotLoopback()
    {
        // An empty list gives -1; otherwise the chosen row is the first interface that is not
        // loopback, or a loopback row when every interface is loopback.
        QCOMPARE(StatusWindow::PreferredNICRow({}), -1);
        const QList<QNetworkInterface> all = QNetworkInterface::allInterfaces();
        const int row = StatusWindow::PreferredNICRow(all);
        QVERIFY(row >= 0);
        for (int i = 0; i < row; ++i)
            QVERIFY(all.at(i).flags().testFlag(QNetworkInterface::IsLoopBack));
        const bool anyOther = std::any_of(all.begin(), all.end(), [](const QNetworkInterface &n) {
            return !n.flags().testFlag(QNetworkInterface::IsLoopBack);
        });
        QCOMPARE(all.at(row).flags().testFlag(QNetworkInterface::IsLoopBack), !anyOther);
    }

    void statusLineTimePrefix_data()
    {
        QTest::addColumn<QTime>("time");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("line");
        QTest::newRow("midnight") << QTime(0, 0) << "CORE: x" << "00:00: CORE: x";
        QTest::newRow("morning") << QTime(9, 5, 59) << "USER: Start server" << "09:05: USER: Start server";
        QTest::newRow("last minute") << QTime(23, 59) << "y" << "23:59: y";
        // Text that already starts with a time still gets its own stamp in front; an empty message
        // stays empty, with no stamp.
        QTest::newRow("looks stamped") << QTime(12, 30) << "11:11: z" << "12:30: 11:11: z";
        QTest::newRow("empty") << QTime(12, 30) << "" << "";
        QTest::newRow("plain text") << QTime(1, 2) << "ERRO: Enc '<b>x</b>'" << "01:02: ERRO: Enc '<b>x</b>'";
        // Each of the carriage return, line feed, escape byte and tab becomes a space, so "a\r\nb"
        // shows as "a  b". The markup in the row above is kept as plain text.
        QTest::newRow("control characters") << QTime(1, 2) << "ERRO: Enc 'a\r\nb\x1b[2J\tc'"
                                            << "01:02: ERRO: Enc 'a  b [2J c'";
    }

    void statusLineTimePrefix()
    {
        QFETCH(QTime, time);
        QFETCH(QString, message);
        QFETCH(QString, line);
        open();
        StatusWindow::SetClock([time] { return time; });
        VxWinStub::StatusWindow_SetStatus(message);
        // Count 2: the new line at row 0 above the opening idle line.
        QCOMPARE(window->StatusMessageListBox->count(), 2);
        QCOMPARE(window->StatusMessageListBox->item(0)->text(), line);
    }

    void longStatusMessageIsCut()
    {
        open();
        window->SetStatus(QStringLiteral("ERRO: ") + QString(1000, QLatin1Char('x')));
        const QString line = window->StatusMessageListBox->item(0)->text();
        // The 7-character stamp, then the message cut to MaxStatusMessageLength, then one ellipsis
        // character.
        QCOMPARE(line.size(), 7 + StatusWindow::MaxStatusMessageLength + 1);
        QVERIFY(line.endsWith(QStringLiteral("xx\u2026")));
    }

    void statusListKeepsTheNewest100()
    {
        open();
        for (int i = 1; i <= 150; ++i)
            window->SetStatus(i % 10 == 0 ? QString() : QStringLiteral("m%1").arg(i));
        QCOMPARE(window->StatusMessageListBox->count(), StatusWindow::MaxStatusLines);
        QCOMPARE(window->StatusMessageListBox->item(0)->text(), QString());
        QCOMPARE(window->StatusMessageListBox->item(1)->text(), stamped(QStringLiteral("m149")));
        QCOMPARE(window->StatusMessageListBox->item(99)->text(), stamped(QStringLiteral("m51")));
    }

    void statusLinesAreEchoedToStandardOutput()
    {
        open();
        QTemporaryFile capture;
        QVERIFY(capture.open());
        // stdout is flushed before the redirect so earlier buffered output does not land in the
        // capture; the file descriptor is then swapped and put back afterwards.
        std::fflush(stdout);
        const int saved = ::dup(STDOUT_FILENO);
        ::dup2(capture.handle(), STDOUT_FILENO);
        window->SetStatus(QStringLiteral("CORE: one"));
        window->SetStatus(QString());
        ::dup2(saved, STDOUT_FILENO);
        ::close(saved);
        capture.seek(0);
        // The stamped line, then the empty message as a bare empty line with no stamp.
        QCOMPARE(capture.readAll(), QByteArray("09:05: CORE: one\n\n"));
    }

    void rowColourFollowsPosition_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<QColor>("colour");
        QTest::newRow("first") << 0 << QColor(Qt::white);
        QTest::newRow("second") << 1 << QColor(0xE1, 0xEB, 0xFF);
        QTest::newRow("fourth") << 3 << QColor(0xE1, 0xEB, 0xFF);
    }

    void rowColourFollowsPosition()
    {
        QFETCH(int, row);
        QFETCH(QColor, colour);
        open();
        QImage cell(40, 16, QImage::Format_RGB32);
        cell.fill(Qt::black);
        QPainter g(&cell);
        g.setPen(Qt::red);
        // The paint returns false and leaves the pen as it found it; it fills the whole cell,
        // white for row 0 and light blue for the other rows tested.
        QVERIFY(!window->StatusMessageListBox_CellBackgroundPaint(g, cell.size(), row, 0));
        QCOMPARE(g.pen().color(), QColor(Qt::red));
        g.end();
        QCOMPARE(cell.pixelColor(0, 0), colour);
        QCOMPARE(cell.pixelColor(39, 15), colour);
    }

    void accessCreatesTheWindowFirst()
    {
        // A provider that calls instance() makes the first stub call create and show the window,
        // and the welcome window along with it.
        VxWinStub::SetStatusWindowProvider([] { return StatusWindow::instance(); });
        QVERIFY(!SingleWindow<StatusWindow>::existing());
        VxWinStub::StatusWindow_SetStatus(QStringLiteral("ADRB: first"));
        StatusWindow *w = SingleWindow<StatusWindow>::existing();
        QVERIFY(w);
        QVERIFY(w->isVisible());
        QCOMPARE(w->StatusMessageListBox->count(), 2);
        QCOMPARE(w->StatusMessageListBox->item(0)->text(), stamped(QStringLiteral("ADRB: first")));
        // The message lands above the opening idle line, which the new window wrote first.
        QCOMPARE(w->StatusMessageListBox->item(1)->text(), stamped(QStringLiteral("Server idle.")));
        QVERIFY(SingleWindow<SplashWindow>::existing());
        QCOMPARE(StatusWindow::instance(), w);
    }
};

QTEST_MAIN(tst_StatusWindow)
#include "tst_StatusWindow.moc"
