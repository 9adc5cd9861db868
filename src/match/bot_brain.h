#pragma once
// The bots of a match: their decisions, the caches each bot keeps between decisions and the
// storage of their searches. The match owns one brain and calls it from updateBots; a bot acts
// only through its targetHeading and urgentTurn (the tick turns it) and the match's useBoost and
// placeMine. Decisions draw from the match's random source, so a seeded match replays exactly.
//
// A bot keeps no plan between updates beyond two caches per bot: its way home (valid while it is
// on the same cell with the same trail length) and its escape from lava (the same, and the same
// lava distance field).

#include "sim/geometry.h"

#include <QPointF>

#include <cstdint>
#include <optional>
#include <vector>

namespace tessalor {

class HexaGame;
struct Player;
enum class BotDifficulty;

// A bot's way home: direction of the first step (one of twelve) and the number of steps.
struct RouteStep {
    double angle = 0;
    std::int64_t steps = 0;
    bool operator==(const RouteStep &) const = default;
};

// Tuning of one bot strength (pixels unless marked as cells).
struct BotParams {
    double exposureBudget = 0;   // cells, before scaling
    double tailWatchRadius = 0;
    double tailCutMargin = 0;
    std::int64_t lavaAlarm = 0;  // cells
    double unownedScore = 0;
    double enemyScore = 0;
    bool centrePull = false;     // outside Floor is Lava
    bool huntsTrails = false;
    bool attacksFlags = false;
    bool defendsFlag = false;
    bool nomadMines = false;
    double nomadTailBonus = 0;
    bool nomadHunts = false;
    double nomadPullRange = 0;
    double nomadPullWeight = 0;
    double hillPull = 0;         // King of the Hill: towards hill cells not yet its own
    bool holdsHill = false;      // King of the Hill: keeps within reach of a hill it holds
    double holderHunt = 0;       // King of the Hill: towards the trail of whoever holds the hill
};
const BotParams &botParams(BotDifficulty d);

class BotBrain {
public:
    // Every bot that is alive decides once, in list order (after the lava field is brought up to
    // date).
    void update(HexaGame &g);
    // One bot's decision: mines, then the escape from lava, then its mode's plan (Nomad hunting,
    // guarding the flag) or else heading home or roaming.
    void decide(HexaGame &g, Player &bot);
    // Drops what the brain remembers about a player (its caches); the match calls it on respawn.
    void forget(std::int64_t id);

    // --- Searches (breadth-first from the twelve directions around the bot, cached) ----------
    // The first step and length of the shortest way to the bot's own land that avoids its trail
    // (and, in Floor is Lava, lava and own land next to it); none beyond 30 steps.
    std::optional<RouteStep> homeRoute(HexaGame &g, const Player &bot);
    std::optional<double> dirTowardOwnTerritory(HexaGame &g, const Player &bot);
    // The first step towards cells farther from lava than the bot's own; none when none is found.
    std::optional<double> dirToSafeArea(HexaGame &g, const Player &bot);
    // Searches run so far (each search stamps its own generation of visited cells).
    std::int64_t searches() const { return m_visitMark; }

