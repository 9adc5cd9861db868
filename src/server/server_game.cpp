/*
 * Runs one match in which bots hold the seats until people take them over. Seating a person gives
 * an id, and steering, boosts and mines are passed to the simulation only while that id belongs to
 * a person still in the match. Time moves only when the owner calls step, and bots decide only in
 * updateBots, so both have to be called regularly. Changed cells are collected with
 * takeOwnerChanges.
 */
#include "server/server_game.h"

#include <algorithm>

namespace tessalor {

namespace {

MatchOptions matchOptions(const ServerGameOptions &o)
{
    // The rules, if given, only lay the base; the fields set below replace whatever they chose.
    MatchOptions m = o.rules ? MatchOptions::fromSettings(*o.rules, {o.cols, o.rows}) : MatchOptions{};
    m.mode = o.mode;
    m.cols = o.cols;
    m.rows = o.rows;
    m.policy = MatchPolicy::server;
    m.botDifficulty = o.skill;
    m.boostInventory = o.boostInventory;
    m.timeLimitSeconds = o.timeLimit;
    return m;
}

} // namespace

ServerGame::ServerGame(const ServerGameOptions &options)
    : options_(options), game_(matchOptions(options), options.seed)
{
    // Every seat starts as a bot; people take bots' seats as they come.
    game_.addBots(std::max<std::int64_t>(options.seats, 0));
    // Must follow addBots, as the number passed is the count of players: 12 seats give 12.
    game_.spawnBoosters(static_cast<std::int64_t>(game_.players.size()));
    game_.running = true;
}

std::optional<std::int64_t> ServerGame::seatPerson(const QString &name, std::optional<bool> boostInventory)
{
    if (game_.over)
        return std::nullopt;
    // The bot that has the least to lose gives its seat up: alive, fewest cells.
    const Player *seat = nullptr;
    for (const Player &p : game_.players) {
        if (p.isHuman || p.eliminated || p.left)
            continue;
        // Strictly fewer, so a tie goes to the earlier seat: with 40, 12 and 12 cells the second
        // one is taken.
        if (!seat || game_.board.countTerritory(p.id) < game_.board.countTerritory(seat->id))
            seat = &p;
    }
    if (!seat || !game_.seatPerson(seat->id, name))
        return std::nullopt;
    const std::int64_t id = seat->id;
    // Each person keeps boosters their own way; the seat's bot followed the match's.
    if (boostInventory)
        game_.player(id)->boostInventory = boostInventory;
    return id;
}

void ServerGame::removePerson(std::int64_t id)
{
    Player *p = game_.player(id);
    if (!p || !p->isHuman)
        return;
    // Read before removal, which can change it. Someone already eliminated keeps the cause of
    // death they had.
    const bool wasInPlay = !p->eliminated;
    game_.removePlayer(id);
    if (wasInPlay)
        p->deathCause = p->name + QStringLiteral(" left the match");
    // Gone for good: no longer one of the people the match waits for.
    p->isHuman = false;
}

std::int64_t ServerGame::freeSeats() const
{
    if (game_.over)
        return 0;
    // The same test as in seatPerson; the two must stay in step, or seats would be reported that
    // nobody can get.
    return std::count_if(game_.players.begin(), game_.players.end(),
                         [](const Player &p) { return !p.isHuman && !p.eliminated && !p.left; });
}

bool ServerGame::isPerson(std::int64_t id) const
{
    const Player *p = game_.player(id);
    // Eliminated people still count, as long as they have not left.
    return p && p->isHuman && !p->left;
}

bool ServerGame::asked(std::int64_t from, std::int64_t to) const
{
    const Player *p = game_.player(from);
    // One direction only: whether from has asked to, not the reverse.
    return p && std::find(p->allyAsks.begin(), p->allyAsks.end(), to) != p->allyAsks.end();
}

void ServerGame::steer(std::int64_t id, double angle)
{
    if (isPerson(id) && !game_.over)
        game_.steer(id, angle);
}

void ServerGame::stop(std::int64_t id)
{
    // Unlike the other inputs, stopping is also passed on after the match is over.
    if (isPerson(id))
        game_.stop(id);
}

void ServerGame::useBoost(std::int64_t id)
{
    if (isPerson(id) && !game_.over)
        game_.useBoost(id);
}

void ServerGame::placeMine(std::int64_t id)
{
    if (isPerson(id) && !game_.over)
        game_.placeMine(id);
}

void ServerGame::setAlly(std::int64_t id, std::int64_t target, bool flag)
{
    const Player *other = game_.player(target);
    if (!other || other->left)
        return;
    game_.setAlly(id, target, flag);
}

void ServerGame::step(double dt)
{
    game_.step(dt);
}

void ServerGame::updateBots()
{
    game_.updateBots();
}

std::vector<std::int64_t> ServerGame::takeOwnerChanges(bool &all)
{
    // Read before the cells are taken, so that flag and cells describe the same batch.
    all = game_.board.allChanged;
    return game_.board.takeChangedCells();
}

} // namespace tessalor
