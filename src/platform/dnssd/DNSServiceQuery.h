#pragma once

#include <QObject>
#include <QString>
#include <functional>

// What the DNS-SD objects that ask the daemon (browse, resolve, domain
// enumeration) share: at most one running query each, ended by Close, by a
// new start or when the object goes. A query goes with the connection when
// the daemon goes away or the program ends.
//
// Results arrive later, on the main thread, as the subclass's signal; none
// arrives after Close or after the object is gone.
class DNSServiceQuery : public QObject
{
    Q_OBJECT
public:
    ~DNSServiceQuery() override;

    // Ends the running query, if any; the object can start again.
    void Close();

    // The DNS-SD reply flags the results carry.
    static constexpr int FlagsMoreComing = 0x1;
    static constexpr int FlagsAdd = 0x2;
    static constexpr int FlagsDefault = 0x4;
    // The domain enumeration's choice: where to register or browse.
    static constexpr int FlagsBrowseDomains = 0x40;
    static constexpr int FlagsRegistrationDomains = 0x80;

    // A name as the DNS-SD kit writes it: ending in a dot ("local.").
    static QString Dotted(const char *name);

protected:
    explicit DNSServiceQuery(QObject *parent);

    // Keeps the running query and how to end it; a null query keeps nothing.
    template <typename Q> bool Hold(Q *query, int (*end)(Q *))
    {
        if (!query)
            return false;
        myEnd = [query, end] { end(query); };
        myQuery = query;
        ++myGeneration;
        return true;
    }
    // Lets go of a query that failed, without ending it: Avahi's objects are
    // not freed from inside their own callbacks, and the connection frees
    // what is left of it.
    void Forget();
    // Is this the running query (callbacks of an ended one are dropped)?
    bool IsCurrent(const void *query) const { return query && query == myQuery; }
    // Counts the starts and ends: an answer queued for one start can tell
    // that the object has moved on.
    quint64 Generation() const { return myGeneration; }

private:
    std::function<void()> myEnd;
    const void *myQuery = nullptr;
    quint64 myGeneration = 0;
};
