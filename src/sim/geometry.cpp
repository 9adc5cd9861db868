/*
 * Writes cells, directions, points and doubles as text, and turns directions into screen angles.
 */
#include "sim/geometry.h"

#include "sim/hex_math.h"

#include <charconv>
#include <cmath>
#include <numbers>

namespace tessalor {

std::string toText(Hex h)
{
    return "Hex(" + std::to_string(h.q) + "," + std::to_string(h.r) + ")";
}

double angleOf(HexDir d)
{
    const int i = static_cast<int>(d);
    // ne has index 1 and gives 300 degrees; the modulo turns the 360 of e into 0.
    const int degrees = (360 - 60 * i) % 360;
    return degrees * std::numbers::pi / 180.0;
}

std::string toText(HexDir d)
{
    // Must keep the order of HexDir, whose value is the index.
    static constexpr const char *names[] = {"e", "ne", "nw", "w", "sw", "se"};
    return std::string("HexDir.") + names[static_cast<int>(d)];
}

std::string formatDouble(double v)
{
    if (std::isnan(v))
        return "NaN";
    if (std::isinf(v))
        return v > 0 ? "Infinity" : "-Infinity";
    char buf[64];
    const auto res = std::to_chars(buf, buf + sizeof buf, v);
    std::string s(buf, res.ptr);
    // 60 comes out as "60" and gains ".0"; "1e+300" is left alone.
    if (s.find_first_of(".eE") == std::string::npos)
        s += ".0";
    return s;
}

std::string toText(Vec2 v)
{
    return "Vec2(" + formatDouble(v.x) + ", " + formatDouble(v.y) + ")";
}

} // namespace tessalor
