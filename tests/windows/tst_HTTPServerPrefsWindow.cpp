/*
 * Tests for the HTTP server preferences window. Every case starts with new services and the
 * preferences file removed. The window is opened through SingleWindow and waited on until active,
 * and cleanup deletes it and then the services. Cases check the design and defaults, that each
 * control writes its key on every change, and how an unusable port is marked. Others check that
 * closing hands the port to a server if there is one, that revert resets only windowKeys, and that
 * checkboxes enable their fields. The rest check how the authentication box, the password field
 * and its note keep in step with what is stored.
 */
#include "server/VxWebServices.h"
#include "windows/SingleWindow.h"
#include "core/VxAppPreferences.h"
#include "server/VxHTTPServer.h"
#include "windows/HTTPServerPrefsWindow.h"
#include "windows/VxStandardEvent.h"

#include <QCheckBox>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QFile>
#include <QtTest>

namespace {
// The keys the window edits. The revert case checks that all of these, and no others, return to
// their defaults.
const QStringList windowKeys = {"enableUpdateCheck", "HTTPPortNumber", "reqAuth", "adminPass", "serverName",
                                "serverCompanyName", "serverManagerName", "serverManagerEmail",
                                "publishServerManagerDetails", "enableBonjour", "autoStartServer",
                                "enableCompanyLogo", "companyLogoURL"};
}

class tst_HTTPServerPrefsWindow : public QObject
{
    Q_OBJECT

    VxWebServices *app = nullptr;
    HTTPServerPrefsWindow *w = nullptr;

    VxAppPreferences *prefs() { return app->myPreferences; }
    // Reads the stored value for a Latin-1 key name.
    QVariant stored(const char *key) { return prefs()->GetProperty(QString::fromLatin1(key)); }

    // Returns null when the window does not become active in time, so init fails the case instead
    // of sending keys to an inactive window.
    HTTPServerPrefsWindow *open()
    {
        HTTPServerPrefsWindow *window = SingleWindow<HTTPServerPrefsWindow>::instance();
        window->activateWindow();
        if (!QTest::qWaitForWindowActive(window))
            return nullptr;
        return window;
    }

    // Selects the tab that holds the control, so clicks and keys reach a shown widget. A control
    // on no tab leaves the index as it was.
    void showTab(QWidget *control)
    {
        for (int i = 0; i < w->TabPanel1->count(); ++i)
            if (w->TabPanel1->widget(i)->isAncestorOf(control))
                w->TabPanel1->setCurrentIndex(i);
    }

private Q_SLOTS:
    void initTestCase() { VxStandardEvent::InstallEverywhere(); }

    void init()
    {
        app = new VxWebServices;
        // Every case starts from the defaults.
        QFile::remove(VxPreferences::FilePath());
        app->myPreferences = new VxAppPreferences;
        w = open();
        // The case stops here if the window never became active.
        QVERIFY(w);
    }
    void cleanup()
    {
        delete SingleWindow<HTTPServerPrefsWindow>::existing();
        delete app;
    }

