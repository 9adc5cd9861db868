#pragma once
// The rules of one match: board with ownership bookkeeping, players, items, the six modes and the
// bots. One library for the solo match, a game server and the online client's prediction. Qt Core
// only; it reads no clock, and every random draw comes from the generator it was started with.
//
// Units: board pixels at hex size S = 18 (x right, y down), angles in radians from +x towards +y,
// times in seconds of match time (the sum of the dt values passed to step; no wall clock here).
// Cells are Hex values in rules and col + row × cols indices in per-cell arrays; owner id -1 means
// unowned, -2 is answered for a cell off the board. Player ids are indices into `players` and are
// never reused: a player who leaves keeps its slot, eliminated.
//
// Randomness: one std::mt19937_64 per match. Pass a seed to replay a match exactly (tests,
// benchmarks, the bot arena); without one it is seeded from the system's source.
//
// Who calls what
// - Whoever owns the match (the solo screen, a game server) builds it with its MatchOptions, adds
//   seats, sets `running`, then calls step (dt) on its tick (the solo screen: every 16 ms with dt
//   in [0.008, 0.024] s; longer steps are sound) and updateBots () on its bot period (33 ms).
// - Steering comes from outside by player id at any time between those calls: steer, stop,
//   useBoost, placeMine, setAlly. Players join (addPlayer, addBots) and leave (removePlayer) a
//   running match; seatPerson hands a bot's seat to a person.
// - Painters, snapshot encoders and the client's prediction only read: players, board, boosters,
//   mines, explosions, hillCells / hillHolder / hillHeld, lavaCells / lavaMask, over / winner.
//   The prediction reuses the board's floods (GameBoard::markOutside) and the constants of
//   match/rules.h, never a copy of them.
// Everything runs on one thread; nothing here locks.

#include "match/bot_brain.h"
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

// What decides the end of a match and who counts as "the human".
enum class MatchPolicy {
    // Solo play: seat 0 is the human, the one person; once it is eliminated (after the first
    // second) the match ends and the first bot still in play wins.
    solo,
    // A game server: no seat is special. The match ends by the mode's own rules only: the last
    // one standing, the hill, the Nomad kill target, or the time limit of the options.
    server,
};

// Who steers a seat: a person from outside (the solo human, a connected player) or the match's
// own bot brain.
enum class PlayerKind { person, bot };

// Everything a match is built with; none of it changes during the match.
struct MatchOptions {
    GameMode mode = GameMode::conquest;
    std::int64_t cols = 60;                 // board size in cells, both >= 1
    std::int64_t rows = 45;
    MatchPolicy policy = MatchPolicy::solo;
    BotDifficulty botDifficulty = BotDifficulty::novice; // strength of bots added without one
    bool boostInventory = false;            // boosters picked up while boosting are kept for later
    double lavaRate = 1.0;                  // lava spread factor; the solo menu offers 0.1 … 1.0
    double hillHoldSeconds = 60;            // King of the Hill: hold time that wins
    double hillGraceSeconds = 15;           // hill time that does not count at the start
    std::int64_t nomadTailLength = 10;      // Nomad: tail length in cells
    std::int64_t nomadKillTarget = 10;      // Nomad: kills that win
    double timeLimitSeconds = 0;            // server policy: match time after which the leader
                                            // wins (most land; most kills in Nomad); 0: none

    // The rules of a room's settings on a board of `size` (a server may pass a smaller board
    // than the settings' map size, for tests). Boost inventory is the caller's (a device
    // preference in solo play), off here.
    static MatchOptions fromSettings(const HexSettings &settings, BoardSize size,
                                     MatchPolicy policy = MatchPolicy::server);
};

struct Player {
    Player() = default;
    // A freshly spawned player on `spawn` (position at its centre, heading given).
    Player(std::int64_t id, QString name, quint32 color, bool isHuman, Hex spawn, double heading);

