#include "DNSServiceClient.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>

#include <avahi-client/client.h>
#include <avahi-common/error.h>
#include <avahi-glib/glib-watch.h>

QPointer<DNSServiceClient> DNSServiceClient::theShared;

DNSServiceClient *DNSServiceClient::Shared()
{
    if (!theShared)
        theShared = new DNSServiceClient();
    return theShared;
}

DNSServiceClient::DNSServiceClient() : QObject(QCoreApplication::instance()) {}

DNSServiceClient::~DNSServiceClient()
{
    Q_EMIT Closing();
    Drop();
    if (myPoll)
        avahi_glib_poll_free(myPoll);
}

void DNSServiceClient::Drop()
{
    if (myClient)
        avahi_client_free(myClient);
    myClient = nullptr;
    myFailed = false;
}

AvahiClient *DNSServiceClient::Client()
{
    if (myConnecting)
        return nullptr;
    if (myFailed)
        Drop();
    if (myClient)
        return myClient;

    // Without GLib's dispatcher (QT_NO_GLIB set, or a Qt built without it)
    // nothing would ever run the poll, and every answer would be lost.
    const QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance();
    if (!dispatcher || !dispatcher->inherits("QEventDispatcherGlib")) {
        qWarning("DNS-SD: the event loop does not run GLib's main context; DNS-SD is off");
        return nullptr;
    }
    if (!myPoll)
        myPoll = avahi_glib_poll_new(nullptr, G_PRIORITY_DEFAULT);
    if (!myPoll)
        return nullptr;
    int error = 0;
    myConnecting = true;
    AvahiClient *client = avahi_client_new(
        avahi_glib_poll_get(myPoll), AvahiClientFlags(0),
        [](AvahiClient *c, AvahiClientState state, void *self) { Callback(c, int(state), self); }, this, &error);
    myConnecting = false;
    if (!client) {
        qInfo("DNS-SD: %s", avahi_strerror(error));
        return nullptr;
    }
    if (myFailed) { // failed while connecting
        qInfo("DNS-SD: the connection failed: %s", avahi_strerror(avahi_client_errno(client)));
        avahi_client_free(client);
        myFailed = false;
        return nullptr;
    }
    myClient = client;
    return myClient;
}

void DNSServiceClient::Callback(AvahiClient *client, int state, void *self)
{
    Q_UNUSED(client);
    auto *me = static_cast<DNSServiceClient *>(self);
    // The client cannot be freed from inside its own callback: the next
    // Client() call does that.
    if (state == AVAHI_CLIENT_FAILURE)
        me->myFailed = true;
    // The first calls come from inside avahi_client_new: nobody uses the new
    // client yet, and Client() looks at its state when it returns.
    if (!me->myConnecting)
        Q_EMIT me->StateChanged(state);
}

bool DNSServiceClient::IsRunning() const
{
    return myClient && !myFailed && avahi_client_get_state(myClient) == AVAHI_CLIENT_S_RUNNING;
}
