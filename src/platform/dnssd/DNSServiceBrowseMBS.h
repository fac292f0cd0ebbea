#pragma once

#include "DNSServiceQuery.h"

#include <QHash>

// Browses for the services of one type: every service that comes or goes
// arrives as ServiceBrowse, with FlagsAdd set when it came. It also tells
// whether DNS-SD can be used at all.
class DNSServiceBrowseMBS : public DNSServiceQuery
{
    Q_OBJECT
public:
    explicit DNSServiceBrowseMBS(QObject *parent = nullptr);

    // True when the system's DNS-SD daemon answers.
    bool Available() const;

    // interfaceIndex 0 means every interface; an empty domain the daemon's
    // own. A new browse ends the earlier one. False when the daemon cannot
    // be reached or refuses the type.
    bool Browse(int interfaceIndex, const QString &type, const QString &domain);

Q_SIGNALS:
    // A service came (FlagsAdd) or went. errorCode is not 0 (and the names
    // are empty) when the browse failed and has ended.
    void ServiceBrowse(int flags, int interfaceIndex, int errorCode, const QString &name, const QString &type,
                       const QString &domain);

private:
    static void Callback(void *browser, int interfaceIndex, int event, const char *name, const char *type,
                         const char *domain, void *self);
    // A service seen over IPv4 and IPv6 is one service: it comes with the
    // first and goes with the last.
    QHash<QString, int> mySeen;
};
