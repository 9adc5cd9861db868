/*
 * Draws a network game's board, its minimap and the mine icon from the state NetGame holds.
 * NetBoardPainter::paint() first stores the snapshot's hex size in m_u, from which its helpers
 * compute places and sizes, and then paints from the void upwards to the border. Cells, tails and
 * heads come from kept pictures while the painter has a uniform scale and a whole-pixel shift, and
 * are drawn directly otherwise; texts are kept at any mapping. The minimap shares the game state
 * but keeps no pictures and works out its own scale in each paint.
 */
#include "app/net/net_board_painter.h"

#include "app/paint/board_shapes.h"
#include "app/paint/cell_tiles.h"
#include "app/paint/hex_path.h"
#include "app/paint/hill_painter.h"
#include "app/paint/player_palette.h"
#include "match/game_model.h"
#include "sim/hex_math.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPaintEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <string>
#include <unordered_map>
#include <unordered_set>

namespace tessalor {

namespace {

constexpr QRgb kLava = 0xFFFF6D00;
constexpr QRgb kLavaInner = 0xFFFFC400;
constexpr QRgb kMiniLava = 0xFFFF6E40;

// What a cell shows, as kept by the cell layer: the owner code (-1 unowned), or for a lava cell
// (lava never changes its look online) a code below kLavaBase that still tells the owner under it,
// whose colour shows in the antialiased rim.
constexpr std::int64_t kLavaBase = -100;
// Owner -1 becomes -99, owner 0 becomes -100 and owner 7 becomes -107. The same subtraction turns
// a key back, so ownerUnderLava(-107) is 7 again.
constexpr std::int64_t lavaKey(std::int64_t owner) { return kLavaBase - owner; }
// The + 1 takes in -99, the key of lava on unowned land; plain codes from -1 upwards stay clear of
// the range.
constexpr bool isLava(std::int64_t key) { return key <= kLavaBase + 1; }
constexpr std::int64_t ownerUnderLava(std::int64_t key) { return kLavaBase - key; }

// Black shadow under texts: blur radius 2, as a Gaussian sigma.
constexpr double kShadowSigma = 2.0 * 0.57735 + 0.5;

QColor paletteColour(std::int64_t code) { return QColor::fromRgba(displayColour(code)); }

QPointF toPoint(Vec2 v) { return {v.x, v.y}; }

QRectF toRect(const Rect2 &r) { return QRectF(QPointF(r.left, r.top), QPointF(r.right, r.bottom)); }

// Separable three-pass box blur of an alpha plane, close to a Gaussian of `sigma`.
void boxBlur(std::vector<float> &a, int w, int h, double sigma)
{
    // Half the width sqrt(4 sigma² + 1), rounded, is the radius: a sigma of 1.65 gives 3.46 / 2 =
    // 1.73, so 2, a window of 5 pixels. The lower bound of 1 makes even a tiny sigma spread a
    // little.
    const int radius = std::max(1, static_cast<int>(std::lround(std::sqrt(4.0 * sigma * sigma + 1.0) / 2.0)));
    std::vector<float> tmp(a.size());
    const auto pass = [&](bool horizontal) {
        const int n = horizontal ? w : h;
        const int lines = horizontal ? h : w;
        for (int l = 0; l < lines; ++l) {
            const auto at = [&](int i) -> float & {
                return horizontal ? a[static_cast<std::size_t>(l * w + i)] : a[static_cast<std::size_t>(i * w + l)];
            };
            float sum = 0;
            // The pass reads from a copy of the line, because at(i) overwrites pixels whose old
            // values the moving window still has to subtract.
            std::vector<float> line(static_cast<std::size_t>(n));
            for (int i = 0; i < n; ++i)
                line[static_cast<std::size_t>(i)] = at(i);
            // Window around pixel 0. Places outside the image count as 0 while the division stays
            // by the full width, so the result fades towards the edges.
            for (int i = -radius; i <= radius; ++i)
                if (i >= 0 && i < n)
                    sum += line[static_cast<std::size_t>(i)];
            for (int i = 0; i < n; ++i) {
                at(i) = sum / static_cast<float>(2 * radius + 1);
                // The sum moves on by one pixel instead of being added up anew: with radius 2,
                // after pixel 5 is written, pixel 3 leaves and pixel 8 joins. The cost per pixel
                // therefore does not grow with the radius.
                const int out = i - radius;
                const int in = i + radius + 1;
                if (out >= 0)
                    sum -= line[static_cast<std::size_t>(out)];
                if (in < n)
                    sum += line[static_cast<std::size_t>(in)];
            }
        }
    };
    for (int k = 0; k < 3; ++k) {
        pass(true);
        pass(false);
    }
}

// A white text with its black shadow, rendered at `scale` device pixels per logical pixel. The
// image's logical top-left lies `margin` above and left of the text's layout box.
QImage renderText(const QString &text, double px, bool bold, double scale, QSizeF &box, double &margin)
{
    QFont font;
    // The font is sized in device pixels, so the glyphs are rasterised at the resolution they are
    // shown in; the metrics are divided by the scale again to give the box in logical pixels.
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(px * scale))));
    font.setWeight(bold ? QFont::Bold : QFont::Normal);
    const QFontMetricsF fm(font);
    box = QSizeF(fm.horizontalAdvance(text) / scale, fm.height() / scale);
    // Three sigma hold nearly all of a Gaussian, so the shadow gets room to fade out inside the
    // image: 3 * 1.65 is rounded up to 5 logical pixels on each side.
    margin = std::ceil(3.0 * kShadowSigma);
    const int w = static_cast<int>(std::ceil((box.width() + 2 * margin) * scale));
    const int h = static_cast<int>(std::ceil((box.height() + 2 * margin) * scale));
    QImage image(std::max(w, 1), std::max(h, 1), QImage::Format_ARGB32_Premultiplied);
    const auto draw = [&](QImage &target, QColor colour) {
        target.fill(Qt::transparent);
        QPainter tp(&target);
        tp.setRenderHint(QPainter::TextAntialiasing);
        tp.setFont(font);
        tp.setPen(colour);
        // drawText at a point takes the baseline, hence the ascent added to the top margin.
        tp.drawText(QPointF(margin * scale, margin * scale + fm.ascent()), text);
    };
    draw(image, Qt::white);
    std::vector<float> alpha(static_cast<std::size_t>(image.width() * image.height()));
    for (int y = 0; y < image.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x)
            alpha[static_cast<std::size_t>(y * image.width() + x)] = qAlpha(line[x]) / 255.0f;
    }
    // The plane is in device pixels and the sigma in logical ones, so it grows with the scale to
    // keep the shadow equally wide to the eye.
    boxBlur(alpha, image.width(), image.height(), kShadowSigma * scale);
    QImage shadowed(image.size(), QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < shadowed.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(shadowed.scanLine(y));
        for (int x = 0; x < shadowed.width(); ++x) {
            const float v = alpha[static_cast<std::size_t>(y * shadowed.width() + x)];
            // The format is premultiplied, but black stays 0 at any alpha, so no multiplication is
            // needed. The clamp catches rounding that the blur's running sum may have left just
            // outside 0 to 1.
            line[x] = qRgba(0, 0, 0, std::clamp(static_cast<int>(std::lround(v * 255.0f)), 0, 255));
        }
    }
    QPainter sp(&shadowed);
    // The sharp white text goes over its own shadow, with the same origin since both images have
    // the same size.
    sp.drawImage(0, 0, image);
    return shadowed;
}

