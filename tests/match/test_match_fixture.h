#pragma once
// Small hand-built positions for the match rules: an empty board, players placed on chosen cells,
// land painted by hand, and walks that enter cells one by one as the tick would.

#include "match/game_model.h"

#include <QtTest>

#include <initializer_list>
#include <utility>

namespace fixture {

using namespace tessalor;

inline Hex at(std::int64_t col, std::int64_t row)
{
    return offsetToAxial(col, row);
}

// A running match past the opening grace on the options' board with no land, no boosters and
// `players` players (the human plus bots), all alive on cells chosen by the caller.
inline HexaGame emptyMatch(const MatchOptions &options, std::int64_t playerCount = 2)
{
    HexaGame g(options, QStringLiteral("You"), playerCount - 1, std::uint64_t{7});
    for (std::int64_t i = 0; i < g.board.cellCount(); ++i)
        g.board.setOwnerIndex(i, -1);
    g.board.takeChangedCells();
    g.boosters.clear();
    g.running = true;
    g.elapsed = 1.0;
    for (std::size_t i = 1; i < g.players.size(); ++i)
        g.players[i].name = QStringLiteral("Bot%1").arg(i);
    return g;
}

inline HexaGame emptyMatch(GameMode mode, std::int64_t cols = 12, std::int64_t rows = 10, std::int64_t playerCount = 2)
{
    return emptyMatch(MatchOptions{.mode = mode, .cols = cols, .rows = rows}, playerCount);
}

// A seeded server match of bots only on a 40 x 30 board, seated as the solo set-up seats them
// (one named seat, then five bots from the list, then the boosters); the bots' strengths go
// novice, seasoned, elite by seat. Running.
inline HexaGame botMatch(GameMode mode, std::uint64_t seed)
{
    HexaGame g(MatchOptions{.mode = mode, .cols = 40, .rows = 30, .policy = MatchPolicy::server}, seed);
    g.addPlayer(QStringLiteral("Seat"), PlayerKind::bot);
    g.addBots(5);
    g.spawnBoosters(static_cast<std::int64_t>(g.players.size()));
    for (Player &p : g.players)
        p.difficulty = static_cast<BotDifficulty>(p.id % 3);
    g.running = true;
    return g;
}

inline void place(HexaGame &g, Player &p, Hex c)
{
    p.cell = c;
    p.flagCell = c;
    p.position = hexToPixel(c);
    p.trail.clear();
    p.outside = false;
    (void)g;
}

inline void own(HexaGame &g, std::int64_t id, std::initializer_list<std::pair<int, int>> cells)
{
    for (const auto &[col, row] : cells)
        g.board.setOwner(at(col, row), id);
}

// Enters each cell in turn, as movePlayer does when the position crosses into it.
inline void walk(HexaGame &g, Player &p, std::initializer_list<std::pair<int, int>> cells)
{
    for (const auto &[col, row] : cells) {
        const Hex c = at(col, row);
        g.paintTrailCell(p, c);
        p.cell = c;
        p.position = hexToPixel(c);
    }
}

// The ring of cells at distance `radius` around `centre`, each adjacent to the next.
inline std::vector<Hex> ring(Hex centre, std::int64_t radius)
{
    std::vector<Hex> out;
    Hex h = centre + Hex{-radius, radius};
    for (int side = 0; side < 6; ++side)
        for (std::int64_t j = 0; j < radius; ++j) {
            out.push_back(h);
            h = neighbour(h, side);
        }
    return out;
}

} // namespace fixture

Q_DECLARE_METATYPE(tessalor::Hex)
Q_DECLARE_METATYPE(tessalor::GameMode)
