#pragma once
// Lava laid into the board painter's tiles by hand instead of drawn: hundreds of small QPainter
// fills per frame cost more than a whole frame may. Each lava cell's coverage is taken from
// QPainter once (LavaShape); laying it with the colours of the moment (LavaColours, layLavaRow)
// then gives what QPainter would draw.

#include "app/paint/board_cells.h"
#include "app/paint/board_shapes.h"

#include <QColor>
#include <QRect>
#include <QRgb>

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

namespace tessalor::boardpaint {

// Lava moves on in steps of this many milliseconds of the wall clock, 30 a second: the flicker
// takes 1.6 s a cycle, so the eye sees no steps, and at 60 frames a second only every other frame
// lays new lava.
inline constexpr std::int64_t kLavaStepMs = 33;
// The start of the step that wall-clock time tms falls in.
inline std::int64_t lavaTime(std::int64_t tms) { return tms - ((tms % kLavaStepMs) + kLavaStepMs) % kLavaStepMs; }

// How a lava cell looks at wall-clock time tms: base and core flicker with a phase and core size
// of their own taken from a hash of the cell, one full cycle every 2π / 0.004 ms, in steps of
// kLavaStepMs.
struct LavaLook {
    double f = 0;    // flicker, 0..1
    double core = 0; // core size, 0.45 S to 0.75 S
};

LavaLook lavaLook(Hex h, std::int64_t tms);
QColor lavaBase(double f);
QColor lavaCore(double f);

// Qt's own per-channel mix of two premultiplied pixels: (x·a + y·b) / 255.
inline QRgb mix255(QRgb x, uint a, QRgb y, uint b)
{
    uint t = (x & 0xff00ff) * a + (y & 0xff00ff) * b;
    t = (t + ((t >> 8) & 0xff00ff) + 0x800080) >> 8;
    t &= 0xff00ff;
    uint u = ((x >> 8) & 0xff00ff) * a + ((y >> 8) & 0xff00ff) * b;
    u = (u + ((u >> 8) & 0xff00ff) + 0x800080);
    u &= 0xff00ff00;
    return u | t;
}

// A lava cell's three shapes (base, core, grid line) as QPainter covers them at the cell's place
// in device pixels of the board, drawn once. Per pixel row, the cell is a few runs: solid base,
// solid core over base, the core's antialiased rim over solid base, and pixels at the cell's
// edge that blend with what lies under them; the coverages are kept. Laying the cell with the
// colours of the moment then gives what QPainter would draw, at a fraction of its cost: the solid
// runs are plain fills, and most of a cell is solid.
struct LavaShape {
    enum class Kind : std::uint8_t { base, core, rim, edge };
    struct Run {
        int x0 = 0;       // device pixels of the board
        int x1 = 0;       // one past the end
        Kind kind = Kind::edge;
        int coverage = 0; // index of the first pixel's coverage in rim or edges
    };
    QRect rect; // device pixels of the board
    std::vector<Run> runs;
    std::vector<int> rowStart; // runs of row y: rowStart[y - top] … rowStart[y - top + 1]
    std::vector<std::uint8_t> rim; // the core's coverage of its rim pixels
    std::vector<std::array<std::uint8_t, 3>> edges; // edge pixels: base, core, grid
    std::uint64_t lastUsed = 0;
};

LavaShape makeLavaShape(Hex h, QRect rect, double scale, double coreSize);

// The colours of a lava cell at one moment, as premultiplied pixels.
struct LavaColours {
    QRgb base = 0;
    QRgb core = 0; // opaque; laid at coreAlpha
    QRgb baseWithCore = 0;
    uint coreAlpha = 0;
    static constexpr uint gridAlpha = qAlpha(boardcolor::kGrid);

