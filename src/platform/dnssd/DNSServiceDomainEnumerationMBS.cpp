/*
 * Lists the domains for registering or for browsing through one Avahi domain browser held by
 * DNSServiceQuery. EnumerateDomains ends any earlier enumeration, starts the browser and queues
 * the daemon's own domain as the default entry. The browser's callback then reports domains as
 * they are added or removed. Callbacks from a browser that is no longer the current one are
 * dropped. A browser failure lets go of the query and reports the error with an empty domain.
 */
#include "DNSServiceDomainEnumerationMBS.h"

#include "DNSServiceClient.h"

#include <avahi-client/lookup.h>

DNSServiceDomainEnumerationMBS::DNSServiceDomainEnumerationMBS(QObject *parent) : DNSServiceQuery(parent) {}

bool DNSServiceDomainEnumerationMBS::EnumerateDomains(int flags, int interfaceIndex)
{
    // Ending the earlier enumeration first also bumps the generation, so a default domain still
    // queued for it is never emitted.
    Close();
    // Exactly one of the two kinds must be asked for: both set or neither set makes registration
    // equal browsing and refuses the call.
    const bool registration = flags & FlagsRegistrationDomains, browsing = flags & FlagsBrowseDomains;
    AvahiClient *client = DNSServiceClient::Shared()->Client();
    if (!client || interfaceIndex < 0 || registration == browsing)
        return false;
    const auto callback = [](AvahiDomainBrowser *b, AvahiIfIndex i, AvahiProtocol, AvahiBrowserEvent e,
                             const char *domain, AvahiLookupResultFlags, void *self) {
        auto *me = static_cast<DNSServiceDomainEnumerationMBS *>(self);
        // Guards against calls for a browser that has been replaced or forgotten, and against
        // calls made before Hold has recorded the new browser.
        if (!me->IsCurrent(b))
            return;
        switch (e) {
        case AVAHI_BROWSER_NEW:
            Q_EMIT me->ServiceDomainEnumeration(FlagsAdd, int(i), 0, Dotted(domain));
            break;
        case AVAHI_BROWSER_REMOVE:
            Q_EMIT me->ServiceDomainEnumeration(0, int(i), 0, Dotted(domain));
            break;
        // The browser cannot be freed from inside its own callback, so it is only forgotten, and
        // its error is read before that.
        case AVAHI_BROWSER_FAILURE: {
            const int error = avahi_client_errno(avahi_domain_browser_get_client(b));
            me->Forget();
            Q_EMIT me->ServiceDomainEnumeration(0, 0, error, QString());
            break;
        }
        default:
            break;
        }
    };
    // Zero means every interface, which Avahi spells AVAHI_IF_UNSPEC; any positive index is passed
    // as is.
    const int index = interfaceIndex == 0 ? AVAHI_IF_UNSPEC : interfaceIndex;
    if (!Hold(avahi_domain_browser_new(client, index, AVAHI_PROTO_UNSPEC, nullptr,
                                       registration ? AVAHI_DOMAIN_BROWSER_REGISTER : AVAHI_DOMAIN_BROWSER_BROWSE,
                                       AvahiLookupFlags(0), callback, this),
              avahi_domain_browser_free))
        return false;
    // The daemon's own domain is always one to use, but nobody announces it:
    // it comes first, as the default, once the caller has the start's answer.
    const char *own = avahi_client_get_domain_name(client);
    // Without a domain from the client, "local" is used, which Dotted turns into "local.".
    const QString domain = Dotted(own ? own : "local");
    // The default domain is queued rather than emitted here, so the caller sees true returned
    // before any result arrives.
    QMetaObject::invokeMethod(
        this,
        [this, domain, interfaceIndex, generation = Generation()] {
            // The generation is read after Hold has bumped it. A later Close, a new start or a
            // failure changes it again and silences this queued answer.
            if (Generation() == generation)
                Q_EMIT ServiceDomainEnumeration(FlagsAdd | FlagsDefault, interfaceIndex, 0, domain);
        },
        Qt::QueuedConnection);
    return true;
}
