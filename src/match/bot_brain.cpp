// Bot decisions. A bot acts only through its targetHeading and urgentTurn (the tick turns it) and
// the item operations useBoost and placeMine; it keeps no plan between updates beyond two caches.
#include "match/bot_brain.h"

#include "match/game_model.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace tessalor {

namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kNear = 144;          // 8 S
constexpr double kVeryNear = 72;       // 4 S
constexpr double kWallZone = 54;       // 3 S
constexpr double kProbe = 45;          // 2.5 S
constexpr double kFarProbe = 72;       // 4 S
constexpr double kFarEdgeMargin = 36;  // 2 S
constexpr double kWallEscape = 72;     // 4 S
constexpr double kFlagWatch = 198;     // 11 S
constexpr double kIntruder = 90;       // 5 S
constexpr double kAtFlag = 45;
// Squared because NearestCell compares squared distances and never takes a root.
constexpr double kHuntRangeSq = 216.0 * 216.0;
constexpr double kFleeRange = 216;
constexpr double kMineRange = 252;     // 14 S
constexpr double kHomeStep = 28.8;     // 1.6 S
constexpr double kHillReach = 72;      // 4 S beyond the hill's outer cells
// Limits of the two searches: the step limit bounds how many cells away a search looks, the queue
// limit how much work it does on open ground.
constexpr std::int64_t kRouteMaxSteps = 30;
constexpr std::size_t kRouteMaxQueued = 500;
constexpr std::int64_t kSafeMaxSteps = 26;
constexpr std::size_t kSafeMaxQueued = 700;

// Brings an angle into [-π, π), so that its absolute value is the size of the shorter turn: 3π/2
// becomes fmod(5π/2, 2π) - π = -π/2.
double wrapAngle(double x)
{
    double m = std::fmod(x + kPi, 2 * kPi);
    // fmod keeps the sign of its first argument, so angles below -π come out negative here and
    // need one more full turn.
    if (m < 0)
        m += 2 * kPi;
    return m - kPi;
}

double length(QPointF v)
{
    return std::hypot(v.x(), v.y());
}

double angleTo(QPointF v)
{
    return std::atan2(v.y(), v.x());
}

QPointF along(QPointF from, double angle, double distance)
{
    return from + QPointF(std::cos(angle), std::sin(angle)) * distance;
}

bool nearEdge(const QRectF &b, QPointF p, double margin)
{
    return p.x() < b.left() + margin || p.x() > b.right() - margin || p.y() < b.top() + margin
        || p.y() > b.bottom() - margin;
}

bool onTrail(const Player &p, Hex c)
{
    return std::find(p.trail.begin(), p.trail.end(), c) != p.trail.end();
}

// The closest of the cells offered, seen from `from`, nearer than a limit (by squared distance; the
// first of equal ones): the heading towards it, if any was close enough.
class NearestCell {
public:
    explicit NearestCell(QPointF from, double limitSq = std::numeric_limits<double>::infinity())
        : m_from(from)
        , m_bestSq(limitSq)
    {
    }

    void offer(Hex cell)
    {
        const QPointF v = hexToPixel(cell) - m_from;
        const double d2 = v.x() * v.x() + v.y() * v.y();
        if (d2 < m_bestSq) {
            m_bestSq = d2;
            m_target = v;
            m_found = true;
        }
    }

    std::optional<double> heading() const
    {
        if (!m_found)
            return std::nullopt;
        return angleTo(m_target);
    }

private:
    QPointF m_from;
    double m_bestSq;
    QPointF m_target;
    bool m_found = false;
};

// The twelve seed directions of the searches: 0°, 30°, …, 330°.
const std::array<double, 12> &seedAngles()
{
    static const std::array<double, 12> angles = [] {
        std::array<double, 12> a{};
        for (std::size_t i = 0; i < a.size(); ++i)
            a[i] = static_cast<double>(i) * 30.0 * kPi / 180.0;
        return a;
    }();
    return angles;
}

} // namespace

// The enumerator's numeric value picks the row, so the rows have to stay in the order of
// BotDifficulty, and a new difficulty needs a new row.
const BotParams &botParams(BotDifficulty d)
{
    static const std::array<BotParams, 3> table{{
        {.exposureBudget = 12, .tailWatchRadius = 108, .tailCutMargin = 1.15, .lavaAlarm = 6,
         .unownedScore = 6, .enemyScore = 4, .centrePull = false, .huntsTrails = false,
         .attacksFlags = false, .defendsFlag = false, .nomadMines = false, .nomadTailBonus = 5,
         .nomadHunts = false, .nomadPullRange = 252, .nomadPullWeight = 2,
         .hillPull = 0, .holdsHill = false, .holderHunt = 0},
        {.exposureBudget = 17, .tailWatchRadius = 144, .tailCutMargin = 1.4, .lavaAlarm = 7,
         .unownedScore = 8, .enemyScore = 6, .centrePull = true, .huntsTrails = false,
         .attacksFlags = false, .defendsFlag = true, .nomadMines = true, .nomadTailBonus = 9,
         .nomadHunts = true, .nomadPullRange = 252, .nomadPullWeight = 2,
         .hillPull = 3, .holdsHill = false, .holderHunt = 0},
        {.exposureBudget = 22, .tailWatchRadius = 180, .tailCutMargin = 1.7, .lavaAlarm = 8,
         .unownedScore = 8, .enemyScore = 12, .centrePull = true, .huntsTrails = true,
         .attacksFlags = true, .defendsFlag = true, .nomadMines = true, .nomadTailBonus = 14,
         .nomadHunts = true, .nomadPullRange = 396, .nomadPullWeight = 4,
         .hillPull = 5, .holdsHill = true, .holderHunt = 6},
    }};
    return table[static_cast<std::size_t>(d)];
}

