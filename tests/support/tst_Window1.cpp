/*
 * Cases for Window1, the DNS-SD test window, with RecordingUiHooks capturing its messages, opened
 * URLs and quit codes. MdnsLo controls the loopback daemon. Cases that need the daemon call
 * StartDaemon, which skips with MdnsLo's reason when it is unusable and fails when the start
 * fails. The cases register a service and find it through the daemon, browse and look it up back,
 * check port limits, and enumerate the local domain. The last one checks that results arriving
 * after the window closed reopen nothing. init clears the recorded messages before each case.
 */
#include "MdnsLo.h"
#include "RecordingUiHooks.h"
#include "core/VxAppPreferences.h"
#include "core/VxAppServices.h"
#include "platform/dnssd/DNSServiceRegisterMBS.h"
#include "support/Window1.h"

#include <QHostAddress>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QtTest>

// The DNS-SD test window against a real avahi-daemon confined to the loopback
// interface (root only), and without any daemon.
class tst_Window1 : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Leftover messages would break the exact list comparisons below.
    void init() { hooks.messages.clear(); }
    void withoutDaemonItClosesItselfAlone();
    void designDefaults();
    void registersLooksUpAndBrowsesBack();
    void portMustBeAPortNumber_data();
    void portMustBeAPortNumber();
    void enumeratesTheOwnDomain_data();
    void enumeratesTheOwnDomain();
    void resultsAfterClosingAreDropped();

private:
    void StartDaemon()
    {
        // A non-empty Unusable() is the reason to skip rather than fail.
        if (!mdns.Unusable().isEmpty())
            QSKIP(qPrintable(mdns.Unusable()));
        QVERIFY(mdns.Start());
    }
    // A window as the program makes it: gone once closed.
    static Window1 *Open()
    {
        auto *w = new Window1;
        w->setAttribute(Qt::WA_DeleteOnClose, true);
        w->show();
        return w;
    }
    // Texts of all rows of the result list, top to bottom.
    static QStringList Rows(const Window1 *w)
    {
        QStringList rows;
        for (int i = 0; i < w->ListBox1->count(); ++i)
            rows << w->ListBox1->item(i)->text();
        return rows;
    }
    // The process id keeps names apart between runs on one machine, e.g. "MyService 4711".
    static QString Unique() { return QStringLiteral("MyService %1").arg(QCoreApplication::applicationPid()); }

    RecordingUiHooks hooks;
    MdnsLo mdns;
};

void tst_Window1::withoutDaemonItClosesItselfAlone()
{
    QVERIFY(mdns.Lock());
    if (MdnsLo::DaemonRuns())
        QSKIP("an avahi-daemon runs on this machine");
    QPointer<Window1> w = Open();
    // The window reports that no daemon is there, then closes itself. The pointer turns null once
    // it is deleted.
    QCOMPARE(hooks.messages, QStringList{QStringLiteral("No Rendevouz found!")});
    QTRY_VERIFY(!w);
    QVERIFY(hooks.quitCodes.isEmpty()); // the program goes on
}

