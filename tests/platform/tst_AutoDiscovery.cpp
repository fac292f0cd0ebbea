/*
 * Tests the discovery datagram codec and the AutoDiscovery membership protocol built on it. The
 * codec cases encode a datagram made by datagram() and then compare or decode the bytes. The
 * membership cases wire several Node instances to one MemoryDiscoveryNetwork, which carries
 * datagrams between transports in memory, and watch the MemberJoined, MemberLeft and
 * ReceivedMessage spies. Some cases inject raw bytes with Deliver as if they came from any
 * address. Each Node binds port 9090, so injected datagrams target that port, and the last case
 * runs over loopback with the real UDP transport.
 */
#include "MemoryDiscoveryTransport.h"
#include "platform/discovery/AutoDiscovery.h"
#include "platform/discovery/AutoDiscoveryDatagram.h"
#include "platform/discovery/AutoDiscoveryUdpTransport.h"

#include <QSignalSpy>
#include <QTest>
#include <memory>

namespace {
using D = AutoDiscoveryDatagram;

// Builds a datagram field by field; number and text default to 0 and empty, which the Join, Leave
// and Alive cases rely on.
D datagram(D::Kind kind, const QString &group, quint64 sender, int number = 0, const QString &text = QString())
{
    D d;
    d.kind = kind;
    d.group = group;
    d.senderId = sender;
    d.number = number;
    d.text = text;
    return d;
}

// One member of the in-memory network with its event recorders.
struct Node
{
    // Timings of 50 and 400 keep heartbeats and timeouts well inside QTRY's default wait. The
    // spies are built in the initializer list, before Bind and Register run in the body, so every
    // signal from registration on is recorded.
    Node(MemoryDiscoveryNetwork &net, const QString &address, const QString &group = QStringLiteral("Tessary"))
        : transport(new MemoryDiscoveryTransport(&net, address)), member(new AutoDiscovery(transport)),
          joined(member.get(), &AutoDiscovery::MemberJoined), left(member.get(), &AutoDiscovery::MemberLeft),
          messages(member.get(), &AutoDiscovery::ReceivedMessage)
    {
        member->SetTimings(50, 400);
        member->Bind(9090);
        member->Register(group);
    }
    // Sorted because the order in which peers are first heard varies between runs.
    QStringList Joined() const
    {
        QStringList out = firstArgs(joined);
        out.sort();
        return out;
    }
    QStringList Left() const { return firstArgs(left); }
    // Collects the first argument of each recorded emission, which is the peer's address.
    static QStringList firstArgs(const QSignalSpy &spy)
    {
        QStringList out;
        for (const auto &args : spy)
            out << args.at(0).toString();
        return out;
    }

    // Kept so that a test can make this member's transport join another group's multicast address.
    MemoryDiscoveryTransport *transport;
    std::unique_ptr<AutoDiscovery> member;
    QSignalSpy joined, left, messages;
};
} // namespace

class tst_AutoDiscovery : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void datagramLayoutIsFixed();
    void datagramRoundTrip_data();
    void datagramRoundTrip();
    void datagramRefused_data();
    void datagramRefused();
    void oversizedTextIsNotSent();

    void membersJoinAndExchangeMessages();
    void otherGroupsAreNotHeard();
    void quittingMemberLeavesAtOnce();
    void silentMemberLeavesAfterTimeout();
    void updateMemberListRebuildsTheList();
    void copiesSharingAnAddressAreOneMember();
    void memberCountIsBounded();
    void floodFromOneHostLeavesRoomForOthers();
    void garbageIsIgnored();

    void twoCopiesShareThePortOnLoopback();
};

