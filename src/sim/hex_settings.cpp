/*
 * Converts room and match settings between the HexSettings record and JSON, and its enums to and
 * from their names. Each enum has a name table indexed by enumerator value, so one table serves
 * both directions: name() indexes it and byName() searches it. fromJson() reads every field but
 * the map size through helpers that turn a missing or mistyped value into the default, then
 * finishes with sanitized(), which pulls the numbers into range. copyWith() leaves out that last
 * step, so its caller has to sanitise where the ranges matter.
 */
#include "sim/hex_settings.h"

#include "sim/game_modes.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <limits>

namespace tessalor {

namespace {

// Built at compile time from kModeRows, so the mode names are written in one place. name() indexes
// this by enum value, so the rows have to stand in the order of GameMode.
constexpr auto kModeNames = [] {
    std::array<std::string_view, kModeRows.size()> names{};
    for (std::size_t i = 0; i < kModeRows.size(); ++i)
        names[i] = kModeRows[i].name;
    return names;
}();
// The tables below have to keep the order of their enums, because a position is cast straight to
// the enumerator: "elite" at index 2 becomes HexBotSkill::elite.
constexpr std::array<std::string_view, 3> kSkillNames{"novice", "seasoned", "elite"};
constexpr std::array<std::string_view, 4> kSizeNames{"small", "medium", "large", "huge"};
constexpr std::array<std::string_view, 4> kSizeLabels{"Small", "Medium", "Large", "Huge"};

// Exact, case-sensitive search. An unknown name gives empty instead of a default, so each caller
// picks its own fallback.
template <typename E, std::size_t N>
std::optional<E> byName(const std::array<std::string_view, N> &names, std::string_view n)
{
    for (std::size_t i = 0; i < N; ++i)
        if (names[i] == n)
            return static_cast<E>(i);
    return std::nullopt;
}

template <typename E, std::size_t N>
std::optional<E> enumAt(const Json &obj, const char *key, const std::array<std::string_view, N> &names)
{
    // The type test has to come before get_ref, which throws when the value is not a string.
    const auto it = obj.find(key);
    if (it == obj.end() || !it->is_string())
        return std::nullopt;
    return byName<E>(names, it->template get_ref<const std::string &>());
}

std::int64_t intAt(const Json &obj, const char *key, std::int64_t fallback)
{
    const auto it = obj.find(key);
    if (it == obj.end())
        return fallback;
    // A number with a fraction is accepted and truncated, so 7.9 gives 7, while the string "7"
    // gives the fallback.
    return jsonToInt(*it).value_or(fallback);
}

double doubleAt(const Json &obj, const char *key, double fallback)
{
    const auto it = obj.find(key);
    if (it == obj.end())
        return fallback;
    return jsonToDouble(*it).value_or(fallback);
}

} // namespace

std::string_view name(GameMode m) { return kModeNames[static_cast<std::size_t>(m)]; }
std::string_view displayName(GameMode m) { return modeRow(m).label; }
std::string toText(GameMode m) { return "GameMode." + std::string(name(m)); }
std::optional<GameMode> gameModeByName(std::string_view n) { return byName<GameMode>(kModeNames, n); }

std::string_view name(HexBotSkill s) { return kSkillNames[static_cast<std::size_t>(s)]; }
std::string toText(HexBotSkill s) { return "HexBotSkill." + std::string(name(s)); }
std::optional<HexBotSkill> hexBotSkillByName(std::string_view n) { return byName<HexBotSkill>(kSkillNames, n); }

std::string_view name(HexMapSize s) { return kSizeNames[static_cast<std::size_t>(s)]; }
std::string_view label(HexMapSize s) { return kSizeLabels[static_cast<std::size_t>(s)]; }
std::string toText(HexMapSize s) { return "HexMapSize." + std::string(name(s)); }

HexMapSize hexMapSizeByName(std::optional<std::string_view> n)
{
    if (!n)
        return HexMapSize::medium;
    return byName<HexMapSize>(kSizeNames, *n).value_or(HexMapSize::medium);
}

std::optional<std::int64_t> jsonToInt(const Json &v)
{
    // is_number_integer() is also true for unsigned values. Those above the int64 maximum would
    // turn negative in the cast, so they are capped first.
    if (v.is_number_integer())
        return v.is_number_unsigned()
                   ? static_cast<std::int64_t>(std::min<std::uint64_t>(
                         v.get<std::uint64_t>(), std::numeric_limits<std::int64_t>::max()))
                   : v.get<std::int64_t>();
    if (v.is_number_float()) {
        const double d = std::trunc(v.get<double>());
        // NaN would fail both range tests below and reach the integer cast, which is undefined for
        // it.
        if (std::isnan(d))
            return std::nullopt;
        // 2^63 is exactly representable; anything at or beyond it saturates.
        constexpr double limit = 9223372036854775808.0;
        if (d >= limit)
            return std::numeric_limits<std::int64_t>::max();
        // Strict, unlike the upper test, because -2^63 itself fits in an int64.
        if (d < -limit)
            return std::numeric_limits<std::int64_t>::min();
        return static_cast<std::int64_t>(d);
    }
    return std::nullopt;
}

std::optional<double> jsonToDouble(const Json &v)
{
    if (!v.is_number())
        return std::nullopt;
    return v.get<double>();
}

Json HexSettings::toJson() const
{
    // Json is an ordered type, so the keys go out in the order they are assigned here.
    Json j = Json::object();
    j["mode"] = std::string(name(mode));
    j["bot_skill"] = std::string(name(botSkill));
    j["map_size"] = std::string(name(mapSize));
    j["bots"] = bots;
    j["max_players"] = maxPlayers;
    j["lava_rate"] = lavaRate;
    j["hill_hold"] = hillHoldSeconds;
    j["hill_grace"] = hillGraceSeconds;
    j["nomad_tail"] = nomadTailLength;
    j["nomad_kills"] = nomadKillTarget;
    return j;
}

HexSettings HexSettings::fromJson(const Json &obj)
{
    const HexSettings d{};
    // The defaults already lie within the limits of sanitized(), so they can be returned as they
    // are.
    if (!obj.is_object())
        return d;
    HexSettings s;
    s.mode = enumAt<GameMode>(obj, "mode", kModeNames).value_or(d.mode);
    s.botSkill = enumAt<HexBotSkill>(obj, "bot_skill", kSkillNames).value_or(d.botSkill);
    // Read by hand because enumAt would hide a mistyped value. Missing, null or an unknown name
    // gives medium; a number, boolean, array or object throws.
    const auto ms = obj.find("map_size");
    if (ms == obj.end() || ms->is_null())
        s.mapSize = hexMapSizeByName(std::nullopt);
    else if (ms->is_string())
        s.mapSize = hexMapSizeByName(ms->get_ref<const std::string &>());
    else
        throw SettingsTypeError("map_size is not a string");
    s.bots = intAt(obj, "bots", d.bots);
    s.maxPlayers = intAt(obj, "max_players", d.maxPlayers);
    s.lavaRate = doubleAt(obj, "lava_rate", d.lavaRate);
    s.hillHoldSeconds = doubleAt(obj, "hill_hold", d.hillHoldSeconds);
    s.hillGraceSeconds = doubleAt(obj, "hill_grace", d.hillGraceSeconds);
    s.nomadTailLength = intAt(obj, "nomad_tail", d.nomadTailLength);
    s.nomadKillTarget = intAt(obj, "nomad_kills", d.nomadKillTarget);
    // Range errors are settled here, not by the helpers: "bots": 12.7 is read as 12 and then
    // clamped to 9.
    return s.sanitized();
}

HexSettings HexSettings::sanitized() const
{
    HexSettings s = *this;
    s.bots = std::clamp<std::int64_t>(bots, 0, 9);
    s.maxPlayers = std::clamp<std::int64_t>(maxPlayers, 1, 8);
    s.lavaRate = std::clamp(lavaRate, 0.0, 1.0);
    s.hillHoldSeconds = std::clamp(hillHoldSeconds, 10.0, 600.0);
    s.hillGraceSeconds = std::clamp(hillGraceSeconds, 5.0, 120.0);
    s.nomadTailLength = std::clamp<std::int64_t>(nomadTailLength, 3, 40);
    s.nomadKillTarget = std::clamp<std::int64_t>(nomadKillTarget, 1, 50);
    return s;
}

HexSettings HexSettings::copyWith(const Changes &c) const
{
    // Fields without a change keep this record's value. A change is taken as given: bots = 20
    // stays 20 until sanitized() runs.
    HexSettings s = *this;
    s.mode = c.mode.value_or(mode);
    s.botSkill = c.botSkill.value_or(botSkill);
    s.mapSize = c.mapSize.value_or(mapSize);
    s.bots = c.bots.value_or(bots);
    s.maxPlayers = c.maxPlayers.value_or(maxPlayers);
    s.lavaRate = c.lavaRate.value_or(lavaRate);
    s.hillHoldSeconds = c.hillHoldSeconds.value_or(hillHoldSeconds);
    s.hillGraceSeconds = c.hillGraceSeconds.value_or(hillGraceSeconds);
    s.nomadTailLength = c.nomadTailLength.value_or(nomadTailLength);
    s.nomadKillTarget = c.nomadKillTarget.value_or(nomadKillTarget);
    return s;
}

} // namespace tessalor
