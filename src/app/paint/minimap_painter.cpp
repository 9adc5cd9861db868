/*
 * Paints the minimap in two layers that share one scale and offset from MiniMapMapping::fit. Board
 * cells and then player trails are written as small squares straight into an image kept between
 * calls, sized in device pixels where the painter's transform allows it. That image is drawn
 * first; flags, player dots and the viewport frame then go over it as ordinary painter shapes.
 */
#include "app/paint/minimap_painter.h"

#include "app/paint/board_shapes.h"
#include "app/paint/player_palette.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace tessalor {

namespace {

constexpr double S = kHexSize;

// Fills the square of half-side `half` centred on (cx, cy) (device pixels) with the opaque
// `colour`, each pixel weighted by the exact share of it that the square covers.
void fillSquare(QImage &image, double cx, double cy, double half, QRgb colour)
{
    const double x0 = cx - half;
    const double x1 = cx + half;
    const double y0 = cy - half;
    const double y1 = cy + half;
    const int ix0 = std::max(0, static_cast<int>(std::floor(x0)));
    // The right edge is exclusive: with x1 = 5.0 the last pixel is 4, with x1 = 5.2 it is 5.
    // Clamping to the image lets squares hang over its border.
    const int ix1 = std::min(image.width() - 1, static_cast<int>(std::ceil(x1)) - 1);
    const int iy0 = std::max(0, static_cast<int>(std::floor(y0)));
    const int iy1 = std::min(image.height() - 1, static_cast<int>(std::ceil(y1)) - 1);
    for (int y = iy0; y <= iy1; ++y) {
        const double covY = std::min(y + 1.0, y1) - std::max(static_cast<double>(y), y0);
        if (covY <= 0)
            continue;
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = ix0; x <= ix1; ++x) {
            const double covX = std::min(x + 1.0, x1) - std::max(static_cast<double>(x), x0);
            // The weight runs to 256, not 255, so full coverage replaces the pixel exactly after
            // the shift by 8. A corner pixel covered half each way gets 0.25, a weight of 64.
            const int a = static_cast<int>(std::lround(std::clamp(covX * covY, 0.0, 1.0) * 256.0));
            if (a <= 0)
                continue;
            const QRgb d = line[x];
            const auto mix = [a](int src, int dst) { return (src * a + dst * (256 - a)) >> 8; };
            line[x] = qRgba(mix(qRed(colour), qRed(d)), mix(qGreen(colour), qGreen(d)), mix(qBlue(colour), qBlue(d)),
                            mix(qAlpha(colour), qAlpha(d)));
        }
    }
}

} // namespace

MiniMapMapping MiniMapMapping::fit(QRectF bounds, QSizeF size)
{
    MiniMapMapping m;
    // Empty bounds would divide by zero below, so the default mapping is returned.
    if (bounds.width() <= 0 || bounds.height() <= 0)
        return m;
    // The smaller ratio keeps the whole board visible and undistorted; the offsets centre the
    // slack. Bounds 200 × 100 with left 10 and top 0, in a 100 × 100 area, give k = 0.5, ox = -5
    // and oy = 25.
    m.k = std::min(size.width() / bounds.width(), size.height() / bounds.height());
    m.ox = (size.width() - bounds.width() * m.k) / 2.0 - bounds.left() * m.k;
    m.oy = (size.height() - bounds.height() * m.k) / 2.0 - bounds.top() * m.k;
    return m;
}

MiniMapPainter::MiniMapPainter(const HexaGame &game, QRectF viewport)
    : m_game(game)
    , m_viewport(viewport)
{
}

