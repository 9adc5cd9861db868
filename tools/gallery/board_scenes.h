#pragma once
// Fixed, seeded match states for looking at the board (gallery_board) and for timing its painter
// (bench_render): a match is played for a while with its bots, then land, tails, boosters and
// lava are laid on directly where a short match would not have them yet.

#include "match/game_model.h"

#include <QLineF>

#include <algorithm>
#include <memory>
#include <random>

namespace tessalor::scenes {

inline std::unique_ptr<HexaGame> newMatch(std::int64_t cols, std::int64_t rows, GameMode mode, std::int64_t bots,
                                          std::uint64_t seed)
{
    auto g = std::make_unique<HexaGame>(MatchOptions{.mode = mode, .cols = cols, .rows = rows, .botDifficulty = BotDifficulty::seasoned}, QStringLiteral("You"), bots, seed);
    g->running = true;
    return g;
}

// Plays `seconds` of match time at 60 steps per second, the bots deciding every other step.
inline void play(HexaGame &g, double seconds)
{
    const int steps = static_cast<int>(seconds * 60);
    for (int i = 0; i < steps && !g.over; ++i) {
        g.step(1.0 / 60.0);
        if (i % 2 == 0)
            g.updateBots();
    }
}

// Every living player takes the free cells within `radius` of its cell.
inline void growLand(HexaGame &g, std::int64_t radius)
{
    for (const Player &p : g.players) {
        if (!p.alive)
            continue;
        forEachInRange(p.cell, radius, [&](Hex h) {
            if (g.board.owner(h) == -1)
                g.board.setOwner(h, p.id);
        });
    }
}

// Sends `p` out of its land on a wandering walk of `length` cells that becomes its tail; the
// marker ends on the last cell.
inline void layTail(HexaGame &g, Player &p, std::size_t length, std::mt19937_64 &rng)
{
    p.trail.clear();
    Hex at = p.cell;
    int dir = static_cast<int>(rng() % 6);
    for (int guard = 0; p.trail.size() < length && guard < 2000; ++guard) {
        if (rng() % 4 == 0)
            dir = (dir + (rng() % 2 ? 1 : 5)) % 6;
        const Hex next = neighbour(at, dir);
        if (!g.board.inBounds(next) || std::find(p.trail.begin(), p.trail.end(), next) != p.trail.end()) {
            dir = (dir + 1) % 6;
            continue;
        }
        at = next;
        if (g.board.owner(at) != p.id)
            p.trail.push_back(at);
    }
    if (p.trail.empty())
        return;
    p.cell = p.trail.back();
    p.position = hexToPixel(p.cell) + QPointF(4, -3);
    p.outside = true;
}

// Lays boosters on free cells until there are `count` (or no free cell is found quickly).
inline void addBoosters(HexaGame &g, std::size_t count, std::mt19937_64 &rng)
{
    for (int tries = 0; g.boosters.size() < count && tries < 100000; ++tries) {
        const Hex h = g.board.randomCell(rng);
        if (g.board.owner(h) != -1)
            continue;
        const bool spaced = std::none_of(g.boosters.begin(), g.boosters.end(),
                                         [&](const Booster &b) { return hexDistance(b.cell, h) < 3; });
        if (spaced)
            g.boosters.push_back({h});
    }
}

// Turns a third of the board to lava in blocks of 6 × 6 cells (on a diagonal pattern, so any
// window onto the board is about a third on fire), clearing the land under it.
inline void lavaThird(HexaGame &g)
{
    for (std::int64_t row = 0; row < g.board.rows; ++row)
        for (std::int64_t col = 0; col < g.board.cols; ++col) {
            if ((col / 6 + row / 6) % 3 != 0)
                continue;
            const Hex h = offsetToAxial(col, row);
            g.board.setOwnerAt(col, row, -1);
            g.lavaCells.insert(h);
            g.lavaMask[static_cast<std::size_t>(col + row * g.board.cols)] = 1;
        }
}

// The 1920 × 1080 benchmark scene on the Huge board: 10 players mid-match with large lands,
// long tails for the human and the three players nearest to it, 40 boosters.
inline std::unique_ptr<HexaGame> hugeMidMatch(GameMode mode, std::uint64_t seed = 2024)
{
    auto g = newMatch(100, 75, mode, 9, seed);
    play(*g, 8.0);
    for (Player &p : g->players) {
        // Everyone back in the match, so the picture does not depend on who died early.
        if (!p.alive && !p.eliminated) {
            p.alive = true;
            p.trail.clear();
        }
    }
    growLand(*g, 7);
    std::mt19937_64 rng(seed);
    std::vector<Player *> byDistance;
    for (Player &p : g->players)
        byDistance.push_back(&p);
    const QPointF me = g->players[0].position;
    std::sort(byDistance.begin(), byDistance.end(), [&](const Player *a, const Player *b) {
        return QLineF(a->position, me).length() < QLineF(b->position, me).length();
    });
    for (std::size_t i = 0; i < 4 && i < byDistance.size(); ++i)
        layTail(*g, *byDistance[i], 45 + 5 * i, rng);
    if (mode == GameMode::floorIsLava)
        lavaThird(*g);
    addBoosters(*g, 40, rng);
    return g;
}

} // namespace tessalor::scenes
