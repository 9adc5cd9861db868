// Mode rules: lava, hill, and the end of a match.
#include "match/game_model.h"

#include <algorithm>
#include <cmath>

namespace tessalor {

// Cells off the board count as no lava: their index is negative, and the test on it must come
// before the mask lookup.
bool HexaGame::isLava(Hex h) const
{
    const std::int64_t i = board.cellIndex(h);
    return i >= 0 && lavaMask[static_cast<std::size_t>(i)] != 0;
}

// The callback cannot end the walk early, so once a lava cell is found the flag merely spares the
// remaining lookups.
bool HexaGame::nearLava(Hex c, std::int64_t radius) const
{
    if (lavaCells.empty())
        return false;
    bool found = false;
    forEachInRange(c, radius, [&](Hex h) {
        if (!found && isLava(h))
            found = true;
    });
    return found;
}

// Reads the field made by rebuildLavaField. Without a field every cell is kLavaFar; with one, a
// cell off the board gives 0, the same as standing in lava.
std::int64_t HexaGame::lavaDistAt(Hex c) const
{
    if (!lavaDist)
        return kLavaFar;
    const std::int64_t i = board.cellIndex(c);
    return i < 0 ? 0 : (*lavaDist)[static_cast<std::size_t>(i)];
}

Hex HexaGame::hillCentre() const
{
    return board.offsetToAxial(board.cols / 2, board.rows / 2);
}

void HexaGame::buildHill()
{
    const Hex centre = hillCentre();
    // Nine percent of the shorter side, rounded, and at least 2: a 100 by 60 board gives 5.4, so
    // 5, while a 20 by 20 board gives 1.8, so 2.
    const auto radius = std::max<std::int64_t>(
        static_cast<std::int64_t>(std::round(static_cast<double>(std::min(board.cols, board.rows)) * 0.09)), 2);
    forEachInRange(centre, radius, [&](Hex h) {
        if (board.inBounds(h))
            hillCells.insert(h);
    });
}

// Lava starts as the border ring, then spreads by random draws from the frontier, the lava cells
// that still have a neighbour to burn. Players are burned last, so they are tested against the
// lava as it stands after this tick's spread.
void HexaGame::tickLava(double dt)
{
    if (elapsed < kLavaStart)
        return;
    const std::int64_t cols = board.cols;
    const std::int64_t rows = board.rows;

    if (lavaCells.empty()) {
        // The whole border ring at once. Land on it keeps its owner; whoever stands on it burns below.
        const auto seed = [&](std::int64_t col, std::int64_t row) {
            lavaCells.insert(board.offsetToAxial(col, row));
            lavaMask[static_cast<std::size_t>(col + row * cols)] = 1;
        };
        for (std::int64_t col = 0; col < cols; ++col) {
            seed(col, 0);
            seed(col, rows - 1);
        }
        // The corners come up in both loops; marking them a second time changes nothing.
        for (std::int64_t row = 0; row < rows; ++row) {
            seed(0, row);
            seed(cols - 1, row);
        }
        lavaDirty = true;
    }

    // Scaled by dt, so the pace hardly depends on tick length. With lavaRate 1 and dt 0.05 the
    // rate is 0.004, which makes each draw 0.0072 at the centre and 0.004 in the corner at column
    // 0, row 0.
    const double rate = m_options.lavaRate * 0.08 * dt;
    const double cx = static_cast<double>(cols) / 2;
    const double cy = static_cast<double>(rows) / 2;
    const double g = cx + cy;
    // An empty frontier is refilled from all lava cells, as happens right after the border ring is
    // laid. The pass below then drops those with nothing left to burn.
    if (lavaFrontier.empty())
        for (const Hex h : lavaCells)
            lavaFrontier.push_back(board.cellIndex(h));

    // Cells drawn this tick are flagged 2 in lavaMask until the pass ends: not lava yet (so they
    // keep their frontier neighbours alive), but they get no further draws.
    constexpr std::uint8_t kPending = 2;
    std::vector<std::int64_t> &fresh = lavaQueue;
    fresh.clear();
    std::size_t kept = 0;
    for (std::size_t k = 0; k < lavaFrontier.size(); ++k) {
        const std::int64_t f = lavaFrontier[k];
        const std::int64_t col = f % cols;
        const std::int64_t row = f / cols;
        // Neighbour offsets depend on whether the row is odd or even; they are stored as six pairs
        // of column and row steps.
        const auto &delta = board.nbrDelta[static_cast<std::size_t>(row & 1)];
        bool open = false;
        for (std::size_t d = 0; d < 12; d += 2) {
            const std::int64_t nc = col + delta[d];
            const std::int64_t nr = row + delta[d + 1];
            if (nc < 0 || nc >= cols || nr < 0 || nr >= rows)
                continue;
            const std::size_t n = static_cast<std::size_t>(nc + nr * cols);
            if (lavaMask[n] == 1)
                continue;
            open = true;
            if (lavaMask[n] == kPending)
                continue;
            // Faster towards the centre: 1.8 × there, 1.0 × in the corners.
            const double norm = (std::abs(static_cast<double>(nc) - cx) + std::abs(static_cast<double>(nr) - cy)) / g;
            const double chance = std::clamp(((1 - norm) * 0.8 + 1) * rate, 0.0, 1.0);
            if (randomUnit() < chance) {
                lavaMask[n] = kPending;
                fresh.push_back(static_cast<std::int64_t>(n));
            }
        }
        // The frontier is compacted in place. kept never exceeds k, so a write cannot overwrite an
        // entry that is still to be read.
        if (open)
            lavaFrontier[kept++] = f;
    }
    lavaFrontier.resize(kept);

    if (!fresh.empty()) {
        // New lava joins the frontier only after the scan, so the front advances at most one cell
        // per tick. Unlike the border ring, these cells lose their owner.
        for (const std::int64_t n : fresh) {
            lavaMask[static_cast<std::size_t>(n)] = 1;
            lavaCells.insert(board.cellAt(n));
            lavaFrontier.push_back(n);
            board.setOwnerIndex(n, -1);
        }
        lavaDirty = true;
        std::erase_if(boosters, [&](const Booster &b) { return isLava(b.cell); });
    }
    // The lava queue doubles as this tick's scratch list; the distance field refills it anyway.
    fresh.clear();

    for (Player &p : players)
        if (p.alive && !p.eliminated && isLava(p.cell))
            eliminate(p, nullptr, p.name + QStringLiteral(" consumed by lava"));
}

void HexaGame::tickHill(double dt)
{
    if (hillCells.empty())
        return;
    // -2 means no cell has been looked at yet, -1 that nobody holds the hill. Owners 3, 3, 3 give
    // 3; a single unowned cell or a second owner gives -1.
    std::int64_t holder = -2;
    for (const Hex h : hillCells) {
        const std::int64_t o = board.owner(h);
        if (o < 0 || (holder != -2 && o != holder)) {
            holder = -1;
            break;
        }
        holder = o;
    }
    // The owner id is used as an index into players, so it is checked against the list size first.
    if (holder >= 0 && (holder >= static_cast<std::int64_t>(players.size())
                        || players[static_cast<std::size_t>(holder)].eliminated))
        holder = -1;
    if (holder < 0)
        holder = -1;

    // Any change of holder, even to nobody, restarts the clock: the hold must be unbroken. During
    // the grace period the holder is tracked but gathers no time.
    if (holder != hillHolder) {
        hillHolder = holder;
        hillHeld = 0;
    }
    if (hillHolder == -1 || elapsed < m_options.hillGraceSeconds)
        return;
    hillHeld += dt;
    if (hillHeld >= m_options.hillHoldSeconds) {
        over = true;
        winner = players[static_cast<std::size_t>(hillHolder)].name;
        winnerId = hillHolder;
    }
}

void HexaGame::checkWin()
{
    // A result is final: the hill may have decided the match earlier in this same tick, and a
    // human who falls in that tick must not hand the win to somebody else.
    if (over)
        return;
    if (m_options.mode == GameMode::nomad) {
        for (const Player &p : players) {
            if (p.kills >= m_options.nomadKillTarget) {
                over = true;
                winner = p.name;
                winnerId = p.id;
                return;
            }
        }
    }

    // Solo play: the match is the human's; once it is out the bots have won.
    const Player *h = m_options.policy == MatchPolicy::solo ? human() : nullptr;
    if (h && h->eliminated && elapsed > 1) {
        over = true;
        winner.reset();
        // The first bot in list order that is still in play is named the winner, whatever its land
        // or kills.
        for (const Player &p : players) {
            if (!p.eliminated && !p.isHuman) {
                winner = p.name;
                winnerId = p.id;
                break;
            }
        }
        return;
    }

    const Player *survivor = nullptr;
    std::int64_t survivors = 0;
    // Players waiting to respawn are not eliminated, so they still count as survivors and keep the
    // match open.
    for (const Player &p : players) {
        if (!p.eliminated) {
            if (++survivors == 1)
                survivor = &p;
        }
    }
    if (survivors >= 2 || elapsed <= 1) {
        _endAtTimeLimit();
        return;
    }
    over = true;
    winner = survivor ? std::optional<QString>(survivor->name) : std::nullopt;
    winnerId = survivor ? survivor->id : -1;
}

void HexaGame::_endAtTimeLimit()
{
    // Only server matches have a time limit, and a limit of zero or less means none.
    if (m_options.policy != MatchPolicy::server || m_options.timeLimitSeconds <= 0 || elapsed < m_options.timeLimitSeconds)
        return;
    _endWithLeader();
}

void HexaGame::endNow()
{
    if (!over)
        _endWithLeader();
}

void HexaGame::_endWithLeader()
{
    // The leader wins: most land (most kills in Nomad, where nobody owns land); the first in the
    // list on a tie.
    const Player *leader = nullptr;
    // Starting below zero lets a player with score 0 lead. The strict comparison keeps the earlier
    // player on a tie: with 4, 7, 7 the second player wins.
    std::int64_t best = -1;
    for (const Player &p : players) {
        if (p.eliminated)
            continue;
        const std::int64_t score = m_options.mode == GameMode::nomad ? p.kills : board.countTerritory(p.id);
        if (score > best) {
            best = score;
            leader = &p;
        }
    }
    over = true;
    winner = leader ? std::optional<QString>(leader->name) : std::nullopt;
    winnerId = leader ? leader->id : -1;
}

// Breadth-first search from all lava cells at once, giving each cell its step count to the nearest
// lava.
void HexaGame::rebuildLavaField()
{
    if (m_options.mode != GameMode::floorIsLava || lavaCells.empty()) {
        lavaDist.reset();
        return;
    }
    // The first field is built at once; later ones wait until the lava has changed and the
    // interval has passed, so distances may lag behind the mask.
    if (lavaDist && (!lavaDirty || elapsed - lastLavaRebuild < kLavaRebuildInterval))
        return;
    lastLavaRebuild = elapsed;
    lavaDirty = false;
    lavaVersion += 1;

    // Reuse the storage of the previous field: take it back from lavaDist if it is there.
    if (lavaDist)
        lavaDistBuffer.swap(*lavaDist);
    lavaDist.reset();
    const std::int64_t cols = board.cols;
    const std::int64_t rows = board.rows;
    lavaDistBuffer.assign(static_cast<std::size_t>(board.cellCount()), kLavaFar);
    lavaQueue.clear();
    for (std::size_t i = 0; i < lavaMask.size(); ++i) {
        if (lavaMask[i] && lavaDistBuffer[i] != 0) {
            lavaDistBuffer[i] = 0;
            lavaQueue.push_back(static_cast<std::int64_t>(i));
        }
    }
    // The queue grows while it is read, hence the index and the size check on every round.
    for (std::size_t head = 0; head < lavaQueue.size(); ++head) {
        const std::int64_t i = lavaQueue[head];
        const std::int64_t d = lavaDistBuffer[static_cast<std::size_t>(i)];
        // Cells at distance 14 are recorded but not expanded, so anything farther keeps kLavaFar.
        if (d >= 14)
            continue;
        const std::int64_t col = i % cols;
        const std::int64_t row = i / cols;
        const auto &delta = board.nbrDelta[static_cast<std::size_t>(row & 1)];
        for (std::size_t k = 0; k < 12; k += 2) {
            const std::int64_t nc = col + delta[k];
            const std::int64_t nr = row + delta[k + 1];
            if (nc < 0 || nc >= cols || nr < 0 || nr >= rows)
                continue;
            std::int64_t &v = lavaDistBuffer[static_cast<std::size_t>(nc + nr * cols)];
            if (v > d + 1) {
                v = d + 1;
                lavaQueue.push_back(nc + nr * cols);
            }
        }
    }
    lavaDist = std::move(lavaDistBuffer);
    lavaDistBuffer = {};
}

} // namespace tessalor
