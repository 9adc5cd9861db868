// Board bookkeeping and match set-up.
#include "app/game_model.h"

#include <QRandomGenerator>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tessalor {

// The views point at string literals, so they stay valid for the whole run. A value outside the
// enum reads as "novice".
std::string_view name(BotDifficulty d)
{
    switch (d) {
    case BotDifficulty::novice: return "novice";
    case BotDifficulty::seasoned: return "seasoned";
    case BotDifficulty::elite: return "elite";
    }
    return "novice";
}

std::string toText(BotDifficulty d)
{
    return "BotDifficulty." + std::string(name(d));
}

namespace local {

// Every cell starts unowned (-1), and territory books them all under -1. A negative product gives
// an empty cell array. floodStamp is sized from cells, so cells must be declared before it in the
// class.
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
        // Rows 10 and 11 stand for even and odd rows, as a neighbour's column shift depends on the
        // row's parity. Each step is stored as a pair, column change at 2 * i and row change at 2
        // * i + 1.
        const std::int64_t col0 = 10;
        const std::int64_t row0 = 10 + parity;
        const Hex ref = tessalor::offsetToAxial(col0, row0);
        for (std::size_t i = 0; i < kNeighbourSteps.size(); ++i) {
            const auto [col, row] = axialToOffset(ref + kNeighbourSteps[i]);
            nbrDelta[static_cast<std::size_t>(parity)][2 * i] = col - col0;
            nbrDelta[static_cast<std::size_t>(parity)][2 * i + 1] = row - row0;
        }
    }
    // Six slots per cell, with -1 for a neighbour off the board. On a board 10 wide, column 2 of
    // row 1 is cell 12 and uses slots 72 to 77.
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

// Hands over the log and empties it in one swap. It also resets allChanged, so read that flag
// before calling, or a pending full redraw is lost.
std::vector<std::int64_t> GameBoard::takeChangedCells()
{
    std::vector<std::int64_t> out;
    out.swap(changedCells);
    allChanged = false;
    return out;
}

// Cells are numbered row by row; -1 means off the board.
std::int64_t GameBoard::cellIndex(Hex h) const
{
    const auto [col, row] = axialToOffset(h);
    if (col < 0 || col >= cols || row < 0 || row >= rows)
        return -1;
    return col + row * cols;
}

// Returns -2 off the board, which keeps it distinct from -1, an unowned cell. Callers that test
// for -1 therefore skip the outside without a bounds check.
std::int64_t GameBoard::owner(Hex h) const
{
    const std::int64_t i = cellIndex(h);
    return i < 0 ? -2 : cells[static_cast<std::size_t>(i)];
}

// A cell off the board is silently ignored, so callers can paint around an edge.
void GameBoard::setOwner(Hex h, std::int64_t id)
{
    const std::int64_t i = cellIndex(h);
    if (i >= 0)
        setOwnerIndex(i, id);
}

// Does no bounds check: the column and row must lie on the board.
void GameBoard::setOwnerAt(std::int64_t col, std::int64_t row, std::int64_t id)
{
    setOwnerIndex(col + row * cols, id);
}

// Both setters above end here, which keeps cells, territory, ownershipVersion and the change log
// in step. Writing to cells directly would break the counts.
void GameBoard::setOwnerIndex(std::int64_t index, std::int64_t id)
{
    std::int64_t &cell = cells[static_cast<std::size_t>(index)];
    if (cell == id)
        return;
    // Each change moves one cell from the old owner's count to the new one's, so the counts keep
    // adding up to the board size. An id seen for the first time starts from 0.
    territory[cell] -= 1;
    territory[id] += 1;
    cell = id;
    ++ownershipVersion;
    // A full redraw is already due, so single cells need no logging until takeChangedCells resets
    // the flag.
    if (allChanged)
        return;
    // A cell that changes twice is logged twice, hence the cap. On a 3 by 3 board nine entries
    // fit, and the tenth change switches to allChanged.
    if (static_cast<std::int64_t>(changedCells.size()) >= cellCount()) {
        // Nobody is draining the log: a full redraw is cheaper than an ever-growing list.
        changedCells.clear();
        allChanged = true;
        return;
    }
    changedCells.push_back(index);
}

// Uses find rather than indexing, so asking about an unknown id gives 0 and adds no entry.
std::int64_t GameBoard::countTerritory(std::int64_t id) const
{
    const auto it = territory.find(id);
    return it == territory.end() ? 0 : it->second;
}

