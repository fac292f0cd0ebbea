/*
 * Tests VxInstanceDetector, which turns other servers' announcements into a Dictionary from base
 * URL to server name. An announcement is message number 200 with the text "URL==!==name", and it
 * is listed only when the URL is http, names the sender's own dotted address, a port from 1 to
 * 65535 and the path "/qel?op=". Entries are kept per sender: a later announcement replaces the
 * earlier one, a join clears it, a leave removes it, and an entry expires after the announcement
 * lifetime. The number of entries is capped at MaxEntries. Two detectors are wired together
 * through MemoryDiscoveryNetwork to test finding each other end to end.
 */
#include "MemoryDiscoveryTransport.h"
#include "platform/discovery/AutoDiscoveryDatagram.h"
#include "server/VxInstanceDetector.h"

#include <QTest>
#include <memory>

namespace {
// The base URL ends in "=", so an announcement reads "...op===!==Sales", with three "=" in a row
// before the "!".
const QString Sales = QStringLiteral("http://10.0.0.5:8080/qel?op=");

// Flattening to a QMap gives a comparison that does not depend on order and a readable message
// when QCOMPARE fails.
QMap<QString, QString> asMap(const Dictionary &d)
{
    QMap<QString, QString> out;
    for (const QVariant &k : d.keys())
        out.insert(k.toString(), d.value(k).toString());
    return out;
}

// A detector on an in-memory network, at a given address.
std::unique_ptr<VxInstanceDetector> detectorAt(MemoryDiscoveryNetwork &net, const QString &address)
{
    auto d = std::make_unique<VxInstanceDetector>(new MemoryDiscoveryTransport(&net, address));
    d->SetTimings(50, 400);
    // Binding, registering under the group "Tessary" and updating the member list come in this
    // order; the group name becomes the datagram's group field.
    d->Bind(9090);
    d->Register(QStringLiteral("Tessary"));
    d->UpdateMemberList();
    return d;
}
} // namespace

class tst_VxInstanceDetector : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void announcements_data();
    void announcements();
    void joinedButSilentIsNotListed();
    void ownAddressIsNeverListed();
    void latestAnnouncementWins();
    void leavingMemberIsRemoved();
    void staleAnnouncementExpires();
    void entriesAreBounded();
    void isMyIP_data();
    void isMyIP();
    void announcementTextOnTheWire();
    void neighboursFindEachOther();
};

// Each row: the messages one member (sender) sends, and what the list shows.
void tst_VxInstanceDetector::announcements_data()
{
    QTest::addColumn<QString>("sender");
    QTest::addColumn<int>("number");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("listedUrl"); // empty: nothing listed
    QTest::addColumn<QString>("listedName");

    // In "op===!==Sales" the first "==!==" starts at the second "=", so the URL keeps "op=" and
    // the name is "Sales".
    QTest::newRow("base URL keeps its final =") << "10.0.0.5" << 200 << Sales + "==!==Sales" << Sales << "Sales";
    QTest::newRow("empty name") << "10.0.0.5" << 200 << Sales + "==!==" << Sales << "";
    QTest::newRow("markup in the name is kept as text")
        << "10.0.0.5" << 200 << Sales + "==!==<b>[[head]]</b>" << Sales << "<b>[[head]]</b>";
    QTest::newRow("other message number") << "10.0.0.5" << 201 << Sales + "==!==Sales" << "" << "";
    // Exactly one separator is accepted; a second one rejects the announcement rather than being
    // taken into the name.
    QTest::newRow("separator in the name") << "10.0.0.5" << 200 << Sales + "==!==a==!==b" << "" << "";
    QTest::newRow("no separator") << "10.0.0.5" << 200 << Sales << "" << "";
    QTest::newRow("URL of another host") << "10.0.0.6" << 200 << Sales + "==!==Sales" << "" << "";
    QTest::newRow("script URL") << "10.0.0.5" << 200 << "javascript:alert(1)//10.0.0.5==!==x" << "" << "";
    QTest::newRow("https") << "10.0.0.5" << 200 << "https://10.0.0.5:8080/qel?op===!==x" << "" << "";
    QTest::newRow("host name in place of the address")
        << "10.0.0.5" << 200 << "http://evil.example:8080/qel?op===!==x" << "" << "";
    QTest::newRow("other path") << "10.0.0.5" << 200 << "http://10.0.0.5:8080/other?op===!==x" << "" << "";
    QTest::newRow("port 0") << "10.0.0.5" << 200 << "http://10.0.0.5:0/qel?op===!==x" << "" << "";
    QTest::newRow("port too large") << "10.0.0.5" << 200 << "http://10.0.0.5:65536/qel?op===!==x" << "" << "";
    QTest::newRow("name too long") << "10.0.0.5" << 200
                                   << Sales + "==!==" + QString(VxInstanceDetector::MaxNameLength + 1, QLatin1Char('n'))
                                   << "" << "";
}

