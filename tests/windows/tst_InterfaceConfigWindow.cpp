/*
 * Tests the interface configuration window against a fresh preferences file, so each check sees
 * the defaults. Each case deletes the stored file, installs new preferences on a new application
 * object, and opens the window through its single-instance holder. The window takes each check
 * box's state from its preference key when it is built. It writes that key back on each click,
 * which the data-driven case checks by clicking twice and comparing the stored value with the
 * toggled state.
 */
#include "server/VxWebServices.h"
#include "windows/SingleWindow.h"
#include "core/VxAppPreferences.h"
#include "windows/InterfaceConfigWindow.h"

#include <QCheckBox>
#include <QTabWidget>
#include <QFile>
#include <QtTest>

class tst_InterfaceConfigWindow : public QObject
{
    Q_OBJECT

    VxWebServices *app = nullptr;
    InterfaceConfigWindow *w = nullptr;

private Q_SLOTS:
    void init()
    {
        app = new VxWebServices;
        // Every case starts from the defaults.
        QFile::remove(VxPreferences::FilePath());
        // The preferences go in before instance() builds the window, because the window reads its
        // stored values when built, as the rebuild at the end of opensWithTheStoredValues shows.
        app->myPreferences = new VxAppPreferences;
        w = SingleWindow<InterfaceConfigWindow>::instance();
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w));
    }
    void cleanup()
    {
        // existing() hands back whatever window the holder still has, including the rebuilt one
        // from opensWithTheStoredValues, and cleanup deletes it before the application.
        delete SingleWindow<InterfaceConfigWindow>::existing();
        delete app;
    }

    void opensWithTheStoredValues()
    {
        QCOMPARE(w->windowTitle(), QStringLiteral("Interface Configuration"));
        QCOMPARE(w->size(), QSize(600, 279));
        QVERIFY(w->SearchFeature->isChecked());
        QVERIFY(w->BirthdayFeature->isChecked());
        QVERIFY(w->HSplitControl->isChecked());
        QVERIFY(w->VSplitControl->isChecked());
        // No default: absent reads as off, and opening stores nothing.
        QVERIFY(!w->FriendServersControl->isChecked());
        QVERIFY(!app->myPreferences->HasProperty(QStringLiteral("control_FriendServers")));
        QCOMPARE(w->TabPanel1->tabText(0), QStringLiteral("Features"));
        QCOMPARE(w->TabPanel1->tabText(1), QStringLiteral("Controls"));
        QCOMPARE(w->SearchFeature->mapTo(w, QPoint(0, 0)), QPoint(48, 82));

        // Stores off under the window's own vertical split key, then rebuilds the window: the new
        // instance must show the stored false, not the default on.
        app->myPreferences->SetProperty(QStringLiteral("contro_VSplit"), false);
        delete w;
        w = SingleWindow<InterfaceConfigWindow>::instance();
        QVERIFY(!w->VSplitControl->isChecked());
    }

    void eachBoxStoresItsKey_data()
    {
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("key");
        QTest::newRow("search") << "SearchFeature" << "feature_searchEnabled";
        QTest::newRow("birthday") << "BirthdayFeature" << "feature_BirthdayEnabled";
        QTest::newRow("hsplit") << "HSplitControl" << "control_HSplit";
        QTest::newRow("vsplit") << "VSplitControl" << "contro_VSplit";
        QTest::newRow("friends") << "FriendServersControl" << "control_FriendServers";
    }
    void eachBoxStoresItsKey()
    {
        QFETCH(QString, box);
        QFETCH(QString, key);
        auto *check = w->findChild<QCheckBox *>(box);
        QVERIFY(check);
        // Clicking twice from the current state covers both directions whatever the default:
        // Search starts checked, so its key goes false and then back to true.
        const bool before = check->isChecked();
        check->click();
        QCOMPARE(app->myPreferences->GetProperty(key), QVariant(!before));
        check->click();
        QCOMPARE(app->myPreferences->GetProperty(key), QVariant(before));
    }
};

QTEST_MAIN(tst_InterfaceConfigWindow)
#include "tst_InterfaceConfigWindow.moc"