void tst_AutoDiscovery::datagramLayoutIsFixed()
{
    const QByteArray bytes = datagram(D::Message, QStringLiteral("G"), 0x0102030405060708ull, 200,
                                      QStringLiteral("\u00e9"))
                                 .encode();
    // After the four-byte magic come version 1, kind 05 and the number 200 as the four big-endian
    // bytes 000000c8. Then come the sender id as eight big-endian bytes, the group length 1 and
    // "G", and finally the text length 0002 and é as UTF-8 c3a9, so lengths count bytes, not
    // characters.
    const QByteArray expected = QByteArray("CVAD") + QByteArray::fromHex("01" "05" "000000c8" "0102030405060708" "01")
                                + "G" + QByteArray::fromHex("0002" "c3a9");
    // Compared as hex so that a mismatch prints readable bytes.
    QCOMPARE(bytes.toHex(), expected.toHex());
}

void tst_AutoDiscovery::datagramRoundTrip_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("number");
    QTest::addColumn<QString>("text");
    QTest::newRow("join") << int(D::Join) << 0 << QString();
    QTest::newRow("leave") << int(D::Leave) << 0 << QString();
    // Mixes two-byte UTF-8 letters with a four-byte emoji, so a text length counted in characters
    // instead of bytes would break the round trip.
    QTest::newRow("announcement") << int(D::Message) << 200
                                  << QStringLiteral("http://10.0.0.5:8080/qel?op===!==Sales \u00c4\u00df \U0001F600");
    QTest::newRow("negative number") << int(D::Message) << -7 << QStringLiteral("x");
    // ASCII text, so exactly MaxTextBytes characters are exactly MaxTextBytes bytes: the largest
    // text that still encodes.
    QTest::newRow("longest text") << int(D::Message) << 1 << QString(D::MaxTextBytes, QLatin1Char('a'));
}

void tst_AutoDiscovery::datagramRoundTrip()
{
    QFETCH(int, kind);
    QFETCH(int, number);
    QFETCH(QString, text);
    const D in = datagram(D::Kind(kind), QStringLiteral("Tessary"), 42, number, text);
    const auto out = D::decode(in.encode());
    QVERIFY(out);
    QCOMPARE(int(out->kind), kind);
    QCOMPARE(out->number, number);
    QCOMPARE(out->senderId, quint64(42));
    QCOMPARE(out->group, QStringLiteral("Tessary"));
    QCOMPARE(out->text, text);
}

void tst_AutoDiscovery::datagramRefused_data()
{
    QTest::addColumn<QByteArray>("bytes");
    // good is 33 bytes: 18 fixed bytes, the group length at offset 18, "Tessary" at 19 to 25, the
    // two-byte text length at 26 and 27, and "hello" at 28 to 32.
    const QByteArray good = datagram(D::Message, QStringLiteral("Tessary"), 1, 200, QStringLiteral("hello")).encode();
    auto patched = [&](int at, char value) {
        QByteArray b = good;
        b[at] = value;
        return b;
    };
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("wrong magic") << patched(0, 'X');
    QTest::newRow("later version") << patched(4, 2);
    QTest::newRow("unknown kind") << patched(5, 9);
    QTest::newRow("kind zero") << patched(5, 0);
    QTest::newRow("truncated") << good.left(good.size() - 1);
    QTest::newRow("trailing byte") << good + 'x';
    // 60 announces a group far longer than the 14 bytes that follow the length byte.
    QTest::newRow("group longer than the datagram") << patched(18, char(60));
    // Setting the high length byte to 0xff makes the text length at least 0xff00, which is 65280,
    // against the 5 bytes present.
    QTest::newRow("text length too large") << patched(26, char(0xff));
    // Replaces the final 'o' with 0xff, a byte never valid in UTF-8, while every length stays
    // correct.
    QTest::newRow("invalid UTF-8") << good.left(good.size() - 1) + char(0xff);
    // Appending MaxBytes bytes puts the total past MaxBytes, whatever the header says.
    QTest::newRow("overlong") << good + QByteArray(D::MaxBytes, 'x');
}

void tst_AutoDiscovery::datagramRefused()
{
    QFETCH(QByteArray, bytes);
    QVERIFY(!D::decode(bytes));
}

