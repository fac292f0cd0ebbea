/*
 * Keeps a list of other servers on the local network, fed by the discovery group's join, leave and
 * message signals. The constructors connect those signals first. A join stores an empty entry, and
 * no timer, for any foreign address while there is room. A message numbered AnnouncementNumber
 * that passes IsOwnAnnouncement replaces that entry and restarts its timer. A leave drops both.
 * GetOtherServerURLs turns only the fresh, well-formed entries into a URL-to-name dictionary.
 */
#include "VxInstanceDetector.h"

#include "platform/network/VxNetworkInterfaces.h"

#include <QRegularExpression>

namespace {
// The URL and the name are joined with this separator. A name that itself contains it splits into
// more than two fields and is refused.
const QString Separator = QStringLiteral("==!==");
}

VxInstanceDetector::VxInstanceDetector(QObject *parent) : AutoDiscovery(parent) { ConnectEvents(); }

VxInstanceDetector::VxInstanceDetector(AutoDiscoveryTransport *transport, QObject *parent)
    : AutoDiscovery(transport, parent)
{
    ConnectEvents();
}

void VxInstanceDetector::ConnectEvents()
{
    connect(this, &AutoDiscovery::MemberJoined, this, &VxInstanceDetector::Event_MemberJoined);
    connect(this, &AutoDiscovery::MemberLeft, this, &VxInstanceDetector::Event_MemberLeft);
    connect(this, &AutoDiscovery::ReceivedMessage, this, &VxInstanceDetector::Event_ReceivedMessage);
}

void VxInstanceDetector::Event_MemberLeft(const QString &address)
{
    myOtherServersURLS.remove(address);
    myAnnouncedAt.remove(address);
}

void VxInstanceDetector::Event_ReceivedMessage(const QString &address, int number, const QString &text)
{
    // A message that fails these checks leaves any earlier entry and its timer as they were.
    if (number != AnnouncementNumber || !IsOwnAnnouncement(address, text))
        return;
    // Only new addresses are refused once MaxEntries are stored. A known neighbour can always
    // renew its announcement.
    if (!myOtherServersURLS.hasKey(address) && myOtherServersURLS.count() >= MaxEntries)
        return;
    myOtherServersURLS.setValue(address, text);
    // operator[] creates the timer on a first announcement, and start() restarts the lifetime on
    // each later one.
    myAnnouncedAt[address].start();
}

void VxInstanceDetector::Event_MemberJoined(const QString &address)
{
    if (IsMyIP(address))
        return;
    if (!myOtherServersURLS.hasKey(address) && myOtherServersURLS.count() >= MaxEntries)
        return;
    myOtherServersURLS.setValue(address, QString());
    // A rejoining member loses its timer, so it stays hidden until it announces again.
    myAnnouncedAt.remove(address);
}

bool VxInstanceDetector::IsMyIP(const QString &address)
{
    // Only each interface's IPv4 address is compared, as text.
    for (const QNetworkInterface &iface : VxNetworkInterfaces::List())
        if (VxNetworkInterfaces::IPv4Address(iface).toString() == address)
            return true;
    return false;
}

// A neighbour may only announce a server at its own address: anything else
// (another host, a look-alike site, a script URL) could be forged by anyone
// who can send a datagram, and would be shown as a link on our pages.
bool VxInstanceDetector::IsOwnAnnouncement(const QString &address, const QString &text)
{
    static const QRegularExpression baseUrl(QStringLiteral("^http://([0-9.]+):([0-9]{1,5})/qel\\?op=$"));
    const QStringList fields = text.split(Separator);
    if (fields.size() != 2 || fields[1].size() > MaxNameLength)
        return false;
    const QRegularExpressionMatch m = baseUrl.match(fields[0]);
    if (!m.hasMatch() || m.captured(1) != address)
        return false;
    const int port = m.captured(2).toInt();
    return port >= 1 && port <= 65535;
}

Dictionary VxInstanceDetector::GetOtherServerURLs() const
{
    Dictionary result;
    const QList<QVariant> keys = myOtherServersURLS.keys();
    const QList<QVariant> values = myOtherServersURLS.values();
    for (qsizetype i = 0; i < keys.size(); ++i) {
        const QString address = keys[i].toString();
        // The interfaces are looked up anew here, so an address that became this machine's since
        // it joined is dropped.
        if (IsMyIP(address))
            continue;
        const auto announced = myAnnouncedAt.constFind(address);
        // No timer means the member joined but has not announced since. Expired means older than
        // the lifetime, 5000 ms by default.
        if (announced == myAnnouncedAt.cend() || announced->hasExpired(myAnnouncementLifetimeMs))
            continue;
        const QStringList fields = values[i].toString().split(Separator);
        if (fields.size() == 2)
            result.setValue(fields[0], fields[1]);
    }
    return result;
}

void VxInstanceDetector::SetURLAndNameForme(const QString &url, const QString &name)
{
    // Receivers drop this unless the URL's host is the address they see it come from.
    SendMessageToGroup(AnnouncementNumber, url + Separator + name);
}
