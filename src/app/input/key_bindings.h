#pragma once
// Which keys do what in a match. Every action has up to kSlots keys; keys are Qt's logical keys
// (Qt::Key values, letters as their upper-case key, the keypad's digits as the main row's).
//
// Stored in the device preferences, one entry per action, "keys_<action>" (for example
// "keys_steerSouthWest"), holding the key codes separated by spaces; an action without an entry
// has its default keys. Two actions may share a key: conflicts() names them so the settings can
// show it, and in a match the action listed first wins.

#include "sim/geometry.h"

#include <QString>

#include <array>
#include <optional>
#include <string_view>
#include <vector>

namespace tessalor {

class Preferences;

enum class GameAction {
    steerEast, steerNorthEast, steerNorthWest, steerWest, steerSouthWest, steerSouthEast,
    boost, mine, pause, chat, leave,
};

inline constexpr std::array<GameAction, 11> kGameActions{
    GameAction::steerEast,      GameAction::steerNorthEast, GameAction::steerNorthWest,
    GameAction::steerWest,      GameAction::steerSouthWest, GameAction::steerSouthEast,
    GameAction::boost,          GameAction::mine,           GameAction::pause,
    GameAction::chat,           GameAction::leave};

std::string_view name(GameAction a);  // "steerSouthWest"
QString title(GameAction a);          // "Steer south-west", shown in the settings
// The direction a steering action steers to; none for the other actions.
std::optional<HexDir> directionOf(GameAction a);
// The readable name of a key ("Left", "Z", "Esc"); empty for none (0).
QString keyText(int key);

class KeyBindings {
public:
    static constexpr std::size_t kSlots = 3;
    using Keys = std::array<int, kSlots>; // 0: an empty slot

    // Arrows and W/A/S/D/Q/E steer as they always did (E like S), Z steers south-west; 2 boosts,
    // 1 lays a mine, P pauses, Enter opens the chat, Escape leaves.
    static KeyBindings defaults();
    // The stored keys; an action without a readable entry keeps its defaults.
    static KeyBindings load(const Preferences &prefs);
    // load() from the device's preferences file.
    static KeyBindings stored();
    // Writes every action in one trip to the disk; false when the store could not be written.
    bool save(Preferences &prefs) const;

    const Keys &keys(GameAction a) const { return m_keys[static_cast<std::size_t>(a)]; }
    // Puts `key` (0 to empty the slot) in the action's slot.
    void setKey(GameAction a, std::size_t slot, int key);

    // The first action, in kGameActions order, that has `key`.
    std::optional<GameAction> actionFor(int key) const;
    std::optional<HexDir> directionFor(int key) const;
    // The other actions that share one of this action's keys.
    std::vector<GameAction> conflicts(GameAction a) const;
    bool hasConflicts() const;

    bool operator==(const KeyBindings &) const = default;

private:
    std::array<Keys, kGameActions.size()> m_keys{};
};

} // namespace tessalor