// Row by row, so a cell's position in the result equals its cellIndex.
std::vector<Hex> GameBoard::allCells() const
{
    std::vector<Hex> out;
    out.reserve(cells.size());
    for (std::int64_t row = 0; row < rows; ++row)
        for (std::int64_t col = 0; col < cols; ++col)
            out.push_back(offsetToAxial(col, row));
    return out;
}

// The bounds are inclusive. Raising the size to at least 1 keeps the distribution's range valid on
// an empty board, though the cell returned is then off the board.
Hex GameBoard::randomCell(std::mt19937_64 &rng) const
{
    const std::int64_t col = std::uniform_int_distribution<std::int64_t>(0, std::max<std::int64_t>(cols, 1) - 1)(rng);
    const std::int64_t row = std::uniform_int_distribution<std::int64_t>(0, std::max<std::int64_t>(rows, 1) - 1)(rng);
    return offsetToAxial(col, row);
}

// Floods inwards from the border through cells that are neither id's land nor on the trail. Cells
// left without floodMark afterwards are that land, the trail itself, or whatever the two enclose.
// Trail entries must be valid cell indices.
void GameBoard::markOutside(std::int64_t id, const std::vector<std::int64_t> &trail)
{
    // Two stamp values per flood: floodMark - 1 blocks the trail cells, floodMark marks outside.
    // Neither array is ever cleared.
    floodMark += 2;
    // If floodMark was 10, it is now 12 and blocked is 11. Stamps from earlier floods are 10 or
    // lower, so they read as unvisited.
    const std::int64_t blocked = floodMark - 1;
    for (const std::int64_t t : trail)
        floodStamp[static_cast<std::size_t>(t)] = blocked;
    floodQueue.clear();

    // Stamping a cell as it is queued keeps it from being queued twice; corners, for instance, are
    // offered by both border loops.
    const auto seed = [&](std::int64_t col, std::int64_t row) {
        const std::size_t i = static_cast<std::size_t>(col + row * cols);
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

    // The queue grows while it is walked and nothing is removed, so at the end it lists every cell
    // reached. The nbr pointer stays valid across push_back because it points into nbrIndex, not
    // into the queue.
    for (std::size_t head = 0; head < floodQueue.size(); ++head) {
        const std::int32_t *nbr = &nbrIndex[static_cast<std::size_t>(floodQueue[head] * 6)];
        for (int k = 0; k < 6; ++k) {
            if (nbr[k] < 0)
                continue;
            const std::size_t n = static_cast<std::size_t>(nbr[k]);
            if (floodStamp[n] == floodMark || floodStamp[n] == blocked || cells[n] == id)
                continue;
            floodStamp[n] = floodMark;
            floodQueue.push_back(static_cast<std::int64_t>(n));
        }
    }
}

// Reads the cells that connectedCount leaves in floodQueue, so no other flood may run in between.
// The start cell comes first, then cells in order of distance.
std::vector<Hex> GameBoard::connectedTerritory(Hex start, std::int64_t id)
{
    std::vector<Hex> out;
    if (connectedCount(start, id) == 0)
        return out;
    out.reserve(floodQueue.size());
    for (const std::int64_t i : floodQueue)
        out.push_back(cellAt(i));
    return out;
}

// Counts the cells joined to start that share its owner; id -1 measures an unowned region. The
// queue is cleared before the check, so a refused call leaves no stale cells behind.
std::int64_t GameBoard::connectedCount(Hex start, std::int64_t id)
{
    floodQueue.clear();
    // Without the id < -1 test, an off-board start with id -2 would match owner()'s -2 and then
    // index the arrays with -1.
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

} // namespace local

// Heading and target heading start equal, so there is no turn pending at spawn. Bots start out
// moving, while a human stands still.
Player::Player(std::int64_t id_, QString name_, quint32 color_, bool isHuman_, Hex spawn, double heading_)
    : id(id_),
      name(std::move(name_)),
      color(color_),
      isHuman(isHuman_),
      position(hexToPixel(spawn)),
      heading(heading_),
      targetHeading(heading_),
      cell(spawn),
      moving(!isHuman_),
      flagCell(spawn)
{
}

// The zone is the mine's own cell in slot 0 and its six neighbours after it. Near an edge some of
// these lie off the board; they are only compared with, never used as indices.
Landmine::Landmine(Hex cell_, std::int64_t ownerId_)
    : cell(cell_), ownerId(ownerId_)
{
    triggerZone[0] = cell_;
    for (std::size_t i = 0; i < kNeighbourSteps.size(); ++i)
        triggerZone[i + 1] = cell_ + kNeighbourSteps[i];
}

bool Landmine::triggers(Hex c) const
{
    return std::find(triggerZone.begin(), triggerZone.end(), c) != triggerZone.end();
}

namespace {

// Rulers, generals and rebels; single words, no two alike.
constexpr std::array<const char *, 35> kBotNames{
    "Alexander", "Hannibal",  "Caesar",    "Spartacus",  "Boudica",     "Attila",     "Charlemagne",
    "Saladin",   "Tamerlane", "Cleopatra", "Ramesses",   "Xerxes",      "Darius",     "Cyrus",
    "Leonidas",  "Pericles",  "Scipio",    "Arminius",   "Vercingetorix", "Augustus", "Trajan",
    "Hadrian",   "Constantine", "Justinian", "Belisarius", "Alaric",    "Theodoric",  "Clovis",
    "Barbarossa", "Napoleon", "Wellington", "Garibaldi", "Bolivar",     "Tecumseh",   "Shaka"};

} // namespace

// The order matters. Land is claimed as players spawn, so each later spawn keeps clear of the
// earlier ones, and boosters come last because they need unowned cells. All draws share one
// generator, so the same seed and arguments repeat the set-up. Without a seed, the system
// generator supplies one.
HexaGame::HexaGame(local::GameBoard board_, BotDifficulty difficulty_, const QString &humanName, GameMode mode_,
                   std::int64_t botCount, std::optional<std::uint64_t> seed)
    : board(std::move(board_)),
      rng(seed ? *seed : QRandomGenerator::system()->generate64()),
      mode(mode_),
      difficulty(difficulty_)
{
    const std::size_t n = static_cast<std::size_t>(board.cellCount());
    lavaMask.assign(n, 0);
    if (mode == GameMode::kingOfHill)
        buildHill();
    spawnPlayer(0, humanName, kPlayerColors[0], true);
    const std::vector<QString> names = pickBotNames(std::max<std::int64_t>(botCount, 0));
    // The human holds id 0 and bots count from 1, hence the name at i - 1. With a negative
    // botCount the loop does not run.
    for (std::int64_t i = 1; i <= botCount; ++i) {
        Player &bot = spawnPlayer(i, names[static_cast<std::size_t>(i - 1)], playerColor(i), false);
        bot.difficulty = difficulty;
    }
    spawnBoosters(static_cast<std::int64_t>(players.size()));
}

// Returns the first human in the list, or null when there is none.
Player *HexaGame::human()
{
    for (Player &p : players)
        if (p.isHuman)
            return &p;
    return nullptr;
}

const Player *HexaGame::human() const
{
    for (const Player &p : players)
        if (p.isHuman)
            return &p;
    return nullptr;
}

double HexaGame::randomUnit()
{
    return std::uniform_real_distribution<double>(0.0, 1.0)(rng);
}

// Gives 0 to n - 1; an n of zero or less gives 0.
std::int64_t HexaGame::randomBelow(std::int64_t n)
{
    return std::uniform_int_distribution<std::int64_t>(0, std::max<std::int64_t>(n, 1) - 1)(rng);
}

double HexaGame::randomAngle()
{
    return randomUnit() * 2 * std::numbers::pi;
}

// The cell itself must be unowned and on the board. Neighbours may be unowned (-1) or off the
// board (-2), but a neighbour held by any player rules the cell out. The distance k matters only
// in the lava mode.
bool HexaGame::clearForSpawn(Hex c, std::int64_t k) const
{
    if (board.owner(c) != -1)
        return false;
    if (mode == GameMode::floorIsLava && nearLava(c, k))
        return false;
    for (const Hex step : kNeighbourSteps) {
        const std::int64_t o = board.owner(c + step);
        if (o >= 0)
            return false;
    }
    return true;
}

// Samples random cells and keeps the one farthest from its nearest living player, relaxing the
// demands step by step if nothing fits.
Hex HexaGame::findOpenSpawn()
{
    std::vector<Hex> occupied;
    occupied.reserve(players.size());
    for (const Player &p : players)
        if (p.alive && !p.eliminated)
            occupied.push_back(p.cell);

    // The wanted distance shrinks as the board fills, with 8 as the floor. On 1600 cells with 3
    // players placed, spread is sqrt(1600 / 4) = 20 and target is 12.
    const double spread = std::sqrt(static_cast<double>(board.cellCount()) / static_cast<double>(occupied.size() + 1));
    const std::int64_t target = std::max<std::int64_t>(static_cast<std::int64_t>(std::round(spread * 0.6)), 8);

    // Each pass asks for less distance from lava. In the other modes the passes differ only in
    // their random draws.
    for (const std::int64_t k : {5, 3, 1}) {
        std::optional<Hex> best;
        std::int64_t bestDistance = -1;
        for (int attempt = 0; attempt < 400; ++attempt) {
            // Keeps two cells away from the edges: with 20 columns this gives 2 to 17. On very
            // small boards the result can fall outside, which the inBounds test catches.
            const std::int64_t col = 2 + randomBelow(std::max<std::int64_t>(board.cols - 4, 1));
            const std::int64_t row = 2 + randomBelow(std::max<std::int64_t>(board.rows - 4, 1));
            const Hex candidate = board.offsetToAxial(col, row);
            if (!board.inBounds(candidate) || !clearForSpawn(candidate, k))
                continue;
            // With nobody placed yet the distance keeps this huge value, so the first clear cell
            // wins at once.
            std::int64_t d = std::int64_t{1} << 30;
            for (const Hex o : occupied)
                d = std::min(d, hexDistance(candidate, o));
            if (d > bestDistance) {
                best = candidate;
                bestDistance = d;
                if (bestDistance >= target)
                    break;
            }
        }
        if (best)
            return *best;
    }

    // Gives up on distance and clear neighbours and takes any unowned cell.
    for (int attempt = 0; attempt < 500; ++attempt) {
        const Hex c = board.randomCell(rng);
        if (board.owner(c) == -1 && !(mode == GameMode::floorIsLava && nearLava(c, 1)))
            return c;
    }
    // Last resort: the cell may belong to someone, so callers can't assume free land.
    return board.randomCell(rng);
}

// The centre is taken whoever holds it, since findOpenSpawn may return an owned cell. The ring
// takes only unowned cells, so no more than seven cells change hands.
void HexaGame::claimSpawnLand(Hex c, std::int64_t id)
{
    if (mode == GameMode::nomad)
        return;
    board.setOwner(c, id);
    for (const Hex step : kNeighbourSteps) {
        const Hex n = c + step;
        if (board.owner(n) == -1)
            board.setOwner(n, id);
    }
}

// The returned reference is to the newest entry in players; use it before another spawn adds to
// the list.
Player &HexaGame::spawnPlayer(std::int64_t id, const QString &playerName, quint32 color, bool isHuman)
{
    const Hex c = findOpenSpawn();
    claimSpawnLand(c, id);
    players.emplace_back(id, playerName, color, isHuman, c, randomAngle());
    return players.back();
}

// Shuffling a copy gives distinct names for the first 35 bots; the next one is called "Bot 36".
std::vector<QString> HexaGame::pickBotNames(std::int64_t count)
{
    std::vector<const char *> pool(kBotNames.begin(), kBotNames.end());
    std::shuffle(pool.begin(), pool.end(), rng);
    std::vector<QString> out;
    out.reserve(static_cast<std::size_t>(std::max<std::int64_t>(count, 0)));
    for (std::int64_t i = 1; i <= count; ++i) {
        if (static_cast<std::size_t>(i) <= pool.size())
            out.push_back(QString::fromLatin1(pool[static_cast<std::size_t>(i - 1)]));
        else
            out.push_back(QStringLiteral("Bot %1").arg(i));
    }
    return out;
}

// Tops up to the target, counting boosters already present. The cap on attempts ends the search on
// a crowded board: a target of 4 allows 800 draws, after which there may be fewer boosters than
// asked for.
void HexaGame::spawnBoosters(std::int64_t target)
{
    std::int64_t attempts = 0;
    while (static_cast<std::int64_t>(boosters.size()) < target && attempts < target * 200) {
        ++attempts;
        const Hex c = board.randomCell(rng);
        if (board.owner(c) != -1)
            continue;
        if (mode == GameMode::floorIsLava && nearLava(c, 1))
            continue;
        const bool crowded = std::any_of(boosters.begin(), boosters.end(),
                                         [&](const Booster &b) { return hexDistanceSum(b.cell, c) < 6; });
        if (!crowded)
            boosters.push_back(Booster{c});
    }
}

} // namespace tessalor