    std::int64_t id = 0;
    QString name;
    quint32 color = 0;
    bool isHuman = false;       // a person steers it from outside (else a bot)
    QPointF position;
    double heading = 0;
    double targetHeading = 0;
    Hex cell;
    std::vector<Hex> trail;     // oldest first; in Nomad the fixed-length tail
    bool outside = false;
    bool alive = true;
    double boostTime = 0;
    std::int64_t storedBoosts = 0;
    // This player's own way with boosters (kept for later or used at once); none: the match's.
    std::optional<bool> boostInventory;
    bool moving = true;
    bool urgentTurn = false;
    std::int64_t kills = 0;
    std::int64_t killScore = 0;
    std::int64_t capturedHexes = 0;
    std::int64_t minesEarned = 0;
    std::int64_t minesPlaced = 0;
    std::int64_t killsAtDeath = 0; // kills when it last died: Nomad credits count only later ones
    std::vector<double> recentKills;
    bool eliminated = false;
    Hex flagCell;
    std::optional<QString> deathCause;
    BotDifficulty difficulty = BotDifficulty::novice;
    double respawnTimer = 0;
    bool left = false;                 // removed from the match (eliminated for good, no cause)
    std::vector<std::int64_t> allyAsks; // ids this player asked to ally with (setAlly)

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

// One match. Player i has id i. The match exclusively owns its board, players and items; readers
// hold references only while the match lives.
class HexaGame {
public:
    // An empty match on a cols × rows board (the hill built in King of the Hill), created stopped:
    // add seats, then set `running`. Boosters first appear with the first top-up (5 s), or at
    // once through spawnBoosters.
    explicit HexaGame(const MatchOptions &options, std::optional<std::uint64_t> seed = {});
    // A solo match: the human in seat 0, then `botCount` bots of the options' strength with names
    // drawn from the list, then as many boosters as players. Created stopped.
    HexaGame(const MatchOptions &options, const QString &humanName, std::int64_t botCount,
             std::optional<std::uint64_t> seed = {});

    // --- Read side: the rules change these; readers look, tests build positions in them -----
    GameBoard board;
    std::vector<Player> players;   // players[i].id == i
    std::vector<Booster> boosters;
    std::vector<Landmine> mines;
    std::vector<Explosion> explosions;
    std::mt19937_64 rng;
    HexSet lavaCells;
    bool running = false;          // set by the owner once the seats are in
    bool paused = false;           // toggled by the owner
    bool over = false;             // final
    std::optional<QString> winner; // none: nobody won
    // Id of the winner, -1 with no winner. Names can repeat (a player may pick a bot's name), so
    // whoever needs to know whether the human won compares this, not the name.
    std::int64_t winnerId = -1;
    double elapsed = 0;            // match clock, s
    HexSet hillCells;
    std::int64_t hillHolder = -1;  // id holding the whole hill, -1 for nobody
    double hillHeld = 0;           // s the holder has held it (not counting the grace period)
    double boosterTimer = kBoosterPeriod;
    std::vector<std::int64_t> lavaFrontier;   // cell indices of lava that may still spread
    bool lavaDirty = true;
    std::int64_t lavaVersion = 0;             // number of distance-field rebuilds
    double lastLavaRebuild = -1e9;
    std::vector<std::uint8_t> lavaMask;       // per cell index: 1 for lava
    std::optional<std::vector<std::int64_t>> lavaDist; // steps to lava per cell index (0..14, 99)
    std::vector<std::int64_t> lavaDistBuffer;
    std::vector<std::int64_t> lavaQueue;

    const MatchOptions &options() const { return m_options; }
    GameMode mode() const { return m_options.mode; }
    // The first person in the player list: in solo play the human (seat 0); null without one.
    Player *human();
    const Player *human() const;
    // The player with that id, or null for an unknown id.
    Player *player(std::int64_t id);
    const Player *player(std::int64_t id) const;
    QRectF bounds() const { return board.pixelBounds(); }
    std::int64_t cellIndex(Hex h) const { return board.cellIndex(h); }
    bool isLava(Hex h) const;
    bool nearLava(Hex c, std::int64_t radius) const;
    // Steps to the nearest lava: 99 without a field, 0 off the board.
    std::int64_t lavaDistAt(Hex c) const;
    // Both players asked to ally with each other (setAlly). A player is not its own ally.
    bool allied(std::int64_t a, std::int64_t b) const;