void tst_VxInstanceDetector::announcements()
{
    QFETCH(QString, sender);
    QFETCH(int, number);
    QFETCH(QString, text);
    QFETCH(QString, listedUrl);
    QFETCH(QString, listedName);
    VxInstanceDetector d;
    // The sender joins first, so each row checks only how the text is judged.
    d.Event_MemberJoined(sender);
    d.Event_ReceivedMessage(sender, number, text);
    QMap<QString, QString> expected;
    if (!listedUrl.isEmpty())
        expected.insert(listedUrl, listedName);
    QCOMPARE(asMap(d.GetOtherServerURLs()), expected);
}

void tst_VxInstanceDetector::joinedButSilentIsNotListed()
{
    VxInstanceDetector d;
    d.Event_MemberJoined(QStringLiteral("10.0.0.5"));
    QVERIFY(d.GetOtherServerURLs().isEmpty());
    // A join after an announcement forgets it until the member announces again.
    d.Event_ReceivedMessage(QStringLiteral("10.0.0.5"), 200, Sales + "==!==Sales");
    QCOMPARE(d.GetOtherServerURLs().count(), 1);
    d.Event_MemberJoined(QStringLiteral("10.0.0.5"));
    QVERIFY(d.GetOtherServerURLs().isEmpty());
}

void tst_VxInstanceDetector::ownAddressIsNeverListed()
{
    // The tests run with the loopback interface alone.
    VxInstanceDetector d;
    // The own address is recognised through IsMyIP, which with loopback alone matches 127.0.0.1.
    const QString me = QStringLiteral("127.0.0.1");
    d.Event_MemberJoined(me);
    d.Event_ReceivedMessage(me, 200, QStringLiteral("http://127.0.0.1:8080/qel?op===!==Me"));
    QVERIFY(d.GetOtherServerURLs().isEmpty());
}

void tst_VxInstanceDetector::latestAnnouncementWins()
{
    VxInstanceDetector d;
    for (int i = 0; i < 10; ++i)
        d.Event_ReceivedMessage(QStringLiteral("10.0.0.5"), 200, Sales + "==!==Sales " + QString::number(i));
    d.Event_ReceivedMessage(QStringLiteral("10.0.0.7"), 200, QStringLiteral("http://10.0.0.7:80/qel?op===!==Seven"));
    QCOMPARE(asMap(d.GetOtherServerURLs()),
             (QMap<QString, QString>{{Sales, QStringLiteral("Sales 9")},
                                     {QStringLiteral("http://10.0.0.7:80/qel?op="), QStringLiteral("Seven")}}));
    // The result is a copy: changing it changes nothing stored.
    Dictionary r = d.GetOtherServerURLs();
    r.clear();
    QCOMPARE(d.GetOtherServerURLs().count(), 2);
    // Each call returns a separate object, so two results are never the same object.
    QVERIFY(!d.GetOtherServerURLs().isSameAs(d.GetOtherServerURLs()));
}

void tst_VxInstanceDetector::leavingMemberIsRemoved()
{
    VxInstanceDetector d;
    d.Event_ReceivedMessage(QStringLiteral("10.0.0.5"), 200, Sales + "==!==Sales");
    // Leaving without having joined changes nothing and raises no error.
    d.Event_MemberLeft(QStringLiteral("10.0.0.9")); // never joined: no error
    QCOMPARE(d.GetOtherServerURLs().count(), 1);
    d.Event_MemberLeft(QStringLiteral("10.0.0.5"));
    QVERIFY(d.GetOtherServerURLs().isEmpty());
}

void tst_VxInstanceDetector::staleAnnouncementExpires()
{
    VxInstanceDetector d;
    d.SetAnnouncementLifetime(200);
    d.Event_ReceivedMessage(QStringLiteral("10.0.0.5"), 200, Sales + "==!==Sales");
    QCOMPARE(d.GetOtherServerURLs().count(), 1);
    // With a 200 ms lifetime, the poll sees the entry drop out well within QTRY's timeout.
    QTRY_VERIFY(d.GetOtherServerURLs().isEmpty());
    d.Event_ReceivedMessage(QStringLiteral("10.0.0.5"), 200, Sales + "==!==Sales");
    QCOMPARE(d.GetOtherServerURLs().count(), 1);
}