    // --- Readings of the match ---------------------------------------------------------------
    bool tailCutImminent(const HexaGame &g, const Player &bot, std::int64_t steps) const;
    bool enemyNearTail(const HexaGame &g, const Player &bot, double radius) const;
    std::optional<double> huntDir(const HexaGame &g, const Player &bot) const;
    std::optional<double> enemyFlagDir(const HexaGame &g, const Player &bot) const;
    std::optional<double> defendFlagDir(const HexaGame &g, const Player &bot) const;
    // King of the Hill: the direction to the nearest hill cell the bot does not own; for a bot
    // that holds the whole hill and keeps it (holdsHill), back towards the hill's centre once it
    // strays beyond reach of it. None without a hill or when nothing calls.
    std::optional<double> hillDir(const HexaGame &g, const Player &bot) const;
    // King of the Hill: the direction to the nearest cell of the hill holder's trail while
    // another player holds the hill and is out drawing one, at any distance.
    std::optional<double> hillHolderTrailDir(const HexaGame &g, const Player &bot) const;
    std::optional<double> nearestEnemyAngle(const HexaGame &g, const Player &bot, double range) const;
    double nearestEnemyDist(const HexaGame &g, const Player &bot) const;
    bool inEnemyMineZone(const HexaGame &g, Hex c, std::int64_t id) const;
    // Cells of trail plus way home a bot accepts before turning back, given the distance to the
    // nearest enemy in pixels: the strength's budget scaled down as enemies come near.
    double exposureBudget(const HexaGame &g, const Player &bot, double enemyDist) const;
    std::optional<double> headingAwayFromWalls(const HexaGame &g, const Player &bot) const;

private:
    // What one decision knows before it chooses.
    struct Situation {
        double enemyDist = 0;
        bool near = false;       // an enemy within 8 S
        bool veryNear = false;   // within 4 S
        bool lavaAware = false;  // Floor is Lava with a distance field
        bool nearWall = false;
        bool hazardAhead = false;
        Hex ahead;               // the look-ahead probe's cell
    };
    // One of the sixteen probe directions around the heading; false when its cell is off the
    // board or on the bot's own trail.
    struct Candidate {
        double angle = 0;
        QPointF point;
        Hex cell;
    };
    // Breadth-first entry of the searches: cell index, seed direction (0…11), steps so far.
    struct SearchEntry {
        std::int64_t index = 0;
        std::int32_t seed = 0;
        std::int64_t steps = 0;
    };
    // The caches of one bot.
    struct Memory {
        std::optional<RouteStep> route;
        std::optional<Hex> routeCell;
        std::int64_t routeTrail = -1;
        std::optional<double> safeDir;
        std::optional<Hex> safeCell;
        std::int64_t safeTrail = -1;
        std::int64_t safeLavaVersion = -1;
    };

    // The decisions of one update, in the order decide takes them.
    void _layMines(HexaGame &g, Player &bot, const Situation &s);
    bool _escapeLava(HexaGame &g, Player &bot, const Situation &s);
    void _nomad(HexaGame &g, Player &bot, const Situation &s);
    bool _guardFlag(HexaGame &g, Player &bot);
    void _headHome(HexaGame &g, Player &bot, std::optional<double> homeAngle, bool urgent, bool lavaAware);
    void _roam(HexaGame &g, Player &bot, const Situation &s, bool near, std::optional<double> homeAngle,
               double exposure, double budget);

    // The one breadth-first search: seeds the cells one hex size away in the twelve directions,
    // then walks neighbours through cells `open` accepts, at most maxSteps deep and until more
    // than maxQueued entries were queued. `found` sees each entry in queue order and stops the
    // search by answering true.
    template<typename Open, typename Found>
    void _search(HexaGame &g, const Player &bot, std::int64_t maxSteps, std::size_t maxQueued, Open open, Found found);
    void _ensureSearchArrays(const HexaGame &g);
    void _markTail(const HexaGame &g, const Player &bot);
    Memory &_memory(std::int64_t id);

    bool _hazard(const HexaGame &g, const Player &bot, Hex c, bool lavaAware) const;
    bool _candidate(HexaGame &g, const Player &bot, int i, Candidate &out);
    double _farProbePenalty(const HexaGame &g, const Player &bot, double angle, double offBoard,
                            double nearEdgePenalty) const;
    double _sideStep(HexaGame &g, const Player &bot); // heading ± π/2, random side

    std::vector<Memory> m_memory;        // by player id
    std::vector<std::int64_t> m_visitStamp;
    std::int64_t m_visitMark = 0;
    std::vector<std::int64_t> m_tailStamp;
    std::int64_t m_tailMark = 0;
    std::vector<SearchEntry> m_queue;
};

} // namespace tessalor