// Scale of a painter that maps board pixels to device pixels by a uniform scale and a translation
// by whole device pixels; 0 for any other mapping (the kept layer is then not used).
double alignedScale(const QPainter &p)
{
    const QTransform t = p.deviceTransform();
    // Rotation, shear, unequal axes and mirroring end here, as the one number returned could not
    // describe them.
    if (t.type() > QTransform::TxScale || t.m11() != t.m22() || t.m11() <= 0)
        return 0;
    // Callers turn the shift into an integer origin. A shift of 10.5 would lose its half pixel
    // there, so it has to take the direct way.
    if (t.dx() != std::round(t.dx()) || t.dy() != std::round(t.dy()))
        return 0;
    return t.m11();
}

} // namespace

// The cells of the board (layers 1 and 2, with lava when no hill lies between) kept in tiles at
// device resolution, repaired around the cells whose shown owner code changed, drawing there
// exactly what the plain drawing draws: the board colour, then every cell reaching into the
// repaired pixels in row-major order.
struct NetBoardPainter::CellLayer {
    // Empty type argument for CellTiles: this layer needs nothing per board beyond the key of each
    // cell.
    struct Nothing {};
    CellTiles<Nothing> tiles; // keys: owner code, -1 or a lava key
};

NetBoardPainter::NetBoardPainter(const NetGame &game) : m_game(game) {}

