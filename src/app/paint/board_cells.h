#pragma once
// How the board painter draws cells and the arena's border, shared by its files
// (hex_board_painter.cpp, the cell tile cache, the lava raster): the cell outline, the colours of
// land, the key that says what a cached tile shows for a cell, and the border band.

#include "app/paint/hex_board_painter.h"

#include <QColor>
#include <QPainterPath>
#include <QPen>
#include <QPointF>
#include <QRectF>

#include <array>
#include <cstddef>
#include <cstdint>

class QPainter;

namespace tessalor::boardpaint {

inline constexpr double S = kHexSize;

// Cell key of the tiles for a cell shown as lava: lava flickers, so it is laid at every step of
// its flicker over the bare board instead of coming from a tile.
inline constexpr std::int64_t kLavaKey = -3;

// What a cell draws around its centre: the 0.97 S outline plus half the grid line, whose mitred
// corners stick out a little further at the top and bottom.
inline constexpr double kCellHalfWidth = 0.97 * S * kSqrt3 / 2.0 + 0.3;
inline constexpr double kCellHalfHeight = 0.97 * S + 0.35;

// The corners of a cell of size 1 around the origin.
const std::array<QPointF, 6> &unitCorners();
// The cell outline without building a path: thousands of these are drawn per frame.
void drawHex(QPainter &p, QPointF c, double size);
void addHex(QPainterPath &path, QPointF c, double size);
QPen gridPen();
// A player's colour, or the palette's for an id without a player.
QColor colourOf(const HexaGame &g, std::int64_t id);

inline bool lavaShown(const HexaGame &g) { return g.mode() == GameMode::floorIsLava && !g.lavaCells.empty(); }
inline bool lavaAt(const HexaGame &g, std::size_t index)
{
    return index < g.lavaMask.size() && g.lavaMask[index] != 0;
}
inline std::int64_t cellKey(const HexaGame &g, std::size_t index, bool lavaOn)
{
    return lavaOn && lavaAt(g, index) ? kLavaKey : g.board.cells[index];
}

// An owned or free cell; the caller has set the grid pen, so the fill and its grid line are one
// call.
void drawLandCell(QPainter &p, const HexaGame &g, QPointF c, std::int64_t owner);
// One lava cell at wall-clock time tms: base, core, grid line. Leaves the pen and brush changed.
void drawLavaCell(QPainter &p, Hex h, QPointF c, std::int64_t tms, const QPen &grid);
// Every cell of `range`, rows outer and columns inner: the picture the cached tiles and the lava
// laid into them must give.
void drawCellRange(QPainter &p, const HexaGame &g, const CellRange &range, bool lavaOn, std::int64_t tms);

// The band a stroke of `width` with mitred corners lays along `rect`, as four bars that meet
// without overlapping, only as far as they may show in `visible` (the whole band for an empty
// `visible`).
QPainterPath strokeBand(QRectF rect, double width, QRectF visible);
// The arena's border: a soft red glow (width 10) under a solid red line (width 3).
void fillBorder(QPainter &p, QRectF rect, QRectF visible);

} // namespace tessalor::boardpaint