    // --- Driven by the owner -------------------------------------------------------------------
    // Advances the match by dt seconds (dt > 0). Nothing happens unless running, not paused and
    // not over.
    void step(double dt);
    // Every bot in play decides once (sets its target heading, may lay a mine or boost).
    void updateBots();
    // Ends the match now as its time limit would: the leader wins (most land; most kills in
    // Nomad; the first listed on a tie). Nothing happens when it is already over.
    void endNow();

    // --- Steering from outside, by player id ----------------------------------------------------
    // Unknown ids are ignored. A person turns at once to the angle it is steered to and moves
    // until stopped; a bot always moves and turns smoothly towards its target (its brain steers
    // it, so steering a bot from outside lasts until its next decision).
    // Head for `angle` (radians) and move; ignored while the player is not alive.
    void steer(std::int64_t id, double angle);
    void steer(std::int64_t id, HexDir d);
    // A person stands still where it is (also while dead: it respawns standing).
    void stop(std::int64_t id);
    // Spends a stored booster (inventory mode only): 15 s more of double speed. False when there
    // is none, the player is not alive or the player keeps no inventory.
    bool useBoost(std::int64_t id);
    // Whether `p` keeps boosters picked up while boosting: their own choice, else the match's.
    bool keepsBoosters(const Player &p) const { return p.boostInventory.value_or(m_options.boostInventory); }
    // Lays a mine on the player's cell (own land only, except in Nomad): false without a mine
    // credit, off its land, on a cell that already holds a mine, or when not alive.
    bool placeMine(std::int64_t id);
    // `id` asks (or stops asking) to ally with `other`. Two players are allied while both ask:
    // allies never kill each other (trails, mines, captures, flags) and never take each other's
    // land, so they can share a border.
    void setAlly(std::int64_t id, std::int64_t other, bool ask);
    // The solo screen's names for steering the human.
    void setHumanDir(HexDir d);
    void setHumanAngle(double angle);
    void stopHuman();

    // --- Seats -----------------------------------------------------------------------------------
    // A new player in a free spot, as at the start (own land unless Nomad, flag there in Capture
    // the Flag), with the next id and palette entry; a bot gets `difficulty` or the options'
    // strength. Allowed before and during the match; answers the new player (the reference lives
    // until the next seat is added).
    Player &addPlayer(const QString &name, PlayerKind kind, std::optional<BotDifficulty> difficulty = {});
    // `count` bots named from the built-in list (in random order), of the options' strength.
    void addBots(std::int64_t count);
    // The player leaves for good: its land, trail and mines go, it is eliminated without a cause
    // and marked `left`; its id stays taken. Unknown ids and players already gone are ignored.
    void removePlayer(std::int64_t id);
    // A person takes over a bot's seat as it stands (marker, land, trail, scores) under a new
    // name; it stands still until steered. False for an unknown id or a seat already a person's.
    bool seatPerson(std::int64_t id, const QString &name);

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
    Hex hillCentre() const; // the hill's middle cell (King of the Hill)
    void buildHill();
    void tickLava(double dt);
    void tickHill(double dt);
    void checkWin();
    void rebuildLavaField();

    // The bots' decisions, with their caches and search storage.
    BotBrain &bots() { return m_brain; }

    // Uniform draws from the match's generator.
    double randomUnit();                         // [0, 1)
    std::int64_t randomBelow(std::int64_t n);    // [0, n), n >= 1
    double randomAngle();                        // [0, 2π)

private:
    bool _live() const { return running && !paused && !over; }
    void _creditKill(Player &killer, std::int64_t victimCells);
    std::int64_t _dropLand(std::int64_t id); // unowns all of id's land, answers how many cells
    bool _allied(const Player &a, const Player &b) const { return m_alliances && allied(a.id, b.id); }
    void _endAtTimeLimit();
    void _endWithLeader();

    MatchOptions m_options;
    BotBrain m_brain;
    bool m_alliances = false; // some alliance was ever asked for: the rules look them up

    // Scratch storage of capture, reused so a capture allocates nothing once warmed up.
    std::vector<std::int64_t> m_trailIndexScratch;
    std::vector<std::int64_t> m_capturedScratch;
    std::vector<std::int64_t> m_lostScratch;
    std::vector<std::int64_t> m_killedScratch; // ids the capture killed
};

} // namespace tessalor
