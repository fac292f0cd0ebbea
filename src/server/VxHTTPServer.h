#pragma once

#include <QHostAddress>
#include <QObject>

// The web server's listening socket. (Stand-in until the real server lands:
// it keeps the interface the rest of the program uses, and listens on nothing.)
class VxHTTPServer : public QObject
{
    Q_OBJECT
public:
    explicit VxHTTPServer(QObject *parent = nullptr);

    int myRequests = 0;

    void UpdatePort();
    void AdvertiseRendezvous();
    void StopRendezvous();

    bool IsListening() const { return myListening; }
    void Listen();
    void StopListening();
    // The address of the interface to bind to at the next Listen; a null
    // address leaves the choice to the platform.
    void SetNetworkInterface(const QHostAddress &address) { myInterface = address; }
    QHostAddress NetworkInterface() const { return myInterface; }
    QString LocalAddress() const;
    int Port() const { return myPort; }

private:
    bool myListening = false;
    int myPort = 0;
    QHostAddress myInterface;
};
