#include "platform/socket/ServerSocket.h"
#include "platform/socket/TCPSocket.h"

#include "PlainSocket.h"

#include <QtTest>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

namespace {

// A connection that says whether it is between two uses.
class PoolSocket : public TCPSocket
{
public:
    bool idle = false;
    bool IsIdle() const override { return idle; }
};

// Counts what the listening socket reports and keeps the accepted sockets.
class RecordingServer : public ServerSocket
{
public:
    QList<PoolSocket *> made;
    QList<int> errors;
    std::function<void(TCPSocket *)> onConnected;

    quint16 listenOnFreePort()
    {
        SetNetworkInterface(QHostAddress(QHostAddress::LocalHost));
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        SetPort(probe.serverPort());
        probe.close();
        Listen();
        return quint16(Port());
    }

protected:
    TCPSocket *Event_AddSocket() override
    {
        made << new PoolSocket();
        return made.last();
    }
    void Event_Error(int code) override { errors << code; }
    void Event_Connected(TCPSocket *socket) override
    {
        if (onConnected)
            onConnected(socket);
    }
};

// Hands the descriptor of the next connection to the test.
class DescriptorServer : public QTcpServer
{
public:
    qintptr descriptor = -1;

protected:
    void incomingConnection(qintptr socketDescriptor) override { descriptor = socketDescriptor; }
};

class CountingSocket : public TCPSocket
{
public:
    int sendCompletes = 0;

protected:
    void Event_SendComplete(bool) override { ++sendCompletes; }
};

} // namespace