void tst_AutoDiscovery::oversizedTextIsNotSent()
{
    // One byte past MaxTextBytes or past MaxGroupBytes makes encode return an empty array instead
    // of a datagram.
    QVERIFY(datagram(D::Message, QStringLiteral("G"), 1, 1, QString(D::MaxTextBytes + 1, QLatin1Char('a')))
                .encode()
                .isEmpty());
    QVERIFY(datagram(D::Join, QString(D::MaxGroupBytes + 1, QLatin1Char('g')), 1).encode().isEmpty());

    MemoryDiscoveryNetwork net;
    Node a(net, QStringLiteral("10.0.0.1"));
    // SendMessageToGroup reports the refused encoding as false and sends the text that fits.
    QVERIFY(!a.member->SendMessageToGroup(200, QString(D::MaxTextBytes + 1, QLatin1Char('a'))));
    QVERIFY(a.member->SendMessageToGroup(200, QStringLiteral("fits")));
}

void tst_AutoDiscovery::membersJoinAndExchangeMessages()
{
    MemoryDiscoveryNetwork net;
    Node a(net, QStringLiteral("10.0.0.1"));
    Node b(net, QStringLiteral("10.0.0.2"));
    QTRY_COMPARE(a.Joined(), QStringList{QStringLiteral("10.0.0.2")});
    QTRY_COMPARE(b.Joined(), QStringList{QStringLiteral("10.0.0.1")});

    QVERIFY(a.member->SendMessageToGroup(200, QStringLiteral("hello")));
    QTRY_COMPARE(b.messages.size(), 1);
    // The message arguments are the sender's address, the number and the text.
    QCOMPARE(b.messages.at(0), (QList<QVariant>{QStringLiteral("10.0.0.1"), 200, QStringLiteral("hello")}));
    // Its own message comes back through loopback, but is not reported.
    QTest::qWait(100);
    QCOMPARE(a.messages.size(), 0);
    // Heartbeats keep both in the group.
    QCOMPARE(a.left.size(), 0);
    QCOMPARE(b.Joined().size(), 1);
}

void tst_AutoDiscovery::otherGroupsAreNotHeard()
{
    MemoryDiscoveryNetwork net;
    Node a(net, QStringLiteral("10.0.0.1"), QStringLiteral("Tessary"));
    Node b(net, QStringLiteral("10.0.0.2"), QStringLiteral("Other"));
    // Force both onto one multicast address: the group name in the datagram
    // must still keep them apart.
    Node c(net, QStringLiteral("10.0.0.3"), QStringLiteral("Tessary"));
    b.transport->JoinGroup(AutoDiscovery::GroupAddress(QStringLiteral("Tessary")));
    QTRY_COMPARE(a.Joined(), QStringList{QStringLiteral("10.0.0.3")});
    // Through the shared address, b's message reaches a and c, and b hears their heartbeats; the
    // checks show that neither side counts the other.
    b.member->SendMessageToGroup(200, QStringLiteral("x"));
    QTest::qWait(200);
    QCOMPARE(a.Joined(), QStringList{QStringLiteral("10.0.0.3")});
    QCOMPARE(b.joined.size(), 0);
    QCOMPARE(a.messages.size(), 0);
}

void tst_AutoDiscovery::quittingMemberLeavesAtOnce()
{
    MemoryDiscoveryNetwork net;
    Node a(net, QStringLiteral("10.0.0.1"));
    // Raising a's second timing to a minute means only b's leaving on destruction, not a silence
    // timeout, can produce MemberLeft within the wait.
    a.member->SetTimings(50, 60000);
    auto b = std::make_unique<Node>(net, QStringLiteral("10.0.0.2"));
    QTRY_COMPARE(a.joined.size(), 1);
    b.reset();
    QTRY_COMPARE(a.Left(), QStringList{QStringLiteral("10.0.0.2")});
}

