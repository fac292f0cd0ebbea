/*
 * Publishes one service through an Avahi entry group. Register stores the request, makes the group
 * and publishes at once if the client is running; otherwise ClientStateChanged publishes once the
 * client reaches the running state. GroupCallback reports success, renames and republishes on a
 * name collision, and reports failures. myName keeps the name asked for, while myCurrentName holds
 * the name last tried, which is the one reported.
 */
#include "DNSServiceRegisterMBS.h"

#include "DNSServiceClient.h"

#include <avahi-client/publish.h>
#include <avahi-common/alternative.h>
#include <avahi-common/error.h>
#include <avahi-common/malloc.h>

namespace {
// Renames tried in a row when names are taken on this very host.
constexpr int MaxRenames = 20;

// An empty domain or host is passed to Avahi as null, which the header documents as the daemon's
// own.
const char *ptrOrNull(const QByteArray &bytes) { return bytes.isEmpty() ? nullptr : bytes.constData(); }
} // namespace

DNSServiceRegisterMBS::DNSServiceRegisterMBS(QObject *parent) : QObject(parent)
{
    connect(DNSServiceClient::Shared(), &DNSServiceClient::StateChanged, this,
            &DNSServiceRegisterMBS::ClientStateChanged);
    // The connection frees its groups with itself; nulling the pointer keeps the destructor's
    // Close from freeing it a second time.
    connect(DNSServiceClient::Shared(), &DNSServiceClient::Closing, this, [this] { myGroup = nullptr; });
}

DNSServiceRegisterMBS::~DNSServiceRegisterMBS() { Close(); }

bool DNSServiceRegisterMBS::Register(int flags, int interfaceIndex, const QString &name, const QString &type,
                                     const QString &domain, const QString &host, int port,
                                     const QString &txtRecord)
{
    Q_UNUSED(flags); // the only flags the program passes are none
    Close();
    // The request is stored before it is checked, so Name() reports the latest ask even when
    // Register refuses it.
    myInterfaceIndex = interfaceIndex;
    myName = myCurrentName = name;
    myType = type;
    myDomain = domain;
    myHost = host;
    myPort = port;
    // Any TXT text is refused, and the port must fit the unsigned 16-bit field Avahi takes.
    if (!txtRecord.isEmpty() || port < 1 || port > 65535 || name.isEmpty())
        return false;
    AvahiClient *client = DNSServiceClient::Shared()->Client();
    if (!client)
        return false;
    myGroup = avahi_entry_group_new(
        client, [](AvahiEntryGroup *g, AvahiEntryGroupState state, void *self) { GroupCallback(g, int(state), self); },
        this);
    if (!myGroup)
        return false;
    // While the daemon is still settling its host name, the service waits and
    // goes out once the client runs.
    if (!DNSServiceClient::Shared()->IsRunning())
        return true;
    if (Publish())
        return true;
    Close();
    return false;
}

void DNSServiceRegisterMBS::Close()
{
    if (myGroup)
        avahi_entry_group_free(myGroup);
    myGroup = nullptr;
}

bool DNSServiceRegisterMBS::Publish()
{
    const QByteArray type = myType.toUtf8(), domain = myDomain.toUtf8(), host = myHost.toUtf8();
    // Attempts 0 to MaxRenames allow 21 additions, that is the first name plus up to 20
    // alternatives.
    for (int attempt = 0; attempt <= MaxRenames; ++attempt) {
        const QByteArray name = myCurrentName.toUtf8();
        const int error = avahi_entry_group_add_service_strlst(
            myGroup, myInterfaceIndex == 0 ? AVAHI_IF_UNSPEC : myInterfaceIndex, AVAHI_PROTO_UNSPEC,
            AvahiPublishFlags(0), name.constData(), type.constData(), ptrOrNull(domain), ptrOrNull(host),
            quint16(myPort), nullptr);
        // The entry is not added on a collision, so the loop retries with Avahi's alternative
        // name, for example "Name" becoming "Name #2".
        if (error == AVAHI_ERR_COLLISION) { // taken by another service of this host
            char *alternative = avahi_alternative_service_name(name.constData());
            myCurrentName = QString::fromUtf8(alternative);
            avahi_free(alternative);
            continue;
        }
        if (error < 0) {
            qInfo("DNS-SD: cannot register '%s': %s", name.constData(), avahi_strerror(error));
            return false;
        }
        // Only the commit sends the entries to the daemon; its outcome arrives later through
        // GroupCallback.
        return avahi_entry_group_commit(myGroup) >= 0;
    }
    // All renames were used up without a free name.
    return false;
}

void DNSServiceRegisterMBS::Fail(int error)
{
    Q_EMIT ServiceRegistration(0, error, myCurrentName, myType, myDomain);
}

void DNSServiceRegisterMBS::GroupCallback(AvahiEntryGroup *group, int state, void *self)
{
    auto *me = static_cast<DNSServiceRegisterMBS *>(self);
    // The first call comes from inside avahi_entry_group_new.
    if (me->myGroup != group)
        return;
    switch (state) {
    case AVAHI_ENTRY_GROUP_ESTABLISHED:
        Q_EMIT me->ServiceRegistration(0, 0, me->myCurrentName, me->myType, me->myDomain);
        break;
    case AVAHI_ENTRY_GROUP_COLLISION: { // another host has the name
        // Renames from the name last tried, so repeated collisions keep advancing the alternative.
        char *alternative = avahi_alternative_service_name(me->myCurrentName.toUtf8().constData());
        me->myCurrentName = QString::fromUtf8(alternative);
        avahi_free(alternative);
        // The group is emptied before Publish adds the entry again under the new name.
        avahi_entry_group_reset(group);
        if (!me->Publish())
            me->Fail(AVAHI_ERR_COLLISION);
        break;
    }
    case AVAHI_ENTRY_GROUP_FAILURE:
        me->Fail(avahi_client_errno(avahi_entry_group_get_client(group)));
        break;
    default:
        break;
    }
}

void DNSServiceRegisterMBS::ClientStateChanged(int state)
{
    if (!myGroup)
        return;
    switch (state) {
    case AVAHI_CLIENT_FAILURE:
        // The daemon went away; the group went with the client.
        myGroup = nullptr;
        Fail(AVAHI_ERR_DISCONNECTED);
        break;
    case AVAHI_CLIENT_S_COLLISION:
    case AVAHI_CLIENT_S_REGISTERING:
        // The daemon renames its host: withdraw until it runs again.
        avahi_entry_group_reset(myGroup);
        break;
    case AVAHI_CLIENT_S_RUNNING:
        // A group that is not empty is already published, so only an empty one (waiting, or
        // withdrawn during a host rename) is published.
        if (avahi_entry_group_is_empty(myGroup) && !Publish())
            Fail(AVAHI_ERR_FAILURE);
        break;
    default:
        break;
    }
}
