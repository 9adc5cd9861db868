// Board bookkeeping and match set-up.
#include "match/game_model.h"

#include <QRandomGenerator>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tessalor {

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

HexaGame::HexaGame(GameBoard board_, BotDifficulty difficulty_, const QString &humanName, GameMode mode_,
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
    for (std::int64_t i = 1; i <= botCount; ++i) {
        Player &bot = spawnPlayer(i, names[static_cast<std::size_t>(i - 1)], playerColor(i), false);
        bot.difficulty = difficulty;
    }
    spawnBoosters(static_cast<std::int64_t>(players.size()));
}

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

std::int64_t HexaGame::randomBelow(std::int64_t n)
{
    return std::uniform_int_distribution<std::int64_t>(0, std::max<std::int64_t>(n, 1) - 1)(rng);
}

double HexaGame::randomAngle()
{
    return randomUnit() * 2 * std::numbers::pi;
}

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

Hex HexaGame::findOpenSpawn()
{
    std::vector<Hex> occupied;
    occupied.reserve(players.size());
    for (const Player &p : players)
        if (p.alive && !p.eliminated)
            occupied.push_back(p.cell);

    const double spread = std::sqrt(static_cast<double>(board.cellCount()) / static_cast<double>(occupied.size() + 1));
    const std::int64_t target = std::max<std::int64_t>(static_cast<std::int64_t>(std::round(spread * 0.6)), 8);

    for (const std::int64_t k : {5, 3, 1}) {
        std::optional<Hex> best;
        std::int64_t bestDistance = -1;
        for (int attempt = 0; attempt < 400; ++attempt) {
            const std::int64_t col = 2 + randomBelow(std::max<std::int64_t>(board.cols - 4, 1));
            const std::int64_t row = 2 + randomBelow(std::max<std::int64_t>(board.rows - 4, 1));
            const Hex candidate = board.offsetToAxial(col, row);
            if (!board.inBounds(candidate) || !clearForSpawn(candidate, k))
                continue;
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

    for (int attempt = 0; attempt < 500; ++attempt) {
        const Hex c = board.randomCell(rng);
        if (board.owner(c) == -1 && !(mode == GameMode::floorIsLava && nearLava(c, 1)))
            return c;
    }
    return board.randomCell(rng);
}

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

Player &HexaGame::spawnPlayer(std::int64_t id, const QString &playerName, quint32 color, bool isHuman)
{
    const Hex c = findOpenSpawn();
    claimSpawnLand(c, id);
    players.emplace_back(id, playerName, color, isHuman, c, randomAngle());
    return players.back();
}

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