void tst_AutoDiscovery::silentMemberLeavesAfterTimeout()
{
    MemoryDiscoveryNetwork net;
    Node a(net, QStringLiteral("10.0.0.1"));
    Node b(net, QStringLiteral("10.0.0.2"));
    QTRY_COMPARE(a.joined.size(), 1);
    // With no datagram passing, each side drops the other after its 400 ms timing.
    net.connected = false;
    QTRY_COMPARE(a.Left(), QStringList{QStringLiteral("10.0.0.2")});
    QCOMPARE(b.Left(), QStringList{QStringLiteral("10.0.0.1")});
    net.connected = true;
    // Once traffic flows again, heartbeats bring b back, and that is a second MemberJoined for the
    // same address.
    QTRY_COMPARE(a.joined.size(), 2);
}

void tst_AutoDiscovery::updateMemberListRebuildsTheList()
{
    MemoryDiscoveryNetwork net;
    Node a(net, QStringLiteral("10.0.0.1"));
    // One-minute timings on both sides keep heartbeats and timeouts out, so the rejoin can only
    // come from b answering the query.
    a.member->SetTimings(60000, 120000);
    Node b(net, QStringLiteral("10.0.0.2"));
    b.member->SetTimings(60000, 120000);
    QTRY_COMPARE(a.joined.size(), 1);
    a.member->UpdateMemberList();
    // Plain QCOMPARE: UpdateMemberList has already emitted MemberLeft for b before it returns.
    QCOMPARE(a.Left(), QStringList{QStringLiteral("10.0.0.2")});
    // b answers the query long before its next heartbeat.
    QTRY_COMPARE(a.joined.size(), 2);
    QCOMPARE(b.left.size(), 0);
}

void tst_AutoDiscovery::copiesSharingAnAddressAreOneMember()
{
    MemoryDiscoveryNetwork net;
    Node a(net, QStringLiteral("10.0.0.1"));
    auto b1 = std::make_unique<Node>(net, QStringLiteral("10.0.0.2"));
    auto b2 = std::make_unique<Node>(net, QStringLiteral("10.0.0.2"));
    // The copies on one machine hear each other (they are distinct members).
    QTRY_COMPARE(b1->Joined(), (QStringList{QStringLiteral("10.0.0.1"), QStringLiteral("10.0.0.2")}));
    QCOMPARE(a.Joined(), QStringList{QStringLiteral("10.0.0.2")});
    b1.reset();
    QTest::qWait(200);
    // While b2 is still heard from that address, destroying b1 produces no MemberLeft at a.
    QCOMPARE(a.left.size(), 0);
    b2.reset();
    QTRY_COMPARE(a.Left(), QStringList{QStringLiteral("10.0.0.2")});
}

void tst_AutoDiscovery::memberCountIsBounded()
{
    MemoryDiscoveryNetwork net;
    Node a(net, QStringLiteral("10.0.0.1"));
    a.member->SetTimings(60000, 120000);
    const QHostAddress group = AutoDiscovery::GroupAddress(QStringLiteral("Tessary"));
    // Each sender gets its own address 10.1.(i/250).(i%250+1), which keeps the host part in 1 to
    // 250; for example, i = 260 gives 10.1.1.11.
    for (int i = 0; i < AutoDiscovery::MaxMembers + 50; ++i)
        net.Deliver(datagram(D::Message, QStringLiteral("Tessary"), quint64(1000 + i), 200, QStringLiteral("x")).encode(),
                    QStringLiteral("10.1.%1.%2").arg(i / 250).arg(i % 250 + 1), group, 9090);
    // A Message from an unknown sender counts as a join and is reported, while the 50 beyond
    // MaxMembers produce neither signal.
    QTRY_COMPARE(a.messages.size(), AutoDiscovery::MaxMembers);
    QCOMPARE(a.joined.size(), AutoDiscovery::MaxMembers);
}