void tst_Window1::designDefaults()
{
    Window1 w;
    QCOMPARE(w.windowTitle(), QStringLiteral("Rendevouz"));
    QCOMPARE(w.size(), QSize(758, 407));
    // Fixed size: minimum equals maximum, and there is no maximize button.
    QCOMPARE(w.minimumSize(), w.maximumSize());
    QVERIFY(!w.windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
    QCOMPARE(w.TabPanel1->currentIndex(), 0);
    QStringList tabs;
    for (int i = 0; i < w.TabPanel1->count(); ++i)
        tabs << w.TabPanel1->tabText(i);
    QCOMPARE(tabs, (QStringList{"Register", "Lookup", "Browse", "Enumerate"}));
    QCOMPARE((QStringList{w.Rservicename->text(), w.Rservicetype->text(), w.Rdomain->text(), w.Rport->text()}),
             (QStringList{"MyService", "_echo._tcp.", "local.", "1111"}));
    // The first enumerate radio is checked by default.
    QVERIFY(w.RadioEnumerate[0]->isChecked());
    QCOMPARE(w.ListBox1->font().family(), QStringLiteral("Courier"));

    w.TypelistButton->click();
    // Without a preference, the button opens the address Window1::ServiceTypeRegistryURL() gives.
    QCOMPARE(hooks.openedUrls, QList<QUrl>{QUrl(Window1::ServiceTypeRegistryURL())});
    {
        // the owner may point the button at another copy of the registry
        VxAppServices app;
        app.myPreferences = new VxAppPreferences(); // the services own it
        // While these services exist, this preference takes the place of the default address.
        app.myPreferences->SetProperty(QStringLiteral("serviceTypeRegistryURL"),
                                       QStringLiteral("http://registry.test/types"));
        hooks.openedUrls.clear();
        w.TypelistButton->click();
        QCOMPARE(hooks.openedUrls, QList<QUrl>{QUrl(QStringLiteral("http://registry.test/types"))});
    }
    // The port field takes digits only.
    w.Rport->clear();
    // Letters and the minus sign are dropped as they are typed.
    QTest::keyClicks(w.Rport, QStringLiteral("8a0-8"));
    QCOMPARE(w.Rport->text(), QStringLiteral("808"));
}

void tst_Window1::registersLooksUpAndBrowsesBack()
{
    StartDaemon();
    // The watch on the type starts before registering so the new service is seen. Its entries read
    // "name port".
    MdnsLo::Watch watch(QStringLiteral("_echo._tcp"));
    QPointer<Window1> w = Open();
    // With a running daemon the window opens with one status row and no message.
    QCOMPARE(Rows(w), QStringList{QStringLiteral("Rendevouz is available.")});
    QVERIFY(hooks.messages.isEmpty());

    w->Rservicename->setText(Unique());
    w->RegisterButton->click();
    QCOMPARE(hooks.messages, QStringList{QStringLiteral("Registering started successfull.")});
    // 1111 is the default from the port field.
    QTRY_VERIFY(watch.Services().contains(Unique() + QStringLiteral(" 1111")));

    w->bServicename->setText(QStringLiteral("_echo._tcp."));
    // PushButton1 starts a browse for the type in bServicename.
    w->PushButton1->click();
    QCOMPARE(hooks.messages.last(), QStringLiteral("Browse started successfull."));
    QTRY_VERIFY(Rows(w).contains(QStringLiteral("   Name:    ") + Unique()));
    const QStringList rows = Rows(w);
    const qsizetype at = rows.indexOf(QStringLiteral("   Name:    ") + Unique());
    // The event row sits just above the name row, followed by type, domain and flags, five rows in
    // all.
    QCOMPARE(rows.mid(at - 1, 5), (QStringList{QStringLiteral("ServiceBrowse event."), QStringLiteral("   Name:    ") + Unique(),
                                               QStringLiteral("   Type:    _echo._tcp."), QStringLiteral("   Domain:  local."),
                                               QStringLiteral("   Flags:   2")}));

    w->lServicename->setText(Unique());
    w->LookupButton->click();
    QCOMPARE(hooks.messages.last(), QStringLiteral("Lookup started successfull."));
    QTRY_VERIFY(Rows(w).contains(QStringLiteral("   Port: 1111")));
    const QStringList lookup = Rows(w).mid(Rows(w).indexOf(QStringLiteral("ServiceLookup event.")), 4);
    // The second lookup row holds an address after its 9-character label, and that address must be
    // loopback.
    QVERIFY(QHostAddress(lookup.value(1).mid(9)).isLoopback());
    QVERIFY(lookup.value(3).startsWith(QStringLiteral("   Host: ")) && lookup.value(3).endsWith(QStringLiteral(".local.")));

    // "Close" ends the registration quietly; the window stays.
    const int messages = int(hooks.messages.size());
    // PushButton3 ends the registration without a message.
    w->PushButton3->click();
    QCOMPARE(hooks.messages.size(), messages);
    QTRY_VERIFY(!watch.Services().contains(Unique() + QStringLiteral(" 1111")));
    // The removal arrives as a last browse row with flags 0.
    QTRY_VERIFY(Rows(w).last() == QStringLiteral("   Flags:   0"));
    QVERIFY(w && w->isVisible());
    w->close();
}

void tst_Window1::portMustBeAPortNumber_data()
{
    QTest::addColumn<QString>("port");
    QTest::addColumn<QString>("message");
    // 70000 lies beyond 65535 and 0 is refused, while 65535 itself registers.
    QTest::newRow("beyond the last port") << "70000" << "Registering failed.";
    QTest::newRow("no number") << "abc" << "Registering failed.";
    QTest::newRow("zero") << "0" << "Registering failed.";
    QTest::newRow("the last port") << "65535" << "Registering started successfull.";
}

void tst_Window1::portMustBeAPortNumber()
{
    QFETCH(QString, port);
    QFETCH(QString, message);
    StartDaemon();
    Window1 w;
    w.Rservicename->setText(Unique());
    w.Rport->setText(port);
    w.RegisterButton->click();
    QCOMPARE(hooks.messages, QStringList{message});
    // Ends the registration, if one started, before the window goes at the end of the case.
    w.PushButton3->click();
}

void tst_Window1::enumeratesTheOwnDomain_data()
{
    QTest::addColumn<int>("radio");
    QTest::newRow("registration domains") << 0;
    QTest::newRow("browsing domains") << 1;
}

void tst_Window1::enumeratesTheOwnDomain()
{
    QFETCH(int, radio);
    StartDaemon();
    Window1 w;
    // The two radios exclude each other.
    w.RadioEnumerate[radio]->setChecked(true);
    QVERIFY(!w.RadioEnumerate[1 - radio]->isChecked());
    w.PushButton2->click();
    QCOMPARE(hooks.messages, QStringList{QStringLiteral("Enumerating started successfull.")});
    // Row 0 is the status row, and the next three are the enumeration event.
    QTRY_COMPARE(Rows(&w).mid(1, 3), (QStringList{QStringLiteral("ServiceDomainEnumeration event."),
                                                 QStringLiteral("   Domain:         local."),
                                                 QStringLiteral("   Flags:          6")}));
}

void tst_Window1::resultsAfterClosingAreDropped()
{
    StartDaemon();
    QPointer<Window1> w = Open();
    // Starts a browse, then closes at once.
    w->PushButton1->click();
    w->close();
    // The close hides the window at once, while the deletion comes later from the event loop.
    QVERIFY(!w || !w->isVisible());
    QTRY_VERIFY(!w);
    // A service that comes now has nowhere to go, and reopens nothing.
    DNSServiceRegisterMBS other;
    QVERIFY(other.Register(0, 0, Unique() + QStringLiteral(" later"), QStringLiteral("_echo._tcp"), QString(), QString(),
                           1112, QString()));
    // Gives the daemon time to report the new service to any browse still running.
    QTest::qWait(500);
    // No Window1 was reopened among the top-level widgets.
    for (QWidget *top : QApplication::topLevelWidgets())
        QVERIFY(!qobject_cast<Window1 *>(top));
}

QTEST_MAIN(tst_Window1)
#include "tst_Window1.moc"
