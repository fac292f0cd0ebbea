/*
 * Runs one member of a discovery group. Datagrams go out through the transport to the group's
 * multicast address and bound port, and come back through Receive, which drops anything that does
 * not decode, belongs to another group or came from this member itself. Members are kept in a
 * table keyed by sender address and random id, and a count per address turns many copies on one
 * host into one MemberJoined and one MemberLeft. Register starts the heartbeat timer, which
 * forgets members silent past the timeout and announces this member as alive. Bind and Register
 * must both have succeeded before Send puts anything on the wire.
 */
#include "AutoDiscovery.h"

#include "AutoDiscoveryDatagram.h"
#include "AutoDiscoveryUdpTransport.h"

#include <QCryptographicHash>
#include <QRandomGenerator>

namespace {
// Joins and queries are answered at once so that a newcomer learns the group
// quickly, but no faster than this, so that a flood of them cannot turn this
// member into an amplifier.
constexpr int MinAnswerSpacingMs = 250;
} // namespace

// Delegates to the other constructor with a UDP transport, which that constructor then takes over.
AutoDiscovery::AutoDiscovery(QObject *parent) : AutoDiscovery(new AutoDiscoveryUdpTransport, parent) {}

AutoDiscovery::AutoDiscovery(AutoDiscoveryTransport *transport, QObject *parent)
    : QObject(parent), myTransport(transport), myId(QRandomGenerator::global()->generate64())
{
    // With this object as its parent, Qt deletes the transport along with it; the heartbeat runs
    // once a second until SetTimings changes that.
    myTransport->setParent(this);
    connect(myTransport, &AutoDiscoveryTransport::DatagramReceived, this, &AutoDiscovery::Receive);
    myHeartbeat.setInterval(1000);
    connect(&myHeartbeat, &QTimer::timeout, this, &AutoDiscovery::Heartbeat);
}

AutoDiscovery::~AutoDiscovery()
{
    // A Leave lets the others drop this member at once instead of after their timeout; Send still
    // refuses it when no port was bound.
    if (!myGroup.isEmpty())
        Send(AutoDiscoveryDatagram::Leave);
}

bool AutoDiscovery::Bind(int port)
{
    // Ports outside 1..65535 never reach the transport; myPort stays 0 on failure, and that keeps
    // Send silent.
    if (port <= 0 || port > 65535 || !myTransport->Bind(quint16(port)))
        return false;
    myPort = quint16(port);
    return true;
}

QHostAddress AutoDiscovery::GroupAddress(const QString &groupName)
{
    const QByteArray digest = QCryptographicHash::hash(groupName.toUtf8(), QCryptographicHash::Md5);
    // 239.255.255.x is where well-known services (SSDP and friends) live.
    const quint8 third = quint8(digest[0]) == 255 ? 254 : quint8(digest[0]);
    return QHostAddress((239u << 24) | (255u << 16) | (quint32(third) << 8) | quint8(digest[1]));
}

void AutoDiscovery::Register(const QString &groupName)
{
    // Re-registering first leaves the old group: the others are told, the multicast membership is
    // dropped, and each known member is forgotten, so every address gets its MemberLeft before the
    // new group is joined.
    if (!myGroup.isEmpty()) {
        Send(AutoDiscoveryDatagram::Leave);
        myTransport->LeaveGroup(myGroupAddress);
        // keys() returns a copy, so Forget can erase from myMembers while this loop runs.
        for (const QString &key : myMembers.keys())
            Forget(key);
    }
    myGroup = groupName;
    myGroupAddress = GroupAddress(groupName);
    myTransport->JoinGroup(myGroupAddress);
    // Members answer the Join with Alive, and Receive adds each one through Touch.
    Send(AutoDiscoveryDatagram::Join);
    myHeartbeat.start();
}

void AutoDiscovery::UpdateMemberList()
{
    for (const QString &key : myMembers.keys())
        Forget(key);
    // Members return as their Alive answers arrive, and each address raises MemberJoined again.
    Send(AutoDiscoveryDatagram::Query);
}

bool AutoDiscovery::SendMessageToGroup(int number, const QString &text)
{
    return Send(AutoDiscoveryDatagram::Message, number, text);
}

