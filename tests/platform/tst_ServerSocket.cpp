#include "platform/socket/ServerSocket.h"
#include "platform/socket/TCPSocket.h"

#include <QtTest>

namespace {

// Counts what the listening socket reports and keeps the accepted sockets.
class RecordingServer : public ServerSocket
{
public:
    QList<TCPSocket *> made;
    QList<int> errors;
    std::function<void(TCPSocket *)> onConnected;

protected:
    TCPSocket *Event_AddSocket() override
    {
        made << new TCPSocket();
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
    void fullPoolDropsTheQuietestConnection()
    {
        RecordingServer server;
        server.SetMaximumSocketsConnected(2);
        server.SetNetworkInterface(QHostAddress(QHostAddress::LocalHost));
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
        server.SetPort(probe.serverPort());
        probe.close();
        server.Listen();
        QVERIFY(server.IsListening());

        QTcpSocket first, second, third;
        first.connectToHost(QHostAddress::LocalHost, quint16(server.Port()));
        QTRY_COMPARE(server.Connections().size(), 1);
        QTest::qWait(20);
        second.connectToHost(QHostAddress::LocalHost, quint16(server.Port()));
        QTRY_COMPARE(server.Connections().size(), 2);
        // the second one speaks, so the first is the quietest
        second.write("x");
        QTRY_VERIFY(server.made.at(1)->bytesAvailable() > 0);
        third.connectToHost(QHostAddress::LocalHost, quint16(server.Port()));
        QTRY_COMPARE(first.state(), QAbstractSocket::UnconnectedState);
        QCOMPARE(server.Connections().size(), 2);
        QVERIFY(second.state() == QAbstractSocket::ConnectedState);
        QVERIFY(third.state() == QAbstractSocket::ConnectedState);
        QVERIFY(server.errors.isEmpty());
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
};

QTEST_MAIN(tst_ServerSocket)
#include "tst_ServerSocket.moc"
