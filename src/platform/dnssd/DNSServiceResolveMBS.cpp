/*
 * Resolves one service through an Avahi service resolver held by DNSServiceQuery. Each found
 * answer is emitted with the full service name, host, port and TXT text. Each address seen is also
 * stored against its host name, which DNSNameToAddressMBS reads. Any event other than found ends
 * the query with an error.
 */
#include "DNSServiceResolveMBS.h"

#include "DNSServiceClient.h"

#include <QHash>
#include <QHostAddress>

#include <avahi-client/lookup.h>
#include <avahi-common/address.h>
#include <avahi-common/domain.h>
#include <avahi-common/strlst.h>

namespace {
// Lets "host.local." and "host.local" share one key in knownHosts.
QString withoutDot(const QString &host) { return host.endsWith(QLatin1Char('.')) ? host.chopped(1) : host; }

// Each TXT entry is read with its own byte length, since entries are not terminated. The entries
// are joined with '\n', so two entries "a=1" and "b=2" give "a=1\nb=2"; a null list gives an empty
// string.
QString txtText(AvahiStringList *txt)
{
    QStringList entries;
    for (AvahiStringList *i = txt; i; i = avahi_string_list_get_next(i))
        entries.append(QString::fromUtf8(reinterpret_cast<const char *>(avahi_string_list_get_text(i)),
                                          int(avahi_string_list_get_size(i))));
    return entries.join(QLatin1Char('\n'));
}

// Keys are lower-case host names without the trailing dot, and values are address text. A later
// answer for the same host overwrites the earlier one.
QHash<QString, QString> &knownHosts()
{
    static QHash<QString, QString> hosts;
    return hosts;
}
} // namespace

DNSServiceResolveMBS::DNSServiceResolveMBS(QObject *parent) : DNSServiceQuery(parent) {}

bool DNSServiceResolveMBS::Lookup(int interfaceIndex, const QString &name, const QString &type,
                                  const QString &domain)
{
    Close();
    AvahiClient *client = DNSServiceClient::Shared()->Client();
    if (!client || interfaceIndex < 0 || name.isEmpty())
        return false;
    // The byte arrays outlive the resolver call, so the pointers passed to it stay valid during
    // it.
    const QByteArray n = name.toUtf8(), t = type.toUtf8(), d = domain.toUtf8();
    const auto callback = [](AvahiServiceResolver *r, AvahiIfIndex i, AvahiProtocol, AvahiResolverEvent e,
                             const char *name, const char *type, const char *domain, const char *host,
                             const AvahiAddress *a, uint16_t port, AvahiStringList *txt, AvahiLookupResultFlags,
                             void *self) {
        auto *me = static_cast<DNSServiceResolveMBS *>(self);
        // The first calls may come from inside avahi_service_resolver_new.
        if (!me->IsCurrent(r))
            return;
        // Every event other than found, failure included, ends the query. The resolver is
        // forgotten, not freed, because this runs inside its own callback.
        if (e != AVAHI_RESOLVER_FOUND) {
            const int error = avahi_client_errno(avahi_service_resolver_get_client(r));
            me->Forget();
            Q_EMIT me->ServiceLookup(0, 0, error, QString(), QString(), 0, QString());
            return;
        }
        const QString hostName = Dotted(host);
        if (a) {
            char text[AVAHI_ADDRESS_STR_MAX];
            avahi_address_snprint(text, sizeof text, a);
            // For example a host "Printer.local." is stored under "printer.local".
            knownHosts().insert(withoutDot(hostName).toLower(), QString::fromLatin1(text));
        }
        char full[AVAHI_DOMAIN_NAME_MAX];
        QString fullName;
        // If the escaped name does not fit or cannot be joined, fullName stays empty but the
        // answer is still emitted.
        if (avahi_service_name_join(full, sizeof full, name, type, domain) == 0)
            fullName = Dotted(full);
        Q_EMIT me->ServiceLookup(0, int(i), 0, fullName, hostName, int(port), txtText(txt));
    };
    return Hold(avahi_service_resolver_new(client, interfaceIndex == 0 ? AVAHI_IF_UNSPEC : interfaceIndex,
                                           AVAHI_PROTO_UNSPEC, n.constData(), t.constData(),
                                           d.isEmpty() ? nullptr : d.constData(), AVAHI_PROTO_UNSPEC,
                                           AvahiLookupFlags(0), callback, this),
                avahi_service_resolver_free);
}

QString DNSNameToAddressMBS(const QString &host)
{
    QHostAddress literal;
    // A literal address comes back in QHostAddress's own text form, without consulting the table.
    if (literal.setAddress(host))
        return literal.toString();
    return knownHosts().value(withoutDot(host).toLower());
}