void MiniMapPainter::paint(QPainter &p, QSizeF size)
{
    if (size.isEmpty())
        return;
    const GameBoard &board = m_game.board;
    const MiniMapMapping m = MiniMapMapping::fit(m_game.bounds(), size);
    const QTransform dt = p.deviceTransform();
    // Only a uniform, unmirrored scale lets image pixels match device pixels. Under any other
    // transform the image is made at scale 1 and the painter transforms it.
    const bool axisAligned = dt.type() <= QTransform::TxScale && dt.m11() > 0 && dt.m11() == dt.m22();
    const double s = axisAligned ? dt.m11() : 1.0;

    // Cells and tails, straight into device pixels.
    const QSize pixels(static_cast<int>(std::ceil(size.width() * s)), static_cast<int>(std::ceil(size.height() * s)));
    if (m_cells.size() != pixels)
        m_cells = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
    // Clears the previous call's picture, or the uninitialised pixels of a new image.
    m_cells.fill(QColor::fromRgba(boardcolor::kMiniMap));

    std::vector<std::uint8_t> lava;
    // The flags stay empty when there is no lava, which the cell loop tests before indexing them.
    if (m_game.mode() == GameMode::floorIsLava && !m_game.lavaCells.empty()) {
        lava.assign(board.cells.size(), 0);
        for (const Hex h : m_game.lavaCells) {
            const std::int64_t i = board.cellIndex(h);
            if (i >= 0)
                lava[static_cast<std::size_t>(i)] = 1;
        }
    }
    std::vector<QRgb> colours;
    colours.reserve(m_game.players.size());
    for (const Player &pl : m_game.players)
        colours.push_back(pl.color);
    // Treats an owner id as a position in the player list; ids outside it fall back to
    // displayColour.
    const auto colourOf = [&](std::int64_t id) -> QRgb {
        return id >= 0 && id < static_cast<std::int64_t>(colours.size()) ? colours[static_cast<std::size_t>(id)]
                                                                        : displayColour(id);
    };

    const double half = 0.9 * S * m.k * s / 2.0;
    const double sk = m.k * s;
    for (std::int64_t row = 0; row < board.rows; ++row) {
        for (std::int64_t col = 0; col < board.cols; ++col) {
            const auto index = static_cast<std::size_t>(col + row * board.cols);
            const std::int64_t owner = board.cells[index];
            // Lava takes precedence over ownership.
            const QRgb colour = !lava.empty() && lava[index] ? boardcolor::kLavaCore
                                : owner < 0                  ? boardcolor::kUnowned
                                                             : colourOf(owner);
            const QPointF c = hexToPixel(offsetToAxial(col, row));
            fillSquare(m_cells, c.x() * sk + m.ox * s, c.y() * sk + m.oy * s, half, colour);
        }
    }
    // Trails come after the cells because they cover the same squares.
    for (const Player &pl : m_game.players) {
        if (!pl.alive || pl.trail.empty())
            continue;
        const QRgb colour = towardsWhite(QColor::fromRgba(pl.color), 0.35).rgba();
        for (const Hex h : pl.trail) {
            const QPointF c = hexToPixel(h);
            fillSquare(m_cells, c.x() * sk + m.ox * s, c.y() * sk + m.oy * s, half, colour);
        }
    }

    p.save();
    if (axisAligned)
        blitImage(p, QPointF(0, 0), m_cells);
    else
        p.drawImage(QRectF(QPointF(0, 0), size), m_cells);
    p.setRenderHint(QPainter::Antialiasing);

    if (m_game.mode() == GameMode::captureFlag) {
        const double r = 1.2 * S * m.k;
        for (const Player &pl : m_game.players) {
            // Tests elimination rather than `alive`, so a dead player still in the game keeps a
            // flag on the map.
            if (pl.eliminated)
                continue;
            p.setBrush(QColor::fromRgba(pl.color));
            p.setPen(outlinePen(Qt::white, 1));
            p.drawEllipse(m.map(hexToPixel(pl.flagCell)), r, r);
        }
    }

    p.setPen(Qt::NoPen);
    for (const Player &pl : m_game.players) {
        if (!pl.alive)
            continue;
        const QPointF at = m.map(pl.position);
        p.setBrush(Qt::white);
        // Dot radii do not scale with the board; the smaller disc leaves a white rim 1 wide.
        p.drawEllipse(at, 2.5, 2.5);
        p.setBrush(QColor::fromRgba(pl.color));
        p.drawEllipse(at, 1.5, 1.5);
    }

    // Without this the frame would be filled with the last player's colour.
    p.setBrush(Qt::NoBrush);
    p.setPen(outlinePen(withOpacity(Qt::white, 0.6), 1.5));
    p.drawRect(QRectF(m.map(m_viewport.topLeft()), m.map(m_viewport.bottomRight())));
    p.restore();
}

} // namespace tessalor
