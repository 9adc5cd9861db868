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

// How a lava cell looks at wall-clock time tms: base and core flicker with a phase and core size
// of their own taken from a hash of the cell, one full cycle every 2π / 0.004 ms.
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
// in device pixels of the board, drawn once. Per pixel row, the cell is its inside (solid base,
// where only the core's coverage varies) between pixels at its edge that blend with what lies
// under them; the coverages are kept. Laying the cell with the colours of the moment then gives
// what QPainter would draw, at a fraction of its cost.
struct LavaShape {
    enum class Kind : std::uint8_t { inside, edge };
    struct Run {
        int x0 = 0;       // device pixels of the board
        int x1 = 0;       // one past the end
        Kind kind = Kind::edge;
        int coverage = 0; // index of the first pixel's coverage in core or edges
    };
    QRect rect; // device pixels of the board
    std::vector<Run> runs;
    std::vector<int> rowStart; // runs of row y: rowStart[y - top] … rowStart[y - top + 1]
    std::vector<std::uint8_t> core; // inside pixels: the core's coverage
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

    explicit LavaColours(double f)
    {
        base = lavaBase(f).rgba();
        const QColor c = lavaCore(f);
        core = qRgba(c.red(), c.green(), c.blue(), 255);
        coreAlpha = static_cast<uint>(c.alpha());
        baseWithCore = mix255(core, coreAlpha, base, 255 - coreAlpha);
    }
};

// Lays row y of a lava cell into `row` (the pixel of device x 0 of the board), within x0 … x1.
// `under(x)` answers what lies under a pixel that blends with it; `touch(x, from, to)` hears of
// every stretch written.
template <typename Under, typename Touch>
void layLavaRow(QRgb *row, const LavaShape &shape, int y, int x0, int x1, const LavaColours &c, Under &&under,
                Touch &&touch)
{
    const std::size_t r = static_cast<std::size_t>(y - shape.rect.y());
    for (int i = shape.rowStart[r]; i < shape.rowStart[r + 1]; ++i) {
        const LavaShape::Run &run = shape.runs[static_cast<std::size_t>(i)];
        const int from = std::max(run.x0, x0);
        const int to = std::min(run.x1, x1);
        if (from >= to)
            continue;
        if (run.kind == LavaShape::Kind::inside) {
            const std::uint8_t *core = shape.core.data() + run.coverage + (from - run.x0);
            for (int x = from; x < to; ++x, ++core) {
                const uint k = *core;
                if (k == 0) {
                    row[x] = c.base;
                } else if (k == 255) {
                    row[x] = c.baseWithCore;
                } else {
                    const uint a = (c.coreAlpha * k + 127) / 255;
                    row[x] = mix255(c.core, a, c.base, 255 - a);
                }
            }
        } else {
            const auto *cov = shape.edges.data() + run.coverage + (from - run.x0);
            for (int x = from; x < to; ++x, ++cov) {
                const uint cb = (*cov)[0];
                const uint ck = (*cov)[1];
                const uint cg = (*cov)[2];
                const QRgb below = under(x);
                QRgb px = cb == 255 ? c.base : cb ? mix255(c.base, cb, below, 255u - cb) : below;
                if (ck) {
                    const uint a = (c.coreAlpha * ck + 127) / 255;
                    px = mix255(c.core, a, px, 255 - a);
                }
                if (cg) {
                    const uint a = (LavaColours::gridAlpha * cg + 127) / 255;
                    px = mix255(px, 255 - a, 0, 0) + (a << 24);
                }
                row[x] = px;
            }
        }
        touch(from, to);
    }
}

} // namespace tessalor::boardpaint