// The lava field is rebuilt once before the bots decide, since each decision reads lava distances
// from it. Bots then act one after another, so a later bot sees the mines and boosts of the
// earlier ones.
void BotBrain::update(HexaGame &g)
{
    g.rebuildLavaField();
    for (Player &p : g.players)
        if (p.alive && !p.isHuman)
            decide(g, p);
}

// Clears both cached search results of a player. An id without a slot has nothing cached and is
// ignored, so this never grows the table.
void BotBrain::forget(std::int64_t id)
{
    if (id >= 0 && static_cast<std::size_t>(id) < m_memory.size())
        m_memory[static_cast<std::size_t>(id)] = Memory{};
}

// Finds the cache slot of a player, growing the table on demand; negative ids share slot 0.
// Growing may move the slots, so a reference is good only until the next call with a larger id.
BotBrain::Memory &BotBrain::_memory(std::int64_t id)
{
    const std::size_t i = static_cast<std::size_t>(std::max<std::int64_t>(id, 0));
    if (i >= m_memory.size())
        m_memory.resize(i + 1);
    return m_memory[i];
}

// --- Simple readings -------------------------------------------------------------------------

double BotBrain::nearestEnemyDist(const HexaGame &g, const Player &bot) const
{
    // Stays infinite when no other player is alive. Each nearness test in decide is then false and
    // exposureBudget applies no reduction.
    double best = std::numeric_limits<double>::infinity();
    for (const Player &q : g.players)
        if (&q != &bot && q.alive)
            best = std::min(best, length(q.position - bot.position));
    return best;
}

std::optional<double> BotBrain::nearestEnemyAngle(const HexaGame &g, const Player &bot, double range) const
{
    const Player *nearest = nullptr;
    // Starting from the range makes it a strict limit: a player exactly at that distance gives no
    // angle.
    double best = range;
    for (const Player &q : g.players) {
        if (&q == &bot || !q.alive)
            continue;
        const double d = length(q.position - bot.position);
        if (d < best) {
            best = d;
            nearest = &q;
        }
    }
    if (!nearest)
        return std::nullopt;
    return angleTo(nearest->position - bot.position);
}

std::optional<double> BotBrain::headingAwayFromWalls(const HexaGame &g, const Player &bot) const
{
    const QRectF b = g.bounds();
    const QPointF p = bot.position;
    // Each axis gives the direction to push: +1 away from the left or top edge, -1 away from the
    // right or bottom one. Near the left and top edges together, atan2(1, 1) gives a diagonal of
    // 45°. If the board is so narrow that opposite edges are both in reach, they cancel to 0.
    const int ax = (p.x() < b.left() + kWallEscape ? 1 : 0) - (p.x() > b.right() - kWallEscape ? 1 : 0);
    const int ay = (p.y() < b.top() + kWallEscape ? 1 : 0) - (p.y() > b.bottom() - kWallEscape ? 1 : 0);
    if (ax == 0 && ay == 0)
        return std::nullopt;
    return std::atan2(static_cast<double>(ay), static_cast<double>(ax));
}

// Whether stepping on the cell would set off a mine that belongs to neither the player nor an
// ally.
bool BotBrain::inEnemyMineZone(const HexaGame &g, Hex c, std::int64_t id) const
{
    return std::any_of(g.mines.begin(), g.mines.end(), [&](const Landmine &m) {
        return m.ownerId != id && m.triggers(c) && !g.allied(m.ownerId, id);
    });
}

bool BotBrain::enemyNearTail(const HexaGame &g, const Player &bot, double radius) const
{
    if (bot.trail.empty())
        return false;
    for (const Player &q : g.players) {
        if (&q == &bot || !q.alive || q.eliminated)
            continue;
        for (const Hex t : bot.trail)
            if (length(hexToPixel(t) - q.position) < radius)
                return true;
    }
    return false;
}

