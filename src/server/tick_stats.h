#pragma once
// How long the server's match ticks take, gathered across all matches of one process for the
// operator's statistics line and the load tool.

#include "ops/metrics_text.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace tessalor {

struct TickStats {
    std::vector<std::uint32_t> durationsUs; // one per tick since the last reset
    std::int64_t missed = 0;                // ticks that started more than one period late
    std::int64_t ticks = 0;
    // Since the process started, for /metrics: tick durations in seconds and the sizes of encoded
    // snapshots in bytes (Base64, as sent).
    Histogram tickSeconds{{0.00005, 0.0001, 0.00025, 0.0005, 0.001, 0.002, 0.004, 0.008, 0.016, 0.033, 0.1}};
    Histogram snapshotBytes{{128, 256, 512, 1024, 2048, 4096, 8192, 16384, 32768, 65536}};

    void add(std::uint32_t us)
    {
        tickSeconds.observe(static_cast<double>(us) / 1e6);
        if (durationsUs.size() < 2'000'000)
            durationsUs.push_back(us);
        ++ticks;
    }
    // The q-quantile (0 … 1) of the durations, in microseconds; 0 without any.
    std::uint32_t quantile(double q)
    {
        if (durationsUs.empty())
            return 0;
        const auto k = static_cast<std::size_t>(q * static_cast<double>(durationsUs.size() - 1));
        std::nth_element(durationsUs.begin(), durationsUs.begin() + static_cast<std::ptrdiff_t>(k), durationsUs.end());
        return durationsUs[k];
    }
    // Starts the statistics line's window again; the metrics keep counting.
    void reset()
    {
        durationsUs.clear();
        missed = 0;
        ticks = 0;
    }
};

} // namespace tessalor
