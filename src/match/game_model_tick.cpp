// The tick: movement, trails, capture, deaths, items.
#include "match/game_model.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tessalor {

namespace {

// (x + π) mod 2π − π with a non-negative modulo: the signed turn in [−π, π).
double wrapAngle(double x)
{
    constexpr double twoPi = 2 * std::numbers::pi;
    double m = std::fmod(x + std::numbers::pi, twoPi);
    if (m < 0)
        m += twoPi;
    return m - std::numbers::pi;
}

bool trailContains(const std::vector<Hex> &trail, Hex c)
{
    return std::find(trail.begin(), trail.end(), c) != trail.end();
}

} // namespace

void HexaGame::step(double dt)
{
    if (!_live())
        return;
    elapsed += dt;

    // Players move one after another in list (id) order, and what a move does takes effect at
    // once. So a head-on meeting is decided by that order: when two markers would each enter the
    // other's trail in the same tick, the one earlier in the list cuts first, and the other, dead
    // by then, does not move. The server and the client's prediction move players in this same
    // order. A player killed earlier in the pass is skipped when its turn comes.
    for (Player &p : players)
        if (p.alive)
            movePlayer(p, dt);

    for (Player &p : players) {
        if (p.alive || p.eliminated)
            continue;
        p.respawnTimer -= dt;
        if (p.respawnTimer <= 0)
            respawn(p);
    }

    for (Player &p : players)
        if (!p.eliminated)
            p.minesEarned = std::max(p.minesEarned, mineCredit(p));

    for (Explosion &e : explosions)
        e.age += dt;
    std::erase_if(explosions, [](const Explosion &e) { return e.age >= kExplosionLifetime; });

    if (m_options.mode == GameMode::floorIsLava)
        tickLava(dt);
    else if (m_options.mode == GameMode::kingOfHill)
        tickHill(dt);

    boosterTimer -= dt;
    if (boosterTimer <= 0) {
        boosterTimer = kBoosterPeriod;
        const auto inPlay = std::count_if(players.begin(), players.end(), [](const Player &p) { return !p.eliminated; });
        if (static_cast<std::int64_t>(boosters.size()) < inPlay)
            spawnBoosters(inPlay);
    }

    checkWin();
}

void HexaGame::updateBots()
{
    if (!_live())
        return;
    m_brain.update(*this);
}

std::int64_t HexaGame::mineCredit(const Player &p) const
{
    if (m_options.mode == GameMode::nomad)
        return (p.kills - p.killsAtDeath) / 2; // only kills since the last death count
    const std::int64_t total = board.cellCount();
    if (total <= 0)
        return 0;
    // One credit per fifth of the board.
    return static_cast<std::int64_t>(std::floor(static_cast<double>(board.countTerritory(p.id)) / static_cast<double>(total) * 5));
}

void HexaGame::steer(std::int64_t id, double angle)
{
    Player *p = player(id);
    if (!p || !p->alive)
        return;
    p->targetHeading = angle;
    p->moving = true;
}

void HexaGame::steer(std::int64_t id, HexDir d)
{
    steer(id, angleOf(d));
}

void HexaGame::stop(std::int64_t id)
{
    if (Player *p = player(id))
        p->moving = false;
}

void HexaGame::setHumanDir(HexDir d)
{
    setHumanAngle(angleOf(d));
}

void HexaGame::setHumanAngle(double angle)
{
    if (const Player *h = human())
        steer(h->id, angle);
}

void HexaGame::stopHuman()
{
    if (const Player *h = human())
        stop(h->id);
}

void HexaGame::movePlayer(Player &p, double dt)
{
    if (p.boostTime > 0)
        p.boostTime = std::max(p.boostTime - dt, 0.0);
    if (p.isHuman && !p.moving)
        return;
    const double m = p.boostTime > 0 ? 2.0 : 1.0;

    if (p.isHuman) {
        p.heading = p.targetHeading;
    } else {
        const double gap = wrapAngle(p.targetHeading - p.heading);
        const double rate = p.urgentTurn ? (p.boostTime > 0 ? 16.0 : 12.0) : 4.0;
        p.heading += gap * std::min(rate * dt, 1.0);
    }

    const QRectF b = bounds();
    const double distance = kBaseSpeed * m * dt;
    const double x = std::clamp(p.position.x() + std::cos(p.heading) * distance, b.left() + kMarginX, b.right() - kMarginX);
    const double y = std::clamp(p.position.y() + std::sin(p.heading) * distance, b.top() + kMarginY, b.bottom() - kMarginY);
    p.position = QPointF(x, y);

    collectBoosters(p);

    Hex c = pixelToHex(p.position);
    if (!board.inBounds(c))
        c = nearestInBounds(p.position);
    if (c == p.cell)
        return;
    const Hex from = p.cell;
    const Hex to = c;
    // A normal tick moves at most 9.6 px, into a neighbour; only a jump needs the cells between.
    if (hexDistance(from, to) > 1) {
        const std::vector<Hex> line = hexLine(from, to);
        for (std::size_t i = 1; i + 1 < line.size(); ++i)
            if (board.inBounds(line[i]))
                paintTrailCell(p, line[i]);
    }
    paintTrailCell(p, to);
    p.cell = to;
}

