/*
 * Turns module ids into a mode and skill and seats players in matches listed per module id. join()
 * searches the list of that id and creates a match only when none there takes the player. A match
 * leaves the list through _forget(), once it reports itself empty or refuses its first player.
 */
#include "server/match_pool.h"

#include <algorithm>

namespace tessalor {

std::optional<ModuleChoice> parseModuleId(std::string_view id)
{
    constexpr std::string_view prefix = "tessalor.";
    if (!id.starts_with(prefix))
        return std::nullopt;
    id.remove_prefix(prefix.size());
    // "tessalor.conquest.novice" is cut into "conquest" and "novice"; any further dot stays in the
    // skill part.
    const auto dot = id.find('.');
    if (dot == std::string_view::npos)
        return std::nullopt;
    const auto mode = gameModeByName(id.substr(0, dot));
    const auto skill = hexBotSkillByName(id.substr(dot + 1));
    if (!mode || !skill)
        return std::nullopt;
    // The skill's enum value is the index here, so the table must keep the enum's order.
    return ModuleChoice{*mode, kBotDifficulties[static_cast<std::size_t>(*skill)]};
}

MatchPool::MatchPool(const MatchDefaults &defaults, TickStats *stats, QObject *parent)
    : QObject(parent), defaults_(defaults), stats_(stats)
{
}

ServerMatch *MatchPool::join(ClientLink *link, const std::string &moduleId, const ModuleChoice &chosen,
                             const Person &person)
{
    auto &list = matches_[moduleId];
    // Their own seat first: a player who comes back after a dropped connection finds it again.
    for (ServerMatch *m : list)
        if (m->knows(person.identity) && m->canSeat(person.identity) && m->join(link, person))
            return m;
    for (ServerMatch *m : list)
        if (m->canSeat(person.identity) && m->join(link, person))
            return m;

    ServerGameOptions options = defaults_.game;
    options.mode = chosen.mode;
    options.skill = chosen.skill;
    auto *match = new ServerMatch(moduleId, options, defaults_.timing, stats_, this);
    match->setServices(accounts_, {});
    connect(match, &ServerMatch::emptied, this, [this, match] { _forget(match); });
    list.push_back(match);
    if (!match->join(link, person)) {
        _forget(match); // a pool set up without seats
        return nullptr;
    }
    return match;
}

void MatchPool::_forget(ServerMatch *match)
{
    for (auto &[key, list] : matches_)
        std::erase(list, match);
    // Deletion is deferred because this usually runs inside the match's own emptied signal, and
    // the match must outlive that call.
    match->deleteLater();
}

// A module whose list has become empty gets no entry, not a zero, because entries arise only while
// counting a match.
std::map<std::string, std::int64_t> MatchPool::peopleByModule() const
{
    std::map<std::string, std::int64_t> out;
    for (const auto &[key, list] : matches_)
        for (const ServerMatch *m : list)
            out[key] += m->people();
    return out;
}

std::int64_t MatchPool::matchCount() const
{
    std::int64_t n = 0;
    for (const auto &[key, list] : matches_)
        n += static_cast<std::int64_t>(list.size());
    return n;
}

} // namespace tessalor
