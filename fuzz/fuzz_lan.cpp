// A datagram on the discovery port, as a game announcing itself on the local network sends it
// (or anybody else on that network does).
#include "app/net/lan_announcement.h"
#include "sim/player_text.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray datagram(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    const auto a = tessalor::decodeAnnouncement(datagram);
    if (!a)
        return 0;
    // What is taken is in range, and reads back the same through the game's own writing.
    if (a->name.isEmpty() || tessalor::codePointCount(a->name) > tessalor::kMaxAnnouncedName || a->port == 0 ||
        a->players < 0)
        std::abort();
    const auto again = tessalor::decodeAnnouncement(tessalor::encodeAnnouncement(*a));
    if (!again || *again != *a)
        std::abort();
    return 0;
}