// Compares two travel times: the bot's way home over `steps` cells, stretched by its safety
// margin, and each opponent's straight line to the nearest cell of the bot's trail. With 5 steps,
// margin 1.15 and equal speeds, an opponent closer than 5 * 28.8 * 1.15 = 165.6 to the trail is a
// threat; if only the opponent is boosting, that distance doubles.
bool BotBrain::tailCutImminent(const HexaGame &g, const Player &bot, std::int64_t steps) const
{
    if (bot.trail.empty())
        return false;
    const double mySpeed = kBaseSpeed * (bot.boosting() ? 2 : 1);
    // Zero steps make this time zero, so the answer is then false at any distance. decide covers a
    // missing route with its own noRoute test.
    const double myTime = static_cast<double>(steps) * kHomeStep / mySpeed * botParams(bot.difficulty).tailCutMargin;
    for (const Player &q : g.players) {
        if (&q == &bot || !q.alive || q.eliminated)
            continue;
        double d = std::numeric_limits<double>::infinity();
        for (const Hex t : bot.trail)
            d = std::min(d, length(hexToPixel(t) - q.position));
        const double theirSpeed = kBaseSpeed * (q.boosting() ? 2 : 1);
        if (d / theirSpeed < myTime)
            return true;
    }
    return false;
}

// Heads for trails, not for players: the range is measured to the trail cell, so a trail end close
// by counts even if its owner is far off.
std::optional<double> BotBrain::huntDir(const HexaGame &g, const Player &bot) const
{
    NearestCell nearest(bot.position, kHuntRangeSq);
    for (const Player &q : g.players) {
        if (&q == &bot || !q.alive || q.eliminated || !q.outside)
            continue;
        for (const Hex t : q.trail)
            nearest.offer(t);
    }
    return nearest.heading();
}

std::optional<double> BotBrain::enemyFlagDir(const HexaGame &g, const Player &bot) const
{
    std::optional<QPointF> target;
    double best = std::numeric_limits<double>::infinity();
    for (const Player &q : g.players) {
        // Only eliminated players are left out. A player who is dead for the moment keeps its flag
        // as a target.
        if (&q == &bot || q.eliminated)
            continue;
        const QPointF v = hexToPixel(q.flagCell) - bot.position;
        const double d = length(v);
        if (d < best) {
            best = d;
            target = v;
        }
    }
    if (!target)
        return std::nullopt;
    return angleTo(*target);
}

std::optional<double> BotBrain::defendFlagDir(const HexaGame &g, const Player &bot) const
{
    const QPointF flag = hexToPixel(bot.flagCell);
    const Player *intruder = nullptr;
    double best = kFlagWatch;
    for (const Player &q : g.players) {
        if (&q == &bot || !q.alive || q.eliminated)
            continue;
        const double d = length(q.position - flag);
        // Two rings around the flag: within 90 any living opponent counts as an intruder, between
        // 90 and 198 only one that is outside its land. Shrinking `best` leaves the nearest one
        // that qualifies.
        if (d < best && (q.outside || d < kIntruder)) {
            best = d;
            intruder = &q;
        }
    }
    if (!intruder)
        return std::nullopt;
    QPointF v = flag - bot.position;
    // Already at the flag: go for the intruder itself.
    if (length(v) < kAtFlag)
        v = intruder->position - bot.position;
    return angleTo(v);
}

// For the hill's holder this is a leash, empty while the bot is close enough or its difficulty
// does not hold hills. For anyone else it is the way to the nearest hill cell that neither the bot
// nor an ally owns, and empty if there is none.
std::optional<double> BotBrain::hillDir(const HexaGame &g, const Player &bot) const
{
    if (g.hillCells.empty())
        return std::nullopt;
    if (g.hillHolder == bot.id) {
        if (!botParams(bot.difficulty).holdsHill)
            return std::nullopt;
        // Near enough to cut whoever draws a trail into the hill.
        const QPointF centre = hexToPixel(g.hillCentre());
        // The hill's radius is measured from its cells, so the leash follows whatever shape and
        // size the hill has.
        double reach = 0;
        for (const Hex h : g.hillCells)
            reach = std::max(reach, length(hexToPixel(h) - centre));
        const QPointF v = centre - bot.position;
        if (length(v) <= reach + kHillReach)
            return std::nullopt;
        return angleTo(v);
    }
    NearestCell nearest(bot.position);
    for (const Hex h : g.hillCells) {
        const std::int64_t o = g.board.owner(h);
        if (o != bot.id && !g.allied(o, bot.id))
            nearest.offer(h);
    }
    return nearest.heading();
}

// Where to cut the hill holder's trail. Empty unless the holder is another living player, out of
// its land and not an ally. Unlike huntDir it has no range limit.
std::optional<double> BotBrain::hillHolderTrailDir(const HexaGame &g, const Player &bot) const
{
    const Player *holder = g.player(g.hillHolder);
    if (!holder || holder == &bot || !holder->alive || holder->eliminated || !holder->outside
        || g.allied(holder->id, bot.id))
        return std::nullopt;
    NearestCell nearest(bot.position);
    for (const Hex t : holder->trail)
        nearest.offer(t);
    return nearest.heading();
}

