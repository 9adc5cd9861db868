#pragma once
// The local match against bots: board with ownership bookkeeping, players, items, the six modes
// and the bots. Everything here is plain data plus the rules that change it; the solo match
// screen drives it (step every 16 ms, updateBots every 33 ms) and the painters only read it.
//
// Units: board pixels at hex size S = 18 (x right, y down), angles in radians from +x towards +y,
// times in seconds of match time (the sum of the dt values passed to step; no wall clock here).
// Cells are Hex values in rules and col + row × cols indices in per-cell arrays; owner id -1 means
// unowned, -2 is answered for a cell off the board.
//
// Randomness: one std::mt19937_64 per match. Pass a seed to replay a match exactly (tests,
// benchmarks, the bot arena); without one it is seeded from the system's source.

#include "match/game_board.h"
#include "match/hex_math.h"
#include "match/rules.h"
#include "sim/geometry.h"
#include "sim/hex_settings.h"

#include <QPointF>
#include <QRectF>
#include <QString>
#include <QtGlobal>

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace tessalor {

// Strength of the bots. Seasoned or better means seasoned or elite.
enum class BotDifficulty { novice, seasoned, elite };
inline constexpr std::array<BotDifficulty, 3> kBotDifficulties{
    BotDifficulty::novice, BotDifficulty::seasoned, BotDifficulty::elite};
std::string_view name(BotDifficulty d); // "elite"
std::string toText(BotDifficulty d);    // "BotDifficulty.elite"

// One palette for the whole game. In a solo match the index is the player id (the human has
// entry 0); online it is the server's colour index.
inline constexpr std::array<quint32, 18> kPlayerColors{
    0xFFFF5252, 0xFF42A5F5, 0xFFFFCA28, 0xFF66BB6A, 0xFFAB47BC, 0xFFFF7043,
    0xFF26C6DA, 0xFFEC407A, 0xFF8D6E63, 0xFF9E9E9E, 0xFFD4E157, 0xFF26A69A,
    0xFF7986CB, 0xFFE040FB, 0xFF9E9D24, 0xFF78909C, 0xFFFF8A80, 0xFFECEFF1};

// Palette entry for any colour index, negative ones included (non-negative remainder mod 18).
constexpr quint32 playerColor(std::int64_t colorIndex)
{
    const std::int64_t n = static_cast<std::int64_t>(kPlayerColors.size());
    return kPlayerColors[static_cast<std::size_t>(((colorIndex % n) + n) % n)];
}

using HexSet = std::unordered_set<Hex, HexHash>;

// A bot's way home: direction of the first step (one of twelve) and the number of steps.
struct RouteStep {
    double angle = 0;
    std::int64_t steps = 0;
    bool operator==(const RouteStep &) const = default;
};

struct Player {
    Player() = default;
    // A freshly spawned player on `spawn` (position at its centre, heading given).
    Player(std::int64_t id, QString name, quint32 color, bool isHuman, Hex spawn, double heading);

    std::int64_t id = 0;
    QString name;
    quint32 color = 0;
    bool isHuman = false;
    QPointF position;
    double heading = 0;
    double targetHeading = 0;
    Hex cell;
    std::vector<Hex> trail;     // oldest first; in Nomad the fixed-length tail
    bool outside = false;
    bool alive = true;
    double boostTime = 0;
    std::int64_t storedBoosts = 0;
    bool moving = true;
    bool urgentTurn = false;
    std::int64_t kills = 0;
    std::int64_t killScore = 0;
    std::int64_t capturedHexes = 0;
    std::int64_t minesEarned = 0;
    std::int64_t minesPlaced = 0;
    std::vector<double> recentKills;
    bool eliminated = false;
    Hex flagCell;
    std::optional<QString> deathCause;
    BotDifficulty difficulty = BotDifficulty::novice;
    double respawnTimer = 0;
    std::optional<RouteStep> routeCache;
    std::optional<Hex> routeCacheCell;
    std::int64_t routeCacheTrail = -1;
    std::optional<double> safeDirCache;
    std::optional<Hex> safeCacheCell;
    std::int64_t safeCacheTrail = -1;
    std::int64_t safeCacheLavaVersion = -1;

    // minesEarned - minesPlaced, never below 0.
    std::int64_t minesAvailable() const { return minesEarned > minesPlaced ? minesEarned - minesPlaced : 0; }
    bool boosting() const { return boostTime > 0; }
};

struct Booster {
    Hex cell;
};

struct Landmine {
    Landmine() = default;
    Landmine(Hex cell, std::int64_t ownerId);

    Hex cell;
    std::int64_t ownerId = -1;
    // The mine's cell and its six neighbours (not limited to the board).
    std::array<Hex, 7> triggerZone{};

    bool triggers(Hex c) const;
};

struct Explosion {
    Hex cell;
    double age = 0; // seconds since the detonation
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
};
const BotParams &botParams(BotDifficulty d);

// One local match. Player i has id i; the human is player 0. The match exclusively owns its
// board, players and items; painters and the screen only read them while the match lives.
class HexaGame {
public:
    // Sets the match up: hill (King of the Hill), the human, `botCount` bots of `difficulty`, the
    // first boosters. A match is created stopped: the screen sets the options below, then running.
    HexaGame(GameBoard board, BotDifficulty difficulty, const QString &humanName, GameMode mode,
             std::int64_t botCount, std::optional<std::uint64_t> seed = {});

    GameBoard board;
    std::vector<Player> players;
    std::vector<Booster> boosters;
    std::vector<Landmine> mines;
    std::vector<Explosion> explosions;
    std::mt19937_64 rng;
    GameMode mode = GameMode::conquest;
    // Options the screen sets after construction; the match never changes them itself.
    bool boostInventory = false;   // boosters picked up while boosting are kept for later
    HexSet lavaCells;
    double lavaRate = 1.0;         // lava spread factor, kept in [0.1, 1.0] by the screen
    bool running = false;
    bool paused = false;
    bool over = false;
    std::optional<QString> winner; // none: nobody won
    // Id of the winner, -1 with no winner. Names can repeat (a player may pick a bot's name), so
    // whoever needs to know whether the human won compares this, not the name.
    std::int64_t winnerId = -1;
    double elapsed = 0;            // match clock, s
    BotDifficulty difficulty = BotDifficulty::novice;
    HexSet hillCells;
    double hillHoldSeconds = 60;
    double hillGraceSeconds = 15;
    std::int64_t hillHolder = -1;
    double hillHeld = 0;
    std::int64_t nomadTailLength = 10;
    std::int64_t nomadKillTarget = 10;
    double boosterTimer = kBoosterPeriod;
    std::vector<std::int64_t> lavaFrontier;   // cell indices of lava that may still spread
    bool lavaDirty = true;
    std::int64_t lavaVersion = 0;             // number of distance-field rebuilds
    double lastLavaRebuild = -1e9;
    std::vector<std::uint8_t> lavaMask;       // per cell index: 1 for lava
    std::optional<std::vector<std::int64_t>> lavaDist; // steps to lava per cell index (0..14, 99)
    std::vector<std::int64_t> lavaDistBuffer;
    std::vector<std::int64_t> lavaQueue;
    std::vector<std::int64_t> visitStamp;
    std::int64_t visitMark = 0;
    std::vector<std::int64_t> tailStamp;
    std::int64_t tailMark = 0;

    // --- Reading ---------------------------------------------------------------------------
    Player *human();
    const Player *human() const;
    QRectF bounds() const { return board.pixelBounds(); }
    std::int64_t cellIndex(Hex h) const { return board.cellIndex(h); }
    bool isLava(Hex h) const;
    bool nearLava(Hex c, std::int64_t radius) const;
    // Steps to the nearest lava: 99 without a field, 0 off the board.
    std::int64_t lavaDistAt(Hex c) const;

    // --- Driven by the screen ----------------------------------------------------------------
    void step(double dt);
    void updateBots();
    void setHumanDir(HexDir d);
    void setHumanAngle(double angle);
    void stopHuman();
    bool useBoost(Player &p);
    bool placeMine(Player &p);

    // --- Rules (public so tests and benchmarks can drive single rules on built positions) ----
    // Set-up (game_model.cpp)
    Hex findOpenSpawn();
    bool clearForSpawn(Hex c, std::int64_t k) const;
    void claimSpawnLand(Hex c, std::int64_t id);
    Player &spawnPlayer(std::int64_t id, const QString &name, quint32 color, bool isHuman);
    std::vector<QString> pickBotNames(std::int64_t count);
    void spawnBoosters(std::int64_t target);

    // Tick (game_model_tick.cpp)
    void movePlayer(Player &p, double dt);
    void collectBoosters(Player &p);
    Hex nearestInBounds(QPointF point) const;
    static std::vector<Hex> hexLine(Hex a, Hex b);
    void paintTrailCell(Player &p, Hex c);
    void capture(Player &p);
    void checkSeverance();
    void checkSeveranceFor(std::int64_t id);
    void kill(Player &victim, Player &killer, const QString &cause);
    void eliminate(Player &victim, Player *killer, const QString &cause);
    void clearMines(std::int64_t id);
    void respawn(Player &p);
    void detonateMine(std::size_t mineIndex, Player &victim);
    std::int64_t mineCredit(const Player &p) const;

    // Modes (game_model_modes.cpp)
    void buildHill();
    void tickLava(double dt);
    void tickHill(double dt);
    void checkWin();
    void rebuildLavaField();

    // Bots (game_model_bots.cpp)
    void aiStep(Player &bot);
    void nomadAiStep(Player &bot, bool nearWall, bool hazardAhead, bool veryNear, bool seasonedPlus, bool elite);
    std::optional<RouteStep> homeRoute(Player &bot);
    std::optional<double> dirTowardOwnTerritory(Player &bot);
    std::optional<double> dirToSafeArea(Player &bot);
    bool tailCutImminent(const Player &bot, std::int64_t steps) const;
    bool enemyNearTail(const Player &bot, double radius) const;
    std::optional<double> huntDir(const Player &bot) const;
    std::optional<double> enemyFlagDir(const Player &bot) const;
    std::optional<double> defendFlagDir(const Player &bot) const;
    std::optional<double> nearestEnemyAngle(const Player &bot, double range) const;
    double nearestEnemyDist(const Player &bot) const;
    bool inEnemyMineZone(Hex c, std::int64_t id) const;
    // Cells of trail plus way home a bot accepts before turning back, given the distance to the
    // nearest enemy in pixels: the strength's budget scaled down as enemies come near.
    double exposureBudget(const Player &bot, double enemyDist) const;
    std::optional<double> headingAwayFromWalls(const Player &bot) const;
    void markTail(const Player &bot);

    // Uniform draws from the match's generator.
    double randomUnit();                         // [0, 1)
    std::int64_t randomBelow(std::int64_t n);    // [0, n), n >= 1
    double randomAngle();                        // [0, 2π)

private:
    bool _live() const { return running && !paused && !over; }
    void _creditKill(Player &killer, std::int64_t victimCells);
    std::int64_t _dropLand(std::int64_t id); // unowns all of id's land, answers how many cells
    void _ensureSearchArrays();
    bool _hazard(const Player &bot, Hex c, bool lavaAware) const;
    // One of the sixteen probe directions around the heading; false when its cell is off the
    // board or on the bot's own trail.
    struct Candidate {
        double angle = 0;
        QPointF point;
        Hex cell;
    };
    bool _candidate(const Player &bot, int i, Candidate &out);
    double _farProbePenalty(const Player &bot, double angle, double offBoard, double nearEdgePenalty) const;
    double _sideStep(const Player &bot); // heading ± π/2, random side

    // Breadth-first entry of the bot searches: cell index, seed direction (0…11), steps so far.
    struct SearchEntry {
        std::int64_t index = 0;
        std::int32_t seed = 0;
        std::int64_t steps = 0;
    };
    std::vector<SearchEntry> _searchQueue;

    // Scratch storage of capture, reused so a capture allocates nothing once warmed up.
    std::vector<std::int64_t> _trailIndexScratch;
    std::vector<std::int64_t> _capturedScratch;
    std::vector<std::int64_t> _lostScratch;
};

} // namespace tessalor
