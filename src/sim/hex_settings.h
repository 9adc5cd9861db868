#pragma once
// Options of an online room or match, exchanged as JSON with lobby and room-browser servers, and
// the three enums they are made of.

#include <nlohmann/json_fwd.hpp>

#include <array>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace tessalor {

using Json = nlohmann::ordered_json;

// Order matters: modes are chosen by index in several places. Each mode has its row in
// kModeRows (sim/game_modes.h), which says everything the screens show of it.
enum class GameMode { conquest, elimination, captureFlag, floorIsLava, kingOfHill, nomad };
inline constexpr std::array<GameMode, 6> kGameModes{GameMode::conquest,    GameMode::elimination,
                                                    GameMode::captureFlag, GameMode::floorIsLava,
                                                    GameMode::kingOfHill,  GameMode::nomad};
std::string_view name(GameMode m);        // "captureFlag"
std::string_view displayName(GameMode m); // "Capture the Flag"
std::string toText(GameMode m);         // "GameMode.captureFlag"
std::optional<GameMode> gameModeByName(std::string_view name);

enum class HexBotSkill { novice, seasoned, elite };
inline constexpr std::array<HexBotSkill, 3> kHexBotSkills{HexBotSkill::novice, HexBotSkill::seasoned,
                                                          HexBotSkill::elite};
std::string_view name(HexBotSkill s);
std::string toText(HexBotSkill s); // "HexBotSkill.elite"
std::optional<HexBotSkill> hexBotSkillByName(std::string_view name);

enum class HexMapSize { small, medium, large, huge };
inline constexpr std::array<HexMapSize, 4> kHexMapSizes{HexMapSize::small, HexMapSize::medium,
                                                        HexMapSize::large, HexMapSize::huge};
std::string_view name(HexMapSize s);
std::string_view label(HexMapSize s); // "Small" ... "Huge"
std::string toText(HexMapSize s);   // "HexMapSize.huge"
// The size with that name; medium for an unknown or missing name.
HexMapSize hexMapSizeByName(std::optional<std::string_view> name);

// Columns and rows of a board of each size, in the order of kHexMapSizes.
struct BoardSize {
    std::int64_t cols = 0;
    std::int64_t rows = 0;
    bool operator==(const BoardSize &) const = default;
};
inline constexpr std::array<BoardSize, 4> kBoardSizes{{{40, 30}, {60, 45}, {80, 60}, {100, 75}}};
constexpr BoardSize boardSize(HexMapSize s) { return kBoardSizes[static_cast<std::size_t>(s)]; }

// Thrown by HexSettings::fromJson when "map_size" is neither a string nor null.
class SettingsTypeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Immutable settings record. Numbers are only guaranteed in range after sanitized()/fromJson().
struct HexSettings {
    GameMode mode = GameMode::conquest;
    HexBotSkill botSkill = HexBotSkill::novice;
    HexMapSize mapSize = HexMapSize::medium;
    std::int64_t bots = 5;              // 0 … 9
    std::int64_t maxPlayers = 8;        // 1 … 8
    double lavaRate = 1.0;              // 0.0 … 1.0
    double hillHoldSeconds = 60.0;      // 10 … 600
    double hillGraceSeconds = 15.0;     // 5 … 120
    std::int64_t nomadTailLength = 10;  // 3 … 40
    std::int64_t nomadKillTarget = 10;  // 1 … 50

    bool operator==(const HexSettings &) const = default;

    // The ten keys in field order; doubles always carry a fraction on the wire (60.0).
    Json toJson() const;
    // Always sanitised. Missing or mistyped values fall back to defaults, except a "map_size"
    // that is neither string nor null, which throws SettingsTypeError.
    static HexSettings fromJson(const Json &object);
    HexSettings sanitized() const;

    // Partial copy without clamping: every field is optional.
    struct Changes {
        std::optional<GameMode> mode{};
        std::optional<HexBotSkill> botSkill{};
        std::optional<HexMapSize> mapSize{};
        std::optional<std::int64_t> bots{};
        std::optional<std::int64_t> maxPlayers{};
        std::optional<double> lavaRate{};
        std::optional<double> hillHoldSeconds{};
        std::optional<double> hillGraceSeconds{};
        std::optional<std::int64_t> nomadTailLength{};
        std::optional<std::int64_t> nomadKillTarget{};
    };
    HexSettings copyWith(const Changes &c) const;
};

// The settings every new lobby connection starts from.
inline constexpr HexSettings kDefaultHexSettings{};

// Converts a JSON number to an integer by truncation toward zero, saturating at the int64 range.
// Empty when the value is not a number (booleans are not numbers).
std::optional<std::int64_t> jsonToInt(const Json &v);
std::optional<double> jsonToDouble(const Json &v);

} // namespace tessalor