void HexaGame::collectBoosters(Player &p)
{
    for (std::size_t i = 0; i < boosters.size();) {
        const QPointF d = hexToPixel(boosters[i].cell) - p.position;
        if (d.x() * d.x() + d.y() * d.y() > kBoosterPickupSq) {
            ++i;
            continue;
        }
        boosters.erase(boosters.begin() + static_cast<std::ptrdiff_t>(i));
        if (keepsBoosters(p) && p.boostTime > 0)
            p.storedBoosts += 1;
        else
            p.boostTime += kBoostPerBooster;
    }
}

Hex HexaGame::nearestInBounds(QPointF point) const
{
    const Hex c = pixelToHex(point);
    if (board.inBounds(c))
        return c;
    const auto [col, row] = axialToOffset(c);
    return board.offsetToAxial(std::clamp<std::int64_t>(col, 0, board.cols - 1),
                               std::clamp<std::int64_t>(row, 0, board.rows - 1));
}

std::vector<Hex> HexaGame::hexLine(Hex a, Hex b)
{
    // As many steps as the true hex distance (all three axial differences), so every cell of the
    // line touches the next and a long step cannot pass through a trail without cutting it.
    const std::int64_t n = hexDistance(a, b);
    if (n == 0)
        return {a};
    std::vector<Hex> line;
    line.reserve(static_cast<std::size_t>(n + 1));
    for (std::int64_t i = 0; i <= n; ++i) {
        const double t = static_cast<double>(i) / static_cast<double>(n);
        line.push_back(hexRound(FractionalHex{static_cast<double>(a.q) + static_cast<double>(b.q - a.q) * t,
                                              static_cast<double>(a.r) + static_cast<double>(b.r - a.r) * t}));
    }
    return line;
}

void HexaGame::paintTrailCell(Player &p, Hex c)
{
    // A player killed earlier in this move (a mine on a skipped cell) paints nothing more.
    if (!p.alive || !board.inBounds(c))
        return;

    if (elapsed >= kOpeningGrace) {
        // Trails are cut wherever they lie, on lava as well: lava does not burn the trails it
        // reaches, so a marker that enters a trail cell under lava cuts that trail, and only then
        // is consumed by the lava (at the end of the tick, tickLava).
        for (std::size_t i = 0; i < mines.size(); ++i) {
            if (mines[i].ownerId != p.id && mines[i].triggers(c) && !allied(mines[i].ownerId, p.id)) {
                detonateMine(i, p);
                return;
            }
        }
        for (Player &q : players) {
            if (&q == &p || !q.alive || q.eliminated || _allied(p, q))
                continue;
            if (trailContains(q.trail, c))
                kill(q, p, q.name + QStringLiteral("'s tail crossed by ") + p.name);
        }
    }

    if (m_options.mode == GameMode::nomad) {
        if (p.trail.empty() || p.trail.back() != c)
            p.trail.push_back(c);
        const std::size_t limit = static_cast<std::size_t>(std::max<std::int64_t>(m_options.nomadTailLength, 0));
        if (p.trail.size() > limit)
            p.trail.erase(p.trail.begin(), p.trail.begin() + static_cast<std::ptrdiff_t>(p.trail.size() - limit));
        p.outside = true;
        return;
    }

    const bool own = board.owner(c) == p.id;
    if (p.outside && own && !trailContains(p.trail, c)) {
        capture(p);
        p.trail.clear();
        p.outside = false;
    } else if (own) {
        p.outside = false;
    } else {
        // Crossing one's own trail is harmless; the cell is simply listed again.
        p.trail.push_back(c);
        p.outside = true;
    }
}