// Sizes the stamp arrays to the board. Stamps are compared with marks that _search and _markTail
// raise before use, so zeros and stamps of earlier searches count as unset and nothing has to be
// cleared between searches.
void BotBrain::_ensureSearchArrays(const HexaGame &g)
{
    const std::size_t n = static_cast<std::size_t>(g.board.cellCount());
    if (m_visitStamp.size() != n)
        m_visitStamp.assign(n, 0);
    if (m_tailStamp.size() != n)
        m_tailStamp.assign(n, 0);
}

void BotBrain::_markTail(const HexaGame &g, const Player &bot)
{
    m_tailMark += 1;
    for (const Hex t : bot.trail) {
        const std::int64_t i = g.board.cellIndex(t);
        // One array lookup per cell then replaces a scan of the whole trail for each cell a search
        // touches.
        if (i >= 0)
            m_tailStamp[static_cast<std::size_t>(i)] = m_tailMark;
    }
}

// --- Searches ----------------------------------------------------------------------------------

template<typename Open, typename Found>
void BotBrain::_search(HexaGame &g, const Player &bot, std::int64_t maxSteps, std::size_t maxQueued, Open open,
                       Found found)
{
    // A breadth-first search over the cells around the bot. It starts from the neighbouring cells
    // in twelve directions, and each entry carries the index of the direction it grew from, so a
    // hit tells the bot which way to set off, not just where the goal is. `open` limits the cells
    // that may be crossed; `found` sees cells in order of their steps and ends the search by
    // returning true.
    _ensureSearchArrays(g);
    m_visitMark += 1;
    _markTail(g, bot);
    const std::int64_t here = g.board.cellIndex(bot.cell);
    if (here >= 0)
        m_visitStamp[static_cast<std::size_t>(here)] = m_visitMark;
    // Not yet visited, not on the bot's own trail, and whatever the search adds.
    const auto passable = [&](std::int64_t i) {
        if (i < 0)
            return false;
        const std::size_t u = static_cast<std::size_t>(i);
        return m_visitStamp[u] != m_visitMark && m_tailStamp[u] != m_tailMark && open(u);
    };

    // The queue is a member, so its memory is reused between searches. The stamps are shared as
    // well, so neither callback may start another search.
    std::vector<SearchEntry> &queue = m_queue;
    queue.clear();
    const auto &angles = seedAngles();
    for (std::size_t a = 0; a < angles.size(); ++a) {
        // Several directions can land in the same cell. The first one stamps it and the others are
        // dropped, so each cell is queued at most once.
        const std::int64_t i = g.board.cellIndex(pixelToHex(along(bot.position, angles[a], kHexSize)));
        if (!passable(i))
            continue;
        m_visitStamp[static_cast<std::size_t>(i)] = m_visitMark;
        queue.push_back({i, static_cast<std::int32_t>(a), 1});
    }

    for (std::size_t head = 0; head < queue.size(); ++head) {
        // A copy, because push_back below may move the queue's storage while the entry is still in
        // use.
        const SearchEntry e = queue[head];
        if (found(static_cast<std::size_t>(e.index), angles[static_cast<std::size_t>(e.seed)], e.steps))
            return;
        if (e.steps < maxSteps) {
            for (int k = 0; k < 6; ++k) {
                const std::int64_t n = g.board.neighbourIndex(e.index, k);
                if (!passable(n))
                    continue;
                // Stamped on queueing, not on visiting; otherwise a cell with several visited
                // neighbours would be queued once for each of them.
                m_visitStamp[static_cast<std::size_t>(n)] = m_visitMark;
                queue.push_back({n, e.seed, e.steps + 1});
            }
        }
        // Checked after expanding a cell, so the queue can pass the limit by a few entries. Giving
        // up here looks the same to the caller as finding nothing.
        if (queue.size() > maxQueued)
            return;
    }
}

// The first direction and the number of steps of the shortest way found to own land, without
// crossing the bot's trail. Empty if the limits are reached first.
std::optional<RouteStep> BotBrain::homeRoute(HexaGame &g, const Player &bot)
{
    Memory &memory = _memory(bot.id);
    const auto trailLength = static_cast<std::int64_t>(bot.trail.size());
    // The answer is kept until the bot changes cell or its trail changes length. An empty answer
    // is kept too, so a bot that is cut off does not repeat a fruitless search at each update.
    if (memory.routeCell == bot.cell && memory.routeTrail == trailLength)
        return memory.route;

    const bool lavaAware = g.mode() == GameMode::floorIsLava && g.lavaDist.has_value();
    std::optional<RouteStep> result;
    // Cells at lava distance 0 cannot be crossed, while those at distance 1 can be crossed but do
    // not count as an arrival.
    _search(
        g, bot, kRouteMaxSteps, kRouteMaxQueued,
        [&](std::size_t u) { return !lavaAware || (*g.lavaDist)[u] > 0; },
        [&](std::size_t u, double angle, std::int64_t steps) {
            // Own land next to lava is no refuge.
            if (g.board.cells[u] != bot.id || (lavaAware && (*g.lavaDist)[u] <= 1))
                return false;
            result = RouteStep{angle, steps};
            return true;
        });

    Memory &after = _memory(bot.id);
    after.route = result;
    after.routeCell = bot.cell;
    after.routeTrail = trailLength;
    return result;
}