// Defined here because CellLayer is complete only in this file, and destroying m_layer needs the
// complete type.
NetBoardPainter::~NetBoardPainter() = default;

// Depends on m_u, so it gives valid places only once paint() has set the hex size.
QPointF NetBoardPainter::_center(std::int64_t col, std::int64_t row) const
{
    return toPoint(hexToPixel(offsetToAxial(col, row), m_u));
}

// Cells are numbered row by row: on a board of 20 columns, index 45 is column 5 of row 2. The
// board must exist, which paint() checks beforehand.
QPointF NetBoardPainter::_centerIdx(std::int64_t index) const
{
    const std::int64_t cols = m_game.board()->cols;
    return _center(index % cols, index / cols);
}

// Drops inner points that lie nearly on a straight run, always keeping the first and the last.
// Each point is measured against the line from the last kept point to the next raw one, so the
// outcome depends on what was kept before it. Fewer than three points come back unchanged.
std::vector<QPointF> NetBoardPainter::_simplify(const std::vector<QPointF> &points, double tolerance)
{
    if (points.size() < 3)
        return points;
    std::vector<QPointF> kept{points.front()};
    for (std::size_t j = 1; j + 1 < points.size(); ++j) {
        const QPointF a = kept.back();
        const QPointF b = points[j + 1];
        const QPointF d = b - a;
        const double len = std::hypot(d.x(), d.y());
        const QPointF v = points[j] - a;
        // The cross product divided by the length is the distance from the line: from (0, 0) to
        // (4, 0), a point at (2, 1) gives 4 / 4 = 1. When both ends coincide there is no line to
        // measure, and the plain distance from the end is used, which also avoids a division by
        // zero.
        const double deviation = len >= 0.001 ? std::abs(v.x() * d.y() - v.y() * d.x()) / len : std::hypot(v.x(), v.y());
        if (deviation > tolerance)
            kept.push_back(points[j]);
    }
    kept.push_back(points.back());
    return kept;
}

// Copies the board's owners and lays the predicted ones over them, so a predicted cell shows its
// new colour while the board still holds the old one. Predictions for cells outside the board are
// ignored, and the former content of `out` is replaced.
void NetBoardPainter::shownOwners(std::vector<std::int64_t> &out) const
{
    const GameBoard &b = *m_game.board();
    out.assign(b.cells.begin(), b.cells.end());
    for (const auto &[cell, code] : m_game.predictedOwners())
        if (cell >= 0 && cell < static_cast<std::int64_t>(out.size()))
            out[static_cast<std::size_t>(cell)] = code;
}

// Layer 2 for the cells of `cells` (indices in row-major order): fill and grid line per cell; then
// layer 4 for the lava among them when `withLava`. `owners` holds lava keys for lava cells.
void NetBoardPainter::drawCells(QPainter &p, const std::vector<std::int64_t> &owners,
                                const std::vector<std::int64_t> &cells, bool withLava) const
{
    p.setPen(outlinePen(QColor::fromRgba(boardcolor::kGrid), 0.6));
    const QColor unowned = QColor::fromRgba(boardcolor::kUnowned);
    const bool marks = landMarksShown();
    std::vector<std::int64_t> lava;
    for (const std::int64_t i : cells) {
        std::int64_t code = owners[static_cast<std::size_t>(i)];
        if (isLava(code)) {
            // Lava waits until all the cells are filled, so that no neighbour drawn later can put
            // its grid line over the lava's rim. Its land is still painted first, in the colour of
            // the owner below.
            lava.push_back(i);
            code = ownerUnderLava(code);
        }
        const QColor land = code < 0 ? unowned : paletteColour(code);
        p.setBrush(land);
        const QPointF c = _centerIdx(i);
        p.drawPolygon(hexPolygon(c, 0.97 * m_u));
        if (code >= 0 && marks)
            drawLandMark(p, c, m_u, code, land);
    }
    // When a hill has to lie between, paint() passes plain owner codes, so the list is empty here
    // and the lava follows after the hill.
    if (withLava)
        drawLava(p, lava);
}

