// Bot decisions. A bot acts only through its targetHeading and urgentTurn (the tick turns it) and
// the item operations useBoost and placeMine; it keeps no plan between updates beyond two caches.
#include "match/game_model.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace tessalor {

namespace {

// Decides, for each living bot at every update, where it should head and whether it lays a mine or
// boosts. updateBots refreshes the lava field and then runs aiStep per bot, which takes the most
// pressing matter first: lava, then the Nomad rules, flag defence, the way home, and only then a
// scored choice among sixteen directions. Two breadth-first searches, homeRoute and dirToSafeArea,
// supply the ways out; they share one queue and the stamp arrays, so they must not run nested.
// Random draws come from the match's generator, so adding or skipping one changes a seeded match.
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
constexpr double kHuntRangeSq = 216.0 * 216.0;
constexpr double kFleeRange = 216;
constexpr double kMineRange = 252;     // 14 S
constexpr double kHomeStep = 28.8;     // 1.6 S
constexpr std::int64_t kRouteMaxSteps = 30;
constexpr std::size_t kRouteMaxQueued = 500;
constexpr std::int64_t kSafeMaxSteps = 26;
constexpr std::size_t kSafeMaxQueued = 700;

// Brings an angle into [-π, π), so that its absolute value is the size of the shorter turn. 3π/2
// becomes 5π/2, then π/2 after fmod, and ends as -π/2.
double wrapAngle(double x)
{
    double m = std::fmod(x + kPi, 2 * kPi);
    // fmod keeps the sign of its first argument, so inputs below -π need this lift.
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

// Points beyond the rectangle count as near the edge too.
bool nearEdge(const QRectF &b, QPointF p, double margin)
{
    return p.x() < b.left() + margin || p.x() > b.right() - margin || p.y() < b.top() + margin
        || p.y() > b.bottom() - margin;
}

bool onTrail(const Player &p, Hex c)
{
    return std::find(p.trail.begin(), p.trail.end(), c) != p.trail.end();
}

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

// The table is indexed by the enum's value, so its rows must stay in the order novice, seasoned,
// elite.
const BotParams &botParams(BotDifficulty d)
{
    static const std::array<BotParams, 3> table{{
        {.exposureBudget = 12, .tailWatchRadius = 108, .tailCutMargin = 1.15, .lavaAlarm = 6,
         .unownedScore = 6, .enemyScore = 4, .centrePull = false, .huntsTrails = false,
         .attacksFlags = false, .defendsFlag = false, .nomadMines = false, .nomadTailBonus = 5,
         .nomadHunts = false, .nomadPullRange = 252, .nomadPullWeight = 2},
        {.exposureBudget = 17, .tailWatchRadius = 144, .tailCutMargin = 1.4, .lavaAlarm = 7,
         .unownedScore = 8, .enemyScore = 6, .centrePull = true, .huntsTrails = false,
         .attacksFlags = false, .defendsFlag = true, .nomadMines = true, .nomadTailBonus = 9,
         .nomadHunts = true, .nomadPullRange = 252, .nomadPullWeight = 2},
        {.exposureBudget = 22, .tailWatchRadius = 180, .tailCutMargin = 1.7, .lavaAlarm = 8,
         .unownedScore = 8, .enemyScore = 12, .centrePull = true, .huntsTrails = true,
         .attacksFlags = true, .defendsFlag = true, .nomadMines = true, .nomadTailBonus = 14,
         .nomadHunts = true, .nomadPullRange = 396, .nomadPullWeight = 4},
    }};
    return table[static_cast<std::size_t>(d)];
}

void HexaGame::updateBots()
{
    if (!_live())
        return;
    // Done once before the loop, so every bot in this update reads the same lava distances.
    rebuildLavaField();
    for (Player &p : players)
        if (p.alive && !p.isHuman)
            aiStep(p);
}

// --- Simple readings -------------------------------------------------------------------------

double HexaGame::nearestEnemyDist(const Player &bot) const
{
    // Infinity when no other player is alive, which passes every "closer than" test as false and
    // leaves the exposure budget uncut.
    double best = std::numeric_limits<double>::infinity();
    for (const Player &q : players)
        if (&q != &bot && q.alive)
            best = std::min(best, length(q.position - bot.position));
    return best;
}

// range is exclusive and doubles as the starting best, so a player exactly at that distance is not
// found.
std::optional<double> HexaGame::nearestEnemyAngle(const Player &bot, double range) const
{
    const Player *nearest = nullptr;
    double best = range;
    for (const Player &q : players) {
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

std::optional<double> HexaGame::headingAwayFromWalls(const Player &bot) const
{
    const QRectF b = bounds();
    const QPointF p = bot.position;
    // Each axis gives 1, 0 or -1, pointing inwards. In the top left corner both are 1 and the
    // answer is 45°, down and to the right. On a board so narrow that both opposite walls are
    // close they cancel out, and with nothing left on either axis there is no answer.
    const int ax = (p.x() < b.left() + kWallEscape ? 1 : 0) - (p.x() > b.right() - kWallEscape ? 1 : 0);
    const int ay = (p.y() < b.top() + kWallEscape ? 1 : 0) - (p.y() > b.bottom() - kWallEscape ? 1 : 0);
    if (ax == 0 && ay == 0)
        return std::nullopt;
    return std::atan2(static_cast<double>(ay), static_cast<double>(ax));
}

bool HexaGame::inEnemyMineZone(Hex c, std::int64_t id) const
{
    return std::any_of(mines.begin(), mines.end(),
                       [&](const Landmine &m) { return m.ownerId != id && m.triggers(c); });
}

// Measures from every trail cell, not from the bot: a long trail can be threatened far behind its
// head.
bool HexaGame::enemyNearTail(const Player &bot, double radius) const
{
    if (bot.trail.empty())
        return false;
    for (const Player &q : players) {
        if (&q == &bot || !q.alive || q.eliminated)
            continue;
        for (const Hex t : bot.trail)
            if (length(hexToPixel(t) - q.position) < radius)
                return true;
    }
    return false;
}

// Compares the bot's time to get home with each rival's time to reach the nearest trail cell. The
// margin stretches the bot's time, so stronger bots turn back earlier. A novice 10 steps from home
// needs 10 × 28.8 × 1.15 = 331.2 px of travel, so at equal speed a rival closer than that to the
// trail is a threat. With steps 0 the answer is false.
bool HexaGame::tailCutImminent(const Player &bot, std::int64_t steps) const
{
    if (bot.trail.empty())
        return false;
    const double mySpeed = kBaseSpeed * (bot.boosting() ? 2 : 1);
    const double myTime = static_cast<double>(steps) * kHomeStep / mySpeed * botParams(bot.difficulty).tailCutMargin;
    for (const Player &q : players) {
        if (&q == &bot || !q.alive || q.eliminated)
            continue;
        double g = std::numeric_limits<double>::infinity();
        for (const Hex t : bot.trail)
            g = std::min(g, length(hexToPixel(t) - q.position));
        const double theirSpeed = kBaseSpeed * (q.boosting() ? 2 : 1);
        if (g / theirSpeed < myTime)
            return true;
    }
    return false;
}

// Aims at the closest trail cell of a rival who is off its land, not at the rival itself. Squared
// distances are compared, which spares a root for each cell.
std::optional<double> HexaGame::huntDir(const Player &bot) const
{
    std::optional<QPointF> target;
    double best = kHuntRangeSq;
    for (const Player &q : players) {
        if (&q == &bot || !q.alive || q.eliminated || !q.outside)
            continue;
        for (const Hex t : q.trail) {
            const QPointF v = hexToPixel(t) - bot.position;
            const double d2 = v.x() * v.x() + v.y() * v.y();
            if (d2 < best) {
                best = d2;
                target = v;
            }
        }
    }
    if (!target)
        return std::nullopt;
    return angleTo(*target);
}

// There is no range limit, and the flag of a player who is dead but not eliminated still counts.
std::optional<double> HexaGame::enemyFlagDir(const Player &bot) const
{
    std::optional<QPointF> target;
    double best = std::numeric_limits<double>::infinity();
    for (const Player &q : players) {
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

std::optional<double> HexaGame::defendFlagDir(const Player &bot) const
{
    const QPointF flag = hexToPixel(bot.flagCell);
    const Player *intruder = nullptr;
    double best = kFlagWatch;
    for (const Player &q : players) {
        if (&q == &bot || !q.alive || q.eliminated)
            continue;
        const double d = length(q.position - flag);
        // A rival on its own land counts only within 90 px of the flag, one that is outside
        // already within 198 px.
        if (d < best && (q.outside || d < kIntruder)) {
            best = d;
            intruder = &q;
        }
    }
    if (!intruder)
        return std::nullopt;
    // The bot first returns to the flag to stand between it and the intruder's goal.
    QPointF v = flag - bot.position;
    // Already at the flag: go for the intruder itself.
    if (length(v) < kAtFlag)
        v = intruder->position - bot.position;
    return angleTo(v);
}

// A stamp array is cleared only when its size differs from the board's. Otherwise raising the mark
// makes all older stamps stale at once, so a search costs nothing for cells it never touches.
void HexaGame::_ensureSearchArrays()
{
    const std::size_t n = static_cast<std::size_t>(board.cellCount());
    if (visitStamp.size() != n)
        visitStamp.assign(n, 0);
    if (tailStamp.size() != n)
        tailStamp.assign(n, 0);
}

void HexaGame::markTail(const Player &bot)
{
    _ensureSearchArrays();
    tailMark += 1;
    // Trail cells off the board have no index and are left out.
    for (const Hex t : bot.trail) {
        const std::int64_t i = board.cellIndex(t);
        if (i >= 0)
            tailStamp[static_cast<std::size_t>(i)] = tailMark;
    }
}

// --- Searches ----------------------------------------------------------------------------------

std::optional<RouteStep> HexaGame::homeRoute(Player &bot)
{
    const auto trailLength = static_cast<std::int64_t>(bot.trail.size());
    // The key is the bot's cell and trail length. A failed search is cached as well, so a bot
    // without a way home does not search again until one of the two changes.
    if (bot.routeCacheCell == bot.cell && bot.routeCacheTrail == trailLength)
        return bot.routeCache;

    const bool lavaAware = mode == GameMode::floorIsLava && lavaDist.has_value();
    _ensureSearchArrays();
    visitMark += 1;
    markTail(bot);
    const std::int64_t here = board.cellIndex(bot.cell);
    // Stamping the start keeps the search from returning to it, and from counting the cell the bot
    // stands on as the way home.
    if (here >= 0)
        visitStamp[static_cast<std::size_t>(here)] = visitMark;

    // Cells the bot may cross: on the board, not visited, not on its own trail and, in the lava
    // mode, not lava. A cell right beside lava can be crossed, though it is not accepted as the
    // goal below.
    const auto passable = [&](std::int64_t i) {
        if (i < 0)
            return false;
        const std::size_t u = static_cast<std::size_t>(i);
        if (visitStamp[u] == visitMark || tailStamp[u] == tailMark)
            return false;
        return !lavaAware || (*lavaDist)[u] > 0;
    };

    std::vector<SearchEntry> &queue = _searchQueue;
    queue.clear();
    const auto &angles = seedAngles();
    // Seeds are taken from the exact position, one hex size out, rather than from the cell's
    // neighbours. Two angles may hit the same cell; the first one stamps it and the second is
    // dropped.
    for (std::size_t a = 0; a < angles.size(); ++a) {
        const std::int64_t i = board.cellIndex(pixelToHex(along(bot.position, angles[a], kHexSize)));
        if (!passable(i))
            continue;
        visitStamp[static_cast<std::size_t>(i)] = visitMark;
        queue.push_back({i, static_cast<std::int32_t>(a), 1});
    }

    std::optional<RouteStep> result;
    // The queue is first in, first out, so the first own cell found is one with the fewest steps.
    // Each entry carries its seed, which is why the answer can be a starting angle without tracing
    // the path back.
    for (std::size_t head = 0; head < queue.size(); ++head) {
        const SearchEntry e = queue[head];
        const std::size_t u = static_cast<std::size_t>(e.index);
        // Own land next to lava is no refuge.
        if (board.cells[u] == bot.id && !(lavaAware && (*lavaDist)[u] <= 1)) {
            result = RouteStep{angles[static_cast<std::size_t>(e.seed)], e.steps};
            break;
        }
        if (e.steps < kRouteMaxSteps) {
            for (int k = 0; k < 6; ++k) {
                const std::int64_t n = board.neighbourIndex(e.index, k);
                if (n < 0 || !passable(n))
                    continue;
                // Stamped when queued, not when taken out, so no cell enters the queue twice.
                visitStamp[static_cast<std::size_t>(n)] = visitMark;
                queue.push_back({n, e.seed, e.steps + 1});
            }
        }
        // Together with the step limit this bounds the cost per bot. Land farther away than the
        // search reaches gives no route, which aiStep treats as an urgent case.
        if (queue.size() > kRouteMaxQueued)
            break;
    }

    bot.routeCache = result;
    bot.routeCacheCell = bot.cell;
    bot.routeCacheTrail = trailLength;
    return result;
}

std::optional<double> HexaGame::dirTowardOwnTerritory(Player &bot)
{
    const auto route = homeRoute(bot);
    if (!route)
        return std::nullopt;
    return route->angle;
}

std::optional<double> HexaGame::dirToSafeArea(Player &bot)
{
    const auto trailLength = static_cast<std::int64_t>(bot.trail.size());
    // Unlike the route home this answer depends on the lava field, so each rebuild of the field
    // makes it stale.
    if (bot.safeCacheCell == bot.cell && bot.safeCacheTrail == trailLength && bot.safeCacheLavaVersion == lavaVersion)
        return bot.safeDirCache;

    // Only a cell farther from lava than the bot's own is worth going to, so no result means
    // nothing better was reached.
    std::int64_t best = lavaDistAt(bot.cell);
    _ensureSearchArrays();
    visitMark += 1;
    markTail(bot);
    const std::int64_t here = board.cellIndex(bot.cell);
    if (here >= 0)
        visitStamp[static_cast<std::size_t>(here)] = visitMark;

    const auto open = [&](std::int64_t i) {
        if (i < 0)
            return false;
        const std::size_t u = static_cast<std::size_t>(i);
        return visitStamp[u] != visitMark && tailStamp[u] != tailMark && lavaMask[u] == 0;
    };

    std::vector<SearchEntry> &queue = _searchQueue;
    queue.clear();
    const auto &angles = seedAngles();
    for (std::size_t a = 0; a < angles.size(); ++a) {
        const std::int64_t i = board.cellIndex(pixelToHex(along(bot.position, angles[a], kHexSize)));
        if (!open(i))
            continue;
        visitStamp[static_cast<std::size_t>(i)] = visitMark;
        queue.push_back({i, static_cast<std::int32_t>(a), 1});
    }

    std::optional<double> result;
    for (std::size_t head = 0; head < queue.size(); ++head) {
        const SearchEntry e = queue[head];
        const std::int64_t g = lavaDist ? (*lavaDist)[static_cast<std::size_t>(e.index)] : kLavaFar;
        // Keeps the best cell so far and stops at the first one at distance 6 or more. From a cell
        // at distance 2, finding 3 and then 4 improves the answer, and a 6 ends the search; if the
        // limits come first, the 4 stands.
        if (g > best) {
            result = angles[static_cast<std::size_t>(e.seed)];
            if (g > 5)
                break;
            best = g;
        }
        if (e.steps < kSafeMaxSteps) {
            for (int k = 0; k < 6; ++k) {
                const std::int64_t n = board.neighbourIndex(e.index, k);
                if (n < 0 || !open(n))
                    continue;
                visitStamp[static_cast<std::size_t>(n)] = visitMark;
                queue.push_back({n, e.seed, e.steps + 1});
            }
        }
        if (queue.size() > kSafeMaxQueued)
            break;
    }

    bot.safeDirCache = result;
    bot.safeCacheCell = bot.cell;
    bot.safeCacheTrail = trailLength;
    bot.safeCacheLavaVersion = lavaVersion;
    return result;
}

// --- Decisions ---------------------------------------------------------------------------------

bool HexaGame::_hazard(const Player &bot, Hex c, bool lavaAware) const
{
    // The bot's own cell is exempt: at short range the probe may still fall inside it, and that
    // says nothing about what lies ahead.
    if (c == bot.cell)
        return false;
    if (!board.inBounds(c) || onTrail(bot, c))
        return true;
    if (lavaAware && lavaDistAt(c) <= 1)
        return true;
    return inEnemyMineZone(c, bot.id);
}

// i = 8 is straight ahead, i = 0 is directly behind and i = 12 is a quarter turn. One random draw
// is taken per call, even if the candidate is then refused for lying off the board or on the bot's
// own trail.
bool HexaGame::_candidate(const Player &bot, int i, Candidate &out)
{
    // Sixteen directions 22.5° apart around the heading, each jittered by up to ±5°.
    const double headingDeg = bot.heading * 180.0 / kPi;
    double deg = std::fmod((i - 8) * 22.5 + headingDeg + (randomUnit() - 0.5) * 10.0, 360.0);
    if (deg < 0)
        deg += 360.0;
    out.angle = deg * kPi / 180.0;
    out.point = along(bot.position, out.angle, kProbe);
    out.cell = pixelToHex(out.point);
    return board.inBounds(out.cell) && !onTrail(bot, out.cell);
}

// The result is added to a score, so callers pass negative numbers. It looks beyond the 45 px
// probe, to 72 px, to mark down directions that would soon run into the edge.
double HexaGame::_farProbePenalty(const Player &bot, double angle, double offBoard, double nearEdgePenalty) const
{
    const QPointF far = along(bot.position, angle, kFarProbe);
    if (!board.inBounds(pixelToHex(far)))
        return offBoard;
    return nearEdge(bounds(), far, kFarEdgeMargin) ? nearEdgePenalty : 0.0;
}

// Turns a quarter left or right by a coin toss, for when no better way out is known.
double HexaGame::_sideStep(const Player &bot)
{
    return bot.heading + (randomUnit() < 0.5 ? kPi / 2 : -kPi / 2);
}

double HexaGame::exposureBudget(const Player &bot, double enemyDist) const
{
    // Distance in hex sizes; trips get shorter as enemies come near.
    double budget = botParams(bot.difficulty).exposureBudget;
    const double hexes = enemyDist / kHexSize;
    if (hexes < 6)
        budget *= 0.2;
    else if (hexes < 10)
        budget *= 0.4;
    else if (hexes < 16)
        budget *= 0.65;
    else if (hexes < 24)
        budget *= 0.85;
    if (mode == GameMode::floorIsLava)
        budget *= 0.55;
    return budget;
}

void HexaGame::aiStep(Player &bot)
{
    const BotParams &params = botParams(bot.difficulty);
    const double d = nearestEnemyDist(bot);
    bool near = d < kNear;
    const bool veryNear = d < kVeryNear;
    const bool lavaAware = mode == GameMode::floorIsLava && lavaDist.has_value();
    const bool seasonedPlus = bot.difficulty != BotDifficulty::novice;

    // Reset on each update; the branches below set it again only where the turn cannot wait.
    bot.urgentTurn = false;

    // Mines go on the own side of the border, where intruders come in.
    if (bot.minesAvailable() > 0 && bot.alive && board.owner(bot.cell) == bot.id) {
        bool border = false;
        for (const Hex s : kNeighbourSteps) {
            const std::int64_t o = board.owner(bot.cell + s);
            // -2 is off the board, so the rim alone does not make a border.
            if (o != -2 && o != bot.id)
                border = true;
        }
        // If the first draw fails, the border case still gets its own. On a border cell with an
        // enemy near, the chance is 0.35 + 0.65 × 0.12, about 43 % per update.
        if (near && randomUnit() < 0.35)
            placeMine(bot);
        else if (border && d < kMineRange && randomUnit() < 0.12)
            placeMine(bot);
    }

    const QRectF b = bounds();
    const bool nearWall = nearEdge(b, bot.position, kWallZone);

    // Looks 0.3 s of travel ahead, so farther while boosting, but never less than the 45 px probe.
    const double lookAhead = std::max(kBaseSpeed * (bot.boosting() ? 2 : 1) * 0.3, kProbe);
    const Hex ahead = pixelToHex(along(bot.position, bot.heading, lookAhead));
    // The midpoint is tested as well, since a narrow hazard such as a trail could lie between the
    // bot and the farther point.
    const Hex aheadHalf = pixelToHex(along(bot.position, bot.heading, lookAhead / 2));
    const bool hazardAhead = _hazard(bot, ahead, lavaAware) || _hazard(bot, aheadHalf, lavaAware);

    if (lavaAware) {
        const std::int64_t l = lavaDistAt(bot.cell);
        // An ahead point off the board has lava distance 0, so heading for the rim also sets this
        // off.
        if (l <= params.lavaAlarm || lavaDistAt(ahead) <= 3) {
            std::optional<double> dir = dirToSafeArea(bot);
            if (!dir)
                dir = headingAwayFromWalls(bot);
            // Without any direction the bot goes on to the ordinary rules instead of freezing on
            // the alarm.
            if (dir) {
                bot.targetHeading = *dir;
                bot.urgentTurn = true;
                if (l <= 3)
                    useBoost(bot);
                return;
            }
        }
    }

    // In Nomad there is no land to return to, so the route and budget logic below is skipped.
    if (mode == GameMode::nomad) {
        nomadAiStep(bot, nearWall, hazardAhead, veryNear, seasonedPlus, bot.difficulty == BotDifficulty::elite);
        return;
    }

    if (mode == GameMode::captureFlag && params.defendsFlag) {
        // Guarding comes before the way home, so a defender out on a trip turns to its flag even
        // with its trail open.
        if (const auto guard = defendFlagDir(bot)) {
            bot.targetHeading = *guard;
            bot.urgentTurn = true;
            return;
        }
    }

    const std::optional<RouteStep> route = bot.outside ? homeRoute(bot) : std::nullopt;
    const std::optional<double> homeAngle = route ? std::optional<double>(route->angle) : std::nullopt;
    const std::int64_t steps = route ? route->steps : 0;
    // The trail length the bot would have on reaching home: 9 cells laid and 5 steps to go make
    // 14, which ends a seasoned bot's trip once enemies cut its budget of 17 to 0.65.
    const double exposure = static_cast<double>(bot.trail.size()) + static_cast<double>(steps);

    const double budget = exposureBudget(bot, d);

    // From here on a close enemy counts only while the bot is off its land.
    if (!bot.outside)
        near = false;
    const bool tailThreat = bot.outside && enemyNearTail(bot, params.tailWatchRadius);
    const bool cutThreat = bot.outside && tailCutImminent(bot, steps);
    // No route leaves steps at 0, which would make the bot look close to home, so the missing
    // route is tested on its own.
    const bool noRoute = bot.outside && !route;

    // On its own land a bot is free to roam. Outside, each condition must hold, and the draw at
    // the end sends it home in 3 % of updates even when nothing threatens. The draw comes last and
    // is taken only if all the rest passed.
    const bool roam = !bot.outside
        || (exposure <= budget && !near && !veryNear && !tailThreat && !cutThreat && !noRoute && randomUnit() >= 0.03);

    if (!roam) {
        // Falls back step by step: the way home, away from lava, away from the walls, and finally
        // straight on.
        std::optional<double> target = homeAngle;
        if (!target && lavaAware)
            target = dirToSafeArea(bot);
        if (!target)
            target = headingAwayFromWalls(bot);
        bot.targetHeading = target.value_or(bot.heading);
        bot.urgentTurn = near || veryNear || tailThreat || cutThreat || noRoute;
        return;
    }

    const std::optional<double> hunt = params.huntsTrails ? huntDir(bot) : std::nullopt;
    const std::optional<double> flagDir =
        (params.attacksFlags && mode == GameMode::captureFlag) ? enemyFlagDir(bot) : std::nullopt;
    const std::optional<double> flee = near ? nearestEnemyAngle(bot, kFleeRange) : std::nullopt;
    const QPointF centre = b.center();
    // The distance from centre to corner, so the pull below runs from full strength at the centre
    // to 0 in a corner.
    const double maxR = length(b.topLeft() - centre);
    const bool pullCentre = params.centrePull || lavaAware;

    std::optional<double> choice;
    double bestScore = -std::numeric_limits<double>::infinity();
    for (int i = 0; i < 16; ++i) {
        Candidate c;
        if (!_candidate(bot, i, c))
            continue;
        const std::int64_t owner = board.owner(c.cell);
        // Own land scores just 0.5, which drives bots outwards. An elite bot rates enemy land 12
        // against 8 for unowned, so it prefers taking from others; weaker ones prefer free land.
        double score = owner == -1 ? params.unownedScore : owner == bot.id ? 0.5 : params.enemyScore;
        if (pullCentre)
            score += (1 - std::clamp(length(c.point - centre) / maxR, 0.0, 1.0)) * (lavaAware ? 4 : 1.5);
        if (lavaAware) {
            const std::int64_t g = lavaDistAt(c.cell);
            // Lava itself replaces the score instead of lowering it, so no bonus earned above can
            // outweigh it.
            if (g == 0)
                score = -1000;
            else if (g <= 2)
                score -= 60;
            else if (g <= 4)
                score -= 25;
            else if (g <= 6)
                score -= 8;
            // Added on top of the bands: distance 5 gives -8 + 4 = -4, distance 2 gives -60 + 1.6
            // = -58.4, and from 12 on the gain stays at 9.6.
            score += static_cast<double>(std::min<std::int64_t>(g, 12)) * 0.8;
        }
        if (inEnemyMineZone(c.cell, bot.id))
            score -= 50;
        // Favours keeping course, which steadies the bot between updates: a quarter turn costs
        // about 0.94, a full reversal about 1.9.
        score -= std::abs(wrapAngle(c.angle - bot.heading)) * 0.6;
        // The cosine gives +4 straight towards the target and -4 directly away from it; the other
        // pulls work the same way.
        if (hunt)
            score += std::cos(c.angle - *hunt) * 4;
        if (flagDir)
            score += std::cos(c.angle - *flagDir) * 3;
        if (flee)
            score += std::abs(wrapAngle(c.angle - *flee)) * 2;
        // The pull home starts before the budget is spent, so the bot curves back rather than
        // turning round at the limit. With a budget of 17 it sets in above 10.2, that is from 11.
        if (homeAngle && exposure > 0.6 * budget)
            score += std::cos(c.angle - *homeAngle) * 3.5;
        score += _farProbePenalty(bot, c.angle, -8, -3);
        if (score > bestScore) {
            bestScore = score;
            choice = c.angle;
        }
    }

    // Walls and hazards overrule the scored choice. Near a wall the way inwards comes first, and
    // the way home serves when opposite walls cancel out.
    if (nearWall) {
        std::optional<double> t = headingAwayFromWalls(bot);
        if (!t)
            t = dirTowardOwnTerritory(bot);
        bot.targetHeading = t ? *t : _sideStep(bot);
        bot.urgentTurn = true;
    } else if (hazardAhead) {
        // Here the way home is tried first, because that search already avoids the bot's own trail
        // and lava.
        std::optional<double> t = dirTowardOwnTerritory(bot);
        if (!t)
            t = headingAwayFromWalls(bot);
        bot.targetHeading = t ? *t : _sideStep(bot);
        bot.urgentTurn = true;
    } else {
        // Ordinary course changes stay unhurried; if every candidate was refused the bot holds its
        // heading.
        bot.targetHeading = choice.value_or(bot.heading);
    }
}

void HexaGame::nomadAiStep(Player &bot, bool nearWall, bool hazardAhead, bool veryNear, bool seasonedPlus, bool elite)
{
    const BotParams &params = botParams(bot.difficulty);
    if (bot.minesAvailable() > 0 && seasonedPlus && params.nomadMines) {
        if (nearestEnemyDist(bot) < kNear && randomUnit() < 0.25)
            placeMine(bot);
    }
    if (nearWall || hazardAhead) {
        // The argument of value_or is evaluated in any case, so _sideStep takes its random draw
        // even when the walls give a direction. Writing this as a branch would shift the later
        // draws of a seeded match.
        bot.targetHeading = headingAwayFromWalls(bot).value_or(_sideStep(bot));
        bot.urgentTurn = true;
        return;
    }

    const std::optional<double> hunt = (seasonedPlus && params.nomadHunts) ? huntDir(bot) : std::nullopt;
    // Any living player in range attracts the bot, whereas the hunt above needs the trail of one
    // who is outside.
    const std::optional<double> prey = nearestEnemyAngle(bot, params.nomadPullRange);
    const double preyWeight = elite ? 4 : params.nomadPullWeight;

    std::optional<double> choice;
    double bestScore = -std::numeric_limits<double>::infinity();
    for (int i = 0; i < 16; ++i) {
        Candidate c;
        if (!_candidate(bot, i, c))
            continue;
        double score = 1;
        // The bonus is added once per rival whose tail covers the cell, so a spot where two tails
        // meet counts double.
        for (const Player &q : players)
            if (&q != &bot && q.alive && !q.eliminated && onTrail(q, c.cell))
                score += params.nomadTailBonus;
        if (inEnemyMineZone(c.cell, bot.id))
            score -= 50;
        score -= std::abs(wrapAngle(c.angle - bot.heading)) * 0.6;
        if (hunt)
            score += std::cos(c.angle - *hunt) * 6;
        if (prey)
            score += std::cos(c.angle - *prey) * preyWeight;
        score += _farProbePenalty(bot, c.angle, -10, -4);
        if (score > bestScore) {
            bestScore = score;
            choice = c.angle;
        }
    }
    // With all sixteen candidates refused, the target heading of the previous update stays in
    // force.
    if (!choice)
        return;
    bot.targetHeading = *choice;
    // Turns sharply only when an enemy is within 72 px.
    bot.urgentTurn = veryNear;
}

} // namespace tessalor
