#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

// One datagram of the discovery group, in our own wire layout (all numbers
// big-endian):
//   magic "CVAD" | version u8 | kind u8 | message number i32 | sender id u64 |
//   group length u8 | group (UTF-8) | text length u16 | text (UTF-8)
// Anything that does not parse exactly (wrong magic or version, unknown kind,
// lengths that do not add up, bytes left over, invalid UTF-8, over the size
// limits) is refused, so a stray or hostile datagram cannot reach a member.
struct AutoDiscoveryDatagram
{
    enum Kind : quint8 {
        Join = 1,    // a member enters the group
        Alive = 2,   // heartbeat, and the answer to Join and Query
        Leave = 3,   // a member quits
        Query = 4,   // everyone, please say Alive
        Message = 5, // a numbered text for the group
    };

    static constexpr quint8 Version = 1;
    static constexpr int MaxGroupBytes = 64;
    static constexpr int MaxTextBytes = 1024;
    static constexpr int HeaderBytes = 4 + 1 + 1 + 4 + 8 + 1 + 2;
    static constexpr int MaxBytes = HeaderBytes + MaxGroupBytes + MaxTextBytes;

    Kind kind = Alive;
    qint32 number = 0;
    quint64 senderId = 0;
    QString group;
    QString text;

    // The wire form; empty when the group or the text is over its limit.
    QByteArray encode() const;
    static std::optional<AutoDiscoveryDatagram> decode(const QByteArray &bytes);
};
