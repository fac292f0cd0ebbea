/*
 * Tests the update-check window against a StandinHttpServer on a free local port, which init names
 * as the maker's server in the preferences. cleanup deletes the single window first, then the
 * server, the services and the hooks. Each test sets a canned reply for the version path, runs a
 * check on the window (hidden as at start-up, with a one-second socket timeout) and waits for the
 * socket's Finished signal. It then reads the window's fields, buttons and visibility, the
 * requests the server recorded, and the URLs the recording hooks saw opened.
 */
#include "support/CheckVersionWindow.h"
#include "support/MacPADVersionCheckSocket.h"

#include "RecordingUiHooks.h"
#include "StandinHttpServer.h"

#include "windows/SingleWindow.h"
#include "core/VxAppPreferences.h"
#include "core/VxAppServices.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QtTest>

namespace {

const char *const VersionPath = "/downloads/Tessary.plist";

// The version and the escaped release notes are always written. A null page or download leaves its
// key out altogether, while an empty but non-null string still writes the key.
QByteArray versionFile(const QString &version, const QString &page, const QString &download)
{
    QString entries = QStringLiteral("<key>productVersion</key><string>%1</string>").arg(version);
    if (!page.isNull())
        entries += QStringLiteral("<key>productPageURL</key><string>%1</string>").arg(page);
    if (!download.isNull())
        entries += QStringLiteral("<key>productDownloadURL</key><array><string>%1</string></array>").arg(download);
    entries += QStringLiteral("<key>productReleaseNotes</key><string>Notes &lt;b&gt;bold&lt;/b&gt;</string>");
    return ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>" + entries
            + "</dict></plist>\n")
        .toUtf8();
}

} // namespace

class tst_CheckVersionWindow : public QObject
{
    Q_OBJECT

private:
    VxAppServices *app = nullptr;
    StandinHttpServer *server = nullptr;
    RecordingUiHooks *hooks = nullptr;

    // The window as the start-up check makes it: there, but hidden.
    CheckVersionWindow *hiddenWindow()
    {
        // The socket timeout is lowered to one second so that the silence row ends quickly.
        CheckVersionWindow *w = SingleWindow<CheckVersionWindow>::instance();
        w->hide();
        w->versionSocket->SetTimeout(1);
        return w;
    }

    bool runCheck(CheckVersionWindow *w)
    {
        // The spy exists before CheckVersion, so a Finished sent at once is still caught.
        QSignalSpy finished(w->versionSocket, &MacPADVersionCheckSocket::Finished);
        w->CheckVersion();
        // isVisibleTo is used because the window itself may be hidden. A check that shows no
        // progress indicator counts as not started, and the helper fails at once instead of
        // waiting ten seconds.
        if (!w->ProgressIndicator->isVisibleTo(w))
            return false;
        return finished.wait(10000);
    }

private Q_SLOTS:
    void init()
    {
        hooks = new RecordingUiHooks();
        app = new VxAppServices();
        app->myPreferences = new VxAppPreferences();
        server = new StandinHttpServer();
        QVERIFY(server->Start());
        // The first test checks that the version file URL is this base followed by
        // downloads/Tessary.plist, with one slash between.
        app->myPreferences->SetProperty(QStringLiteral("makerServerURL"), server->BaseUrl().toString() + "/");
    }
    void cleanup()
    {
        // The window goes first, before the server and the services its check was built against.
        delete SingleWindow<CheckVersionWindow>::existing();
        delete server;
        delete app;
        delete hooks;
    }

    void showsTheInstalledVersionAndAsksTheMakersServer()
    {
        QCOMPARE(CheckVersionWindow::VersionFileURL(),
                 server->BaseUrl().toString() + QStringLiteral("/downloads/Tessary.plist"));
        CheckVersionWindow *w = hiddenWindow();
        QCOMPARE(w->windowTitle(), QStringLiteral("Update Check"));
        QCOMPARE(w->VersionField->text(), VxAppServices::VersionText());
        QVERIFY(!w->OpenDownloadButton->isEnabled());
        QVERIFY(!w->OpenInfoPageButton->isEnabled());
        QVERIFY(w->CheckVersionButton->isDefault());
        // nothing is asked before a check
        QTest::qWait(50);
        QVERIFY(server->Requests().isEmpty());
    }

    void startUpCheck_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("silent");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("shown");