// The socket layer under the web server: accepting into the pool, the
// connection limit, and sending more than the system takes at once.
class tst_ServerSocket : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void fullPoolLetsNewPeersWait()
    {
        RecordingServer server;
        server.SetMaximumSocketsConnected(2);
        const quint16 port = server.listenOnFreePort();
        QVERIFY(server.IsListening());

        QTcpSocket first, second, third;
        first.connectToHost(QHostAddress::LocalHost, port);
        second.connectToHost(QHostAddress::LocalHost, port);
        QTRY_COMPARE(server.Connections().size(), 2);
        QVERIFY(server.IsFull());
        // the third waits in the system's queue: connected there, not accepted
        third.connectToHost(QHostAddress::LocalHost, port);
        QTRY_COMPARE(third.state(), QAbstractSocket::ConnectedState);
        third.write("GET");
        QTest::qWait(100);
        QCOMPARE(server.made.size(), 2);
        // no connection that is not idle is closed to make room
        QCOMPARE(first.state(), QAbstractSocket::ConnectedState);
        QCOMPARE(second.state(), QAbstractSocket::ConnectedState);

        // a connection that closes lets the waiting one in, its bytes intact
        first.disconnectFromHost();
        QTRY_COMPARE(server.made.size(), 3);
        QTRY_COMPARE(server.made.at(2)->bytesAvailable(), 3);
        QVERIFY(server.IsFull());
        QVERIFY(server.errors.isEmpty());
    }

    void idleConnectionMakesRoomForAWaitingPeer()
    {
        RecordingServer server;
        server.SetMaximumSocketsConnected(2);
        const quint16 port = server.listenOnFreePort();
        QTcpSocket busy, idle, waiting;
        busy.connectToHost(QHostAddress::LocalHost, port);
        QTRY_COMPARE(server.made.size(), 1);
        idle.connectToHost(QHostAddress::LocalHost, port);
        QTRY_COMPARE(server.made.size(), 2);
        server.made.at(1)->idle = true;
        // full, but nobody waits: the idle one stays
        QTest::qWait(50);
        QCOMPARE(idle.state(), QAbstractSocket::ConnectedState);

        waiting.connectToHost(QHostAddress::LocalHost, port);
        // the idle connection is closed gracefully: its peer sees the end
        QTRY_COMPARE(idle.state(), QAbstractSocket::UnconnectedState);
        QTRY_COMPARE(server.made.size(), 3);
        QCOMPARE(busy.state(), QAbstractSocket::ConnectedState);
        QVERIFY(server.errors.isEmpty());
    }

    // An idle connection has nothing in flight: its place goes to a waiting
    // peer at once, not once its close has waited for its peer (which here
    // never closes), and its peer still gets all that was written, then the
    // end in order.
    void idleConnectionGivesItsPlaceAtOnce()
    {
        const auto restore = qScopeGuard([] { TCPSocket::SetLingerMs(TCPSocket::kDefaultLingerMs); });
        TCPSocket::SetLingerMs(120000);
        RecordingServer server;
        server.SetMaximumSocketsConnected(1);
        const quint16 port = server.listenOnFreePort();
        const int idle = PlainSocket::Connect(port);
        QVERIFY(idle >= 0);
        const auto closeIdle = qScopeGuard([idle] { ::close(idle); });
        QTRY_COMPARE(server.made.size(), 1);
        PoolSocket *taken = server.made.at(0);
        QTRY_COMPARE(taken->state(), QAbstractSocket::ConnectedState);
        // a reply its peer has not read yet
        const QByteArray reply(32 * 1024, 'r');
        taken->Write(reply);
        QCOMPARE(taken->Unsent(), 0);
        taken->idle = true;
        QVERIFY(server.IsFull());
        QTcpSocket waiting;
        waiting.connectToHost(QHostAddress::LocalHost, port);
        // (before: after the linger, two minutes here)
        QTRY_COMPARE_WITH_TIMEOUT(server.made.size(), 2, 60000);
        QVERIFY(server.IsFull());
        QByteArray received;
        char buffer[65536];
        const timeval limit{30, 0};
        ::setsockopt(idle, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        ssize_t n = 0;
        while ((n = ::recv(idle, buffer, sizeof buffer, 0)) > 0)
            received.append(buffer, n);
        QCOMPARE(n, 0); // the end, not a reset
        QCOMPARE(received, reply);
        QVERIFY(server.errors.isEmpty());
    }

    // A connection that calls itself idle while the system still holds what
    // it wrote, for a peer on a slow link: closed then, the peer's next bytes
    // would have the system reset it and drop the rest. It keeps its place
    // until its peer has it all, and only then ends, in order; the waiting
    // peer gets the place after that.
    void idleConnectionKeepsItsPlaceWhileTheSystemHoldsItsReply()
    {
        const auto restore = qScopeGuard([] { TCPSocket::SetLingerMs(TCPSocket::kDefaultLingerMs); });
        TCPSocket::SetLingerMs(120000);
        RecordingServer server;
        server.SetMaximumSocketsConnected(1);
        const quint16 port = server.listenOnFreePort();
        const int slow = PlainSocket::Connect(port, 4096);
        QVERIFY(slow >= 0);
        const auto closeSlow = qScopeGuard([slow] { ::close(slow); });
        QTRY_COMPARE(server.made.size(), 1);
        PoolSocket *taken = server.made.at(0);
        QTRY_COMPARE(taken->state(), QAbstractSocket::ConnectedState);
        QByteArray reply(300 * 1024, 'r');
        for (qsizetype i = 0; i < reply.size(); i += 1000)
            reply[i] = char('a' + (i / 1000) % 26);
        taken->Write(reply);
        // all of it with the system, little of it with the peer
        QTRY_COMPARE_WITH_TIMEOUT(taken->Unsent(), 0, 20000);
        QVERIFY(taken->Undelivered() > reply.size() / 2);
        taken->idle = true;
        QTcpSocket waiting;
        waiting.connectToHost(QHostAddress::LocalHost, port);
        QTRY_COMPARE(waiting.state(), QAbstractSocket::ConnectedState);
        // the pool has looked for room many times meanwhile
        QTest::qWait(300);
        QCOMPARE(server.made.size(), 1);

        // the peer's next request, then it reads
        QCOMPARE(::send(slow, "GET", 3, MSG_NOSIGNAL), 3);
        QByteArray received;
        bool orderly = false;
        QTRY_VERIFY_WITH_TIMEOUT(PlainSocket::ReadWhatWaits(slow, received, &orderly), 30000);
        QVERIFY2(orderly, "reset");
        QCOMPARE(received.size(), reply.size());
        QVERIFY(received == reply);
        ::shutdown(slow, SHUT_WR);
        // once the peer has closed too, its place goes to the waiting peer
        QTRY_COMPARE_WITH_TIMEOUT(server.made.size(), 2, 30000);
        QVERIFY(server.errors.isEmpty());
    }

    // An address that holds more than its share of a full pool gives back
    // places to waiting peers even with replies in flight, but only down to
    // its share: the replies left are its to keep.
    void crowdedAddressGivesBackRepliesInFlightDownToItsShare()
    {
        RecordingServer server;
        server.SetMaximumSocketsConnected(8); // a share of 2
        const quint16 port = server.listenOnFreePort();
        std::vector<int> fds;
        const auto closeAll = qScopeGuard([&fds] {
            for (int fd : fds)
                ::close(fd);
        });
        const QByteArray reply(300 * 1024, 'r');
        for (int i = 0; i < 8; ++i) {
            fds.push_back(PlainSocket::Connect(port, 4096));
            QVERIFY(fds.back() >= 0);
            QTRY_COMPARE(server.made.size(), i + 1);
            QTRY_COMPARE(server.made.last()->state(), QAbstractSocket::ConnectedState);
            server.made.last()->Write(reply);
            QVERIFY(server.made.last()->Undelivered() > 0);
        }
        QVERIFY(server.IsFull());
        // peers of another host, waiting with nothing in flight
        for (int i = 0; i < 8; ++i) {
            fds.push_back(PlainSocket::Connect(port, 0, "127.0.0.2"));
            QVERIFY(fds.back() >= 0);
        }
        const auto crowd = [&server] {
            const QList<TCPSocket *> open = server.Connections();
            return std::count_if(open.begin(), open.end(), [](TCPSocket *s) {
                return s->peerAddress() == QHostAddress(QHostAddress::LocalHost) && !s->IsClosing();
            });
        };
        QTRY_COMPARE_WITH_TIMEOUT(server.made.size(), 8 + 6, 30000);
        // the pool has looked for room many times meanwhile: nothing more
        QTest::qWait(300);
        QCOMPARE(server.made.size(), 8 + 6);
        QCOMPARE(crowd(), 2);
        QVERIFY(server.errors.isEmpty());
    }

    void servingThreadsTakeTurnsAndGoWithTheirConnections()
    {
        RecordingServer server;
        server.SetServingThreads(2);
        const quint16 port = server.listenOnFreePort();
        QTcpSocket a, b, c;
        for (QTcpSocket *client : {&a, &b, &c})
            client->connectToHost(QHostAddress::LocalHost, port);
        QTRY_COMPARE(server.Connections().size(), 3);
        QSet<QThread *> threads;
        for (TCPSocket *s : server.Connections())
            threads << s->thread();
        QCOMPARE(threads.size(), 2);
        QVERIFY(!threads.contains(QThread::currentThread()));
        // other threads: the old ones end, and their connections with them
        server.SetServingThreads(1);
        QVERIFY(server.Connections().isEmpty());
        QTRY_COMPARE(a.state(), QAbstractSocket::UnconnectedState);
        QTRY_COMPARE(c.state(), QAbstractSocket::UnconnectedState);
        QTcpSocket d;
        d.connectToHost(QHostAddress::LocalHost, port);
        QTRY_COMPARE(server.Connections().size(), 1);
        QTest::qWait(50); // a release still queued for an old one changes nothing
        QCOMPARE(server.Connections().size(), 1);
        QVERIFY(server.errors.isEmpty());
    }

    void disconnectDeliversWhatWasWrittenDespiteUnreadInput()
    {
        DescriptorServer listener;
        QVERIFY(listener.listen(QHostAddress::LocalHost, 0));
        QTcpSocket client;
        client.connectToHost(QHostAddress::LocalHost, listener.serverPort());
        QTRY_VERIFY(listener.descriptor >= 0);
        CountingSocket sender;
        QVERIFY(sender.setSocketDescriptor(listener.descriptor));
        // input the sender never reads, then a reply and the close
        client.write(QByteArray(64 * 1024, 'x'));
        QTRY_VERIFY(sender.bytesAvailable() > 0);
        const QByteArray reply(256 * 1024, 'r');
        sender.Write(reply);
        sender.Disconnect();
        QVERIFY(sender.IsClosing());
        client.write(QByteArray(64 * 1024, 'y')); // and more after the close
        QByteArray received;
        QTRY_VERIFY_WITH_TIMEOUT((received += client.readAll(), client.state() != QAbstractSocket::ConnectedState
                                                                     || received.size() > reply.size()),
                                 10000);
        received += client.readAll();
        QCOMPARE(received, reply);
        // the sender closes once the peer has
        QTRY_COMPARE(sender.state(), QAbstractSocket::UnconnectedState);
    }

    void largeWriteArrivesWholeAndInOrder()
    {
        DescriptorServer listener;
        QVERIFY(listener.listen(QHostAddress::LocalHost, 0));
        QTcpSocket client;
        client.connectToHost(QHostAddress::LocalHost, listener.serverPort());
        QTRY_VERIFY(listener.descriptor >= 0);
        CountingSocket sender;
        QVERIFY(sender.setSocketDescriptor(listener.descriptor));

        // more than the system takes at once: the rest waits in the queue
        QByteArray first(8 * 1024 * 1024, 'a');
        for (qsizetype i = 0; i < first.size(); i += 4096)
            first[i] = char('a' + (i / 4096) % 26);
        sender.Write(first);
        QVERIFY(sender.bytesToWrite() > 0);
        sender.Write("tail");
        QByteArray received;
        QTRY_VERIFY_WITH_TIMEOUT((received += client.readAll()).size() == first.size() + 4, 20000);
        QCOMPARE(received, first + "tail");
        QTRY_COMPARE(sender.sendCompletes, 1);
    }

    // Replies that wait for readers that do not read: bytes shared with
    // others count nowhere, and past the bound on a connection's own unsent
    // bytes the readers that took nothing for longest are closed, the last
    // one never.
    void unsentBytesAreBoundedSlowestReadersFirst()
    {
        DescriptorServer listener;
        QVERIFY(listener.listen(QHostAddress::LocalHost, 0));
        std::vector<std::unique_ptr<QTcpSocket>> readers;
        std::vector<std::unique_ptr<CountingSocket>> senders;
        for (int i = 0; i < 4; ++i) {
            readers.push_back(std::make_unique<QTcpSocket>());
            readers.back()->setReadBufferSize(4096);
            readers.back()->connectToHost(QHostAddress::LocalHost, listener.serverPort());
            QTRY_VERIFY(listener.descriptor >= 0);
            senders.push_back(std::make_unique<CountingSocket>());
            QVERIFY(senders.back()->setSocketDescriptor(std::exchange(listener.descriptor, -1)));
        }
        const auto restore = qScopeGuard([] { TCPSocket::SetOwnUnsentLimit(TCPSocket::kDefaultOwnUnsentLimit); });
        // each sender holds 12 to 16 MiB (the system takes a few of them):
        // two of them are past the bound
        TCPSocket::SetOwnUnsentLimit(20 * 1024 * 1024);
        const QByteArray reply(16 * 1024 * 1024, 'r');
        // shared bytes: none of them counts, nobody is closed. The system
        // takes what it can of each at once, so that the senders' last
        // progress comes one after the other, not in the same millisecond
        // (where the order of the sockets in memory would decide).
        for (auto &s : senders) {
            s->Write(QByteArray(), reply, true);
            QTest::qWait(20);
        }
        QCOMPARE(TCPSocket::OwnUnsentTotal(), 0);
        // own bytes, one sender after the other: the earlier ones go
        for (auto &s : senders) {
            s->Write(QByteArray(reply.size(), 'o'));
            QTest::qWait(50);
        }
        for (int i = 0; i < 3; ++i)
            QTRY_COMPARE(senders.at(i)->state(), QAbstractSocket::UnconnectedState);
        QVERIFY(TCPSocket::OwnUnsentTotal() <= 20 * 1024 * 1024);
        QCOMPARE(senders.at(3)->state(), QAbstractSocket::ConnectedState);
        QVERIFY(senders.at(3)->OwnUnsent() > 0);
        senders.clear();
        QCOMPARE(TCPSocket::OwnUnsentTotal(), 0);
    }
};

QTEST_MAIN(tst_ServerSocket)
#include "tst_ServerSocket.moc"
