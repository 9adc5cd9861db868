// Replays of solo matches on the Huge board (100 × 75, 9 bots): how long a seek to anywhere in a
// ten-minute match takes, beside straight play of the same ticks from the nearest kept copy as
// the baseline, and how large the file is per minute of play.
#include "match/match_replay.h"

#include <benchmark/benchmark.h>

#include <random>

using namespace tessalor;

namespace {

Replay tenMinutes(GameMode mode)
{
    MatchOptions o{.mode = mode, .cols = 100, .rows = 75, .botDifficulty = BotDifficulty::elite};
    SoloRun run(o, QStringLiteral("You"), 9, 77);
    run.game().running = true;
    std::mt19937_64 hand(3);
    std::int64_t next = 0;
    std::int64_t wallMs = 0;
    std::int64_t botsMs = 33;
    // The screen's 16 ms timer with a little jitter, bots every 33 ms, a turn every few steps.
    while (run.game().elapsed < 600 && !run.game().over) {
        if (run.steps() >= next) {
            run.steer(static_cast<double>(hand() % 6283) / 1000.0);
            next = run.steps() + 10 + static_cast<std::int64_t>(hand() % 40);
        }
        const int ms = 16 + static_cast<int>(hand() % 3 == 0);
        wallMs += ms;
        run.step(ms);
        for (; botsMs <= wallMs; botsMs += 33)
            run.updateBots();
    }
    return run.replay(0);
}

const Replay &replayOf(GameMode mode)
{
    static std::map<GameMode, Replay> cache;
    auto it = cache.find(mode);
    if (it == cache.end())
        it = cache.emplace(mode, tenMinutes(mode)).first;
    return it->second;
}

// A seek to a random tick from wherever the last one left the player.
void BM_Seek(benchmark::State &state, GameMode mode)
{
    const Replay &r = replayOf(mode);
    ReplayPlayer p(r);
    p.seek(r.summary.steps); // keeps a copy every 5 s on the way, as watching to the end does
    std::mt19937_64 pick(9);
    for (auto _ : state) {
        const auto t = static_cast<std::int64_t>(pick() % static_cast<std::uint64_t>(r.summary.steps));
        p.seek(t);
        benchmark::DoNotOptimize(p.step());
    }
    state.counters["match_s"] = r.summary.seconds;
    state.counters["bytes_per_min"] =
        static_cast<double>(ReplayFile::encode(r).size()) / (r.summary.seconds / 60.0);
}

// The baseline: 150 ticks of straight play (half the distance between kept copies, the mean
// re-simulation of a seek).
void BM_Ticks150(benchmark::State &state, GameMode mode)
{
    const Replay &r = replayOf(mode);
    ReplayPlayer p(r);
    for (auto _ : state) {
        state.PauseTiming();
        p.seek(r.summary.steps / 2);
        state.ResumeTiming();
        p.advance(150);
    }
}

} // namespace

BENCHMARK_CAPTURE(BM_Seek, Conquest, GameMode::conquest)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Seek, FloorIsLava, GameMode::floorIsLava)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Ticks150, Conquest, GameMode::conquest)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Ticks150, FloorIsLava, GameMode::floorIsLava)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
