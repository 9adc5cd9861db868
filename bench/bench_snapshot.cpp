// Decoding cost of the snapshots a client receives 20 times a second, from the Base64 text of
// the envelope to the finished view.
//
//   ./bench_snapshot --benchmark_repetitions=10 --benchmark_report_aggregates_only=true

#include "sim/hex_snapshot.h"

#include <QByteArray>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <cmath>

using namespace tessalor;

namespace {

// Builds one synthetic snapshot as JSON, turns it into Base64 before the timed loop starts, and
// then measures only the way back from that text to a view. Keyframe and delta carry the same
// players and trails, so they differ just in the "cells" list and the "kf" flag. The size
// constants shape both the cell numbers and the workload, so changing one makes timings
// incomparable with earlier runs.
constexpr int kCols = 60;
constexpr int kRows = 45;
constexpr int kPlayers = 10;
constexpr int kTrail = 40;

Json players()
{
    Json all = Json::object();
    for (int i = 0; i < kPlayers; ++i) {
        Json trail = Json::array();
        // Player i takes every third cell from i * 200 on: player 9 covers 1800 to 1917, so at
        // these sizes trails neither overlap nor wrap.
        for (int t = 0; t < kTrail; ++t)
            trail.push_back((i * 200 + t * 3) % (kCols * kRows));
        all["p" + std::to_string(i)] = {
            {"id", i},          {"c", i},         {"n", "Player " + std::to_string(i)},
            {"x", 123.456 + i}, {"y", 654.321},   {"a", 1.0471975511965976},
            {"b", 0.0},         {"pct", 9.87},    {"al", true},
            {"el", false},      {"k", 3},         {"ks", 5},
            {"ma", 1},          {"mw", 2},        {"ba", 0},
            {"tl", trail},      {"ac", i % 2 ? "rec" + std::to_string(i) : ""},
            {"bot", i % 2 == 0}, {"ay", false},   {"ab", false},
        };
    }
    return all;
}

// The Base64 text as it arrives in "full" or "delta".
QByteArray snapshotText(bool keyframe, int changedCells)
{
    Json cells = Json::array();
    const int count = keyframe ? kCols * kRows : changedCells;
    for (int i = 0; i < count; ++i) {
        // 97 shares no factor with the 2700 cells, so a delta's cells are scattered without
        // repeats: i = 28 gives 2716 % 2700 = 16.
        const int cell = keyframe ? i : (i * 97) % (kCols * kRows);
        // In a delta every third entry has owner -1, 10 of 30.
        cells.push_back({cell, keyframe ? i % kPlayers : (i % 3 == 0 ? -1 : i % kPlayers)});
    }
    const Json s = {
        {"players", players()}, {"mode", 0},          {"cols", kCols},     {"rows", kRows},
        {"hex", 18},            {"cells", cells},     {"kf", keyframe},    {"pills", {5, 77, 901}},
        {"lava", Json::array()}, {"mines", {12, 13}}, {"hill", Json::array()}, {"hho", -1},
        {"expl", {{12, 50}}},   {"over", false},
    };
    return QByteArray::fromStdString(s.dump()).toBase64();
}

void decode(benchmark::State &state, const QByteArray &base64)
{
    for (auto _ : state) {
        const auto bytes = QByteArray::fromBase64Encoding(base64, QByteArray::AbortOnBase64DecodingErrors);
        auto view = decodeHexSnapshot(*bytes);
        if (!view)
            state.SkipWithError("snapshot did not decode");
        benchmark::DoNotOptimize(view);
    }
    // Length of the Base64 text, about a third more than the JSON inside.
    state.counters["bytes"] = static_cast<double>(base64.size());
}

void BM_DecodeKeyframe(benchmark::State &state) { decode(state, snapshotText(true, 0)); }
void BM_DecodeDelta30(benchmark::State &state) { decode(state, snapshotText(false, 30)); }

} // namespace

BENCHMARK(BM_DecodeKeyframe)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DecodeDelta30)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
