// Writes are synchronous and each one reaches the disk before it returns, so they run on the UI
// thread: these figures say how much of a frame the end of a match costs.
#include "app/storage/local_stats.h"
#include "app/storage/preferences.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using tessalor::LocalStats;
using tessalor::Preferences;

namespace {

// A store already holding what a player's file holds after a while: settings and all totals.
void fillLikeAPlayer(Preferences &store)
{
    for (const char *d : {"novice", "seasoned", "elite"}) {
        for (const char *f : {"games", "wins", "kills", "killscore", "hexes", "duration"})
            store.setInt(QStringLiteral("local_%1_%2").arg(QLatin1String(d), QLatin1String(f)), 1234);
    }
    store.setString(QStringLiteral("guest_id"), QStringLiteral("g_AbCdEfGh"));
    store.setString(QStringLiteral("guest_name"), QStringLiteral("Zenobia"));
    store.setString(QStringLiteral("game_mode"), QStringLiteral("conquest"));
    store.setBool(QStringLiteral("direction_pad"), true);
}

void setInt(benchmark::State &state)
{
    QTemporaryDir dir;
    Preferences store(dir.filePath(QStringLiteral("prefs.ini")));
    fillLikeAPlayer(store);
    std::int64_t n = 0;
    for (auto _ : state) {
        if (!store.setInt(QStringLiteral("counter"), ++n))
            state.SkipWithError("write refused");
    }
}
BENCHMARK(setInt)->Unit(benchmark::kMillisecond);

// A finished, won match: all six totals change.
void recordMatch(benchmark::State &state)
{
    QTemporaryDir dir;
    Preferences store(dir.filePath(QStringLiteral("prefs.ini")));
    fillLikeAPlayer(store);
    for (auto _ : state)
        LocalStats::record(true, 240, 900, 120, 3, QStringLiteral("seasoned"), true, &store);
}
BENCHMARK(recordMatch)->Unit(benchmark::kMillisecond);

void loadAll(benchmark::State &state)
{
    QTemporaryDir dir;
    Preferences store(dir.filePath(QStringLiteral("prefs.ini")));
    fillLikeAPlayer(store);
    for (auto _ : state)
        benchmark::DoNotOptimize(LocalStats::loadAll(&store));
}
BENCHMARK(loadAll)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
