#pragma once
// Cell <-> pixel formulas, written once for any hex size S (centre-to-corner distance in pixels).
// The local match calls them with S = 18; the online board with the size the server sends.

#include "sim/geometry.h"

#include <algorithm>
#include <cstdint>
#include <utility>

namespace tessalor {

inline constexpr double kSqrt3 = 1.7320508075688772;

// Storage layout (col, row) -> axial. The subtraction makes the halving exact for any row sign.
constexpr Hex offsetToAxial(std::int64_t col, std::int64_t row)
{
    return Hex{col - (row - (row & 1)) / 2, row};
}

// Axial -> storage layout (col, row).
constexpr std::pair<std::int64_t, std::int64_t> axialToOffset(Hex h)
{
    return {h.q + (h.r - (h.r & 1)) / 2, h.r};
}

constexpr bool inBounds(Hex h, std::int64_t cols, std::int64_t rows)
{
    const auto [col, row] = axialToOffset(h);
    return col >= 0 && col < cols && row >= 0 && row < rows;
}

// Undivided distance sum |Δq| + |Δr| + |Δs|; some rules compare it directly.
constexpr std::int64_t hexDistanceSum(Hex a, Hex b)
{
    const auto d = a - b;
    const auto abs = [](std::int64_t v) { return v < 0 ? -v : v; };
    return abs(d.q) + abs(d.r) + abs(d.s());
}

constexpr std::int64_t hexDistance(Hex a, Hex b) { return hexDistanceSum(a, b) / 2; }

// Rounds each cube coordinate half away from zero, then recomputes the one with the largest
// error. Comparisons are strict: on ties q is kept and r is recomputed.
Hex hexRound(FractionalHex f);

Vec2 hexToPixel(Hex h, double size);
Hex pixelToHex(Vec2 p, double size);

// Pixel rectangle covered by a cols x rows board.
Rect2 pixelBounds(std::int64_t cols, std::int64_t rows, double size);

// Calls f(cell) for every cell within distance radius of centre, Δq outer and Δr inner, both
// ascending. Does not test bounds: the caller skips cells off its board.
template <typename F>
void forEachInRange(Hex centre, std::int64_t radius, F &&f)
{
    for (std::int64_t dq = -radius; dq <= radius; ++dq) {
        const std::int64_t lo = std::max(-radius, -dq - radius);
        const std::int64_t hi = std::min(radius, -dq + radius);
        for (std::int64_t dr = lo; dr <= hi; ++dr)
            f(Hex{centre.q + dq, centre.r + dr});
    }
}

} // namespace tessalor
