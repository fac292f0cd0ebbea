#pragma once

#include <QObject>
#include <QString>

struct AvahiEntryGroup;

// Advertises one service by DNS-SD. Register hands the service to the daemon
// and says whether the daemon took the request; the outcome arrives later as
// ServiceRegistration, on the main thread. When another host already uses the
// name, the service is renamed with Avahi's alternative name ("Name #2") and
// the outcome carries the name actually registered.
class DNSServiceRegisterMBS : public QObject
{
    Q_OBJECT
public:
    explicit DNSServiceRegisterMBS(QObject *parent = nullptr);
    ~DNSServiceRegisterMBS() override;

    // interfaceIndex 0 means every interface; an empty domain or host means
    // the daemon's own. A new registration replaces the object's earlier one.
    // Only an empty TXT record is supported (the program never needs one).
    bool Register(int flags, int interfaceIndex, const QString &name, const QString &type, const QString &domain,
                  const QString &host, int port, const QString &txtRecord);
    // Withdraws the service; the object can register again.
    void Close();

    // The name asked for by the latest Register.
    QString Name() const { return myName; }

Q_SIGNALS:
    // errorCode 0: the service is published under name. Otherwise it could
    // not be had (the code is Avahi's, negative).
    void ServiceRegistration(int flags, int errorCode, const QString &name, const QString &type,
                             const QString &domain);

private:
    static void GroupCallback(AvahiEntryGroup *group, int state, void *self);
    void ClientStateChanged(int state);
    bool Publish();
    void Fail(int error);

    AvahiEntryGroup *myGroup = nullptr;
    int myInterfaceIndex = 0;
    QString myName, myCurrentName, myType, myDomain, myHost;
    int myPort = 0;
};