        // shown says both whether the start-up check brings the window up and whether the download
        // button ends up enabled. Only the newer-version row expects true.
        QTest::newRow("newer") << 200 << versionFile("9.0", "https://www.selvarin.example/c/", "https://dl.example/c")
                               << false << "New version found" << true;
        QTest::newRow("same version") << 200 << versionFile(VxAppServices::VersionText(), QString(), QString()) << false
                                      << "No new version" << false;
        QTest::newRow("same version written shorter") << 200 << versionFile("1.0", QString(), QString()) << false
                                                      << "No new version" << false;
        // A failing status wins over the body. The 500 row even carries a newer version file and
        // still counts as an error.
        QTest::newRow("404") << 404 << QByteArray("gone") << false << "404 error returned from server" << false;
        QTest::newRow("500") << 500 << versionFile("9.0", QString(), QString()) << false
                             << "500 error returned from server" << false;
        QTest::newRow("garbage") << 200 << QByteArray("\x01\x02garbage") << false << "File was not valid XML" << false;
        // Silence has no status because the server never answers. The check ends when the
        // one-second timeout runs out, with the socket's error text.
        QTest::newRow("silence") << 0 << QByteArray() << true << "Socket error -1" << false;
    }
    // At start-up the window comes up only for a newer version; opened by
    // hand it shows whatever the check found.
    void startUpCheck()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, silent);
        QFETCH(QString, message);
        QFETCH(bool, shown);
        if (silent)
            server->SetSilence(VersionPath);
        else
            server->SetReply(VersionPath, status, body, "text/xml");

        CheckVersionWindow *w = hiddenWindow();
        // The first pass, as at start-up: the window stays hidden unless the check found a newer
        // version.
        QVERIFY(runCheck(w));
        QCOMPARE(w->isVisible(), shown);
        QCOMPARE(w->MessageField->text(), message);
        QVERIFY(!w->ProgressIndicator->isVisibleTo(w));
        QCOMPARE(w->OpenDownloadButton->isEnabled(), shown);

        // The second pass, with the window opened by hand: it stays visible whatever the outcome
        // and repeats the message. The server must have seen exactly one request for each check.
        w->show();
        QVERIFY(runCheck(w));
        QVERIFY(w->isVisible());
        QCOMPARE(w->MessageField->text(), message);
        QCOMPARE(server->RequestsFor(VersionPath).size(), 2);
    }

    void offerIsShown()
    {
        // The reply goes out with the default text/plain type and is still read as a version file.
        // The offered 9.0B1 is expected back in lower case.
        server->SetReply(VersionPath, 200, versionFile("9.0B1", "https://www.selvarin.example/c/", "http://dl.example/c"));
        CheckVersionWindow *w = hiddenWindow();
        QVERIFY(runCheck(w));
        QCOMPARE(w->VersionText->text(), QStringLiteral("9.0b1"));
        QCOMPARE(w->ReleaseNotesField->toPlainText(), QStringLiteral("Notes <b>bold</b>"));
        QCOMPARE(w->productURLText->text(), QStringLiteral("https://www.selvarin.example/c/"));
        QCOMPARE(w->downloadURLText->text(), QStringLiteral("http://dl.example/c"));

        // The clicks reach the recording hooks, not a browser, and openedUrls keeps the click
        // order, download first.
        QTest::mouseClick(w->OpenDownloadButton, Qt::LeftButton);
        QTest::mouseClick(w->OpenInfoPageButton, Qt::LeftButton);
        QCOMPARE(hooks->openedUrls, QList<QUrl>({QUrl("http://dl.example/c"), QUrl("https://www.selvarin.example/c/")}));

        // A failed check afterwards leaves no address to open.
        server->SetReply(VersionPath, 404, "gone");
        // On the same window, a 404 check must clear both addresses and disable both buttons left
        // over from the offer.
        QVERIFY(runCheck(w));
        QCOMPARE(w->productURLText->text(), QString());
        QCOMPARE(w->downloadURLText->text(), QString());
        QVERIFY(!w->OpenDownloadButton->isEnabled());
        QVERIFY(!w->OpenInfoPageButton->isEnabled());
    }

    void onlyWebAddressesOpen_data()
    {
        QTest::addColumn<QString>("address");
        // Each row is an address other than http or https with a host: a local file, a script,
        // another scheme, and an http address with no host.
        QTest::newRow("file") << "file:///etc/passwd";
        QTest::newRow("script") << "javascript:alert(1)";
        QTest::newRow("custom handler") << "smb://share.example/x";
        QTest::newRow("no host") << "http:///x";
    }
    // Any other address is shown for the owner to read, but not opened.
    void onlyWebAddressesOpen()
    {
        QFETCH(QString, address);
        // One address stands for both the page and the download, so both fields and both buttons
        // are held to the same rule.
        server->SetReply(VersionPath, 200, versionFile("9.0", address, address));
        CheckVersionWindow *w = hiddenWindow();
        QVERIFY(runCheck(w));
        QCOMPARE(w->productURLText->text(), address);
        QCOMPARE(w->downloadURLText->text(), address);
        QVERIFY(!w->OpenDownloadButton->isEnabled());
        QVERIFY(!w->OpenInfoPageButton->isEnabled());
        // Calling the actions directly gets past the disabled buttons, and shows that the actions
        // themselves open nothing.
        w->OpenDownloadButton_Action();
        w->OpenInfoPageButton_Action();
        QVERIFY(hooks->openedUrls.isEmpty());
    }

    void returnPressesCheck()
    {
        server->SetReply(VersionPath, 404, "gone");
        // The window is shown and exposed so that it receives key events. It keeps the socket's
        // default timeout, because the server answers at once.
        CheckVersionWindow *w = SingleWindow<CheckVersionWindow>::instance();
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w));
        QSignalSpy finished(w->versionSocket, &MacPADVersionCheckSocket::Finished);
        // Return starts a check because the check button is the default one, as the first test
        // asserts.
        QTest::keyClick(w, Qt::Key_Return);
        QVERIFY(finished.wait(10000));
        QCOMPARE(w->MessageField->text(), QStringLiteral("404 error returned from server"));
    }
};

QTEST_MAIN(tst_CheckVersionWindow)
#include "tst_CheckVersionWindow.moc"
