#pragma once
// What a game hosted on the local network says about itself, a few times a minute, in one UDP
// datagram: the host's name for it, what is played, how many are connected and the port its
// game server listens on. No secret travels in it. A datagram that is too long, not this shape,
// or out of range is no announcement; names are cleaned as players' text is and cut short.

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>

namespace tessalor {

inline constexpr quint16 kLanDiscoveryPort = 7471;
inline constexpr qsizetype kMaxAnnouncementBytes = 512;
inline constexpr qsizetype kMaxAnnouncedName = 32; // code points

struct LanAnnouncement {
    QString name;             // "Ann's game"
    QString mode;             // "League and rooms"
    std::int64_t players = 0; // connected now
    quint16 port = 0;         // of the game server, on the sender's address
    bool operator==(const LanAnnouncement &) const = default;
};

QByteArray encodeAnnouncement(const LanAnnouncement &announcement);
std::optional<LanAnnouncement> decodeAnnouncement(const QByteArray &datagram);

} // namespace tessalor
