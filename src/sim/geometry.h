#pragma once
// Geometry vocabulary of every board: axial cell coordinates, steering directions and 2-D values.
// (The board itself, with its owners and floods, is GameBoard in match/game_board.h.)
//
// Boards are rectangles of pointy-top hexagons stored row by row, odd rows shifted half a cell to
// the right. Screen convention: x right, y down, angles in radians from +x towards +y (a positive
// angle turns clockwise on screen).

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace tessalor {

// Axial cell coordinate; the implied third cube coordinate is s = -q - r.
struct Hex {
    std::int64_t q = 0;
    std::int64_t r = 0;

    constexpr std::int64_t s() const { return -q - r; }
    constexpr Hex operator+(Hex o) const { return {q + o.q, r + o.r}; }
    constexpr Hex operator-(Hex o) const { return {q - o.q, r - o.r}; }
    constexpr bool operator==(const Hex &) const = default;
};

// Text forms are named toText so they never collide with QTest::toString through ADL.
// "Hex(2,-3)"
std::string toText(Hex h);

struct HexHash {
    std::size_t operator()(Hex h) const noexcept
    {
        // splitmix-style mix of both members; equal values hash equal.
        std::uint64_t x = static_cast<std::uint64_t>(h.q) * 0x9E3779B97F4A7C15ull
                          ^ (static_cast<std::uint64_t>(h.r) + 0x632BE59BD9B4E019ull);
        x ^= x >> 31;
        x *= 0xBF58476D1CE4E5B9ull;
        x ^= x >> 29;
        return static_cast<std::size_t>(x);
    }
};

// Fractional axial coordinate, only used as input to rounding.
struct FractionalHex {
    double q = 0;
    double r = 0;
};

// The six steering directions; the index equals the index into the neighbour order.
enum class HexDir { e, ne, nw, w, sw, se };

inline constexpr std::array<HexDir, 6> kHexDirs{HexDir::e, HexDir::ne, HexDir::nw,
                                                HexDir::w, HexDir::sw, HexDir::se};

// Neighbour order used by every neighbour scan: E, NE, NW, W, SW, SE. Where the first neighbour
// that passes a test wins, this order decides.
inline constexpr std::array<Hex, 6> kNeighbourSteps{
    Hex{1, 0}, Hex{1, -1}, Hex{0, -1}, Hex{-1, 0}, Hex{-1, 1}, Hex{0, 1}};

constexpr Hex step(HexDir d) { return kNeighbourSteps[static_cast<std::size_t>(d)]; }
constexpr Hex neighbour(Hex h, int index) { return h + kNeighbourSteps[static_cast<std::size_t>(index)]; }

// Screen angle of a direction in [0, 2π): -60° · index modulo 360°.
double angleOf(HexDir d);

// "HexDir.ne"
std::string toText(HexDir d);

// Plain 2-D value used by the shared simulation (the local match uses QPointF in its place).
struct Vec2 {
    double x = 0;
    double y = 0;

    constexpr Vec2 operator+(Vec2 o) const { return {x + o.x, y + o.y}; }
    constexpr Vec2 operator-(Vec2 o) const { return {x - o.x, y - o.y}; }
    constexpr Vec2 operator*(double k) const { return {x * k, y * k}; }
    constexpr bool operator==(const Vec2 &) const = default;
};

// "Vec2(1.0, 2.5)"
std::string toText(Vec2 v);

struct Rect2 {
    double left = 0;
    double top = 0;
    double right = 0;
    double bottom = 0;

    constexpr double width() const { return right - left; }
    constexpr double height() const { return bottom - top; }
    constexpr bool operator==(const Rect2 &) const = default;
};

// Shortest text that reads back as the same double, always with a fraction or exponent
// ("60.0", "0.1", "1e+300"); non-finite values as "NaN", "Infinity", "-Infinity".
std::string formatDouble(double v);

} // namespace tessalor

template <>
struct std::hash<tessalor::Hex> : tessalor::HexHash {};