void NetBoardPainter::drawLava(QPainter &p, const std::vector<std::int64_t> &cells) const
{
    p.setPen(Qt::NoPen);
    for (const std::int64_t i : cells) {
        const QPointF c = _centerIdx(i);
        p.setBrush(QColor::fromRgba(kLava));
        p.drawPolygon(hexPolygon(c, 0.97 * m_u));
        p.setBrush(withOpacity(QColor::fromRgba(kLavaInner), 0.7));
        p.drawPolygon(hexPolygon(c, 0.5 * m_u));
    }
}

void NetBoardPainter::paint(QPainter &p, QSizeF size)
{
    const auto &snap = m_game.snapshot();
    const auto &board = m_game.board();
    // Until both have arrived the target stays untouched. The helpers called below dereference
    // them without a check of their own and rely on this return.
    if (!snap || !board)
        return;
    // Must come before any helper runs, since the cell centres and nearly all sizes are multiples
    // of it.
    m_u = snap->hexSize;
    const QRectF B = toRect(board->pixelBounds(m_u));
    const std::int64_t count = board->cellCount();

    p.save();
    p.setRenderHint(QPainter::Antialiasing);

    // Lava joins the cells here unless the hill must lie between them (layers 3 and 4).
    const bool lavaWithCells = m_game.hillCells().empty();
    std::vector<std::int64_t> owners;
    shownOwners(owners);
    std::vector<std::int64_t> lava;
    for (const std::int64_t i : snap->lava)
        if (i >= 0 && i < count) {
            // The list serves the case with a hill, the rewritten key the case without one.
            // Indices outside the board are dropped before they can reach `owners`.
            lava.push_back(i);
            if (lavaWithCells)
                owners[static_cast<std::size_t>(i)] = lavaKey(owners[static_cast<std::size_t>(i)]);
        }
    // Row-major order, the same in which drawCells meets the lava, so overlapping rims fall alike
    // on both ways.
    std::sort(lava.begin(), lava.end());

    // Layers 1 and 2. The void covers the canvas's (0, 0)–(W, H) and whatever else of the target
    // the camera shows, so no part of the view is left unpainted when the board sits inside it.
    const QRectF visible = p.device() ? p.deviceTransform().inverted().mapRect(
                                            QRectF(0, 0, p.device()->width(), p.device()->height()))
                                      : QRectF();
    p.fillRect(QRectF(0, 0, size.width(), size.height()).united(visible), QColor::fromRgba(boardcolor::kVoid));
    // Zero stands for both a switched-off cache and a mapping the tiles cannot serve; either leads
    // to the direct drawing in the else branch.
    const double scale = m_cacheEnabled ? alignedScale(p) : 0;
    if (scale > 0) {
        if (!m_layer)
            m_layer = std::make_unique<CellLayer>();
        CellTiles<CellLayer::Nothing> &tiles = m_layer->tiles;
        // The keys reach the tiles in one of two ways: through the callback given to setBoard, or,
        // when that returns false, by one setKey per cell.
        if (!tiles.setBoard({&*board, m_u, B, scale}, [&](std::size_t i) { return owners[i]; }))
            for (std::size_t i = 0; i < owners.size(); ++i)
                tiles.setKey(i, owners[i]);
        const QTransform dt = p.deviceTransform();
        // The casts lose nothing, because alignedScale has already refused shifts that are not
        // whole.
        const QPoint origin(static_cast<int>(dt.dx()), static_cast<int>(dt.dy()));
        const QRect deviceView = dt.mapRect(QRectF(0, 0, size.width(), size.height()).united(visible)).toAlignedRect();
        // The tiles choose the painter and the cells, but the drawing is the same drawCells that
        // the direct way calls with p and the whole board. A change to the look of a cell belongs
        // there, so that both ways stay alike.
        tiles.draw(p, origin, deviceView, [&](QPainter &lp, const std::vector<std::int64_t> &cells) {
            drawCells(lp, tiles.keys(), cells, lavaWithCells);
        });
    } else {
        p.fillRect(B, QColor::fromRgba(boardcolor::kBoard));
        std::vector<std::int64_t> cells(static_cast<std::size_t>(count));
        // Counting up gives the row-major order drawCells expects.
        for (std::int64_t i = 0; i < count; ++i)
            cells[static_cast<std::size_t>(i)] = i;
        drawCells(p, owners, cells, lavaWithCells);
    }

    // Layer 3, and 4 when the hill lies under the lava.
    if (!lavaWithCells) {
        // With a hill present no lava key was written to `owners`, so the lava is drawn just once,
        // here, over the hill.
        paintHill(p, m_game.hillCells(), [this](std::int64_t i) { return _centerIdx(i); }, m_u);
        drawLava(p, lava);
    }
    // From here on later calls cover earlier ones: tails run over mines, heads over tails,
    // explosions over heads, and the border goes over whatever reaches the edge.
    drawPills(p);
    if (snap->mode == GameMode::captureFlag)
        drawFlags(p);
    for (const std::int64_t i : snap->mines)
        if (i >= 0 && i < count)
            _drawMine(p, _centerIdx(i));
    drawTails(p);
    drawHeads(p);
    for (const auto &e : snap->explosions)
        if (e.cell >= 0 && e.cell < count)
            drawExplosion(p, _centerIdx(e.cell), e.progress, m_u);
    drawBorder(p);
    p.restore();
}

