#pragma once
// Every game mode as one row: its names, how the menu and the about screen describe it, the lines
// of its end card, whether the leagues play it, whether players own land in it, and which room
// settings it adds. Menu, about screen, lobby, multiplayer screen, players panel and end cards read
// this table; a new mode is a new enumerator and a new row.

#include "sim/hex_settings.h"

#include <array>
#include <cstddef>
#include <string_view>

namespace tessalor {

// The room settings a mode adds to the common ones, as flags.
enum ModeSettings : unsigned {
    kNoExtraSettings = 0,
    kLavaRate = 1u << 0,       // lavaRate
    kHillTimes = 1u << 1,      // hillHoldSeconds, hillGraceSeconds
    kNomadRules = 1u << 2,     // nomadTailLength, nomadKillTarget
};

// Material icon code points the table names (the app's icon font draws them).
namespace mode_icon {
inline constexpr char16_t shield = 0xe9e0;
inline constexpr char16_t favorite = 0xe87d;
inline constexpr char16_t flag = 0xe153;
inline constexpr char16_t whatshot = 0xe80e;
inline constexpr char16_t crown = 0xe7af; // workspace_premium
inline constexpr char16_t bolt = 0xea0b;
} // namespace mode_icon

struct ModeRow {
    GameMode mode;
    std::string_view name;        // "captureFlag": on the wire, in module ids and settings
    std::string_view label;       // "Capture the Flag"
    std::string_view description; // one line for the menu and the about screen
    char16_t icon;
    std::string_view victory;     // the end card's line after a win
    std::string_view defeat;      // after a loss, following the winner's name
    bool league;                  // the online leagues play it
    bool land;                    // players own land (scores by land, not by kills)
    unsigned settings;            // ModeSettings flags

    bool adds(ModeSettings s) const { return (settings & s) != 0; }
};

inline constexpr std::array<ModeRow, 6> kModeRows{{
    {GameMode::conquest, "conquest", "Conquest", "Conquer the entire map to win. Death costs you a short respawn.",
     mode_icon::shield, "You out-conquered every rival and own the map!", " conquered the arena.", true, true,
     kNoExtraSettings},
    {GameMode::elimination, "elimination", "Elimination", "One life only — get killed and you are out for good.",
     mode_icon::favorite, "One life, no mistakes — you eliminated all rivals!", " was the last one standing.", false,
     true, kNoExtraSettings},
    {GameMode::captureFlag, "captureFlag", "Capture the Flag", "Capture your rivals' flags to knock them out.",
     mode_icon::flag, "You captured every rival flag and reign supreme!",
     " captured the last flag and claimed the arena.", true, true, kNoExtraSettings},
    {GameMode::floorIsLava, "floorIsLava", "Floor is Lava", "The arena burns inward. Stay on solid ground.",
     mode_icon::whatshot, "All your rivals drank the lava. You alone remain on solid ground!",
     " found the last safe ground. The lava took the rest.", true, true, kLavaRate},
    {GameMode::kingOfHill, "kingOfHill", "King of the Hill", "Own the whole crown in the centre and hold it to win.",
     mode_icon::crown, "You held the crown to the last second. Long may you reign!",
     " held the crown and took the throne.", true, true, kHillTimes},
    {GameMode::nomad, "nomad", "Nomad", "No land, short trail — pure combat. First to the kills wins.", mode_icon::bolt,
     "No land, no mercy — you out-hunted them all!", " hunted their way to the kill target.", true, false,
     kNomadRules},
}};

// Every mode named once more, so that the compiler finds a mode left out: a new enumerator not
// handled here stops the build (an error whatever the warning flags), and one handled here needs
// its row in kModeRows (the static_asserts below), in the enum's order.
#pragma GCC diagnostic push
#pragma GCC diagnostic error "-Wswitch"
constexpr std::size_t modeIndex(GameMode m)
{
    switch (m) {
    case GameMode::conquest:
    case GameMode::elimination:
    case GameMode::captureFlag:
    case GameMode::floorIsLava:
    case GameMode::kingOfHill:
    case GameMode::nomad: return static_cast<std::size_t>(m);
    }
    return static_cast<std::size_t>(-1); // not a mode
}
#pragma GCC diagnostic pop

static_assert(kModeRows.size() == kGameModes.size());
static_assert(modeIndex(static_cast<GameMode>(kModeRows.size())) == static_cast<std::size_t>(-1),
              "every mode needs its row in kModeRows");
static_assert([] {
    for (std::size_t i = 0; i < kModeRows.size(); ++i)
        if (kModeRows[i].mode != kGameModes[i] || modeIndex(kGameModes[i]) != i)
            return false;
    return true;
}());

constexpr const ModeRow &modeRow(GameMode m) { return kModeRows[static_cast<std::size_t>(m)]; }

// The modes the leagues play, in the table's order.
inline constexpr auto kLeagueModes = [] {
    constexpr std::size_t n = [] {
        std::size_t count = 0;
        for (const ModeRow &r : kModeRows)
            count += r.league ? 1 : 0;
        return count;
    }();
    std::array<GameMode, n> modes{};
    std::size_t i = 0;
    for (const ModeRow &r : kModeRows)
        if (r.league)
            modes[i++] = r.mode;
    return modes;
}();

// The lines of a match whose mode is not known (a room's match on a server that names none).
inline constexpr std::string_view kGeneralVictory = kModeRows[0].victory;
inline constexpr std::string_view kGeneralDefeat = " was the last one standing.";

} // namespace tessalor
