#pragma once
// The one board of a match, used alike by the solo match, the game server and the online client's
// prediction: owner ids per cell plus the bookkeeping the rules need (land counts, the outside
// flood) and a change log for painters that cache the owned cells. Qt Core only.
//
// `cells` is stored flat, one entry per cell index (col + row × cols), 0 <= index < cols × rows;
// owner id -1 means unowned, -2 is answered for a cell off the board.

#include "match/hex_math.h"
#include "sim/geometry.h"
#include "sim/hex_math.h"

#include <QRectF>

#include <array>
#include <cstdint>
#include <map>
#include <random>
#include <vector>

namespace tessalor {

struct GameBoard {
    GameBoard(std::int64_t cols, std::int64_t rows);

    std::int64_t cols = 0;
    std::int64_t rows = 0;
    std::vector<std::int64_t> cells;                 // owner id per cell index, -1 unowned
    std::map<std::int64_t, std::int64_t> territory;  // cells per owner id, including -1
    // Offset neighbour deltas as (Δcol, Δrow) pairs in neighbour order, [row & 1].
    std::array<std::array<std::int64_t, 12>, 2> nbrDelta{};
    // The same neighbours as cell indices, six per cell in neighbour order, -1 off the board:
    // floods read them instead of dividing indices back into columns and rows.
    std::vector<std::int32_t> nbrIndex;
    std::vector<std::int64_t> floodStamp;            // per cell; outside iff == floodMark
    std::vector<std::int64_t> floodQueue;            // reused between floods
    std::int64_t floodMark = 0;

    // Change log for painters: every actual owner change appends the cell index and bumps
    // ownershipVersion. When more than cols × rows entries pile up undrained, the log is cleared
    // and allChanged is set instead: the consumer then redraws everything.
    std::vector<std::int64_t> changedCells;
    std::int64_t ownershipVersion = 0;
    bool allChanged = false;
    // Hands over the logged indices and resets the log and allChanged. Check allChanged first.
    std::vector<std::int64_t> takeChangedCells();

    std::int64_t cellCount() const { return cols * rows; }
    // Neighbour k (0…5, neighbour order) of the cell with that index, or -1 off the board.
    std::int64_t neighbourIndex(std::int64_t index, int k) const { return nbrIndex[static_cast<std::size_t>(index * 6 + k)]; }
    bool inBounds(Hex h) const { return tessalor::inBounds(h, cols, rows); }
    Hex offsetToAxial(std::int64_t col, std::int64_t row) const { return tessalor::offsetToAxial(col, row); }
    // col + row × cols, or -1 off the board.
    std::int64_t cellIndex(Hex h) const;
    Hex cellAt(std::int64_t index) const { return offsetToAxial(index % cols, index / cols); }
    QRectF pixelBounds() const { return tessalor::pixelBounds(cols, rows); }
    // The same rectangle at another hex size (the online board is drawn at the server's size).
    Rect2 pixelBounds(double size) const { return tessalor::pixelBounds(cols, rows, size); }

    // Owner id, or -2 off the board (so a test for "unowned" (-1) rejects it).
    std::int64_t owner(Hex h) const;
    std::int64_t ownerAt(std::int64_t col, std::int64_t row) const { return cells[static_cast<std::size_t>(col + row * cols)]; }
    // Changes ownership with bookkeeping; nothing off the board or when the owner is already id.
    void setOwner(Hex h, std::int64_t id);
    // The same for a position known to be on the board.
    void setOwnerAt(std::int64_t col, std::int64_t row, std::int64_t id);
    void setOwnerIndex(std::int64_t index, std::int64_t id);
    // Cells owned by id; 0 for an id never seen.
    std::int64_t countTerritory(std::int64_t id) const;

    // Every cell, row by row, columns left to right.
    std::vector<Hex> allCells() const;
    Hex randomCell(std::mt19937_64 &rng) const;

    // Marks as outside (floodStamp == floodMark) every cell reachable from the border without
    // entering a cell owned by id or a cell of `trail` (cell indices, on the board).
    void markOutside(std::int64_t id, const std::vector<std::int64_t> &trail);
    bool isMarkedOutside(std::int64_t index) const { return floodStamp[static_cast<std::size_t>(index)] == floodMark; }
    // start and every cell reachable from it through cells owned by id, breadth-first; empty when
    // start is not owned by id.
    std::vector<Hex> connectedTerritory(Hex start, std::int64_t id);
    // Same search, answering only the size (no allocation); used by severance.
    std::int64_t connectedCount(Hex start, std::int64_t id);
};

} // namespace tessalor