std::optional<double> BotBrain::dirTowardOwnTerritory(HexaGame &g, const Player &bot)
{
    const auto route = homeRoute(g, bot);
    if (!route)
        return std::nullopt;
    return route->angle;
}

// The direction towards ground farther from lava than the bot's own cell, or empty if the search
// meets none. The cached answer also depends on the lava version, because the lava can change
// while the bot stays in its cell.
std::optional<double> BotBrain::dirToSafeArea(HexaGame &g, const Player &bot)
{
    Memory &memory = _memory(bot.id);
    const auto trailLength = static_cast<std::int64_t>(bot.trail.size());
    if (memory.safeCell == bot.cell && memory.safeTrail == trailLength && memory.safeLavaVersion == g.lavaVersion)
        return memory.safeDir;

    // The bar starts at the bot's own distance and rises with each improvement; a cell beyond 5
    // ends the search. From distance 2, meeting cells of 3, 5 and 6 replaces the direction twice,
    // then takes the third and stops. From distance 7 the first cell of 8 or more ends it.
    std::int64_t best = g.lavaDistAt(bot.cell);
    std::optional<double> result;
    _search(
        g, bot, kSafeMaxSteps, kSafeMaxQueued, [&](std::size_t u) { return g.lavaMask[u] == 0; },
        [&](std::size_t u, double angle, std::int64_t) {
            const std::int64_t d = g.lavaDist ? (*g.lavaDist)[u] : kLavaFar;
            if (d <= best)
                return false;
            result = angle;
            if (d > 5)
                return true;
            best = d;
            return false;
        });

    Memory &after = _memory(bot.id);
    after.safeDir = result;
    after.safeCell = bot.cell;
    after.safeTrail = trailLength;
    after.safeLavaVersion = g.lavaVersion;
    return result;
}

// --- Decisions ---------------------------------------------------------------------------------

bool BotBrain::_hazard(const HexaGame &g, const Player &bot, Hex c, bool lavaAware) const
{
    // A probe that has not left the bot's cell says nothing about the way ahead.
    if (c == bot.cell)
        return false;
    if (!g.board.inBounds(c) || onTrail(bot, c))
        return true;
    // The cell next to lava is refused as well as the lava itself.
    if (lavaAware && g.lavaDistAt(c) <= 1)
        return true;
    return inEnemyMineZone(g, c, bot.id);
}

bool BotBrain::_candidate(HexaGame &g, const Player &bot, int i, Candidate &out)
{
    // Sixteen directions 22.5° apart around the heading, each jittered by up to ±5°.
    const double headingDeg = bot.heading * 180.0 / kPi;
    // Index 8 is straight ahead, 12 a quarter turn further and 0 straight back. Each call draws a
    // random number, even for a direction that is then rejected.
    double deg = std::fmod((i - 8) * 22.5 + headingDeg + (g.randomUnit() - 0.5) * 10.0, 360.0);
    if (deg < 0)
        deg += 360.0;
    out.angle = deg * kPi / 180.0;
    out.point = along(bot.position, out.angle, kProbe);
    out.cell = pixelToHex(out.point);
    // The fields of `out` are filled in either case, but only a true result makes them a usable
    // choice.
    return g.board.inBounds(out.cell) && !onTrail(bot, out.cell);
}

// Looks beyond the candidate's own probe (72 against 45), so a direction that is fine now but soon
// runs into the edge loses points. The caller passes negative values, and the result is added to
// the score.
double BotBrain::_farProbePenalty(const HexaGame &g, const Player &bot, double angle, double offBoard,
                                  double nearEdgePenalty) const
{
    const QPointF far = along(bot.position, angle, kFarProbe);
    if (!g.board.inBounds(pixelToHex(far)))
        return offBoard;
    return nearEdge(g.bounds(), far, kFarEdgeMargin) ? nearEdgePenalty : 0.0;
}

// A quarter turn to a random side, for when no better heading exists.
double BotBrain::_sideStep(HexaGame &g, const Player &bot)
{
    return bot.heading + (g.randomUnit() < 0.5 ? kPi / 2 : -kPi / 2);
}

