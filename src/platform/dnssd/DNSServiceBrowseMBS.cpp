/*
 * Browses for DNS-SD services of one type through the shared Avahi client and turns the browser's
 * events into ServiceBrowse signals. Browse closes any earlier browser, clears the counts and
 * passes the new browser and its free function to Hold. Callback ignores any browser for which
 * IsCurrent is false. Services are counted by interface, name, type and domain but not protocol,
 * so the same service reported more than once yields one add and one removal.
 */
#include "DNSServiceBrowseMBS.h"

#include "DNSServiceClient.h"

#include <avahi-client/lookup.h>

DNSServiceBrowseMBS::DNSServiceBrowseMBS(QObject *parent) : DNSServiceQuery(parent) {}

bool DNSServiceBrowseMBS::Available() const { return DNSServiceClient::Shared()->Client() != nullptr; }

bool DNSServiceBrowseMBS::Browse(int interfaceIndex, const QString &type, const QString &domain)
{
    Close();
    mySeen.clear();
    AvahiClient *client = DNSServiceClient::Shared()->Client();
    // A negative index is refused; 0 browses every interface.
    if (!client || interfaceIndex < 0)
        return false;
    const QByteArray t = type.toUtf8(), d = domain.toUtf8();
    // An empty domain is passed as null, which lets Avahi use its default browse domain.
    return Hold(avahi_service_browser_new(
                    client, interfaceIndex == 0 ? AVAHI_IF_UNSPEC : interfaceIndex, AVAHI_PROTO_UNSPEC,
                    t.constData(), d.isEmpty() ? nullptr : d.constData(), AvahiLookupFlags(0),
                    [](AvahiServiceBrowser *b, AvahiIfIndex i, AvahiProtocol, AvahiBrowserEvent e, const char *name,
                       const char *type, const char *domain, AvahiLookupResultFlags, void *self) {
                        // Forwards to the static Callback, with the event as a plain int and this
                        // object as self.
                        Callback(b, i, int(e), name, type, domain, self);
                    },
                    this),
                avahi_service_browser_free);
}

void DNSServiceBrowseMBS::Callback(void *browser, int interfaceIndex, int event, const char *name,
                                   const char *type, const char *domain, void *self)
{
    auto *me = static_cast<DNSServiceBrowseMBS *>(self);
    // The first calls may come from inside avahi_service_browser_new.
    if (!me->IsCurrent(browser))
        return;
    const QString n = QString::fromUtf8(name), t = Dotted(type), d = Dotted(domain);
    const QString key = QString::number(interfaceIndex) + QLatin1Char('\n') + n + QLatin1Char('\n') + t
                        + QLatin1Char('\n') + d;
    switch (event) {
    case AVAHI_BROWSER_NEW:
        // For example, a first NEW emits an add and a second only raises the count to 2; the first
        // REMOVE lowers it to 1 silently, and the second emits the removal.
        if (me->mySeen[key]++ == 0)
            Q_EMIT me->ServiceBrowse(FlagsAdd, interfaceIndex, 0, n, t, d);
        break;
    case AVAHI_BROWSER_REMOVE:
        // The contains check keeps a REMOVE for an unseen key from creating an entry.
        if (me->mySeen.contains(key) && --me->mySeen[key] == 0) {
            me->mySeen.remove(key);
            Q_EMIT me->ServiceBrowse(0, interfaceIndex, 0, n, t, d);
        }
        break;
    case AVAHI_BROWSER_FAILURE: {
        // The error is read from the browser's client before Forget, then reported as a
        // ServiceBrowse with empty strings and zero flags.
        const int error = avahi_client_errno(avahi_service_browser_get_client(static_cast<AvahiServiceBrowser *>(browser)));
        me->Forget();
        Q_EMIT me->ServiceBrowse(0, 0, error, QString(), QString(), QString());
        break;
    }
    default: // the cache is read: nothing the kit reports
        break;
    }
}
