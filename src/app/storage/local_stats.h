#pragma once
// Running totals of the player's solo matches on this device, one set per bot difficulty, kept in
// the preferences store under "local_" + difficulty + "_" + field. Nothing here leaves the device.

#include <QString>

#include <cstdint>
#include <utility>
#include <vector>

namespace tessalor {

class Preferences;
struct LocalStats;

// Exactly three entries, in the order "novice", "seasoned", "elite".
using LocalStatsByDifficulty = std::vector<std::pair<QString, LocalStats>>;

struct LocalStats {
    std::int64_t wins{};
    std::int64_t games{};     // finished matches only
    std::int64_t kills{};
    std::int64_t killscore{}; // cells erased by killing their owners
    std::int64_t hexes{};     // cells captured
    std::int64_t duration{};  // whole seconds of match time

    friend bool operator==(const LocalStats &, const LocalStats &) = default;

    // Adds one match's figures to the totals of `difficulty` ("novice", "seasoned" or "elite").
    // `duration` is already rounded to whole seconds. A match left (not finished) without a kill,
    // a captured cell or a second of play is not recorded at all. The changed totals are written
    // together, with one trip to the disk; if the store fails, the match is dropped without a
    // word and no total changes. Opens the default store when `store` is null.
    static void record(bool finished, int duration, int hexes, int killscore, int kills,
                       const QString &difficulty, bool won, Preferences *store = nullptr);

    // All three sets of totals; a total never written reads as 0.
    static LocalStatsByDifficulty loadAll(Preferences *store = nullptr);

private:
    static QString _key(const QString &difficulty, const QString &field);
    static LocalStats _read(const Preferences &store, const QString &difficulty);
};

} // namespace tessalor
