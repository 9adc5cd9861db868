#include "server/match_pool.h"

#include <algorithm>

namespace tessalor {

std::optional<ModuleChoice> parseModuleId(std::string_view id)
{
    constexpr std::string_view prefix = "tessalor.";
    if (!id.starts_with(prefix))
        return std::nullopt;
    id.remove_prefix(prefix.size());
    const auto dot = id.find('.');
    if (dot == std::string_view::npos)
        return std::nullopt;
    const auto mode = gameModeByName(id.substr(0, dot));
    const auto skill = hexBotSkillByName(id.substr(dot + 1));
    if (!mode || !skill)
        return std::nullopt;
    return ModuleChoice{*mode, kBotDifficulties[static_cast<std::size_t>(*skill)]};
}

MatchPool::MatchPool(const MatchDefaults &defaults, TickStats *stats, QObject *parent)
    : QObject(parent), defaults_(defaults), stats_(stats)
{
}

ServerMatch *MatchPool::join(ClientLink *link, const std::string &moduleId, const ModuleChoice &chosen,
                             bool boostInventory, const JoinRequest &request)
{
    auto &list = matches_[{moduleId, boostInventory}];
    // Their own seat first: a player who comes back after a dropped connection finds it again.
    for (ServerMatch *m : list)
        if (m->knows(request.identity) && m->canSeat(request.identity) && m->join(link, request))
            return m;
    for (ServerMatch *m : list)
        if (m->canSeat(request.identity) && m->join(link, request))
            return m;

    ServerGameOptions options = defaults_.game;
    options.mode = chosen.mode;
    options.skill = chosen.skill;
    options.boostInventory = boostInventory;
    auto *match = new ServerMatch(moduleId, options, defaults_.timing, stats_, this);
    connect(match, &ServerMatch::emptied, this, [this, match] { _forget(match); });
    list.push_back(match);
    if (!match->join(link, request)) {
        _forget(match); // a pool set up without seats
        return nullptr;
    }
    return match;
}

void MatchPool::_forget(ServerMatch *match)
{
    for (auto &[key, list] : matches_)
        std::erase(list, match);
    match->deleteLater();
}

std::int64_t MatchPool::matchCount() const
{
    std::int64_t n = 0;
    for (const auto &[key, list] : matches_)
        n += static_cast<std::int64_t>(list.size());
    return n;
}

} // namespace tessalor
