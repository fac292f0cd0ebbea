#pragma once

#include <QElapsedTimer>
#include <QHash>
#include <QHostAddress>
#include <QObject>
#include <QString>
#include <QTimer>

class AutoDiscoveryTransport;

// Group messaging among copies of the program on the local network: bind a
// UDP port, register under a group name, keep the group's member list, and
// send numbered texts to the group. Members are reported by their IPv4 address
// as text, the form the network interfaces give. A member that falls silent
// for a few seconds leaves; a member that quits says so at once.
//
// Several copies may run on one machine: each one has a random id, so they
// are told apart on the wire, but they share one address and are reported as
// one member (joined with the first, left with the last).
class AutoDiscovery : public QObject
{
    Q_OBJECT
public:
    explicit AutoDiscovery(QObject *parent = nullptr);
    // Takes the transport over (tests pass one that lives in memory).
    explicit AutoDiscovery(AutoDiscoveryTransport *transport, QObject *parent = nullptr);
    ~AutoDiscovery() override;

    static constexpr int MaxMembers = 256;
    // Copies one address may hold: ids cost a sender nothing, so a flood of
    // made-up ones from one host must not fill the table for every other host.
    static constexpr int MaxMembersPerAddress = 8;

    bool Bind(int port);
    // Joins the group and announces this member to it.
    void Register(const QString &groupName);
    // Forgets every member (each leaves) and asks the group to answer; the
    // answers come back as joins.
    void UpdateMemberList();
    // False when not registered, the text is too long or nothing was sent.
    bool SendMessageToGroup(int number, const QString &text);

    // The multicast address a group name stands for (in 239.255.0.0/16, the
    // locally administered scope).
    static QHostAddress GroupAddress(const QString &groupName);

    // How often this member says it is alive, and how long silence is
    // tolerated before a member counts as gone.
    void SetTimings(int heartbeatMs, int memberTimeoutMs);

Q_SIGNALS:
    void MemberJoined(const QString &address);
    void MemberLeft(const QString &address);
    void ReceivedMessage(const QString &address, int number, const QString &text);

private:
    struct Member
    {
        QString address;
        QElapsedTimer lastHeard;
    };

    void Receive(const QByteArray &bytes, const QString &sender);
    bool Send(int kind, int number = 0, const QString &text = QString());
    bool Touch(quint64 id, const QString &address);
    void Forget(const QString &key);
    void Heartbeat();

    AutoDiscoveryTransport *myTransport;
    quint64 myId;
    quint16 myPort = 0;
    QString myGroup;
    QHostAddress myGroupAddress;
    QTimer myHeartbeat;
    int myMemberTimeoutMs = 5000;
    QElapsedTimer mySinceAnswer;
    // Keyed by address and member id, so copies sharing an address stay apart.
    QHash<QString, Member> myMembers;
    QHash<QString, int> myCopiesAtAddress;
};