double BotBrain::exposureBudget(const HexaGame &g, const Player &bot, double enemyDist) const
{
    // Distance in hex sizes; trips get shorter as enemies come near.
    double budget = botParams(bot.difficulty).exposureBudget;
    // The first matching band applies, they do not add up. An elite bot's 22 falls to 22 * 0.4 =
    // 8.8 with an enemy 8 hex sizes away, and to 8.8 * 0.55 = 4.84 in the lava mode.
    const double hexes = enemyDist / kHexSize;
    if (hexes < 6)
        budget *= 0.2;
    else if (hexes < 10)
        budget *= 0.4;
    else if (hexes < 16)
        budget *= 0.65;
    else if (hexes < 24)
        budget *= 0.85;
    if (g.mode() == GameMode::floorIsLava)
        budget *= 0.55;
    return budget;
}

// One decision, in falling order of priority: lava, then the nomad rules, then guarding the flag,
// then the choice between going home and roaming. The first branch that takes charge sets the
// heading and ends the decision.
void BotBrain::decide(HexaGame &g, Player &bot)
{
    const BotParams &params = botParams(bot.difficulty);
    Situation s;
    s.enemyDist = nearestEnemyDist(g, bot);
    s.near = s.enemyDist < kNear;
    s.veryNear = s.enemyDist < kVeryNear;
    s.lavaAware = g.mode() == GameMode::floorIsLava && g.lavaDist.has_value();

    // _roam only ever raises this flag, so it has to be lowered here or an old emergency would
    // last into calm updates.
    bot.urgentTurn = false;
    _layMines(g, bot, s);

    s.nearWall = nearEdge(g.bounds(), bot.position, kWallZone);
    // A boosted bot looks farther ahead, but the probe never comes closer than 45. The second
    // probe at half the distance catches a hazard that the first would step over.
    const double lookAhead = std::max(kBaseSpeed * (bot.boosting() ? 2 : 1) * 0.3, kProbe);
    s.ahead = pixelToHex(along(bot.position, bot.heading, lookAhead));
    const Hex aheadHalf = pixelToHex(along(bot.position, bot.heading, lookAhead / 2));
    s.hazardAhead = _hazard(g, bot, s.ahead, s.lavaAware) || _hazard(g, bot, aheadHalf, s.lavaAware);

    if (_escapeLava(g, bot, s))
        return;
    if (g.mode() == GameMode::nomad) {
        _nomad(g, bot, s);
        return;
    }
    if (g.mode() == GameMode::captureFlag && params.defendsFlag && _guardFlag(g, bot))
        return;

    // The search is skipped on own land, where the bot has no need of a way home.
    const std::optional<RouteStep> route = bot.outside ? homeRoute(g, bot) : std::nullopt;
    const std::optional<double> homeAngle = route ? std::optional<double>(route->angle) : std::nullopt;
    const std::int64_t steps = route ? route->steps : 0;
    // Length of trail the bot would have on reaching home: the cells laid so far and those still
    // to come. A trail of 12 with 6 steps left makes 18, which fits an elite budget of 22 but not
    // the 14.3 left once an enemy is 14 hex sizes away.
    const double exposure = static_cast<double>(bot.trail.size()) + static_cast<double>(steps);
    const double budget = exposureBudget(g, bot, s.enemyDist);

    // On its own land an enemy nearby is no reason to turn.
    const bool near = bot.outside && s.near;
    const bool tailThreat = bot.outside && enemyNearTail(g, bot, params.tailWatchRadius);
    const bool cutThreat = bot.outside && tailCutImminent(g, bot, steps);
    // A cut-off bot outside cannot judge its exposure, since the steps read 0, so it never roams.
    const bool noRoute = bot.outside && !route;

    // About one decision in thirty-three heads home early.
    const bool roam = !bot.outside
        || (exposure <= budget && !near && !s.veryNear && !tailThreat && !cutThreat && !noRoute && g.randomUnit() >= 0.03);
    if (roam)
        _roam(g, bot, s, near, homeAngle, exposure, budget);
    else
        _headHome(g, bot, homeAngle, near || s.veryNear || tailThreat || cutThreat || noRoute, s.lavaAware);
}

void BotBrain::_layMines(HexaGame &g, Player &bot, const Situation &s)
{
    // Mines go on the own side of the border, where intruders come in.
    if (bot.minesAvailable() <= 0 || !bot.alive || g.board.owner(bot.cell) != bot.id)
        return;
    bool border = false;
    for (const Hex step : kNeighbourSteps) {
        const std::int64_t o = g.board.owner(bot.cell + step);
        if (o != -2 && o != bot.id)
            border = true;
    }
    // A failed first roll still falls through to the second. With an enemy near, a bot on the
    // border places a mine with a chance of 0.35 + 0.65 * 0.12, about 43 %; away from the border
    // it stays at 35 %.
    if (s.near && g.randomUnit() < 0.35)
        g.placeMine(bot.id);
    else if (border && s.enemyDist < kMineRange && g.randomUnit() < 0.12)
        g.placeMine(bot.id);
}

