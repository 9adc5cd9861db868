// The board of a match: owner bookkeeping, the change log and the floods.
#include "match/game_board.h"

#include <algorithm>

namespace tessalor {

// Keeps the owner id of each cell in step with per-owner counts and a log of changed cells, and
// answers reachability questions by flooding. The constructor starts with an unowned board and
// precomputes each cell's six neighbours as indices, which both floods then walk. Ownership
// changes funnel through setOwnerIndex, which updates count, cell, version and log together. The
// floods share one stamp array, one queue and one rising mark, so a new flood replaces the
// previous result: read isMarkedOutside before running another.
GameBoard::GameBoard(std::int64_t cols_, std::int64_t rows_)
    : cols(cols_),
      rows(rows_),
      cells(static_cast<std::size_t>(std::max<std::int64_t>(cols_ * rows_, 0)), -1),
      territory{{-1, cols_ * rows_}},
      floodStamp(cells.size(), 0)
{
    // Derive the storage-layout steps from the axial ones through a reference cell of each row
    // parity, so the flood fills never have to leave integer indices.
    for (std::int64_t parity = 0; parity < 2; ++parity) {
        const std::int64_t col0 = 10;
        // Row 10 is even and row 11 odd, so parity matches the row & 1 used to pick the deltas
        // below.
        const std::int64_t row0 = 10 + parity;
        const Hex ref = tessalor::offsetToAxial(col0, row0);
        for (std::size_t i = 0; i < kNeighbourSteps.size(); ++i) {
            const auto [col, row] = axialToOffset(ref + kNeighbourSteps[i]);
            nbrDelta[static_cast<std::size_t>(parity)][2 * i] = col - col0;
            nbrDelta[static_cast<std::size_t>(parity)][2 * i + 1] = row - row0;
        }
    }
    // Slots left at -1 are neighbours off the board, which the floods skip. With 5 columns, the
    // cell at column 4, row 2 has index 14 and owns slots 84 to 89.
    nbrIndex.assign(cells.size() * 6, -1);
    for (std::int64_t row = 0; row < rows; ++row) {
        const auto &delta = nbrDelta[static_cast<std::size_t>(row & 1)];
        for (std::int64_t col = 0; col < cols; ++col)
            for (std::size_t k = 0; k < 6; ++k) {
                const std::int64_t nc = col + delta[2 * k];
                const std::int64_t nr = row + delta[2 * k + 1];
                if (nc >= 0 && nc < cols && nr >= 0 && nr < rows)
                    nbrIndex[static_cast<std::size_t>((col + row * cols) * 6) + k] = static_cast<std::int32_t>(nc + nr * cols);
            }
    }
}

std::vector<std::int64_t> GameBoard::takeChangedCells()
{
    std::vector<std::int64_t> out;
    out.swap(changedCells);
    // Clears the redraw flag too, so a caller that has not read it beforehand misses that a full
    // redraw was due.
    allChanged = false;
    return out;
}

std::int64_t GameBoard::cellIndex(Hex h) const
{
    const auto [col, row] = axialToOffset(h);
    if (col < 0 || col >= cols || row < 0 || row >= rows)
        return -1;
    return col + row * cols;
}

std::int64_t GameBoard::owner(Hex h) const
{
    const std::int64_t i = cellIndex(h);
    return i < 0 ? -2 : cells[static_cast<std::size_t>(i)];
}

void GameBoard::setOwner(Hex h, std::int64_t id)
{
    const std::int64_t i = cellIndex(h);
    if (i >= 0)
        setOwnerIndex(i, id);
}

void GameBoard::setOwnerAt(std::int64_t col, std::int64_t row, std::int64_t id)
{
    // No bounds check: a column equal to cols would land on the first cell of the next row.
    setOwnerIndex(col + row * cols, id);
}

void GameBoard::setOwnerIndex(std::int64_t index, std::int64_t id)
{
    std::int64_t &cell = cells[static_cast<std::size_t>(index)];
    if (cell == id)
        return;
    // Must run before the cell is overwritten, because it reads the old owner. Claiming one cell
    // of a fresh 20-cell board takes -1 from 20 to 19 and the new id from 0 to 1.
    territory[cell] -= 1;
    territory[id] += 1;
    cell = id;
    ++ownershipVersion;
    // Until the log is taken, further changes still raise ownershipVersion but are not listed.
    if (allChanged)
        return;
    // On a 20-cell board the 21st undrained change finds 20 entries and switches to a full redraw.
    if (static_cast<std::int64_t>(changedCells.size()) >= cellCount()) {
        // Nobody is draining the log: a full redraw is cheaper than an ever-growing list.
        changedCells.clear();
        allChanged = true;
        return;
    }
    changedCells.push_back(index);
}

std::int64_t GameBoard::countTerritory(std::int64_t id) const
{
    // Looks up with find, since operator[] would insert an entry for an unknown id.
    const auto it = territory.find(id);
    return it == territory.end() ? 0 : it->second;
}

std::vector<Hex> GameBoard::allCells() const
{
    std::vector<Hex> out;
    out.reserve(cells.size());
    for (std::int64_t row = 0; row < rows; ++row)
        for (std::int64_t col = 0; col < cols; ++col)
            out.push_back(offsetToAxial(col, row));
    return out;
}

Hex GameBoard::randomCell(std::mt19937_64 &rng) const
{
    // The distribution includes both ends, hence the - 1; the max keeps the range valid at 0 to 0
    // when there are no columns.
    const std::int64_t col = std::uniform_int_distribution<std::int64_t>(0, std::max<std::int64_t>(cols, 1) - 1)(rng);
    const std::int64_t row = std::uniform_int_distribution<std::int64_t>(0, std::max<std::int64_t>(rows, 1) - 1)(rng);
    return offsetToAxial(col, row);
}

void GameBoard::markOutside(std::int64_t id, const std::vector<std::int64_t> &trail)
{
    // Two stamp values per flood: floodMark - 1 blocks the trail cells, floodMark marks outside.
    // Neither array is ever cleared.
    floodMark += 2;
    // The first flood uses 1 and 2, the next 3 and 4. Stepping by one would make the new blocked
    // value equal the last outside mark, turning old outside cells into walls.
    const std::int64_t blocked = floodMark - 1;
    for (const std::int64_t t : trail)
        floodStamp[static_cast<std::size_t>(t)] = blocked;
    floodQueue.clear();

    const auto seed = [&](std::int64_t col, std::int64_t row) {
        const std::size_t i = static_cast<std::size_t>(col + row * cols);
        // Corners are seeded from both a column and a row; the stamp test queues them once.
        if (floodStamp[i] == floodMark || floodStamp[i] == blocked || cells[i] == id)
            return;
        floodStamp[i] = floodMark;
        floodQueue.push_back(static_cast<std::int64_t>(i));
    };
    for (std::int64_t row = 0; row < rows; ++row) {
        seed(0, row);
        seed(cols - 1, row);
    }
    for (std::int64_t col = 0; col < cols; ++col) {
        seed(col, 0);
        seed(col, rows - 1);
    }

    // Walks by position because the queue grows, and may reallocate, during the loop.
    for (std::size_t head = 0; head < floodQueue.size(); ++head) {
        const std::int32_t *nbr = &nbrIndex[static_cast<std::size_t>(floodQueue[head] * 6)];
        for (int k = 0; k < 6; ++k) {
            if (nbr[k] < 0)
                continue;
            const std::size_t n = static_cast<std::size_t>(nbr[k]);
            if (floodStamp[n] == floodMark || floodStamp[n] == blocked || cells[n] == id)
                continue;
            // Stamped when queued rather than when visited, so two neighbours cannot queue the
            // same cell twice.
            floodStamp[n] = floodMark;
            floodQueue.push_back(static_cast<std::int64_t>(n));
        }
    }
}

std::vector<Hex> GameBoard::connectedTerritory(Hex start, std::int64_t id)
{
    std::vector<Hex> out;
    // The count leaves the cells it reached in floodQueue, start first, and they are converted
    // from there.
    if (connectedCount(start, id) == 0)
        return out;
    out.reserve(floodQueue.size());
    for (const std::int64_t i : floodQueue)
        out.push_back(cellAt(i));
    return out;
}

std::int64_t GameBoard::connectedCount(Hex start, std::int64_t id)
{
    floodQueue.clear();
    // An off-board start answers -2, so an id of -2 would match it; the second test stops that
    // before index -1 is used.
    if (owner(start) != id || id < -1)
        return 0;
    floodMark += 2;
    const std::int64_t s = cellIndex(start);
    floodStamp[static_cast<std::size_t>(s)] = floodMark;
    floodQueue.push_back(s);
    for (std::size_t head = 0; head < floodQueue.size(); ++head) {
        const std::int32_t *nbr = &nbrIndex[static_cast<std::size_t>(floodQueue[head] * 6)];
        for (int k = 0; k < 6; ++k) {
            if (nbr[k] < 0)
                continue;
            const std::size_t n = static_cast<std::size_t>(nbr[k]);
            if (floodStamp[n] == floodMark || cells[n] != id)
                continue;
            floodStamp[n] = floodMark;
            floodQueue.push_back(static_cast<std::int64_t>(n));
        }
    }
    return static_cast<std::int64_t>(floodQueue.size());
}

} // namespace tessalor
