// A player's input as the game server reads it from the Base64 payload of an "input" message.
#include "sim/hex_input.h"

#include <QByteArray>

#include <cmath>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    const auto input = tessalor::kHexInputCodec.decode(bytes);
    if (!input)
        return 0;
    if (!std::isfinite(input->value) || static_cast<std::int64_t>(input->action) < 0
        || static_cast<std::int64_t>(input->action) > 4)
        std::abort();
    // The client's encoding of what was read reads back the same.
    const auto again = tessalor::kHexInputCodec.decode(tessalor::kHexInputCodec.encode(*input));
    if (!again || again->action != input->action || again->value != input->value
        || (input->action == tessalor::HexAction::setAlly
            && (again->target != input->target || again->flag != input->flag)))
        std::abort();
    return 0;
}
