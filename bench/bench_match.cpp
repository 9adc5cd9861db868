// Cost of the local match on the Huge board (100 x 75) with 9 bots, all seeded.
//
//   bench_match --benchmark_filter=Step      median of one step (dt 0.016) over a minute of play
//   bench_match --benchmark_filter=Capture   one capture closing a loop around ~2,800 cells
//   bench_match --benchmark_filter=Bots      one updateBots mid-match (Conquest, Floor is Lava)
//
// Times are manual: the steady clock per step (a median shrugs off preemption), the thread's CPU
// time for a capture and for a round of bot decisions.
// Bots decide every second tick, as on the match screen (33 ms against 16 ms).
#include "match/game_model.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include <time.h>

using namespace tessalor;

namespace {

using Clock = std::chrono::steady_clock;

HexaGame hugeMatch(GameMode mode, std::uint64_t seed)
{
    HexaGame g(MatchOptions{.mode = mode, .cols = 100, .rows = 75, .botDifficulty = BotDifficulty::elite}, QStringLiteral("You"), 9, seed);
    g.running = true;
    return g;
}

double seconds(Clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

// CPU time of this thread: on a busy machine wall time also counts the time other processes ran.
double threadSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// Median of one step over a minute of match time; the manual time of an iteration is that median.
void BM_Step(benchmark::State &state)
{
    std::uint64_t seed = 1;
    std::vector<double> costs;
    costs.reserve(3750);
    double worst = 0;
    for (auto _ : state) {
        HexaGame g = hugeMatch(GameMode::conquest, seed++);
        costs.clear();
        for (int i = 0; i < 3750 && !g.over; ++i) {
            const auto t0 = Clock::now();
            g.step(0.016);
            costs.push_back(seconds(Clock::now() - t0));
            if (i % 2 == 1)
                g.updateBots();
        }
        std::sort(costs.begin(), costs.end());
        worst = std::max(worst, costs[costs.size() * 99 / 100]);
        state.SetIterationTime(costs[costs.size() / 2]);
    }
    state.counters["p99_us"] = worst * 1e6;
}
BENCHMARK(BM_Step)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(5);

// A player owning one cell in the corner closes a 60 x 45 rectangle of trail.
void BM_Capture(benchmark::State &state)
{
    HexaGame base = hugeMatch(GameMode::conquest, 3);
    for (std::int64_t i = 0; i < base.board.cellCount(); ++i)
        base.board.setOwnerIndex(i, -1);
    Player &p = base.players[1];
    const auto at = [](std::int64_t col, std::int64_t row) { return offsetToAxial(col, row); };
    base.board.setOwner(at(10, 10), p.id);
    p.cell = at(10, 10);
    p.trail.clear();
    for (std::int64_t col = 11; col <= 70; ++col)
        p.trail.push_back(at(col, 10));
    for (std::int64_t row = 11; row <= 55; ++row)
        p.trail.push_back(at(70, row));
    for (std::int64_t col = 69; col >= 10; --col)
        p.trail.push_back(at(col, 55));
    for (std::int64_t row = 54; row >= 11; --row)
        p.trail.push_back(at(10, row));
    p.outside = true;
    // Others stand well outside the loop, so nobody dies and the measured work is the capture itself.
    for (std::size_t i = 0; i < base.players.size(); ++i)
        if (i != 1)
            base.players[i].cell = at(90, static_cast<std::int64_t>(5 + 6 * i));
    base.board.takeChangedCells();

    // Each round starts from a fresh copy; only the capture itself is timed (thread CPU time).
    std::int64_t captured = 0;
    HexaGame g = base;
    for (auto _ : state) {
        g = base;
        const double t0 = threadSeconds();
        g.capture(g.players[1]);
        state.SetIterationTime(threadSeconds() - t0);
        captured = g.players[1].capturedHexes;
        benchmark::DoNotOptimize(g.board.cells.data());
    }
    state.counters["cells"] = static_cast<double>(captured);
}
BENCHMARK(BM_Capture)->UseManualTime()->Unit(benchmark::kMicrosecond);

// One updateBots call in a running match: two ticks between calls, matches started afresh (with
// the next seed) when one ends or reaches 70 s; measured from 10 s of play on, so that bots are
// outside, lava (from 6 s) is spreading and the caches behave as in play.
void BM_Bots(benchmark::State &state, GameMode mode)
{
    std::uint64_t seed = 11;
    HexaGame g = hugeMatch(mode, seed);
    const auto warm = [&] {
        while (g.elapsed < 10 && !g.over) {
            g.step(0.016);
            g.step(0.016);
            g.updateBots();
        }
    };
    warm();
    std::vector<double> costs;
    for (auto _ : state) {
        if (g.over || g.elapsed > 70) {
            g = hugeMatch(mode, ++seed);
            warm();
        }
        g.step(0.016);
        g.step(0.016);
        const double t0 = threadSeconds();
        g.updateBots();
        const double t = threadSeconds() - t0;
        costs.push_back(t);
        state.SetIterationTime(t);
    }
    std::sort(costs.begin(), costs.end());
    if (!costs.empty()) {
        state.counters["median_us"] = costs[costs.size() / 2] * 1e6;
        state.counters["p99_us"] = costs[costs.size() * 99 / 100] * 1e6;
    }
}
BENCHMARK_CAPTURE(BM_Bots, Conquest, GameMode::conquest)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Bots, FloorIsLava, GameMode::floorIsLava)->UseManualTime()->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
