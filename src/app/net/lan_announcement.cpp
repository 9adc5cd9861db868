/*
 * Turns an announcement into a compact JSON datagram and back. Encoding cleans the texts but
 * checks no ranges; decoding trusts nothing, and one bad field rejects the whole datagram. Both
 * directions share the same type tag, version and name limit, so a change to one must be matched
 * in the other.
 */
#include "app/net/lan_announcement.h"

#include "core/protocol.h"
#include "sim/player_text.h"

namespace tessalor {

namespace {

constexpr const char *kType = "tessalor.lan";
constexpr std::int64_t kMaxPlayers = 10'000;

// Text as the list shows it: cleaned as players' text is, at most `max` code points.
std::optional<QString> cleanText(const Json &value, qsizetype max)
{
    // The type is tested first because reading a string out of another JSON type would throw.
    if (!value.is_string())
        return std::nullopt;
    QString out = cleanPlayerText(QString::fromStdString(value.get<std::string>()), max);
    if (out.isEmpty())
        return std::nullopt;
    return out;
}

// Both bounds are inclusive. A missing member, a quoted number such as "5" and a fraction all give
// nothing.
std::optional<std::int64_t> integer(const Json &object, const char *key, std::int64_t lo, std::int64_t hi)
{
    const Json *v = findMember(object, key);
    if (!v || !v->is_number_integer())
        return std::nullopt;
    const auto n = v->get<std::int64_t>();
    if (n < lo || n > hi)
        return std::nullopt;
    return n;
}

} // namespace

// A port of 0 or a name that cleans to nothing is still encoded, but decodeAnnouncement refuses
// the result.
QByteArray encodeAnnouncement(const LanAnnouncement &a)
{
    Json j = Json::object();
    j["t"] = kType;
    j["v"] = 1;
    j["name"] = cleanPlayerText(a.name, kMaxAnnouncedName).toStdString();
    j["mode"] = cleanPlayerText(a.mode, kMaxAnnouncedName).toStdString();
    j["players"] = a.players;
    j["port"] = a.port;
    return QByteArray::fromStdString(j.dump());
}

std::optional<LanAnnouncement> decodeAnnouncement(const QByteArray &datagram)
{
    if (datagram.isEmpty() || datagram.size() > kMaxAnnouncementBytes)
        return std::nullopt;
    const std::optional<Json> j = parseJsonObject(std::string_view(datagram.constData(), std::size_t(datagram.size())));
    if (!j)
        return std::nullopt;
    const Json *type = findMember(*j, "t");
    if (!type || !type->is_string() || type->get<std::string>() != kType)
        return std::nullopt;
    // The range 1 to 1 admits a single version. An absent or different one gives an empty
    // optional, which never equals 1.
    if (integer(*j, "v", 1, 1) != 1)
        return std::nullopt;
    const Json *name = findMember(*j, "name");
    const Json *mode = findMember(*j, "mode");
    const auto players = integer(*j, "players", 0, kMaxPlayers);
    const auto port = integer(*j, "port", 1, 65535);
    if (!name || !mode || !players || !port)
        return std::nullopt;
    LanAnnouncement a;
    const auto cleanName = cleanText(*name, kMaxAnnouncedName);
    const auto cleanMode = cleanText(*mode, kMaxAnnouncedName);
    if (!cleanName || !cleanMode)
        return std::nullopt;
    a.name = *cleanName;
    a.mode = *cleanMode;
    a.players = *players;
    // The range check above caps the port at 65535, so the narrowing loses nothing.
    a.port = static_cast<quint16>(*port);
    return a;
}

} // namespace tessalor
