// Board bookkeeping and match set-up.
#include "match/game_model.h"

#include <QRandomGenerator>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tessalor {

// Sets up a match and manages its seats: turns room settings into options, creates the board,
// places players, bots and boosters, and looks players up by id. Each new seat goes through
// addPlayer and spawnPlayer, which finds a spot, claims its land and then appends the player. Ids
// are indices into players, so this code only appends seats, and a leaving player keeps its slot.
// Spots, bot names and boosters all draw from the match's one generator, so changing the order of
// draws changes how a seeded match plays out.
std::string_view name(BotDifficulty d)
{
    switch (d) {
    case BotDifficulty::novice: return "novice";
    case BotDifficulty::seasoned: return "seasoned";
    case BotDifficulty::elite: return "elite";
    }
    // Reached only by a value outside the enum, which a cast from an integer can produce.
    return "novice";
}

std::string toText(BotDifficulty d)
{
    return "BotDifficulty." + std::string(name(d));
}

// Heading and target heading start equal, so no turn is pending. Bots start moving, while a person
// stands until steered.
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
    // Slot 0 is the mine's own cell and the neighbours follow from slot 1, so triggers answers
    // true for a direct hit as well as for a step beside the mine.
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

// Fields not copied here keep their defaults, among them timeLimitSeconds at 0, which means no
// limit. A caller who wants another value sets it on the result.
MatchOptions MatchOptions::fromSettings(const HexSettings &settings, BoardSize size, MatchPolicy policy)
{
    MatchOptions o;
    o.mode = settings.mode;
    o.cols = size.cols;
    o.rows = size.rows;
    o.policy = policy;
    // The settings' strengths come in the same order as the match's.
    o.botDifficulty = static_cast<BotDifficulty>(static_cast<int>(settings.botSkill));
    o.lavaRate = settings.lavaRate;
    o.hillHoldSeconds = settings.hillHoldSeconds;
    o.hillGraceSeconds = settings.hillGraceSeconds;
    o.nomadTailLength = settings.nomadTailLength;
    o.nomadKillTarget = settings.nomadKillTarget;
    return o;
}

// Each side is raised to at least 1, so a size of 0 × 45 becomes a board of 1 × 45.
HexaGame::HexaGame(const MatchOptions &options, std::optional<std::uint64_t> seed)
    : board(std::max<std::int64_t>(options.cols, 1), std::max<std::int64_t>(options.rows, 1)),
      rng(seed ? *seed : QRandomGenerator::system()->generate64()),
      m_options(options)
{
    // The size is written back so that options() agrees with the board after the clamp.
    m_options.cols = board.cols;
    m_options.rows = board.rows;
    lavaMask.assign(static_cast<std::size_t>(board.cellCount()), 0);
    if (m_options.mode == GameMode::kingOfHill)
        buildHill();
}

// The person goes in first to get id 0, the seat solo rules treat as the human. Boosters come last
// because their number is the count of seats.
HexaGame::HexaGame(const MatchOptions &options, const QString &humanName, std::int64_t botCount,
                   std::optional<std::uint64_t> seed)
    : HexaGame(options, seed)
{
    addPlayer(humanName, PlayerKind::person);
    addBots(botCount);
    spawnBoosters(static_cast<std::int64_t>(players.size()));
}

Player &HexaGame::addPlayer(const QString &playerName, PlayerKind kind, std::optional<BotDifficulty> difficulty)
{
    // The next id is the current size, which keeps players[i].id == i once spawnPlayer has
    // appended.
    const auto id = static_cast<std::int64_t>(players.size());
    Player &p = spawnPlayer(id, playerName, playerColor(id), kind == PlayerKind::person);
    if (kind == PlayerKind::bot)
        p.difficulty = difficulty.value_or(m_options.botDifficulty);
    return p;
}