void NetBoardPainter::drawPills(QPainter &p)
{
    const std::int64_t count = m_game.board()->cellCount();
    for (const std::int64_t i : m_game.snapshot()->pills) {
        if (i < 0 || i >= count)
            continue;
        const QPointF c = _centerIdx(i);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor::fromRgba(boardcolor::kBooster));
        p.drawPolygon(hexPolygon(c, 0.82 * m_u));
        // All pills share one kept picture, since text, size and weight form the same key in
        // _text.
        _text(p, QStringLiteral("⚡"), c, 0.9 * m_u);
    }
}

void NetBoardPainter::drawFlags(QPainter &p) const
{
    const std::int64_t count = m_game.board()->cellCount();
    for (const auto &[key, pl] : m_game.snapshot()->players) {
        // The order matters: flagCell is tested for a value before it is dereferenced. A cell
        // outside the board is skipped like a missing flag.
        if (pl.eliminated || !pl.flagCell || *pl.flagCell < 0 || *pl.flagCell >= count)
            continue;
        const QPointF c = _centerIdx(*pl.flagCell);
        // y grows downwards, so subtracting goes up: with a hex size of 10 the pole ends 16 above
        // the cell's centre.
        const QPointF top = c - QPointF(0, 1.6 * m_u);
        p.setPen(outlinePen(Qt::white, 2));
        p.drawLine(c, top);
        // The pennant hangs from the top of the pole. At hex size 10 its tip lies 11 to the right
        // and 4.5 down, and its lower corner is back on the pole, 9 below the top.
        const QPointF tri[3] = {top, top + QPointF(1.1 * m_u, 0.45 * m_u), top + QPointF(0, 0.9 * m_u)};
        p.setPen(outlinePen(Qt::white, 1));
        p.setBrush(paletteColour(pl.color));
        p.drawPolygon(tri, 3);
    }
}

void NetBoardPainter::_drawMine(QPainter &p, QPointF centre) const { drawMine(p, centre, m_u); }