    void opensWithTheDefaults()
    {
        QVERIFY(w->isVisible());
        QCOMPARE(w->windowTitle(), QStringLiteral("Preferences"));
        QCOMPARE(w->size(), QSize(512, 296));
        QCOMPARE(w->minimumSize(), w->maximumSize());
        QCOMPARE(w->TabPanel1->currentIndex(), 0);
        QStringList tabs;
        for (int i = 0; i < w->TabPanel1->count(); ++i)
            tabs << w->TabPanel1->tabText(i);
        QCOMPARE(tabs, QStringList({"General", "Server Names", "Manager", "Security", "Updates"}));

        QCOMPARE(w->PortField->text(), QStringLiteral("8080"));
        QCOMPARE(w->ServerNameField->text(), stored("serverName").toString());
        // At the defaults every checkbox is unticked.
        for (QCheckBox *box : w->findChildren<QCheckBox *>())
            QVERIFY2(!box->isChecked(), qPrintable(box->objectName()));
        // These fields stay disabled until their boxes are ticked.
        for (QLineEdit *target : {w->ManagerNameField, w->ManagerEmailField, w->CompanyLogoURL})
            QVERIFY2(!target->isEnabled(), qPrintable(target->objectName()));
        // No password is stored yet: the field is open for one.
        QVERIFY(w->GeneralPasswordField->isEnabled());
        QVERIFY(w->GeneralPasswordField->text().isEmpty());
        QCOMPARE(w->GeneralPasswordField->echoMode(), QLineEdit::Password);
        QCOMPARE(w->BonjourAdertiseCheckBox->toolTip(),
                 QStringLiteral("Advertises Webserver as Bonjour service, formerly known as Rendezvous."));

        // Controls on the tabs stand where the design puts them in the window.
        QCOMPARE(w->PortField->mapTo(w, QPoint(0, 0)), QPoint(151, 82));
        QCOMPARE(w->PortField->size(), QSize(319, 20));
        QCOMPARE(w->StaticText5->mapTo(w, QPoint(0, 0)), QPoint(42, 221));
        QCOMPARE(w->SaveButton->geometry(), QRect(423, 258, 69, 20));
        // As the default button, Save is what Return presses in a line field.
        QVERIFY(w->SaveButton->isDefault());
    }

