#include "app/paint/board_cells.h"

#include "app/paint/board_shapes.h"
#include "app/paint/lava_raster.h"
#include "app/paint/player_palette.h"

#include <QPainter>

namespace tessalor::boardpaint {

const std::array<QPointF, 6> &unitCorners()
{
    static const std::array<QPointF, 6> corners = hexCorners(QPointF(0, 0), 1.0);
    return corners;
}

// The cell outline without building a path: thousands of these are drawn per frame.
void drawHex(QPainter &p, QPointF c, double size)
{
    const auto &unit = unitCorners();
    QPointF points[6];
    for (std::size_t i = 0; i < 6; ++i)
        points[i] = c + unit[i] * size;
    p.drawPolygon(points, 6);
}

void addHex(QPainterPath &path, QPointF c, double size)
{
    const auto &unit = unitCorners();
    path.moveTo(c + unit[0] * size);
    for (std::size_t i = 1; i < 6; ++i)
        path.lineTo(c + unit[i] * size);
    path.closeSubpath();
}

QPen gridPen() { return outlinePen(QColor::fromRgba(boardcolor::kGrid), 0.6); }

QColor colourOf(const HexaGame &g, std::int64_t id)
{
    if (id >= 0 && id < static_cast<std::int64_t>(g.players.size()))
        return QColor::fromRgba(g.players[static_cast<std::size_t>(id)].color);
    return QColor::fromRgba(displayColour(id));
}

// An owned or free cell; the caller has set the grid pen, so the fill and its grid line are one
// call.
void drawLandCell(QPainter &p, const HexaGame &g, QPointF c, std::int64_t owner)
{
    const QColor land = owner < 0 ? QColor::fromRgba(boardcolor::kUnowned) : colourOf(g, owner);
    p.setBrush(land);
    drawHex(p, c, 0.97 * S);
    // In a solo match a player's colour index is its id.
    if (owner >= 0 && landMarksShown())
        drawLandMark(p, c, S, owner, land);
}

// One lava cell: base, core, grid line. Leaves the pen and brush changed.
void drawLavaCell(QPainter &p, Hex h, QPointF c, std::int64_t tms, const QPen &grid)
{
    const LavaLook look = lavaLook(h, tms);
    p.setPen(Qt::NoPen);
    p.setBrush(lavaBase(look.f));
    drawHex(p, c, 0.97 * S);
    p.setBrush(lavaCore(look.f));
    drawHex(p, c, look.core);
    p.setPen(grid);
    p.setBrush(Qt::NoBrush);
    drawHex(p, c, 0.97 * S);
}

// Every cell of `range`, rows outer and columns inner: the picture the cached tiles and the lava
// laid into them must give.
void drawCellRange(QPainter &p, const HexaGame &g, const CellRange &range, bool lavaOn, std::int64_t tms)
{
    if (range.empty())
        return;
    const QPen grid = gridPen();
    p.setPen(grid);
    const std::int64_t cols = g.board.cols;
    for (std::int64_t row = range.rowMin; row <= range.rowMax; ++row) {
        for (std::int64_t col = range.colMin; col <= range.colMax; ++col) {
            const auto index = static_cast<std::size_t>(col + row * cols);
            const std::int64_t key = cellKey(g, index, lavaOn);
            const Hex h = offsetToAxial(col, row);
            const QPointF c = hexToPixel(h);
            if (key == kLavaKey) {
                drawLavaCell(p, h, c, tms, grid);
            } else {
                drawLandCell(p, g, c, key);
            }
        }
    }
}

// The band a stroke of `width` with mitred corners lays along `rect`, as four bars that meet
// without overlapping, only as far as they may show in `visible` (the whole band for an empty
// `visible`). Filling it gives the stroke's pixels without stroking a rectangle of the whole
// arena, most of which lies outside the view.
QPainterPath strokeBand(QRectF rect, double width, QRectF visible)
{
    const double h = width / 2.0;
    const QRectF outer = rect.adjusted(-h, -h, h, h);
    const QRectF inner = rect.adjusted(h, h, -h, -h);
    QPainterPath band;
    band.setFillRule(Qt::WindingFill);
    const auto add = [&](QRectF bar) {
        if (!visible.isEmpty())
            bar &= visible.adjusted(-2 * width, -2 * width, 2 * width, 2 * width);
        if (bar.width() > 0 && bar.height() > 0)
            band.addRect(bar);
    };
    if (inner.width() <= 0 || inner.height() <= 0) {
        add(outer);
        return band;
    }
    add(QRectF(QPointF(outer.left(), outer.top()), QPointF(outer.right(), inner.top())));
    add(QRectF(QPointF(outer.left(), inner.bottom()), QPointF(outer.right(), outer.bottom())));
    add(QRectF(QPointF(outer.left(), inner.top()), QPointF(inner.left(), inner.bottom())));
    add(QRectF(QPointF(inner.right(), inner.top()), QPointF(outer.right(), inner.bottom())));
    return band;
}

// The arena's border: a soft red glow (width 10) under a solid red line (width 3).
void fillBorder(QPainter &p, QRectF rect, QRectF visible)
{
    const QColor red = QColor::fromRgba(boardcolor::kBorder);
    p.save();
    p.setPen(Qt::NoPen);
    p.setBrush(withOpacity(red, 0.18));
    p.drawPath(strokeBand(rect, 10, visible));
    p.setBrush(red);
    p.drawPath(strokeBand(rect, 3, visible));
    p.restore();
}

} // namespace tessalor::boardpaint
