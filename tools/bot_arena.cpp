// Plays seeded bot-only matches and prints how they end, per mode and bot strength.
//
//   bot_arena [--matches N] [--seed S] [--size small|medium|large|huge] [--bots B] [--mode NAME]
//
// N matches per mode and strength (default 34), then N mixed matches per mode in which even player
// ids are elite and odd ones novice: 4 × N per mode. Matches that hit the cap are reported with
// the land share of the leader at that moment ("leader@cap"); "by hill" counts the King of the Hill
// matches won by holding the hill (the others end by the last one standing, or at the cap). Time runs as on the match screen but as
// fast as the machine allows: 16 ms ticks, bot decisions every 33 ms of match time, each match
// capped at 20 minutes of match time.
//
// The matches run under the server's rules with bots in every seat: a player that stands still
// would be a free kill, would never take land, and a solo match ends when its human is out, so
// the figures would describe the idle player rather than the bots.
#include "match/game_model.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

using namespace tessalor;

namespace {

constexpr double kTick = 0.016;
constexpr double kBotPeriod = 0.033;
constexpr double kCapSeconds = 20 * 60;

struct Options {
    int matches = 34;
    std::uint64_t seed = 1;
    HexMapSize size = HexMapSize::medium;
    int bots = 5;
    std::optional<GameMode> onlyMode;
};

struct Outcome {
    bool ended = false;
    bool byHill = false;        // won by holding the hill
    double duration = 0;
    std::optional<std::int64_t> winner;
    double winnerShare = 0;
    std::int64_t leader = -1;   // most land when the cap ended the match
    double leaderShare = 0;
};

// difficulty: everyone's strength; none: even ids elite, odd ids novice.
Outcome play(const Options &o, GameMode mode, std::optional<BotDifficulty> difficulty, std::uint64_t seed)
{
    const auto [cols, rows] = boardSize(o.size);
    // A server match: bots in every seat, seated and given boosters as a solo match is.
    HexaGame g(MatchOptions{.mode = mode, .cols = cols, .rows = rows, .policy = MatchPolicy::server}, seed);
    g.addPlayer(QStringLiteral("Arena"), PlayerKind::bot);
    g.addBots(o.bots);
    g.spawnBoosters(static_cast<std::int64_t>(g.players.size()));
    for (Player &p : g.players)
        p.difficulty = difficulty ? *difficulty : (p.id % 2 == 0 ? BotDifficulty::elite : BotDifficulty::novice);
    g.running = true;

    double botClock = 0;
    while (!g.over && g.elapsed < kCapSeconds) {
        g.step(kTick);
        botClock += kTick;
        if (botClock >= kBotPeriod) {
            botClock -= kBotPeriod;
            g.updateBots();
        }
    }

    Outcome out;
    out.ended = g.over;
    out.byHill = g.over && g.hillHolder >= 0 && g.hillHolder == g.winnerId && g.hillHeld >= g.options().hillHoldSeconds;
    out.duration = g.elapsed;
    const double cells = static_cast<double>(g.board.cellCount());
    if (!g.over) {
        for (const Player &p : g.players) {
            const double share = static_cast<double>(g.board.countTerritory(p.id)) / cells;
            if (!p.eliminated && share > out.leaderShare) {
                out.leader = p.id;
                out.leaderShare = share;
            }
        }
    }
    if (g.winner) {
        for (const Player &p : g.players) {
            if (p.name == *g.winner) {
                out.winner = p.id;
                out.winnerShare = static_cast<double>(g.board.countTerritory(p.id)) / cells;
                break;
            }
        }
    }
    return out;
}

struct Tally {
    int played = 0;
    int ended = 0;
    int capped = 0;
    int noWinner = 0;
    int byHill = 0;
    double endedSeconds = 0;
    double winnerShare = 0;
    int winners = 0;
    int eliteWins = 0;
    double leaderShare = 0;
    int leaders = 0;
    int eliteLeads = 0;

