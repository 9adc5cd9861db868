#include "server/server_game.h"

#include <algorithm>

namespace tessalor {

ServerGame::ServerGame(const ServerGameOptions &options)
    : options_(options),
      game_(GameBoard(options.cols, options.rows), options.skill, QString(), options.mode,
            std::max<std::int64_t>(options.seats - 1, 0), options.seed)
{
    // The solo set-up puts a human in seat 0; on the server every seat starts as a bot.
    const std::vector<QString> names = game_.pickBotNames(static_cast<std::int64_t>(game_.players.size()));
    Player &first = game_.players.front();
    first.isHuman = false;
    first.moving = true;
    first.difficulty = options.skill;
    first.name = names.back();
    game_.boostInventory = options.boostInventory;
    game_.running = true;
}

Player *ServerGame::_player(std::int64_t id)
{
    if (id < 0 || id >= static_cast<std::int64_t>(game_.players.size()))
        return nullptr;
    return &game_.players[static_cast<std::size_t>(id)];
}

std::optional<std::int64_t> ServerGame::seatPerson(const QString &name)
{
    if (game_.over)
        return std::nullopt;
    // The bot that has the least to lose gives its seat up: alive, fewest cells.
    Player *seat = nullptr;
    for (Player &p : game_.players) {
        if (p.isHuman || p.eliminated || left_.contains(p.id))
            continue;
        if (!seat || game_.board.countTerritory(p.id) < game_.board.countTerritory(seat->id))
            seat = &p;
    }
    if (!seat)
        return std::nullopt;
    seat->isHuman = true;
    seat->name = name;
    seat->moving = false;
    seat->targetHeading = seat->heading;
    seat->urgentTurn = false;
    return seat->id;
}

void ServerGame::removePerson(std::int64_t id)
{
    Player *p = _player(id);
    if (!p || !p->isHuman)
        return;
    left_.insert(id);
    std::erase_if(allyAsks_, [id](const auto &a) { return a.first == id || a.second == id; });
    if (!p->eliminated)
        game_.eliminate(*p, nullptr, p->name + QStringLiteral(" left the match"));
    // Gone for good: no longer one of the people the match waits for.
    p->isHuman = false;
}

std::int64_t ServerGame::freeSeats() const
{
    if (game_.over)
        return 0;
    return std::count_if(game_.players.begin(), game_.players.end(), [this](const Player &p) {
        return !p.isHuman && !p.eliminated && !left_.contains(p.id);
    });
}

bool ServerGame::isPerson(std::int64_t id) const
{
    return id >= 0 && id < static_cast<std::int64_t>(game_.players.size())
           && game_.players[static_cast<std::size_t>(id)].isHuman && !left_.contains(id);
}

void ServerGame::steer(std::int64_t id, double angle)
{
    Player *p = _player(id);
    if (!p || !p->isHuman || !p->alive || game_.over)
        return;
    p->targetHeading = angle;
    p->moving = true;
}

void ServerGame::stop(std::int64_t id)
{
    if (Player *p = _player(id); p && p->isHuman)
        p->moving = false;
}

void ServerGame::useBoost(std::int64_t id)
{
    if (Player *p = _player(id); p && p->isHuman && !game_.over)
        game_.useBoost(*p);
}

void ServerGame::placeMine(std::int64_t id)
{
    if (Player *p = _player(id); p && p->isHuman && !game_.over)
        game_.placeMine(*p);
}

void ServerGame::setAlly(std::int64_t id, std::int64_t target, bool flag)
{
    if (id == target || !_player(id) || !_player(target) || left_.contains(target))
        return;
    if (flag)
        allyAsks_.insert({id, target});
    else
        allyAsks_.erase({id, target});
}

void ServerGame::step(double dt)
{
    game_.step(dt);
    _checkTime();
}

void ServerGame::updateBots()
{
    game_.updateBots();
}

std::vector<std::int64_t> ServerGame::takeOwnerChanges(bool &all)
{
    all = game_.board.allChanged;
    return game_.board.takeChangedCells();
}

void ServerGame::_checkTime()
{
    if (game_.over || options_.timeLimit <= 0 || game_.elapsed < options_.timeLimit)
        return;
    // Time is up: the most land wins (the most kills in Nomad, where nobody holds land); a tie
    // goes to the player listed first.
    const Player *best = nullptr;
    const auto score = [this](const Player &p) {
        return game_.mode == GameMode::nomad ? p.kills : game_.board.countTerritory(p.id);
    };
    for (const Player &p : game_.players)
        if (!p.eliminated && (!best || score(p) > score(*best)))
            best = &p;
    game_.over = true;
    game_.winner = best ? std::optional<QString>(best->name) : std::nullopt;
    game_.winnerId = best ? best->id : -1;
}

} // namespace tessalor
