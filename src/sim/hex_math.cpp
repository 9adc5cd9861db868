/*
 * Converts axial cells to pixel centres and back, with cell (0, 0) centred on the pixel origin.
 * hexToPixel and pixelToHex apply matrices that invert each other, and hexRound turns the
 * fractional result into a cell.
 */
#include "sim/hex_math.h"

#include <cmath>

namespace tessalor {

Hex hexRound(FractionalHex f)
{
    const double fs = -f.q - f.r;
    // std::round rounds halves away from zero.
    double rq = std::round(f.q);
    double rr = std::round(f.r);
    const double rs = std::round(fs);
    const double dq = std::abs(rq - f.q);
    const double dr = std::abs(rr - f.r);
    const double ds = std::abs(rs - fs);
    // Separate rounding can break q + r + s = 0, so one coordinate is rebuilt from the other two.
    // (0.4, 0.4, -0.8) rounds to (0, 0, -1); r then becomes 1.
    if (dq > dr && dq > ds)
        rq = -rr - rs;
    else if (dr > ds)
        rr = -rq - rs;
    return Hex{static_cast<std::int64_t>(rq), static_cast<std::int64_t>(rr)};
}

Vec2 hexToPixel(Hex h, double size)
{
    const double q = static_cast<double>(h.q);
    const double r = static_cast<double>(h.r);
    return Vec2{size * (kSqrt3 * q + kSqrt3 / 2 * r), size * (1.5 * r)};
}

Hex pixelToHex(Vec2 p, double size)
{
    const double fq = (kSqrt3 / 3 * p.x - 1.0 / 3 * p.y) / size;
    const double fr = (2.0 / 3 * p.y) / size;
    return hexRound(FractionalHex{fq, fr});
}

Rect2 pixelBounds(std::int64_t cols, std::int64_t rows, double size)
{
    const Vec2 a = hexToPixel(offsetToAxial(0, 0), size);
    // B stands in for a cell of an odd row so that the shifted rows are included.
    const Vec2 b = hexToPixel(offsetToAxial(cols - 1, rows > 1 ? 1 : 0), size);
    const Vec2 c = hexToPixel(offsetToAxial(0, rows - 1), size);
    const Vec2 d = hexToPixel(offsetToAxial(cols - 1, rows - 1), size);
    // The corners lie size above and below a centre.
    const double halfWidth = kSqrt3 * size / 2;
    return Rect2{a.x - halfWidth, a.y - size, std::max(b.x, d.x) + halfWidth, c.y + size};
}

} // namespace tessalor
