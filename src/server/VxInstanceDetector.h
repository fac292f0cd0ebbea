#pragma once

#include "core/Dictionary.h"
#include "platform/discovery/AutoDiscovery.h"

#include <QElapsedTimer>
#include <QHash>
#include <QString>

// Finds other running copies of the program on the local network: every copy
// whose web server listens announces its base URL and display name to the
// discovery group (message 200, "url==!==name"); this keeps the latest
// announcement of each member and hands out the list of the other servers.
class VxInstanceDetector : public AutoDiscovery
{
    Q_OBJECT
public:
    explicit VxInstanceDetector(QObject *parent = nullptr);
    // Takes the transport over (tests pass one that lives in memory).
    explicit VxInstanceDetector(AutoDiscoveryTransport *transport, QObject *parent = nullptr);

    static constexpr int AnnouncementNumber = 200;
    // Bounds on what one neighbour can make us keep.
    static constexpr int MaxEntries = AutoDiscovery::MaxMembers;
    static constexpr int MaxNameLength = 128;

    // True when the address is that of one of this machine's interfaces.
    static bool IsMyIP(const QString &address);
    // A new dictionary: base URL -> display name of every other server that
    // announced itself lately.
    Dictionary GetOtherServerURLs() const;
    // Announces this server to the group.
    void SetURLAndNameForme(const QString &url, const QString &name);

    // How long an announcement counts after it arrived: a server that stops
    // announcing (switched off) drops out of the list when this runs out.
    void SetAnnouncementLifetime(int ms) { myAnnouncementLifetimeMs = ms; }

public Q_SLOTS:
    void Event_MemberLeft(const QString &address);
    void Event_ReceivedMessage(const QString &address, int number, const QString &text);
    void Event_MemberJoined(const QString &address);

private:
    void ConnectEvents();
    static bool IsOwnAnnouncement(const QString &address, const QString &text);

    // Member address -> its latest announcement ("" until it announces).
    Dictionary myOtherServersURLS;
    QHash<QString, QElapsedTimer> myAnnouncedAt;
    int myAnnouncementLifetimeMs = 5000;
};
