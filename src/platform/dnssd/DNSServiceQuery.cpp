/*
 * Holds the bookkeeping shared by the DNS-SD queries: the running Avahi object, the function that
 * frees it and a generation counter. Close frees the query, while Forget only drops the
 * references, for when the connection already freed it.
 */
#include "DNSServiceQuery.h"

#include "DNSServiceClient.h"

#include <avahi-client/client.h>

DNSServiceQuery::DNSServiceQuery(QObject *parent) : QObject(parent)
{
    // The connection frees its queries with itself: forget them, never free
    // them twice.
    connect(DNSServiceClient::Shared(), &DNSServiceClient::Closing, this, &DNSServiceQuery::Forget);
    // On a client failure the daemon's objects are already gone, so the query is forgotten rather
    // than freed.
    connect(DNSServiceClient::Shared(), &DNSServiceClient::StateChanged, this, [this](int state) {
        if (state == AVAHI_CLIENT_FAILURE)
            Forget();
    });
}

DNSServiceQuery::~DNSServiceQuery() { Close(); }

void DNSServiceQuery::Close()
{
    if (myEnd)
        myEnd();
    // Forget bumps the generation, so answers queued for the ended query find a changed generation
    // and are dropped.
    Forget();
}

void DNSServiceQuery::Forget()
{
    myEnd = nullptr;
    myQuery = nullptr;
    ++myGeneration;
}

QString DNSServiceQuery::Dotted(const char *name)
{
    // A null name becomes empty, and an empty name stays empty rather than becoming ".". For
    // example "local" becomes "local." and "local." is left unchanged.
    QString text = QString::fromUtf8(name ? name : "");
    if (!text.isEmpty() && !text.endsWith(QLatin1Char('.')))
        text += QLatin1Char('.');
    return text;
}
