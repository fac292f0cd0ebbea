#pragma once

#include <QObject>
#include <QPointer>

struct AvahiClient;
struct AvahiGLibPoll;

// The one connection to the system's DNS-SD daemon (avahi-daemon, over the
// system bus), shared by every DNS-SD object of the program. Avahi's GLib
// poll runs on the default GLib main context, which Qt's event loop drives on
// Linux, so the daemon's answers arrive on the main thread as ordinary events.
class DNSServiceClient : public QObject
{
    Q_OBJECT
public:
    static DNSServiceClient *Shared();
    ~DNSServiceClient() override;

    // The connected client, connecting first when there is none (again after
    // the daemon went away); null when the daemon cannot be reached or the
    // event loop does not run GLib's main context.
    AvahiClient *Client();
    // Client() was called and the daemon answered: the client can be used now.
    bool IsRunning() const;

Q_SIGNALS:
    // The client's state changed (an AvahiClientState). On failure every
    // object made with the client is gone with it.
    void StateChanged(int state);
    // The connection is about to be freed (program end): every object made
    // with it goes with it.
    void Closing();

private:
    DNSServiceClient();
    static void Callback(AvahiClient *client, int state, void *self);
    void Drop();

    AvahiGLibPoll *myPoll = nullptr;
    AvahiClient *myClient = nullptr;
    bool myFailed = false;
    bool myConnecting = false;
    static QPointer<DNSServiceClient> theShared;
};