// Made-up ids cost a sender nothing: a flood of them from one host holds a
// few places only, and a copy that starts on another host meanwhile is heard.
void tst_AutoDiscovery::floodFromOneHostLeavesRoomForOthers()
{
    MemoryDiscoveryNetwork net;
    Node a(net, QStringLiteral("10.0.0.1"));
    a.member->SetTimings(60000, 120000);
    const QHostAddress group = AutoDiscovery::GroupAddress(QStringLiteral("Tessary"));
    const QString flooder = QStringLiteral("10.0.0.66");
    const auto flood = [&](int from, int count) {
        for (int i = from; i < from + count; ++i)
            net.Deliver(datagram(D::Alive, QStringLiteral("Tessary"), quint64(5000 + i)).encode(), flooder, group, 9090);
    };
    // 300 distinct ids from one host, yet a reports only that host's address.
    flood(0, 300);
    QTRY_COMPARE(a.Joined(), QStringList{flooder});
    Node b(net, QStringLiteral("10.0.0.2"));
    flood(300, 300);
    QTRY_COMPARE(a.Joined(), (QStringList{QStringLiteral("10.0.0.2"), flooder}));
    // Only the copies the address already holds are heard from it.
    for (const quint64 id : {quint64(5000), quint64(5000 + 400)})
        net.Deliver(datagram(D::Message, QStringLiteral("Tessary"), id, 200, QString::number(id)).encode(), flooder, group,
                    9090);
    b.member->SendMessageToGroup(200, QStringLiteral("real"));
    QTRY_COMPARE(a.messages.size(), 2);
    QCOMPARE(a.messages.at(0).at(2).toString(), QStringLiteral("5000"));
    QCOMPARE(a.messages.at(1).at(2).toString(), QStringLiteral("real"));
}

void tst_AutoDiscovery::garbageIsIgnored()
{
    MemoryDiscoveryNetwork net;
    Node a(net, QStringLiteral("10.0.0.1"));
    const QHostAddress group = AutoDiscovery::GroupAddress(QStringLiteral("Tessary"));
    // Neither an HTTP request line nor 5000 zero bytes decodes, so no join and no message may
    // follow.
    net.Deliver(QByteArray("GET / HTTP/1.0\r\n\r\n"), QStringLiteral("10.0.0.9"), group, 9090);
    net.Deliver(QByteArray(5000, '\0'), QStringLiteral("10.0.0.9"), group, 9090);
    QTest::qWait(100);
    QCOMPARE(a.joined.size(), 0);
    QCOMPARE(a.messages.size(), 0);
}

// The real transport on the loopback interface: two members in one process
// stand for two copies on one machine, which must both bind the port.
void tst_AutoDiscovery::twoCopiesShareThePortOnLoopback()
{
    // The process id in the group name keeps concurrent runs of this test on one host in separate
    // groups.
    const QString group = QStringLiteral("tst-%1").arg(QCoreApplication::applicationPid());
    const int port = 19090;
    AutoDiscovery a, b;
    QVERIFY(a.Bind(port));
    // The second Bind to the same port must succeed as well.
    QVERIFY(b.Bind(port));
    QSignalSpy joined(&a, &AutoDiscovery::MemberJoined);
    QSignalSpy messages(&a, &AutoDiscovery::ReceivedMessage);
    a.Register(group);
    b.Register(group);
    QTRY_COMPARE(joined.size(), 1);
    // a counts b alone, not its own looped-back datagrams, and sees b from the loopback address.
    QCOMPARE(joined.at(0).at(0).toString(), QStringLiteral("127.0.0.1"));
    QVERIFY(b.SendMessageToGroup(200, QStringLiteral("over the wire")));
    QTRY_COMPARE(messages.size(), 1);
    QCOMPARE(messages.at(0).at(2).toString(), QStringLiteral("over the wire"));
}

QTEST_GUILESS_MAIN(tst_AutoDiscovery)
#include "tst_AutoDiscovery.moc"