void HexaGame::addBots(std::int64_t count)
{
    const std::vector<QString> names = pickBotNames(std::max<std::int64_t>(count, 0));
    for (const QString &botName : names) {
        // pickBotNames counts from 1 in each call, so its numbers could repeat between calls. With
        // three seats taken, the 36th bot of a call arrives as "Bot 36", sits at id 38 and is
        // named "Bot 38".
        const auto id = static_cast<std::int64_t>(players.size());
        // Past the end of the list bots are numbered by seat.
        addPlayer(botName.startsWith(QStringLiteral("Bot ")) ? QStringLiteral("Bot %1").arg(id) : botName, PlayerKind::bot);
    }
}

void HexaGame::removePlayer(std::int64_t id)
{
    Player *p = player(id);
    if (!p || p->left)
        return;
    if (!p->eliminated)
        eliminate(*p, nullptr, QString());
    // Clears the empty cause just passed to eliminate, and also a cause kept from an earlier
    // elimination.
    p->deathCause.reset();
    p->left = true;
    p->moving = false;
    p->allyAsks.clear();
    // Asks are dropped in both directions: the leaver's own above, and here those of others that
    // name it.
    for (Player &q : players)
        std::erase(q.allyAsks, id);
    m_brain.forget(id);
}

bool HexaGame::seatPerson(std::int64_t id, const QString &personName)
{
    Player *p = player(id);
    if (!p || p->isHuman || p->left)
        return false;
    p->isHuman = true;
    p->name = personName;
    p->moving = false;
    p->urgentTurn = false;
    // Drops a turn the bot had begun, so the marker keeps its present heading until the person
    // steers.
    p->targetHeading = p->heading;
    m_brain.forget(id);
    return true;
}

void HexaGame::setAlly(std::int64_t id, std::int64_t other, bool ask)
{
    Player *p = player(id);
    if (!p || id == other || !player(other))
        return;
    // Erasing first keeps an id in the list at most once, so a single withdrawal is enough even
    // after repeated asks.
    std::erase(p->allyAsks, other);
    if (ask && !p->left) {
        p->allyAsks.push_back(other);
        // Stays set once an ask was made; until then allied can answer without any lookup.
        m_alliances = true;
    }
}

bool HexaGame::allied(std::int64_t a, std::int64_t b) const
{
    if (!m_alliances || a == b)
        return false;
    const Player *pa = player(a);
    const Player *pb = player(b);
    if (!pa || !pb)
        return false;
    const auto asks = [](const Player &p, std::int64_t other) {
        return std::find(p.allyAsks.begin(), p.allyAsks.end(), other) != p.allyAsks.end();
    };
    return asks(*pa, b) && asks(*pb, a);
}

// The pointer holds only until players grows, since an append may move the vector's storage.
Player *HexaGame::player(std::int64_t id)
{
    return id >= 0 && id < static_cast<std::int64_t>(players.size()) ? &players[static_cast<std::size_t>(id)] : nullptr;
}