// Turns the trail of each living player into a TailShape and either strokes it directly or hands
// it to the layer kept under the player's key. The layers of players not met in this paint are
// removed at the end.
void NetBoardPainter::drawTails(QPainter &p)
{
    const auto &myId = m_game.myId();
    const std::int64_t count = m_game.board()->cellCount();
    const double scale = m_tailCacheEnabled ? alignedScale(p) : 0;
    QPoint origin;
    QRect deviceView;
    if (scale > 0) {
        const QTransform t = p.deviceTransform();
        origin = QPoint(static_cast<int>(t.dx()), static_cast<int>(t.dy()));
        deviceView = deviceBounds(p);
    }
    std::unordered_set<std::string> seen;
    for (const auto &[key, pl] : m_game.snapshot()->players) {
        if (!pl.alive)
            continue;
        const bool own = myId && key == *myId;
        // The own tail follows the local trail rather than the snapshot's, matching the predicted
        // position used for its head below.
        const std::vector<std::int64_t> &trail = own ? m_game.localTrail() : pl.trail;
        if (trail.empty())
            continue;
        // One member shape is refilled for each player, so its vectors keep their memory between
        // players and paints. Nothing of the previous player may survive, hence the clear and the
        // full set of assignments below.
        TailShape &tail = m_shape;
        tail.cells.clear();
        for (const std::int64_t i : trail)
            if (i >= 0 && i < count)
                tail.cells.push_back(_centerIdx(i));
        if (tail.cells.empty())
            continue;
        // There is at least one cell at this point and _simplify then returns at least one point,
        // so the subtraction below cannot wrap round. The tolerance grows with the hex size: at 10
        // a point may lie 3 off the line.
        tail.points = _simplify(tail.cells, 0.3 * m_u);
        // Only the last kept point may still go: a new cell can make it a straight run's middle.
        tail.settled = tail.points.size() - 1;
        // The tail ends at the player's exact position, not at the centre of the last cell, so
        // that it meets the moving head.
        tail.head = QPointF(pl.x, pl.y);
        if (own && m_game.predictedPos())
            tail.head = toPoint(*m_game.predictedPos());
        tail.colour = paletteColour(pl.color);
        tail.size = m_u;
        if (scale <= 0) {
            strokeTail(p, tail);
            continue;
        }
        // Filled on the cached way only. After a direct drawing the set is empty, so the clean-up
        // below drops all the kept layers.
        seen.insert(key);
        m_tails[key].paint(p, tail, scale, origin, deviceView);
    }
    // Players who left or died, and tails that are gone, keep no layers.
    std::erase_if(m_tails, [&seen](const auto &entry) { return !seen.contains(entry.first); });
}

void NetBoardPainter::drawHeads(QPainter &p)
{
    const auto &snap = *m_game.snapshot();
    const auto &myId = m_game.myId();
    // The leader: the largest share among the living; the first of equals keeps the crown.
    const HexPlayerView *leader = nullptr;
    // Needs a pass of its own, because the crown is drawn inside the next loop and the leader must
    // be known by then.
    for (const auto &[key, pl] : snap.players)
        if (pl.alive && (!leader || pl.territoryPct > leader->territoryPct))
            leader = &pl;
    const double scale = alignedScale(p);
    // The kept heads fit one scale and one hex size, so a change of either discards them. A
    // mapping without a usable scale stores 0 here and discards them too.
    if (scale != m_headScale || m_u != m_headU) {
        m_heads.clear();
        m_headScale = scale;
        m_headU = m_u;
    }
    for (const auto &[key, pl] : snap.players) {
        if (!pl.alive)
            continue;
        const bool own = myId && key == *myId;
        // A player without an entry in positions() is drawn at the snapshot's coordinates instead.
        const auto it = m_game.positions().find(key);
        const QPointF c = it != m_game.positions().end() ? toPoint(it->second) : QPointF(pl.x, pl.y);
        const QColor colour = paletteColour(pl.color);
        // The white rim is wider for the own player: at hex size 20 it reaches 15.6 instead of
        // 14.4, around a coloured hexagon of 12.4 for everyone.
        const double rim = (own ? 0.78 : 0.72) * m_u;
        // The centre is a parameter because the direct way draws at the player's place, while a
        // kept picture is drawn around the origin and placed afterwards.
        const auto head = [&](QPainter &hp, QPointF at) {
            hp.setPen(Qt::NoPen);
            hp.setBrush(withOpacity(Qt::white, 0.92));
            hp.drawPolygon(hexPolygon(at, rim));
            hp.setBrush(colour);
            hp.drawPolygon(hexPolygon(at, 0.62 * m_u));
            hp.setBrush(Qt::white);
            hp.drawEllipse(at, 0.26 * m_u, 0.26 * m_u);
        };
        if (scale > 0) {
            // Heads move by fractions of a pixel: each is drawn once per quarter-pixel place and
            // then copied.
            const std::uint64_t shapeKey = (static_cast<std::uint64_t>(colour.rgba()) << 1) | (own ? 1 : 0);
            // The key has to name everything that changes the picture, here the colour and the own
            // rim: opaque red of the own player gives 0x1FFFE0001. The shift is done in 64 bits,
            // so the top bit of alpha is not lost. A new feature of the head's look would have to
            // enter the key as well.
            m_heads.draw(p, scale, c, shapeKey, rim, [&](QPainter &sp) { head(sp, QPointF()); });
        } else {
            head(p, c);
        }
        // Compares addresses, not values: `leader` points into snap.players, which this loop walks
        // by reference. Copying the entries would break the match.
        if (&pl == leader)
            drawCrown(p, c - QPointF(0, 0.9 * m_u), 0.5 * m_u);
        _text(p, QString::fromStdString(pl.name), c - QPointF(0, 1.35 * m_u), 0.45 * m_u, true);
    }
}