bool BotBrain::_escapeLava(HexaGame &g, Player &bot, const Situation &s)
{
    if (!s.lavaAware)
        return false;
    const std::int64_t l = g.lavaDistAt(bot.cell);
    // Calm needs both a distant lava edge and a clear way ahead. With an alarm of 6, a bot at
    // distance 7 goes on if the cell ahead is at 4, but turns away if it is at 3.
    if (l > botParams(bot.difficulty).lavaAlarm && g.lavaDistAt(s.ahead) > 3)
        return false;
    std::optional<double> dir = dirToSafeArea(g, bot);
    if (!dir)
        dir = headingAwayFromWalls(g, bot);
    // Without any direction the bot is not stuck here: the caller carries on with its ordinary
    // decision.
    if (!dir)
        return false;
    bot.targetHeading = *dir;
    bot.urgentTurn = true;
    if (l <= 3)
        g.useBoost(bot.id);
    return true;
}

bool BotBrain::_guardFlag(HexaGame &g, Player &bot)
{
    const auto guard = defendFlagDir(g, bot);
    if (!guard)
        return false;
    bot.targetHeading = *guard;
    bot.urgentTurn = true;
    return true;
}

// Takes the first heading it can get: the route home, safer ground in the lava mode, away from the
// walls, and at last straight on. `urgent` is false when the trip merely got too long or the bot
// turned back by chance.
void BotBrain::_headHome(HexaGame &g, Player &bot, std::optional<double> homeAngle, bool urgent, bool lavaAware)
{
    std::optional<double> target = homeAngle;
    if (!target && lavaAware)
        target = dirToSafeArea(g, bot);
    if (!target)
        target = headingAwayFromWalls(g, bot);
    bot.targetHeading = target.value_or(bot.heading);
    bot.urgentTurn = urgent;
}

// Scores sixteen directions and takes the best, unless a wall or hazard is close. `near` is false
// on own land, unlike s.near, so a bot at home does not flee.
void BotBrain::_roam(HexaGame &g, Player &bot, const Situation &s, bool near, std::optional<double> homeAngle,
                     double exposure, double budget)
{
    const BotParams &params = botParams(bot.difficulty);
    const std::optional<double> hunt = params.huntsTrails ? huntDir(g, bot) : std::nullopt;
    const std::optional<double> flagDir =
        (params.attacksFlags && g.mode() == GameMode::captureFlag) ? enemyFlagDir(g, bot) : std::nullopt;
    const std::optional<double> flee = near ? nearestEnemyAngle(g, bot, kFleeRange) : std::nullopt;
    // King of the Hill: seasoned bots contest the hill, elite bots also hold it and, while
    // another holder is out drawing a trail, go for that trail before the hill (its death frees
    // the whole hill). Other modes, and novices, never look.
    const bool hillMode = g.mode() == GameMode::kingOfHill;
    const std::optional<double> holderTrail =
        hillMode && params.holderHunt > 0 ? hillHolderTrailDir(g, bot) : std::nullopt;
    const std::optional<double> hill =
        hillMode && params.hillPull > 0 && !holderTrail ? hillDir(g, bot) : std::nullopt;
    const QRectF b = g.bounds();
    const QPointF centre = b.center();
    // Centre to corner, the longest distance on the board, so the pull falls from full strength at
    // the centre to nothing in a corner.
    const double maxR = length(b.topLeft() - centre);
    const bool pullCentre = params.centrePull || s.lavaAware;

    std::optional<double> choice;
    double bestScore = -std::numeric_limits<double>::infinity();
    for (int i = 0; i < 16; ++i) {
        Candidate c;
        if (!_candidate(g, bot, i, c))
            continue;
        const std::int64_t owner = g.board.owner(c.cell);
        // Own land scores low but above zero, so bots drift outwards to claim cells. An elite bot
        // prefers taking enemy cells (12) to free ones (8); a novice does the opposite (4 against
        // 6).
        double score = owner == -1 ? params.unownedScore : owner == bot.id ? 0.5 : params.enemyScore;
        if (pullCentre)
            score += (1 - std::clamp(length(c.point - centre) / maxR, 0.0, 1.0)) * (s.lavaAware ? 4 : 1.5);
        if (s.lavaAware) {
            const std::int64_t d = g.lavaDistAt(c.cell);
            // Replaces the score instead of lowering it, so no bonus gathered so far can make lava
            // attractive. Together with the term below, distance 2 costs 60 - 1.6 = 58.4 points,
            // distance 6 costs 3.2, and 12 or more gains 9.6.
            if (d == 0)
                score = -1000;
            else if (d <= 2)
                score -= 60;
            else if (d <= 4)
                score -= 25;
            else if (d <= 6)
                score -= 8;
            score += static_cast<double>(std::min<std::int64_t>(d, 12)) * 0.8;
        }
        if (inEnemyMineZone(g, c.cell, bot.id))
            score -= 50;
        // A small price for turning, about 1.9 points for a full reversal. It keeps a bot from
        // zigzagging between directions of nearly equal worth.
        score -= std::abs(wrapAngle(c.angle - bot.heading)) * 0.6;
        // The cosine pulls and pushes: the full weight towards the goal, nothing at right angles,
        // and the same weight subtracted when heading away. The terms below work the same way.
        if (hunt)
            score += std::cos(c.angle - *hunt) * 4;
        if (flagDir)
            score += std::cos(c.angle - *flagDir) * 3;
        if (hill)
            score += std::cos(c.angle - *hill) * params.hillPull;
        if (holderTrail)
            score += std::cos(c.angle - *holderTrail) * params.holderHunt;
        // Grows with the angle from the enemy, from 0 straight at it to about 6.3 straight away
        // from it.
        if (flee)
            score += std::abs(wrapAngle(c.angle - *flee)) * 2;
        // The pull home sets in before the budget runs out, so the trip already bends back: with a
        // budget of 22, from an exposure above 13.2.
        if (homeAngle && exposure > 0.6 * budget)
            score += std::cos(c.angle - *homeAngle) * 3.5;
        score += _farProbePenalty(g, bot, c.angle, -8, -3);
        // On equal scores the earlier direction stays. If all sixteen are rejected the choice
        // stays empty and the bot keeps its heading.
        if (score > bestScore) {
            bestScore = score;
            choice = c.angle;
        }
    }

    // Walls overrule the scores. The wall zone (54) lies inside the escape distance (72), so the
    // heading away from walls is missing here only if opposite walls cancel out.
    if (s.nearWall) {
        std::optional<double> t = headingAwayFromWalls(g, bot);
        if (!t)
            t = dirTowardOwnTerritory(g, bot);
        bot.targetHeading = t ? *t : _sideStep(g, bot);
        bot.urgentTurn = true;
    } else if (s.hazardAhead) {
        // The order is reversed from the wall case: a hazard can lie in the open, where the walls
        // offer no direction and the way home is the better guess.
        std::optional<double> t = dirTowardOwnTerritory(g, bot);
        if (!t)
            t = headingAwayFromWalls(g, bot);
        bot.targetHeading = t ? *t : _sideStep(g, bot);
        bot.urgentTurn = true;
    } else {
        bot.targetHeading = choice.value_or(bot.heading);
    }
}