const Player *HexaGame::player(std::int64_t id) const
{
    return id >= 0 && id < static_cast<std::int64_t>(players.size()) ? &players[static_cast<std::size_t>(id)] : nullptr;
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

// Both ends of the distribution are included, hence the - 1: n = 6 draws 0 to 5. An n below 1 is
// treated as 1 and gives 0.
std::int64_t HexaGame::randomBelow(std::int64_t n)
{
    return std::uniform_int_distribution<std::int64_t>(0, std::max<std::int64_t>(n, 1) - 1)(rng);
}

double HexaGame::randomAngle()
{
    return randomUnit() * 2 * std::numbers::pi;
}

// k is the lava distance to keep and matters only in the lava mode. Neighbours off the board
// answer -2, so testing for o >= 0 lets cells at the rim pass.
bool HexaGame::clearForSpawn(Hex c, std::int64_t k) const
{
    if (board.owner(c) != -1)
        return false;
    if (m_options.mode == GameMode::floorIsLava && nearLava(c, k))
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

    // Roughly the spacing if all players shared the board evenly. On 60 × 45 cells with 8 others
    // in play, sqrt(2700 / 9) is 17.3, and 0.6 of that rounds to a target of 10 cells.
    const double spread = std::sqrt(static_cast<double>(board.cellCount()) / static_cast<double>(occupied.size() + 1));
    const std::int64_t target = std::max<std::int64_t>(static_cast<std::int64_t>(std::round(spread * 0.6)), 8);

    // Each pass accepts cells closer to lava. In other modes k has no effect and the later passes
    // are simply 400 more tries each.
    for (const std::int64_t k : {5, 3, 1}) {
        std::optional<Hex> best;
        std::int64_t bestDistance = -1;
        for (int attempt = 0; attempt < 400; ++attempt) {
            // Keeps two columns free at either side: 60 columns give 2 to 57. On very narrow
            // boards column 2 may not exist, which the inBounds test below catches.
            const std::int64_t col = 2 + randomBelow(std::max<std::int64_t>(board.cols - 4, 1));
            const std::int64_t row = 2 + randomBelow(std::max<std::int64_t>(board.rows - 4, 1));
            const Hex candidate = board.offsetToAxial(col, row);
            if (!board.inBounds(candidate) || !clearForSpawn(candidate, k))
                continue;
            // With nobody on the board this huge distance stands, so the first clear candidate
            // meets the target at once.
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

    const bool lavaMode = m_options.mode == GameMode::floorIsLava;
    // From here on, nearby players and neighbouring land no longer rule a cell out.
    for (int attempt = 0; attempt < 500; ++attempt) {
        const Hex c = board.randomCell(rng);
        if (board.owner(c) == -1 && !(lavaMode && nearLava(c, 1)))
            return c;
    }
    // Random tries miss the last free cells of a crowded board: look at every cell in order, the
    // same way, and then for any cell a respawn accepts (free and not lava, even next to lava).
    // Only when none is left does the answer fail (respawn: "no room to spawn").
    std::optional<Hex> acceptable;
    const std::int64_t total = board.cellCount();
    for (std::int64_t i = 0; i < total; ++i) {
        if (board.cells[static_cast<std::size_t>(i)] != -1)
            continue;
        const Hex c = board.cellAt(i);
        if (!lavaMode)
            return c;
        if (isLava(c))
            continue;
        if (!nearLava(c, 1))
            return c;
        if (!acceptable)
            acceptable = c;
    }
    return acceptable ? *acceptable : board.randomCell(rng);
}

// Takes c whoever owns it, but only unowned neighbours, so a crowded spawn gets fewer than seven
// cells.
void HexaGame::claimSpawnLand(Hex c, std::int64_t id)
{
    if (m_options.mode == GameMode::nomad)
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
    // The search runs before the append, so the new player is not measured against itself.
    const Hex c = findOpenSpawn();
    claimSpawnLand(c, id);
    players.emplace_back(id, playerName, color, isHuman, c, randomAngle());
    return players.back();
}

std::vector<QString> HexaGame::pickBotNames(std::int64_t count)
{
    std::vector<const char *> pool(kBotNames.begin(), kBotNames.end());
    // Names are taken from the front of the shuffled pool, so none repeats within a call.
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
    // The target is a total that includes boosters already lying there. The limit of 200 tries per
    // wanted booster ends the loop on a full board, leaving fewer.
    while (static_cast<std::int64_t>(boosters.size()) < target && attempts < target * 200) {
        ++attempts;
        const Hex c = board.randomCell(rng);
        if (board.owner(c) != -1)
            continue;
        if (m_options.mode == GameMode::floorIsLava && nearLava(c, 1))
            continue;
        const bool crowded = std::any_of(boosters.begin(), boosters.end(),
                                         [&](const Booster &b) { return hexDistanceSum(b.cell, c) < 6; });
        if (!crowded)
            boosters.push_back(Booster{c});
    }
}

} // namespace tessalor