    void add(const Outcome &r)
    {
        ++played;
        if (r.ended) {
            ++ended;
            endedSeconds += r.duration;
        } else {
            ++capped;
        }
        if (r.ended && !r.winner)
            ++noWinner;
        if (r.byHill)
            ++byHill;
        if (r.leader >= 0) {
            ++leaders;
            leaderShare += r.leaderShare;
            if (r.leader % 2 == 0)
                ++eliteLeads;
        }
        if (r.winner) {
            ++winners;
            winnerShare += r.winnerShare;
            if (*r.winner % 2 == 0)
                ++eliteWins;
        }
    }
};

void printRow(const char *mode, const char *who, const Tally &t)
{
    std::printf("%-12s %-9s %6d %6d %7d %6d %9d %10.1f %12.1f%% %12.1f%%\n", mode, who, t.played, t.ended, t.byHill,
                t.capped, t.noWinner, t.ended ? t.endedSeconds / t.ended : 0.0, t.winners ? 100.0 * t.winnerShare / t.winners : 0.0,
                t.leaders ? 100.0 * t.leaderShare / t.leaders : 0.0);
    std::fflush(stdout);
}

bool parse(int argc, char **argv, Options &o)
{
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const char *value = i + 1 < argc ? argv[i + 1] : nullptr;
        if (!value)
            return false;
        if (arg == "--matches")
            o.matches = std::max(1, std::atoi(value));
        else if (arg == "--seed")
            o.seed = std::strtoull(value, nullptr, 10);
        else if (arg == "--bots")
            o.bots = std::max(1, std::atoi(value));
        else if (arg == "--size")
            o.size = hexMapSizeByName(std::string_view(value));
        else if (arg == "--mode") {
            o.onlyMode = gameModeByName(value);
            if (!o.onlyMode)
                return false;
        } else {
            return false;
        }
        ++i;
    }
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    Options o;
    if (!parse(argc, argv, o)) {
        std::fprintf(stderr, "usage: bot_arena [--matches N] [--seed S] [--size small|medium|large|huge] [--bots B] [--mode NAME]\n");
        return 2;
    }
    const auto [cols, rows] = boardSize(o.size);
    std::printf("%d matches per mode and strength, %lld x %lld board, %d players, seeds from %llu\n\n", o.matches,
                static_cast<long long>(cols), static_cast<long long>(rows), o.bots + 1,
                static_cast<unsigned long long>(o.seed));
    std::printf("%-12s %-9s %6s %6s %7s %6s %9s %10s %13s %13s\n", "mode", "bots", "played", "ended", "by hill", "capped",
                "no winner",
                "avg end s", "winner land", "leader@cap");

    const auto started = std::chrono::steady_clock::now();
    std::vector<std::pair<std::string, Tally>> mixed;
    for (const GameMode mode : kGameModes) {
        if (o.onlyMode && *o.onlyMode != mode)
            continue;
        const std::string modeName(name(mode));
        std::uint64_t seed = o.seed;
        for (const BotDifficulty d : kBotDifficulties) {
            Tally t;
            for (int m = 0; m < o.matches; ++m)
                t.add(play(o, mode, d, seed++));
            printRow(modeName.c_str(), std::string(name(d)).c_str(), t);
        }
        Tally t;
        for (int m = 0; m < o.matches; ++m)
            t.add(play(o, mode, std::nullopt, seed++));
        printRow(modeName.c_str(), "mixed", t);
        mixed.emplace_back(modeName, t);
    }

    std::printf("\nmixed matches (even ids elite, odd ids novice): elite share of the wins, and of the leads\n"
                "when the cap ended the match\n");
    for (const auto &[modeName, t] : mixed)
        std::printf("%-12s %4d of %4d won by elite (%3.0f%%)   %4d of %4d capped led by elite\n", modeName.c_str(),
                    t.eliteWins, t.winners, t.winners ? 100.0 * t.eliteWins / t.winners : 0.0, t.eliteLeads, t.leaders);
    std::printf("\n%.0f s of wall time\n",
                std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
    return 0;
}