void HexaGame::capture(Player &p)
{
    std::vector<std::int64_t> &trail = m_trailIndexScratch;
    trail.clear();
    for (const Hex h : p.trail) {
        const std::int64_t i = board.cellIndex(h);
        if (i >= 0)
            trail.push_back(i);
    }
    board.markOutside(p.id, trail);

    // Ascending cell indices (row by row), so membership below is a binary search.
    std::vector<std::int64_t> &captured = m_capturedScratch;
    captured.clear();
    std::vector<std::int64_t> &lost = m_lostScratch;
    lost.clear();
    const std::int64_t total = board.cellCount();
    for (std::int64_t i = 0; i < total; ++i) {
        const std::int64_t e = board.cells[static_cast<std::size_t>(i)];
        if (e == p.id || board.isMarkedOutside(i))
            continue;
        // Lava erases land and is never taken back, not even as a trail cell.
        if (lavaMask[static_cast<std::size_t>(i)] != 0)
            continue;
        // An ally's land is never taken: allies can share a border.
        if (e >= 0 && m_alliances && allied(e, p.id))
            continue;
        if (e >= 0 && std::find(lost.begin(), lost.end(), e) == lost.end())
            lost.push_back(e);
        captured.push_back(i);
        board.setOwnerIndex(i, p.id);
    }
    p.capturedHexes += static_cast<std::int64_t>(captured.size());

    const auto isCaptured = [&](Hex h) {
        const std::int64_t i = board.cellIndex(h);
        return i >= 0 && std::binary_search(captured.begin(), captured.end(), i);
    };
    const QString encircled = QStringLiteral("encircled by ") + p.name;
    std::vector<std::int64_t> &killed = m_killedScratch;
    killed.clear();

    for (const std::int64_t e : lost) {
        if (e < 0 || e >= static_cast<std::int64_t>(players.size()))
            continue;
        Player &v = players[static_cast<std::size_t>(e)];
        if (v.eliminated || !v.alive || board.countTerritory(e) != 0)
            continue;
        kill(v, p, encircled);
        killed.push_back(v.id);
    }
    // Whoever stands on a captured cell dies, on a cell the closing loop itself runs through as
    // much as inside it: a marker standing still on a trail cell is encircled when that trail
    // comes home. (Players are looked at in list order; the capturer is never among them.)
    for (Player &q : players) {
        if (&q == &p || !q.alive || q.eliminated || _allied(p, q))
            continue;
        if (isCaptured(q.cell)) {
            kill(q, p, encircled);
            killed.push_back(q.id);
        }
    }
    if (m_options.mode == GameMode::captureFlag) {
        for (Player &q : players) {
            if (&q == &p || q.eliminated || _allied(p, q))
                continue;
            if (!isCaptured(q.flagCell))
                continue;
            // One victim, one kill: an owner this capture has just killed is eliminated without
            // a second credit (no second kill, no double-kill boost).
            const bool killedHere = std::find(m_killedScratch.begin(), m_killedScratch.end(), q.id) != m_killedScratch.end();
            eliminate(q, killedHere ? nullptr : &p, q.name + QStringLiteral("'s flag land captured by ") + p.name);
        }
    }
    checkSeverance();
}

void HexaGame::checkSeverance()
{
    for (const Player &p : players)
        checkSeveranceFor(p.id);
}

void HexaGame::checkSeveranceFor(std::int64_t id)
{
    if (id < 0 || id >= static_cast<std::int64_t>(players.size()))
        return;
    const Player &p = players[static_cast<std::size_t>(id)];
    if (!p.alive || p.eliminated)
        return;
    const std::int64_t owned = board.countTerritory(id);
    if (owned == 0 || board.owner(p.cell) != id)
        return;
    if (board.connectedCount(p.cell, id) >= owned)
        return;
    // Land cut off from the region its owner stands on is lost; nobody is credited.
    const std::int64_t total = board.cellCount();
    for (std::int64_t i = 0; i < total; ++i)
        if (board.cells[static_cast<std::size_t>(i)] == id && !board.isMarkedOutside(i))
            board.setOwnerIndex(i, -1);
}

std::int64_t HexaGame::_dropLand(std::int64_t id)
{
    std::int64_t k = 0;
    if (board.countTerritory(id) == 0)
        return 0;
    const std::int64_t total = board.cellCount();
    for (std::int64_t i = 0; i < total; ++i) {
        if (board.cells[static_cast<std::size_t>(i)] == id) {
            board.setOwnerIndex(i, -1);
            ++k;
        }
    }
    return k;
}