// Strokes the same rectangle twice, first wide and faint as a glow, then narrow and solid, so the
// line stays sharp in the middle of the glow.
void NetBoardPainter::drawBorder(QPainter &p) const
{
    const QRectF B = toRect(m_game.board()->pixelBounds(m_u));
    const QColor red = QColor::fromRgba(boardcolor::kBorder);
    p.setBrush(Qt::NoBrush);
    p.setPen(outlinePen(withOpacity(red, 0.18), 10));
    p.drawRect(B);
    p.setPen(outlinePen(red, 3));
    p.drawRect(B);
}

void NetBoardPainter::_text(QPainter &p, const QString &text, QPointF centre, double fontSize, bool bold)
{
    // The lower bound keeps a zoomed-out text at its logical size and keeps zero out of the
    // divisions in renderText.
    const double scale = std::max(1.0, p.deviceTransform().m11());
    if (scale != m_textScale) {
        // Pictures of another scale would be blurred or too coarse, so they all go, and each text
        // is rendered again when it is next needed.
        m_texts.clear();
        m_textScale = scale;
    }
    // The line break keeps a text's own digits apart from the size: "Ann" in bold at 9 gives
    // "Ann", the break and "9b". Colour is not part of the key, as renderText draws white only.
    const QString key = text + QLatin1Char('\n') + QString::number(fontSize) + (bold ? QLatin1Char('b') : QLatin1Char('r'));
    auto it = m_texts.find(key);
    if (it == m_texts.end()) {
        QSizeF box;
        double margin = 0;
        QImage image = renderText(text, fontSize, bold, scale, box, margin);
        // The image's top-left lies this far above and left of the box's centre (logical pixels).
        const QPointF offset(margin + box.width() / 2.0, margin + box.height() / 2.0);
        it = m_texts.insert(key, TextPicture{std::move(image), offset});
    }
    // The offset leads from the centre to the image's corner, shadow margin included: a box of 40
    // by 12 with margin 5 has the offset (25, 11), so a centre at (100, 50) puts the corner at
    // (75, 39).
    blitImage(p, centre - it->offset, it->image);
}

// ---- Minimap -----------------------------------------------------------------------------------

NetMiniMapPainter::NetMiniMapPainter(const NetGame &game, QRectF viewport) : m_game(game), m_viewport(viewport) {}

