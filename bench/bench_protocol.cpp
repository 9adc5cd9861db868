// Reading JSON that arrives from outside the game: a single wide object of N members, the shape
// that would make a lookup-on-every-insert reader quadratic. Beside it, two references from the
// same run: the library's own ordered reader (which looks up every key among the earlier ones)
// and one plain pass over the bytes.
//
//   ./bench_protocol --benchmark_repetitions=5 --benchmark_report_aggregates_only=true

#include "core/protocol.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>

using namespace tessalor;

namespace {

// {"member0":0,"member1":1,…}: about 11 bytes a member.
std::string wideObject(int members)
{
    std::string text = "{";
    for (int i = 0; i < members; ++i) {
        if (i > 0)
            text += ',';
        text += "\"member" + std::to_string(i) + "\":" + std::to_string(i);
    }
    text += '}';
    return text;
}

void BM_ParseJsonWideObject(benchmark::State &state)
{
    const std::string text = wideObject(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        auto parsed = parseJsonObject(text);
        benchmark::DoNotOptimize(parsed);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ParseJsonWideObject)->Arg(1000)->Arg(10000)->Arg(80000)->Arg(380000)->Unit(benchmark::kMillisecond);

// Reference: the library's own reader into the ordered type (quadratic in the member count).
void BM_LibraryOrderedWideObject(benchmark::State &state)
{
    const std::string text = wideObject(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        Json parsed = Json::parse(text, nullptr, false);
        benchmark::DoNotOptimize(parsed);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_LibraryOrderedWideObject)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

// Reference: one pass over the same bytes (counting quotes).
void BM_PlainPassWideObject(benchmark::State &state)
{
    const std::string text = wideObject(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        auto quotes = std::count(text.begin(), text.end(), '"');
        benchmark::DoNotOptimize(quotes);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_PlainPassWideObject)->Arg(80000)->Arg(380000)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