void HexaGame::_creditKill(Player &killer, std::int64_t victimCells)
{
    killer.kills += 1;
    killer.killScore += victimCells;
    killer.recentKills.push_back(elapsed);
    std::erase_if(killer.recentKills, [&](double t) { return elapsed - t > kDoubleKillWindow; });
    if (killer.recentKills.size() >= 2) {
        killer.boostTime = std::max(killer.boostTime, kDoubleKillBoost);
        killer.recentKills.clear();
    }
}

void HexaGame::kill(Player &victim, Player &killer, const QString &cause)
{
    if (!victim.alive || victim.eliminated)
        return;
    if (m_options.mode == GameMode::elimination) {
        eliminate(victim, &killer, cause);
        return;
    }
    victim.alive = false;
    victim.deathCause = cause;
    const std::int64_t k = _dropLand(victim.id);
    victim.trail.clear();
    clearMines(victim.id);
    victim.respawnTimer = kRespawnDelay;
    _creditKill(killer, k);
}

void HexaGame::eliminate(Player &victim, Player *killer, const QString &cause)
{
    victim.eliminated = true;
    victim.alive = false;
    victim.deathCause = cause;
    victim.respawnTimer = 0;
    const std::int64_t k = _dropLand(victim.id);
    victim.trail.clear();
    clearMines(victim.id);
    if (killer)
        _creditKill(*killer, k);
}

void HexaGame::clearMines(std::int64_t id)
{
    std::erase_if(mines, [id](const Landmine &m) { return m.ownerId == id; });
    if (id < 0 || id >= static_cast<std::int64_t>(players.size()))
        return;
    Player &p = players[static_cast<std::size_t>(id)];
    p.minesPlaced = 0;
    p.minesEarned = 0;
    p.storedBoosts = 0;
    // Credits lost are lost for good: in Nomad they grow again from the kills made from now on.
    p.killsAtDeath = p.kills;
}

void HexaGame::respawn(Player &p)
{
    Hex c;
    const std::int64_t flagOwner = board.owner(p.flagCell);
    if (m_options.mode == GameMode::captureFlag && board.inBounds(p.flagCell) && (flagOwner == -1 || flagOwner == p.id))
        c = p.flagCell;
    else
        c = findOpenSpawn();

    const std::int64_t o = board.owner(c);
    if (!board.inBounds(c) || (o >= 0 && o != p.id) || (m_options.mode == GameMode::floorIsLava && isLava(c))) {
        eliminate(p, nullptr, QStringLiteral("no room to spawn"));
        return;
    }
    claimSpawnLand(c, p.id);

    p.position = hexToPixel(c);
    p.cell = c;
    p.heading = p.targetHeading = randomAngle();
    p.alive = true;
    p.moving = !p.isHuman;
    p.outside = false;
    p.trail.clear();
    p.boostTime = 0;
    p.recentKills.clear();
    p.deathCause.reset();
    p.respawnTimer = 0;
    m_brain.forget(p.id);
}

bool HexaGame::useBoost(std::int64_t id)
{
    Player *pp = player(id);
    if (!pp)
        return false;
    Player &p = *pp;
    if (!keepsBoosters(p) || p.storedBoosts <= 0 || !p.alive)
        return false;
    p.storedBoosts -= 1;
    p.boostTime += kBoostPerBooster;
    return true;
}

bool HexaGame::placeMine(std::int64_t id)
{
    Player *pp = player(id);
    if (!pp)
        return false;
    Player &p = *pp;
    if (!p.alive || p.eliminated || p.minesAvailable() < 1)
        return false;
    if (m_options.mode != GameMode::nomad && board.owner(p.cell) != p.id)
        return false;
    if (std::any_of(mines.begin(), mines.end(), [&](const Landmine &m) { return m.cell == p.cell; }))
        return false;
    mines.emplace_back(p.cell, p.id);
    p.minesPlaced += 1;
    return true;
}

void HexaGame::detonateMine(std::size_t mineIndex, Player &victim)
{
    if (mineIndex >= mines.size() || players.empty())
        return;
    const Landmine mine = mines[mineIndex];
    mines.erase(mines.begin() + static_cast<std::ptrdiff_t>(mineIndex));
    explosions.push_back(Explosion{mine.cell, 0.0});
    Player *owner = &players.front();
    if (mine.ownerId >= 0 && mine.ownerId < static_cast<std::int64_t>(players.size()))
        owner = &players[static_cast<std::size_t>(mine.ownerId)];
    // The credit goes back to the owner whatever happens to the victim.
    owner->minesPlaced = std::max<std::int64_t>(owner->minesPlaced - 1, 0);
    kill(victim, *owner, victim.name + QStringLiteral(" hit a landmine by ") + owner->name);
}

} // namespace tessalor