// Movement for the nomad mode, where neither a way home nor an exposure budget plays a part. Bots
// chase opponents and their trails; the only reasons to turn away are walls, hazards and mines.
void BotBrain::_nomad(HexaGame &g, Player &bot, const Situation &s)
{
    const BotParams &params = botParams(bot.difficulty);
    const bool seasonedPlus = bot.difficulty != BotDifficulty::novice;
    // A second chance to place a mine, after the one in _layMines. This one does not ask whose
    // land the bot stands on.
    if (bot.minesAvailable() > 0 && seasonedPlus && params.nomadMines) {
        if (nearestEnemyDist(g, bot) < kNear && g.randomUnit() < 0.25)
            g.placeMine(bot.id);
    }
    if (s.nearWall || s.hazardAhead) {
        // value_or evaluates its argument first, so _sideStep draws a random number even when the
        // walls already give a heading.
        bot.targetHeading = headingAwayFromWalls(g, bot).value_or(_sideStep(g, bot));
        bot.urgentTurn = true;
        return;
    }

    const std::optional<double> hunt = (seasonedPlus && params.nomadHunts) ? huntDir(g, bot) : std::nullopt;
    const std::optional<double> prey = nearestEnemyAngle(g, bot, params.nomadPullRange);
    const double preyWeight = bot.difficulty == BotDifficulty::elite ? 4 : params.nomadPullWeight;

    std::optional<double> choice;
    double bestScore = -std::numeric_limits<double>::infinity();
    for (int i = 0; i < 16; ++i) {
        Candidate c;
        if (!_candidate(g, bot, i, c))
            continue;
        double score = 1;
        // The bonus is added once for each opponent whose trail covers the probed cell, which
        // outweighs the other terms for the stronger bots and steers them across trails.
        for (const Player &q : g.players)
            if (&q != &bot && q.alive && !q.eliminated && onTrail(q, c.cell))
                score += params.nomadTailBonus;
        if (inEnemyMineZone(g, c.cell, bot.id))
            score -= 50;
        score -= std::abs(wrapAngle(c.angle - bot.heading)) * 0.6;
        if (hunt)
            score += std::cos(c.angle - *hunt) * 6;
        // Here the nearest player attracts, where _roam would flee from it.
        if (prey)
            score += std::cos(c.angle - *prey) * preyWeight;
        score += _farProbePenalty(g, bot, c.angle, -10, -4);
        if (score > bestScore) {
            bestScore = score;
            choice = c.angle;
        }
    }
    // With no usable direction the target of an earlier update stays in force.
    if (!choice)
        return;
    bot.targetHeading = *choice;
    // Turns sharply only at close quarters, within 72 of another player.
    bot.urgentTurn = s.veryNear;
}

} // namespace tessalor
