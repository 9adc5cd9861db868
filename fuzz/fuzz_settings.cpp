// The settings record of a room, as a lobby or room-browser server sends it.
#include "core/protocol.h"
#include "sim/hex_settings.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const auto object = tessalor::parseJsonObject(std::string_view(reinterpret_cast<const char *>(data), size));
    if (!object)
        return 0;
    tessalor::HexSettings settings;
    try {
        settings = tessalor::HexSettings::fromJson(*object);
    } catch (const tessalor::SettingsTypeError &) {
        return 0; // the one refusal the record may answer with
    }
    // Always in range, and stable through the game's own writing and reading.
    if (settings != settings.sanitized())
        std::abort();
    if (tessalor::HexSettings::fromJson(settings.toJson()) != settings)
        std::abort();
    return 0;
}