void NetMiniMapPainter::paint(QPainter &p, QSizeF size) const
{
    const auto &snap = m_game.snapshot();
    const auto &board = m_game.board();
    if (!snap || !board)
        return;
    const double u = snap->hexSize;
    const QRectF B = toRect(board->pixelBounds(u));
    // The smaller ratio lets the whole board fit, and the offsets centre it on the other axis:
    // 1000 by 500 in an area of 200 by 150 gives the scale 0.2 and a free strip of 25 above and
    // below. Subtracting the scaled left and top makes up for bounds that do not start at 0.
    const double s = std::min(size.width() / B.width(), size.height() / B.height());
    const double ox = (size.width() - B.width() * s) / 2.0 - B.left() * s;
    const double oy = (size.height() - B.height() * s) / 2.0 - B.top() * s;
    const auto toMini = [&](QPointF q) { return QPointF(q.x() * s + ox, q.y() * s + oy); };
    const std::int64_t cols = board->cols;
    const std::int64_t count = board->cellCount();
    const auto centerOf = [&](std::int64_t i) { return toMini(toPoint(hexToPixel(offsetToAxial(i % cols, i / cols), u))); };
    // At least one pixel, so that cells do not vanish on a large board: hex size 10 at scale 0.2
    // gives 1.8, at scale 0.02 it would be 0.18 and becomes 1.
    const double d = std::max(1.0, u * s * 0.9);
    const auto square = [&](std::int64_t i, const QColor &c) {
        const QPointF m = centerOf(i);
        p.fillRect(QRectF(m.x() - d / 2, m.y() - d / 2, d, d), c);
    };

    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(QRectF(0, 0, size.width(), size.height()), QColor::fromRgba(boardcolor::kMiniMap));
    const auto &predicted = m_game.predictedOwners();
    for (std::int64_t i = 0; i < count; ++i) {
        const std::int64_t owner = board->cells[static_cast<std::size_t>(i)];
        if (owner < 0)
            continue;
        // The lookup goes by board index, so predictions for cells outside the board are never
        // found and need no check.
        const auto it = predicted.find(i);
        square(i, paletteColour(it != predicted.end() ? it->second : owner));
    }
    for (std::int64_t i = 0; i < count; ++i) // predicted cells over land nobody owned yet, in order
        if (board->cells[static_cast<std::size_t>(i)] < 0)
            if (const auto it = predicted.find(i); it != predicted.end())
                square(i, paletteColour(it->second));
    // Lava comes after both loops over the land and hides the owner's colour; trails and players
    // are drawn over it in turn.
    for (const std::int64_t i : snap->lava)
        if (i >= 0 && i < count)
            square(i, QColor::fromRgba(kMiniLava));
    for (const auto &[key, pl] : snap->players) {
        if (!pl.alive)
            continue;
        const QColor tint = towardsWhite(paletteColour(pl.color), 0.35);
        // Here the own player's trail is the snapshot's as well, unlike in drawTails.
        for (const std::int64_t i : pl.trail)
            if (i >= 0 && i < count)
                square(i, tint);
    }
    p.setPen(Qt::NoPen);
    for (const auto &[key, pl] : snap->players) {
        if (!pl.alive)
            continue;
        // The dots have a fixed size in the minimap's pixels, whatever the board's scale: a white
        // disc of radius 2.5 leaves a ring of 1 around the coloured one.
        const auto it = m_game.positions().find(key);
        const QPointF m = toMini(it != m_game.positions().end() ? toPoint(it->second) : QPointF(pl.x, pl.y));
        p.setBrush(Qt::white);
        p.drawEllipse(m, 2.5, 2.5);
        p.setBrush(paletteColour(pl.color));
        p.drawEllipse(m, 1.5, 1.5);
    }
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(withOpacity(Qt::white, 0.6), 1.5));
    // The viewport is held in board coordinates, so its corners go through toMini like those of
    // any other place.
    p.drawRect(QRectF(toMini(m_viewport.topLeft()), toMini(m_viewport.bottomRight())));
    p.restore();
}

// ---- Mine icon ---------------------------------------------------------------------------------

NetMineIcon::NetMineIcon(bool enabled, QWidget *parent) : QWidget(parent), m_painter{enabled}
{
    // Mouse events pass to whatever lies beneath, so the icon does not block clicks.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFixedSize(42, 42);
}

void NetMineIcon::setMineEnabled(bool enabled)
{
    const NetMineIconPainter next{enabled};
    // The new state is compared with the old one before it is stored, so a call that changes
    // nothing visible schedules no repaint. Storing first would make the comparison pointless.
    if (!next.shouldRepaint(m_painter))
        return;
    m_painter = next;
    update();
}

void NetMineIcon::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    m_painter.paint(p, QSizeF(size()));
}

} // namespace tessalor
