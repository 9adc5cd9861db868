#pragma once
// The match as the game server last described it: one snapshot, decoded from the JSON payload of
// a "welcome" ("full") or "snap" ("delta") message. Positions are in board pixels of the
// snapshot's own hex size; cells are indices col + row × cols.

#include "sim/hex_settings.h"

#include <QByteArray>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tessalor {

// Boards larger than this on either side are refused: the client allocates per-cell state from
// cols × rows, and no game board comes near it.
inline constexpr std::int64_t kMaxSnapshotBoardSide = 1000;

struct HexPlayerView {
    std::int64_t id = 0;          // target of alliance inputs, subject of hillHolder
    std::int64_t color = 0;       // palette index 0 … 17; also this player's owner code in cells
    std::string name{};
    double x = 0;                 // board pixels
    double y = 0;
    double heading = 0;           // radians, screen convention
    double boostTime = 0;         // seconds of boost left
    double territoryPct = 0;      // percent of the board
    bool alive = false;
    bool eliminated = false;
    std::int64_t kills = 0;
    std::int64_t killScore = 0;
    std::int64_t minesAvailable = 0;
    std::int64_t minesEarned = 0;
    std::int64_t storedBoosts = 0;
    std::optional<std::int64_t> flagCell{};
    std::vector<std::int64_t> trail{}; // oldest cell first
    std::string accountId{};           // empty for guests and bots
    bool isBot = false;
    bool allyByMe = false;   // this client asked them (meaningless on the client's own player)
    bool allyByThem = false; // they asked this client
};

struct HexExplosion {
    std::int64_t cell = 0;
    double progress = 0; // 0 … 1
};

struct HexSnapshotView {
    // In the server's order, keyed by the server's player key.
    std::vector<std::pair<std::string, HexPlayerView>> players{};
    GameMode mode = GameMode::conquest;
    std::int64_t cols = 0;
    std::int64_t rows = 0;
    double hexSize = 0;
    // (cell, owner code). A keyframe lists every owned cell (unowned pairs are left out); a delta
    // lists changes, where a negative owner code means the cell lost its owner.
    std::vector<std::pair<std::int64_t, std::int64_t>> cells{};
    bool keyframe = true;
    std::vector<std::int64_t> pills{};
    std::vector<std::int64_t> lava{};
    std::vector<std::int64_t> mines{};
    std::vector<std::int64_t> hill{};
    std::int64_t hillHolder = -1; // player id, -1 when nobody holds the crown
    double hillHeld = 0;          // seconds
    double hillHoldSeconds = 0;
    double hillGraceLeft = 0;
    std::int64_t nomadKillTarget = 0; // 0: no kill target
    std::vector<HexExplosion> explosions{};

    // The player under `key`, or nullptr.
    const HexPlayerView *player(std::string_view key) const;
};

// Empty when the bytes are not a valid snapshot: not UTF-8 JSON, not an object, a required member
// missing or mistyped, "mode" outside 0 … 5, or a board side outside 1 … kMaxSnapshotBoardSide.
// The caller drops such a snapshot and waits for the next one.
std::optional<HexSnapshotView> decodeHexSnapshot(std::string_view utf8);
inline std::optional<HexSnapshotView> decodeHexSnapshot(const QByteArray &bytes)
{
    return decodeHexSnapshot(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
}

// The end of the match as a snapshot states it ("over", "winner"); the client reads only the
// types and takes the result from the "over" message.
struct HexSnapshotEnd {
    bool over = false;
    std::optional<std::string> winner{};
};

// The game server's side of decodeHexSnapshot: the JSON text of `view`, appended to `out`. Every
// member the decoder reads is written ("kf" always, optional members only when they differ from
// their default); explosion progress goes out in percent. Strings must be UTF-8.
void encodeHexSnapshot(const HexSnapshotView &view, const HexSnapshotEnd &end, std::string &out);
inline std::string encodeHexSnapshot(const HexSnapshotView &view, const HexSnapshotEnd &end = {})
{
    std::string out;
    encodeHexSnapshot(view, end, out);
    return out;
}

} // namespace tessalor
