// The snapshot a game server sends 20 times a second, once its Base64 is decoded.
#include "sim/hex_snapshot.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const auto view = tessalor::decodeHexSnapshot(std::string_view(reinterpret_cast<const char *>(data), size));
    if (!view)
        return 0;
    // What the decoder promises its callers.
    if (view->cols < 1 || view->cols > tessalor::kMaxSnapshotBoardSide || view->rows < 1
        || view->rows > tessalor::kMaxSnapshotBoardSide)
        std::abort();
    for (const auto &[key, player] : view->players) {
        if (player.color < 0 || player.color >= 18 || view->player(key) == nullptr)
            std::abort();
    }
    if (view->keyframe)
        for (const auto &[cell, owner] : view->cells)
            if (owner < 0)
                std::abort();
    return 0;
}
