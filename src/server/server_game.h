#pragma once
// One match of the rules library as the game server plays it: every seat starts as a bot, people
// take bots' seats, and their commands go to the match by player id. The match runs under the
// server policy (the mode's own end, and the time limit); alliances are the match's own.

#include "match/game_model.h"
#include "sim/hex_settings.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <set>
#include <utility>

namespace tessalor {

struct ServerGameOptions {
    GameMode mode = GameMode::conquest;
    BotDifficulty skill = BotDifficulty::novice;
    std::int64_t cols = 60;
    std::int64_t rows = 45;
    std::int64_t seats = 10;       // players on the board, people and bots together
    bool boostInventory = false;   // boosters picked up while boosting are kept for later
    double timeLimit = 600;        // seconds of match time; 0: none
    std::optional<std::uint64_t> seed{};
    // A room's rules (lava rate, hill times, nomad tail and kills); the defaults when absent.
    std::optional<HexSettings> rules{};
};

class ServerGame {
public:
    explicit ServerGame(const ServerGameOptions &options);

    const HexaGame &game() const { return game_; }
    const ServerGameOptions &options() const { return options_; }

    // A person takes a bot's seat (the bot gives it up); answers the player id, or none when every
    // seat is held by a person or the match is over.
    std::optional<std::int64_t> seatPerson(const QString &name, std::optional<bool> boostInventory = {});
    // A person who left for good: the marker leaves the board and the seat is not handed on.
    void removePerson(std::int64_t id);
    std::int64_t freeSeats() const;
    bool isPerson(std::int64_t id) const;

    void steer(std::int64_t id, double angle);
    void stop(std::int64_t id);
    void useBoost(std::int64_t id);
    void placeMine(std::int64_t id);
    // `id` asks `target` for an alliance (flag true) or withdraws (false); allied when both asked.
    void setAlly(std::int64_t id, std::int64_t target, bool flag);
    bool asked(std::int64_t from, std::int64_t to) const;

    // One fixed step of the match, and the bots' decisions (every 33 ms in solo play).
    void step(double dt);
    void updateBots();
    // Ends the match now, the leader winning (as when the time runs out).
    void endNow() { game_.endNow(); }

    // Cells whose owner changed since the last call, in no order and possibly repeated; `all` is
    // set when too many changed to log and every cell must be taken as changed.
    std::vector<std::int64_t> takeOwnerChanges(bool &all);

    bool over() const { return game_.over; }
    const std::optional<QString> &winner() const { return game_.winner; }
    std::int64_t winnerId() const { return game_.winnerId; }

private:
    ServerGameOptions options_;
    HexaGame game_;
};

} // namespace tessalor