    LavaColours() = default;
    explicit LavaColours(double f)
    {
        base = lavaBase(f).rgba();
        const QColor c = lavaCore(f);
        core = qRgba(c.red(), c.green(), c.blue(), 255);
        coreAlpha = static_cast<uint>(c.alpha());
        baseWithCore = mix255(core, coreAlpha, base, 255 - coreAlpha);
    }
};

// An edge pixel laid over `below` as QPainter lays the three shapes one after the other.
inline QRgb layEdge(QRgb below, const std::array<std::uint8_t, 3> &cov, const LavaColours &c)
{
    const uint cb = cov[0];
    const uint ck = cov[1];
    const uint cg = cov[2];
    QRgb px = cb == 255 ? c.base : cb ? mix255(c.base, cb, below, 255u - cb) : below;
    if (ck) {
        const uint a = (c.coreAlpha * ck + 127) / 255;
        px = mix255(c.core, a, px, 255 - a);
    }
    if (cg) {
        const uint a = (LavaColours::gridAlpha * cg + 127) / 255;
        px = mix255(px, 255 - a, 0, 0) + (a << 24);
    }
    return px;
}

// An edge pixel over land that stays put, worked out once: the land's share (with the grid line's
// darkening) is fixed, so each frame adds only the base colour at `weight`. The core never reaches
// the edge; a pixel it does reach keeps the land under it and is laid in full.
struct EdgeNote {
    QRgb rest = 0;         // the land's share, or the land itself when not `fixed`
    std::uint8_t weight = 0;
    bool fixed = false;    // whether rest + base × weight gives the pixel
    bool first = false;    // whether the land lies under it (else an earlier lava cell this frame)
};

inline EdgeNote noteEdge(QRgb land, const std::array<std::uint8_t, 3> &cov)
{
    if (cov[1] != 0)
        return {land, 0, false, true};
    const uint ga = (LavaColours::gridAlpha * cov[2] + 127) / 255;
    const uint cb = cov[0];
    const uint weight = (cb * (255 - ga) + 127) / 255;
    const uint landWeight = ((255 - cb) * (255 - ga) + 127) / 255;
    return {mix255(land, landWeight, 0, 0) + (ga << 24), static_cast<std::uint8_t>(weight), true, true};
}

// rest + base × weight / 255 per channel, saturated (rounding may reach 256).
inline QRgb layNoted(QRgb base, const EdgeNote &n)
{
    const uint w = n.weight;
    uint t = (base & 0xff00ff) * w;
    t = ((t + ((t >> 8) & 0xff00ff) + 0x800080) >> 8) & 0xff00ff;
    uint u = ((base >> 8) & 0xff00ff) * w;
    u = ((u + ((u >> 8) & 0xff00ff) + 0x800080) >> 8) & 0xff00ff;
    t += n.rest & 0xff00ff;
    u += (n.rest >> 8) & 0xff00ff;
    const uint tc = t & 0x01000100;
    const uint uc = u & 0x01000100;
    t = (t | (tc - (tc >> 8))) & 0xff00ff;
    u = (u | (uc - (uc >> 8))) & 0xff00ff;
    return t | (u << 8);
}

// Lays row y of a lava cell into `row` (the pixel of device x 0 of the board), within x0 … x1.
// `edge(x, coverage)` gives an edge pixel; `touch(run, from, to)` hears of every stretch written.
template <typename Edge, typename Touch>
void layLavaRow(QRgb *row, const LavaShape &shape, int y, int x0, int x1, const LavaColours &c, Edge &&edge,
                Touch &&touch)
{
    const std::size_t r = static_cast<std::size_t>(y - shape.rect.y());
    for (int i = shape.rowStart[r]; i < shape.rowStart[r + 1]; ++i) {
        const LavaShape::Run &run = shape.runs[static_cast<std::size_t>(i)];
        const int from = std::max(run.x0, x0);
        const int to = std::min(run.x1, x1);
        if (from >= to)
            continue;
        switch (run.kind) {
        case LavaShape::Kind::base:
            std::fill(row + from, row + to, c.base);
            break;
        case LavaShape::Kind::core:
            std::fill(row + from, row + to, c.baseWithCore);
            break;
        case LavaShape::Kind::rim: {
            const std::uint8_t *k = shape.rim.data() + run.coverage + (from - run.x0);
            for (int x = from; x < to; ++x, ++k) {
                const uint a = (c.coreAlpha * *k + 127) / 255;
                row[x] = mix255(c.core, a, c.base, 255 - a);
            }
            break;
        }
        case LavaShape::Kind::edge: {
            const auto *cov = shape.edges.data() + run.coverage + (from - run.x0);
            for (int x = from; x < to; ++x, ++cov)
                row[x] = edge(x, *cov);
            break;
        }
        }
        touch(run, from, to);
    }
}

// One stretch of a tile's lava as the frame that noted the land laid it, for the frames after,
// which lay the same stretches in the same order with the colours of their moment.
struct LavaStretch {
    std::int32_t at = 0;    // first pixel, counted from the image's first
    std::uint16_t length = 0;
    LavaShape::Kind kind = LavaShape::Kind::base;
    std::uint16_t cell = 0; // which of the tile's lava cells
    std::int32_t coverage = 0; // first pixel's coverage in the cell's rim or edges
};

} // namespace tessalor::boardpaint
