#pragma once
// Every running match of one server process, grouped by module: where a joining player is seated.
// Matches are independent; the pool only finds, creates and deletes them.

#include "server/server_match.h"

#include <QObject>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tessalor {

// What a module id names: "tessalor.<mode>.<skill>".
struct ModuleChoice {
    GameMode mode = GameMode::conquest;
    BotDifficulty skill = BotDifficulty::novice;
};
std::optional<ModuleChoice> parseModuleId(std::string_view id);

// Options every new match of the pool gets; mode, skill and boost inventory come from the join.
struct MatchDefaults {
    ServerGameOptions game{};
    MatchTiming timing{};
};

class MatchPool : public QObject {
    Q_OBJECT

public:
    MatchPool(const MatchDefaults &defaults, TickStats *stats, QObject *parent = nullptr);

    // Seats the player in a running match of the module with a free seat (their own seat first,
    // if they have one), or in a new match. The module must be valid.
    // Everybody who picks a module meets in its matches: each player's boost handling
    // (Person::boostInventory) is their own inside the match.
    ServerMatch *join(ClientLink *link, const std::string &moduleId, const ModuleChoice &chosen, const Person &person);

    std::int64_t matchCount() const;
    // People seated in the pool's matches, per module.
    std::map<std::string, std::int64_t> peopleByModule() const;
    // Every new match gets these (see ServerMatch::setServices).
    void setAccounts(AccountCheck *accounts) { accounts_ = accounts; }

private:
    // Matches of one module.
    using Key = std::string;
    void _forget(ServerMatch *match);

    MatchDefaults defaults_;
    TickStats *stats_;
    AccountCheck *accounts_ = nullptr;
    std::map<Key, std::vector<ServerMatch *>> matches_; // children of the pool
};

} // namespace tessalor