    // Each control stores its key at once, keystroke by keystroke.
    void controlsStoreTheirKeys_data()
    {
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("key");
        QTest::newRow("port") << "PortField" << "HTTPPortNumber";
        QTest::newRow("server name") << "ServerNameField" << "serverName";
        QTest::newRow("company") << "CompanyNameField" << "serverCompanyName";
        QTest::newRow("logo url") << "CompanyLogoURL" << "companyLogoURL";
        QTest::newRow("manager") << "ManagerNameField" << "serverManagerName";
        QTest::newRow("email") << "ManagerEmailField" << "serverManagerEmail";
        QTest::newRow("bonjour") << "BonjourAdertiseCheckBox" << "enableBonjour";
        QTest::newRow("auto start") << "AutoEnableServerField" << "autoStartServer";
        QTest::newRow("logo") << "EnableCompanyLogoCheckBox" << "enableCompanyLogo";
        QTest::newRow("publish") << "PublishServerManagerDetailsCheckBox" << "publishServerManagerDetails";
        QTest::newRow("update check") << "CheckBox1" << "enableUpdateCheck";
    }
    void controlsStoreTheirKeys()
    {
        QFETCH(QString, control);
        QFETCH(QString, key);
        auto *widget = w->findChild<QWidget *>(control);
        QVERIFY(widget);
        showTab(widget);
        // Enabling lets the fields that start disabled, such as the manager and logo fields, take
        // input.
        widget->setEnabled(true);
        if (auto *box = qobject_cast<QCheckBox *>(widget)) {
            // A click at (8, 10) lands on the box, and each click flips the stored bool.
            QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, 10));
            QCOMPARE(prefs()->GetProperty(key), QVariant(true));
            QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, 10));
            QCOMPARE(prefs()->GetProperty(key), QVariant(false));
            return;
        }
        auto *field = qobject_cast<QLineEdit *>(widget);
        field->setFocus();
        // Select-all then Delete empties the field, and the empty string is stored.
        QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(field, Qt::Key_Delete);
        QCOMPARE(prefs()->GetProperty(key), QVariant(QString()));
        QStringList seen;
        // QByteArray iteration gives the four characters without the terminator, and each
        // keystroke is stored as it lands.
        for (const char c : QByteArray("9090")) {
            QTest::keyClick(field, c);
            seen << prefs()->GetProperty(key).toString();
        }
        // Every key stores text as typed, the port included, not a number.
        QCOMPARE(seen, QStringList({"9", "90", "909", "9090"}));
        // A paste through the key commands is stored like typing.
        QGuiApplication::clipboard()->setText(QStringLiteral("x"));
        QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(prefs()->GetProperty(key), QVariant(QStringLiteral("9090x")));
    }

    void portIsStoredAsTypedAndMarkedWhenUnusable_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("usable");
        QTest::newRow("8080") << "8080" << true;
        QTest::newRow("1") << "1" << true;
        QTest::newRow("65535") << "65535" << true;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("zero") << "0" << false;
        QTest::newRow("too large") << "65536" << false;
        QTest::newRow("letters") << "80a" << false;
        // A leading blank also makes the port unusable.
        QTest::newRow("blank") << " 80" << false;
    }
    void portIsStoredAsTypedAndMarkedWhenUnusable()
    {
        QFETCH(QString, text);
        QFETCH(bool, usable);
        w->PortField->setText(text);
        // The text is stored as typed even when the port is unusable.
        QCOMPARE(stored("HTTPPortNumber"), QVariant(text));
        QCOMPARE(w->PortField->property("portValid").toBool(), usable);
        // Unusable ports show in red text.
        QCOMPARE(w->PortField->palette().color(QPalette::Text) == QColor(Qt::red), !usable);
    }

    void closeHandsThePortToTheServer()
    {
        // Only this case makes a server. Its port starts at 8080, the default.
        app->myHTTPServer = new VxHTTPServer;
        QCOMPARE(app->myHTTPServer->Port(), 8080);
        w->PortField->setText(QStringLiteral("9090"));
        // Typing alone does not reach the server.
        QCOMPARE(app->myHTTPServer->Port(), 8080);
        QPointer<HTTPServerPrefsWindow> gone(w);
        // Return presses the default button.
        w->PortField->setFocus();
        QTest::keyClick(w->PortField, Qt::Key_Return);
        // Return presses Save, which hands 9090 to the server and closes the window.
        QCOMPARE(app->myHTTPServer->Port(), 9090);
        QTRY_VERIFY(!gone);
    }

    void closeWithoutServerOnlyCloses()
    {
        QPointer<HTTPServerPrefsWindow> gone(w);
        w->SaveButton->click();
        QTRY_VERIFY(!gone);
        // Closing without a server makes none.
        QVERIFY(!app->myHTTPServer);
        // Ctrl-W does not close a window without a close box.
        w = open();
        QTest::keyClick(w, Qt::Key_W, Qt::ControlModifier);
        QVERIFY(w->isVisible());
    }

    void revertRestoresTheWindowsKeysOnly()
    {
        // Defaults taken before any change, for comparison after the revert.
        QVariantMap defaults;
        for (const QString &key : windowKeys)
            defaults.insert(key, prefs()->GetProperty(key));
        // Keys outside windowKeys, which the revert must leave as set here.
        prefs()->SetProperty(QStringLiteral("feature_searchEnabled"), false);
        prefs()->SetProperty(QStringLiteral("control_FriendServers"), true);
        prefs()->SetProperty(QStringLiteral("window_status"), QStringLiteral("10,20"));
        w->PortField->setText(QStringLiteral("1234"));
        w->ServerNameField->setText(QStringLiteral("Elsewhere"));
        w->CheckBox1->setChecked(true);
        w->PublishServerManagerDetailsCheckBox->setChecked(true);
        w->AutoEnableServerField->setChecked(true);
        prefs()->SetAdminPassword(QStringLiteral("pw"));
        // Tab 4 is Updates, and the revert must not move off it.
        w->TabPanel1->setCurrentIndex(4);

        // PushButton1 reverts.
        w->PushButton1->click();
        for (const QString &key : windowKeys)
            QCOMPARE(prefs()->GetProperty(key), defaults.value(key));
        QCOMPARE(prefs()->GetProperty(QStringLiteral("feature_searchEnabled")), QVariant(false));
        QCOMPARE(prefs()->GetProperty(QStringLiteral("control_FriendServers")), QVariant(true));
        QCOMPARE(prefs()->GetProperty(QStringLiteral("window_status")), QVariant(QStringLiteral("10,20")));

        // The fields show the restored values again.
        QCOMPARE(w->PortField->text(), QStringLiteral("8080"));
        QCOMPARE(w->ServerNameField->text(), defaults.value(QStringLiteral("serverName")).toString());
        QVERIFY(!w->CheckBox1->isChecked());
        QVERIFY(!w->AutoEnableServerField->isChecked());
        QVERIFY(!w->ManagerNameField->isEnabled());
        QCOMPARE(w->TabPanel1->currentIndex(), 4);
    }

    void bindingsFollowTheirBoxes()
    {
        w->PublishServerManagerDetailsCheckBox->setChecked(true);
        QVERIFY(w->ManagerNameField->isEnabled() && w->ManagerEmailField->isEnabled());
        w->ManagerNameField->setText(QStringLiteral("Ada"));
        // Unticking disables the fields but keeps both their text and the stored name.
        w->PublishServerManagerDetailsCheckBox->setChecked(false);
        QVERIFY(!w->ManagerNameField->isEnabled() && !w->ManagerEmailField->isEnabled());
        QCOMPARE(stored("serverManagerName"), QVariant(QStringLiteral("Ada")));
        QCOMPARE(w->ManagerNameField->text(), QStringLiteral("Ada"));

        w->EnableCompanyLogoCheckBox->setChecked(true);
        QVERIFY(w->CompanyLogoURL->isEnabled());
    }

    // The password goes to the store only through its own call, once typed,
    // and never comes back into the field.
    void securityTab()
    {
        showTab(w->RequireAuthField);
        QVERIFY(w->RequireAuthField->isEnabled());
        QVERIFY(w->StaticText11->isEnabled());
        // Without a password the field is open and the tab says what is missing.
        QVERIFY(w->GeneralPasswordField->isEnabled());
        QLabel *note = w->findChild<QLabel *>(QStringLiteral("NoPasswordNote"));
        QVERIFY(note && note->isVisible());

        // Ticking with no password stored moves focus to the password field and leaves reqAuth
        // off.
        QTest::mouseClick(w->RequireAuthField, Qt::LeftButton, {}, QPoint(8, 10));
        QVERIFY(w->GeneralPasswordField->hasFocus());
        QTest::keyClicks(w->GeneralPasswordField, QStringLiteral("s3cret"));
        // Typing alone stores nothing, so a prefix of the typed text does not check.
        QVERIFY(!prefs()->CheckAdminPassword(QStringLiteral("s3")));
        QCOMPARE(stored("reqAuth"), QVariant(false));
        // Leaving the field ends the editing.
        w->RequireAuthField->setFocus();
        QVERIFY(prefs()->CheckAdminPassword(QStringLiteral("s3cret")));
        QVERIFY(VxPreferences::IsPasswordHash(stored("adminPass").toString()));
        QCOMPARE(stored("reqAuth"), QVariant(true));
        QVERIFY(w->GeneralPasswordField->text().isEmpty());
        QVERIFY(!note->isVisible());

        // Passing through the empty field keeps the password.
        w->GeneralPasswordField->setFocus();
        w->RequireAuthField->setFocus();
        QVERIFY(prefs()->CheckAdminPassword(QStringLiteral("s3cret")));

        // Unticking stores false and disables the password field.
        QTest::mouseClick(w->RequireAuthField, Qt::LeftButton, {}, QPoint(8, 10));
        QCOMPARE(stored("reqAuth"), QVariant(false));
        QVERIFY(!w->GeneralPasswordField->isEnabled());
        // With a password stored the box switches protection on at once.
        QTest::mouseClick(w->RequireAuthField, Qt::LeftButton, {}, QPoint(8, 10));
        QCOMPARE(stored("reqAuth"), QVariant(true));

        // A new window shows no password.
        w->SaveButton->click();
        QTRY_VERIFY(!SingleWindow<HTTPServerPrefsWindow>::existing());
        w = open();
        QVERIFY(w->RequireAuthField->isChecked());
        QVERIFY(w->GeneralPasswordField->text().isEmpty());
    }

    // The box shows what is stored after every step, whatever the order of
    // ticking, typing a password and closing: protection is on only with a
    // password, and typing one before or after the tick both end with it on.
    void securityBoxShowsWhatIsStored_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<bool>("protectedAtEnd");
        QTest::newRow("tick") << QStringList{"tick"} << false;
        QTest::newRow("tick, tick") << QStringList{"tick", "tick"} << false;
        QTest::newRow("tick, close") << QStringList{"tick", "close"} << false;
        QTest::newRow("type, leave") << QStringList{"type", "leave"} << false;
        QTest::newRow("type, close") << QStringList{"type", "close"} << false;
        // Ticking moves focus off the field, which stores the typed password, so protection ends
        // on.
        QTest::newRow("type, tick") << QStringList{"type", "tick"} << true;
        QTest::newRow("type, leave, tick") << QStringList{"type", "leave", "tick"} << true;
        QTest::newRow("tick, type, leave") << QStringList{"tick", "type", "leave"} << true;
        QTest::newRow("tick, type, close") << QStringList{"tick", "type", "close"} << true;
        // The first tick, without a password, stays off through the close. Typing and leaving then
        // store a password but do not tick the box.
        QTest::newRow("tick, close, type, leave") << QStringList{"tick", "close", "type", "leave"} << false;
        // The final tick turns protection off again, with the password still stored.
        QTest::newRow("tick, type, leave, tick") << QStringList{"tick", "type", "leave", "tick"} << false;
    }

    void securityBoxShowsWhatIsStored()
    {
        QFETCH(QStringList, steps);
        QFETCH(bool, protectedAtEnd);
        // The checks after the branches run after every step, not only at the end.
        for (const QString &step : steps) {
            showTab(w->RequireAuthField);
            if (step == QLatin1String("tick")) {
                QTest::mouseClick(w->RequireAuthField, Qt::LeftButton, {}, QPoint(8, 10));
            } else if (step == QLatin1String("type")) {
                QVERIFY(w->GeneralPasswordField->isEnabled());
                w->GeneralPasswordField->setFocus();
                QTest::keyClicks(w->GeneralPasswordField, QStringLiteral("s3cret"));
            } else if (step == QLatin1String("leave")) {
                // Tab moves focus out of the password field.
                QTest::keyClick(w->GeneralPasswordField, Qt::Key_Tab);
            } else {
                w->SaveButton->click();
                QTRY_VERIFY(!SingleWindow<HTTPServerPrefsWindow>::existing());
                w = open();
                QVERIFY(w);
            }
            const bool hasPassword = prefs()->CheckAdminPassword(QStringLiteral("s3cret"));
            // The box always matches the stored reqAuth.
            QVERIFY2(w->RequireAuthField->isChecked() == prefs()->GetBool(QStringLiteral("reqAuth")), qPrintable(step));
            // reqAuth is on only with a password stored.
            QVERIFY2(!prefs()->GetBool(QStringLiteral("reqAuth")) || hasPassword, qPrintable(step));
            // A stored password leaves the field at once.
            if (hasPassword)
                QVERIFY2(w->GeneralPasswordField->text().isEmpty(), qPrintable(step));
            const QLabel *note = w->findChild<QLabel *>(QStringLiteral("NoPasswordNote"));
            QVERIFY(note);
            // The note is hidden exactly when a password is stored.
            QCOMPARE(note->isHidden(), hasPassword);
        }
        QCOMPARE(prefs()->GetBool(QStringLiteral("reqAuth")), protectedAtEnd);
    }
};

QTEST_MAIN(tst_HTTPServerPrefsWindow)
#include "tst_HTTPServerPrefsWindow.moc"