void tst_VxInstanceDetector::entriesAreBounded()
{
    VxInstanceDetector d;
    const int n = VxInstanceDetector::MaxEntries + 20;
    for (int i = 0; i < n; ++i) {
        // The octets stay in 1..200: for example i = 250 gives 10.2.1.51.
        const QString ip = QStringLiteral("10.2.%1.%2").arg(i / 200).arg(i % 200 + 1);
        d.Event_MemberJoined(ip);
        d.Event_ReceivedMessage(ip, 200, QStringLiteral("http://%1:80/qel?op===!==n").arg(ip));
    }
    QCOMPARE(d.GetOtherServerURLs().count(), VxInstanceDetector::MaxEntries);
    // Room again once a member leaves.
    d.Event_MemberLeft(QStringLiteral("10.2.0.1"));
    d.Event_ReceivedMessage(QStringLiteral("10.9.9.9"), 200, QStringLiteral("http://10.9.9.9:80/qel?op===!==late"));
    QVERIFY(d.GetOtherServerURLs().hasKey(QStringLiteral("http://10.9.9.9:80/qel?op=")));
}

void tst_VxInstanceDetector::isMyIP_data()
{
    QTest::addColumn<QByteArray>("interfaces");
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("mine");
    QTest::newRow("loopback") << QByteArray("lo") << "127.0.0.1" << true;
    QTest::newRow("foreign") << QByteArray("lo") << "10.0.0.5" << false;
    // Addresses are compared as text, so a zero-padded spelling of loopback does not match.
    QTest::newRow("other spelling") << QByteArray("lo") << "127.000.000.001" << false;
    // CORVELLO_INTERFACES limits the interfaces looked at; a name that matches none leaves no
    // address of its own.
    QTest::newRow("no interface at all") << QByteArray("none-such0") << "127.0.0.1" << false;
}

void tst_VxInstanceDetector::isMyIP()
{
    QFETCH(QByteArray, interfaces);
    QFETCH(QString, address);
    QFETCH(bool, mine);
    const QByteArray before = qgetenv("CORVELLO_INTERFACES");
    qputenv("CORVELLO_INTERFACES", interfaces);
    const bool result = VxInstanceDetector::IsMyIP(address);
    // The variable is restored before the comparison, so a failing row cannot leave it changed for
    // the next rows.
    qputenv("CORVELLO_INTERFACES", before);
    QCOMPARE(result, mine);
}

void tst_VxInstanceDetector::announcementTextOnTheWire()
{
    MemoryDiscoveryNetwork net;
    auto *transport = new MemoryDiscoveryTransport(&net, QStringLiteral("10.0.0.5"));
    VxInstanceDetector d(transport);
    d.Bind(9090);
    d.Register(QStringLiteral("Tessary"));
    d.SetURLAndNameForme(Sales, QStringLiteral("ACME Pellrun"));
    // The announcement is the last datagram the transport sent.
    const auto sent = AutoDiscoveryDatagram::decode(transport->sent.last());
    QVERIFY(sent);
    QCOMPARE(sent->kind, AutoDiscoveryDatagram::Message);
    QCOMPARE(sent->number, 200);
    QCOMPARE(sent->group, QStringLiteral("Tessary"));
    QCOMPARE(sent->text, Sales + QStringLiteral("==!==ACME Pellrun"));
}

// Two copies on a network: each lists the other while it announces, and
// drops it when it stops announcing or quits.
void tst_VxInstanceDetector::neighboursFindEachOther()
{
    MemoryDiscoveryNetwork net;
    auto a = detectorAt(net, QStringLiteral("10.0.0.1"));
    auto b = detectorAt(net, QStringLiteral("10.0.0.2"));
    // Only a gets a short lifetime, so b's entry at a expires 300 ms after b's last announcement.
    a->SetAnnouncementLifetime(300);
    const QString urlA = QStringLiteral("http://10.0.0.1:8080/qel?op=");
    const QString urlB = QStringLiteral("http://10.0.0.2:8080/qel?op=");
    a->SetURLAndNameForme(urlA, QStringLiteral("Alpha"));
    b->SetURLAndNameForme(urlB, QStringLiteral("Beta"));
    QTRY_COMPARE(asMap(a->GetOtherServerURLs()), (QMap<QString, QString>{{urlB, QStringLiteral("Beta")}}));
    QTRY_COMPARE(asMap(b->GetOtherServerURLs()), (QMap<QString, QString>{{urlA, QStringLiteral("Alpha")}}));

    // b's server stops: it stays in the group but no longer announces.
    QTRY_VERIFY(a->GetOtherServerURLs().isEmpty());
    // A new announcement from b lists it at a again.
    b->SetURLAndNameForme(urlB, QStringLiteral("Beta"));
    QTRY_COMPARE(a->GetOtherServerURLs().count(), 1);
    // b quits.
    a->SetAnnouncementLifetime(60000);
    b.reset();
    QTRY_VERIFY(a->GetOtherServerURLs().isEmpty());
}

QTEST_GUILESS_MAIN(tst_VxInstanceDetector)
#include "tst_VxInstanceDetector.moc"