void AutoDiscovery::SetTimings(int heartbeatMs, int memberTimeoutMs)
{
    // Silence is checked only on each heartbeat, so with 1000 and 5000 a quiet member is forgotten
    // between 5 and 6 seconds after its last datagram.
    myHeartbeat.setInterval(heartbeatMs);
    myMemberTimeoutMs = memberTimeoutMs;
}

bool AutoDiscovery::Send(int kind, int number, const QString &text)
{
    // Nothing goes out until a group is registered and a port is bound.
    if (myGroup.isEmpty() || myPort == 0)
        return false;
    AutoDiscoveryDatagram d;
    d.kind = AutoDiscoveryDatagram::Kind(kind);
    d.number = number;
    d.senderId = myId;
    d.group = myGroup;
    d.text = text;
    const QByteArray bytes = d.encode();
    // An empty encoding means the group name or the text is over its byte limit.
    if (bytes.isEmpty())
        return false;
    // Every Alive, heartbeats included, restarts the spacing clock, so a Join or Query that
    // arrives within 250 ms of any Alive gets no answer of its own.
    if (kind == AutoDiscoveryDatagram::Alive)
        mySinceAnswer.start();
    return myTransport->Send(bytes, myGroupAddress, myPort);
}

void AutoDiscovery::Receive(const QByteArray &bytes, const QString &sender)
{
    const auto d = AutoDiscoveryDatagram::decode(bytes);
    // Our own datagrams come back through multicast loopback.
    if (!d || d->group != myGroup || myGroup.isEmpty() || d->senderId == myId)
        return;
    // A Leave bypasses Touch, so a Leave from an unknown sender changes nothing.
    if (d->kind == AutoDiscoveryDatagram::Leave) {
        Forget(sender + QLatin1Char('/') + QString::number(d->senderId, 16));
        return;
    }
    // Touch refreshes a known sender; a new one is refused once the table or its address is full,
    // and its datagrams, messages included, are dropped.
    if (!Touch(d->senderId, sender))
        return;
    switch (d->kind) {
    case AutoDiscoveryDatagram::Join:
    case AutoDiscoveryDatagram::Query:
        if (!mySinceAnswer.isValid() || mySinceAnswer.elapsed() >= MinAnswerSpacingMs)
            Send(AutoDiscoveryDatagram::Alive);
        break;
    case AutoDiscoveryDatagram::Message:
        Q_EMIT ReceivedMessage(sender, d->number, d->text);
        break;
    default:
        break;
    }
}

bool AutoDiscovery::Touch(quint64 id, const QString &address)
{
    const QString key = address + QLatin1Char('/') + QString::number(id, 16);
    auto it = myMembers.find(key);
    if (it != myMembers.end()) {
        it->lastHeard.start();
        return true;
    }
    // Both caps apply only to new keys: a member already in the table is still refreshed when the
    // table is full.
    if (myMembers.size() >= MaxMembers || myCopiesAtAddress.value(address) >= MaxMembersPerAddress)
        return false;
    Member m;
    m.address = address;
    m.lastHeard.start();
    myMembers.insert(key, m);
    // Only the first copy at an address raises MemberJoined.
    if (++myCopiesAtAddress[address] == 1)
        Q_EMIT MemberJoined(address);
    return true;
}

void AutoDiscovery::Forget(const QString &key)
{
    const auto it = myMembers.constFind(key);
    if (it == myMembers.cend())
        return;
    const QString address = it->address;
    myMembers.erase(it);
    // MemberLeft fires only when the last copy at the address is gone.
    if (--myCopiesAtAddress[address] <= 0) {
        myCopiesAtAddress.remove(address);
        Q_EMIT MemberLeft(address);
    }
}

void AutoDiscovery::Heartbeat()
{
    QStringList silent;
    // Keys are gathered first because Forget erases from myMembers, which would break this
    // iteration.
    for (auto it = myMembers.cbegin(); it != myMembers.cend(); ++it)
        if (it->lastHeard.hasExpired(myMemberTimeoutMs))
            silent << it.key();
    for (const QString &key : std::as_const(silent))
        Forget(key);
    Send(AutoDiscoveryDatagram::Alive);
}
