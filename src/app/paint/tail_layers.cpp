/*
 * Keeps a growing trail as coverage masks and blends them, with the piece that follows the head,
 * into the target. paint() first calls update(), which compares the trail, scale and colour with
 * those kept and either starts afresh or hands the new cells to extend(). That enlarges the masks
 * if needed, joins the new shapes to them and has refresh() blur and layer the changed rectangle
 * into the picture. Back in paint(), the picture is copied everywhere but around the moving piece,
 * which is composited from scratch copies, so the kept masks never contain it. Masks and
 * rectangles are in board pixels times the scale; the painter's origin is added only when drawing.
 */
#include "app/paint/tail_layers.h"

#include "app/paint/board_shapes.h"

#include <QPainter>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <functional>

namespace tessalor {

namespace {

constexpr double S = kHexSize;
constexpr double kGlowWidth = 1.55 * S;
constexpr double kBodyWidth = 0.95 * S;
constexpr double kCoreWidth = 0.32 * S;
constexpr double kSigma = 0.45 * S;

// Each entry already includes its layer's opacity; composite() only multiplies it by the coverage
// of the pixel.
struct LayerColours {
    std::array<float, 4> cells; // premultiplied r, g, b, a
    std::array<float, 4> glow;
    std::array<float, 4> body;
    std::array<float, 4> core;
};

std::array<float, 4> premultiplied(QColor c, double alpha)
{
    const auto a = static_cast<float>(alpha);
    return {static_cast<float>(c.redF()) * a, static_cast<float>(c.greenF()) * a, static_cast<float>(c.blueF()) * a, a};
}

LayerColours layerColours(QColor colour)
{
    return {premultiplied(towardsWhite(colour, 0.15), 0.34), premultiplied(colour, 0.3),
            premultiplied(towardsWhite(colour, 0.18), 1.0), premultiplied(towardsWhite(colour, 0.55), 0.6)};
}

// Lays the four layers over each other (source over) into `out`, a w × h premultiplied image.
// Masks are Alpha8 images of the same size; glow is the blurred coverage plane.
void composite(QImage &out, QPoint at, int w, int h, const QImage &cells, QPoint cellsAt, const std::vector<float> &glow,
               const QImage &body, QPoint bodyAt, const QImage &core, QPoint coreAt, const LayerColours &c)
{
    for (int y = 0; y < h; ++y) {
        auto *dst = reinterpret_cast<QRgb *>(out.scanLine(at.y() + y)) + at.x();
        const uchar *mc = cells.constScanLine(cellsAt.y() + y) + cellsAt.x();
        const uchar *mb = body.constScanLine(bodyAt.y() + y) + bodyAt.x();
        const uchar *mk = core.constScanLine(coreAt.y() + y) + coreAt.x();
        const float *mg = glow.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(w);
        for (int x = 0; x < w; ++x) {
            // Glow below half of one 8-bit level would round to nothing, so such pixels skip the
            // blending. The zero must still be written, because the target may hold pixels of an
            // earlier frame.
            if (mc[x] == 0 && mb[x] == 0 && mk[x] == 0 && mg[x] < 0.5f / 255.0f) {
                dst[x] = 0;
                continue;
            }
            std::array<float, 4> o{0, 0, 0, 0};
            // Source over with premultiplied colours: scaling by the coverage k scales colour and
            // alpha alike. For the opaque body at k = 0.25, keep is 0.75, so a quarter of the body
            // joins three quarters of what lies below.
            const auto over = [&o](const std::array<float, 4> &col, float k) {
                if (k <= 0)
                    return;
                const float keep = 1.0f - col[3] * k;
                for (std::size_t i = 0; i < 4; ++i)
                    o[i] = col[i] * k + o[i] * keep;
            };
            over(c.cells, mc[x] / 255.0f);
            over(c.glow, mg[x]);
            over(c.body, mb[x] / 255.0f);
            over(c.core, mk[x] / 255.0f);
            const auto to8 = [](float f) { return std::clamp(static_cast<int>(f * 255.0f + 0.5f), 0, 255); };
            dst[x] = qRgba(to8(o[0]), to8(o[1]), to8(o[2]), to8(o[3]));
        }
    }
}

// Adds a shape to an Alpha8 coverage mask (whose pixel (0, 0) is `maskTopLeft` in device pixels
// of the board) within `region`, keeping the larger coverage of each pixel. Pieces of one tail
// added at different times so join like one shape: drawing them over each other would double
// the antialiased edge where they meet.
void addShape(QImage &mask, QPoint maskTopLeft, QRect region, double scale, QImage &scratch,
              const std::function<void(QPainter &)> &shape)
{
    // Clipping to the mask keeps the row pointers below inside its memory, even when the caller's
    // region reaches past it.
    region &= QRect(maskTopLeft, mask.size());
    if (region.isEmpty())
        return;
    // The scratch image only grows, in each direction separately: one of 200 × 50 asked for 100 ×
    // 80 becomes 200 × 80. It may thus be larger than the region, and only its top-left part
    // counts.
    if (scratch.width() < region.width() || scratch.height() < region.height())
        scratch = QImage(region.size().expandedTo(scratch.size()), QImage::Format_Alpha8);
    // Neither a new QImage nor one used before is zeroed, and leftovers would enter the mask
    // through the maximum below.
    for (int y = 0; y < region.height(); ++y)
        std::memset(scratch.scanLine(y), 0, static_cast<std::size_t>(region.width()));
    {
        // The painter lives in its own block so that it has finished before the scanlines are
        // read.
        QPainter p(&scratch);
        p.setRenderHint(QPainter::Antialiasing);
        p.setClipRect(QRect(QPoint(), region.size()));
        // A board point b lands on b × scale − region.topLeft(), which puts the region's corner at
        // scratch pixel (0, 0).
        p.setTransform(QTransform(scale, 0, 0, scale, -region.x(), -region.y()));
        shape(p);
    }
    const QPoint at = region.topLeft() - maskTopLeft;
    for (int y = 0; y < region.height(); ++y) {
        const uchar *from = scratch.constScanLine(y);
        uchar *to = mask.scanLine(at.y() + y) + at.x();
        for (int x = 0; x < region.width(); ++x)
            to[x] = std::max(to[x], from[x]);
    }
}

std::function<void(QPainter &)> stroking(const QPainterPath &path, double width)
{
    // The path is captured by reference, so the returned function must not outlive it. The callers
    // here pass local paths and use the function within the same call.
    return [&path, width](QPainter &p) {
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(Qt::white, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPath(path);
    };
}

QPointF centre(Hex h) { return hexToPixel(h); }

// Makes the top-left `size` of `scratch` (Alpha8, kept between frames so its paint engine is
// too) a copy of `mask` seen from `at` (mask pixels; zero where the mask has none).
void loadRegion(QImage &scratch, QSize size, const QImage &mask, QPoint at)
{
    if (scratch.width() < size.width() || scratch.height() < size.height())
        scratch = QImage(size.expandedTo(scratch.size()), QImage::Format_Alpha8);
    for (int y = 0; y < size.height(); ++y)
        std::memset(scratch.scanLine(y), 0, static_cast<std::size_t>(size.width()));
    // Only the overlap is copied. With at.x() = −3 the source starts at mask column 0 and goes to
    // scratch column 3, leaving the first three columns zero. An empty overlap runs no rows.
    const QRect src = QRect(at, size) & mask.rect();
    for (int y = src.top(); y <= src.bottom(); ++y)
        std::memcpy(scratch.scanLine(y - at.y()) + (src.x() - at.x()), mask.constScanLine(y) + src.x(),
                    static_cast<std::size_t>(src.width()));
}

// `outer` without `hole`, as at most four rectangles.
std::vector<QRect> around(QRect outer, QRect hole)
{
    hole &= outer;
    if (hole.isEmpty())
        return {outer};
    std::vector<QRect> parts;
    // A hole touching an edge of `outer` gives a strip of zero width or height there, which is
    // dropped.
    const auto add = [&](QRect r) {
        if (!r.isEmpty())
            parts.push_back(r);
    };
    // The strips above and below take the full width, those at the sides only the hole's rows, so
    // none overlap. QRect corners are inclusive, hence the steps of one: for 0..9 both ways and a
    // hole of 3..5, the rows are 0..2 and 6..9, the side columns 0..2 and 6..9.
    add(QRect(QPoint(outer.left(), outer.top()), QPoint(outer.right(), hole.top() - 1)));
    add(QRect(QPoint(outer.left(), hole.bottom() + 1), QPoint(outer.right(), outer.bottom())));
    add(QRect(QPoint(outer.left(), hole.top()), QPoint(hole.left() - 1, hole.bottom())));
    add(QRect(QPoint(hole.right() + 1, hole.top()), QPoint(outer.right(), hole.bottom())));
    return parts;
}

// Where the still part of a tail of n cells ends: the middle between its last two cells (the
// curve through the last cell still depends on the head), or the first cell for short tails.
QPointF stillEnd(const std::vector<Hex> &trail, std::size_t n)
{
    // The trail must hold at least one cell. extend() and paint() both take this point as their
    // joint, so the still curve and the moving piece meet exactly.
    if (n >= 3)
        return (centre(trail[n - 2]) + centre(trail[n - 1])) / 2.0;
    return centre(trail[0]);
}

} // namespace

bool TailLayers::mayShow(const Player &player, QRectF boardRect)
{
    if (player.trail.empty())
        return false;
    // Starting from the head's position includes the moving piece, which may lie beyond the last
    // cell.
    QRectF box(player.position, QSizeF(0, 0));
    for (const Hex h : player.trail) {
        const QPointF c = centre(h);
        box.setLeft(std::min(box.left(), c.x()));
        box.setRight(std::max(box.right(), c.x()));
        box.setTop(std::min(box.top(), c.y()));
        box.setBottom(std::max(box.bottom(), c.y()));
    }
    // Half the glow's stroke, three sigmas of blur and one more S: 0.775 + 1.35 + 1 = 3.125 S
    // around the centres. The padding also gives a trail of a single point an area that can
    // intersect.
    const double r = kGlowWidth / 2.0 + 3.0 * kSigma + S;
    return box.adjusted(-r, -r, r, r).intersects(boardRect);
}

QRect TailLayers::deviceRect(QRectF boardRect) const
{
    // Room for everything drawn around the path: half the widest stroke, the reach of the blur and
    // two spare pixels. Rectangles made here can be cut out and recomposited without cutting off
    // the glow.
    const double margin = kGlowWidth / 2.0 * m_scale + boxBlurSupport(kSigma * m_scale) + 2.0;
    return QRectF(boardRect.topLeft() * m_scale, boardRect.size() * m_scale)
        .adjusted(-margin, -margin, margin, margin)
        .toAlignedRect();
}

void TailLayers::ensureArea(QRect needed)
{
    if (m_masks.area.contains(needed))
        return;
    // The slack is 128 board pixels on each side, so a trail growing cell by cell does not
    // reallocate and copy five images for each new cell.
    const int slack = static_cast<int>(std::lround(128 * m_scale));
    const QRect area = (m_masks.area.isEmpty() ? needed : (m_masks.area | needed)).adjusted(-slack, -slack, slack, slack);
    // Where the old contents go in the larger images. At scale 1, an old left edge of 100 and a
    // needed one of 90 give a new edge of −38 and a shift of 138.
    const QPoint shift = m_masks.area.topLeft() - area.topLeft();
    const auto grow = [&](QImage &img, QImage::Format format) {
        QImage next(area.size(), format);
        next.fill(0);
        if (!img.isNull()) {
            QPainter p(&next);
            p.setCompositionMode(QPainter::CompositionMode_Source);
            p.drawImage(shift, img);
        }
        img = std::move(next);
    };
    // The masks and the picture must keep the same size and origin, since one local offset
    // addresses them all.
    for (QImage *mask : {&m_masks.cells, &m_masks.glow, &m_masks.body, &m_masks.core})
        grow(*mask, QImage::Format_Alpha8);
    grow(m_masks.picture, QImage::Format_ARGB32_Premultiplied);
    m_masks.area = area;
}

void TailLayers::update(const Player &player, double scale)
{
    const QColor colour = QColor::fromRgba(player.color);
    // The kept trail must be a prefix of the new one. A shortened or different trail fails this,
    // as does the first call with nothing kept, and the masks are then rebuilt from cell 0,
    // because coverage once added cannot be taken out.
    const bool sameStart = !m_trail.empty() && player.trail.size() >= m_trail.size()
                           && std::equal(m_trail.begin(), m_trail.end(), player.trail.begin());
    if (scale != m_scale || colour != m_colour || !sameStart) {
        m_scale = scale;
        m_colour = colour;
        m_masks = Masks{};
        m_trail.clear();
    }
    // The prefix test has passed or the kept trail was cleared, so equal lengths mean equal
    // trails.
    if (player.trail.size() == m_trail.size())
        return;
    const std::size_t from = m_trail.size();
    m_trail = player.trail;
    extend(from);
}

void TailLayers::extend(std::size_t from)
{
    const std::size_t n = m_trail.size();
    // The still curve gains the pieces whose ends no longer depend on the head.
    QPainterPath still;
    // Piece i bends around cell i and ends midway to cell i + 1, so the last fixed one is n − 2.
    // With `from` cells known, pieces up to from − 2 were already added. Growing from 4 to 5 cells
    // adds only piece 3, from the middle of cells 2 and 3 to that of 3 and 4.
    const std::size_t firstQuad = std::max<std::size_t>(1, from >= 1 ? from - 1 : 1);
    if (n >= 3 && firstQuad <= n - 2) {
        still.moveTo(stillEnd(m_trail, std::max<std::size_t>(from, 1)));
        for (std::size_t i = firstQuad; i + 2 <= n; ++i)
            still.quadTo(centre(m_trail[i]), (centre(m_trail[i]) + centre(m_trail[i + 1])) / 2.0);
    }
    QRectF box = still.isEmpty() ? QRectF() : still.controlPointRect();
    for (std::size_t i = from; i < n; ++i) {
        const QPointF c = centre(m_trail[i]);
        box |= QRectF(c - QPointF(S, S), QSizeF(2 * S, 2 * S));
    }
    const QRect dirty = deviceRect(box);
    // This must precede reading the top-left corner below, because enlarging the area moves its
    // origin.
    ensureArea(dirty);

    const QPoint topLeft = m_masks.area.topLeft();
    QPainterPath hexes;
    hexes.setFillRule(Qt::WindingFill); // a cell crossed twice is still one cell
    for (std::size_t i = from; i < n; ++i) {
        const auto corners = hexCorners(centre(m_trail[i]), 0.95 * S);
        hexes.addPolygon(QPolygonF(QList<QPointF>(corners.begin(), corners.end())));
        hexes.closeSubpath();
    }
    addShape(m_masks.cells, topLeft, dirty, m_scale, m_scratch.shape, [&hexes](QPainter &p) {
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        p.drawPath(hexes);
    });
    if (!still.isEmpty()) {
        addShape(m_masks.glow, topLeft, dirty, m_scale, m_scratch.shape, stroking(still, kGlowWidth));
        addShape(m_masks.body, topLeft, dirty, m_scale, m_scratch.shape, stroking(still, kBodyWidth));
        addShape(m_masks.core, topLeft, dirty, m_scale, m_scratch.shape, stroking(still, kCoreWidth));
    }
    // The rectangle already includes the blur's reach, so it covers neighbouring pixels whose glow
    // changes although their own stroke coverage does not.
    refresh(dirty);
}

void TailLayers::refresh(QRect dirty)
{
    const QRect r = dirty & m_masks.area;
    if (r.isEmpty())
        return;
    const int margin = boxBlurSupport(kSigma * m_scale);
    const QPoint local = r.topLeft() - m_masks.area.topLeft();
    // The blur needs the strokes beyond the rectangle's edge, or the glow would darken along it.
    // QImage::copy() fills whatever lies outside the mask with zeros.
    const QImage glowIn = m_masks.glow.copy(QRect(local, r.size()).adjusted(-margin, -margin, margin, margin));
    const std::vector<float> &glow = boxBlurInner(glowIn, glowIn.size(), margin, kSigma * m_scale);
    composite(m_masks.picture, local, r.width(), r.height(), m_masks.cells, local, glow, m_masks.body, local,
              m_masks.core, local, layerColours(m_colour));
}

void TailLayers::paint(QPainter &p, const Player &player, double scale, QPoint origin, QRect deviceView)
{
    if (player.trail.empty())
        return;
    update(player, scale);

    // The moving piece: from the end of the still curve through the last cell to the head.
    const std::size_t n = m_trail.size();
    QPainterPath live;
    live.moveTo(stillEnd(m_trail, n));
    // The curve bends around the last cell and ends halfway to the head, and a straight line does
    // the rest. With a single cell there is only the line from it to the head.
    if (n >= 2)
        live.quadTo(centre(m_trail[n - 1]), (centre(m_trail[n - 1]) + player.position) / 2.0);
    live.lineTo(player.position);
    const QRect view = deviceView.translated(-origin);
    const QRect liveArea = deviceRect(live.controlPointRect()) & view;

    p.save();
    p.resetTransform();
    // After the reset, only the window and device mapping remains, such as the pixel ratio of a
    // screen. Its inverse cancels that, so the images land pixel for pixel.
    p.setWorldTransform(p.deviceTransform().inverted());
    const QRect shown = m_masks.area & view;
    if (!shown.isEmpty()) {
        // The picture is left out under the moving piece's rectangle: that piece contains the
        // still layers too, and drawing both would blend the translucent glow twice.
        for (const QRect &r : around(shown, liveArea))
            p.drawImage(r.topLeft() + origin, m_masks.picture, r.translated(-m_masks.area.topLeft()));
    }
    if (!liveArea.isEmpty()) {
        // The square around the moving piece: the kept masks plus the piece, blurred and
        // layered anew.
        const int margin = boxBlurSupport(kSigma * m_scale);
        // Only the glow needs the wider rectangle; the blur consumes its margin and returns values
        // for liveArea.
        const QRect glowArea = liveArea.adjusted(-margin, -margin, margin, margin);
        const QPoint areaTopLeft = m_masks.area.topLeft();
        Scratch &s = m_scratch;
        loadRegion(s.glow, glowArea.size(), m_masks.glow, glowArea.topLeft() - areaTopLeft);
        loadRegion(s.body, liveArea.size(), m_masks.body, liveArea.topLeft() - areaTopLeft);
        loadRegion(s.core, liveArea.size(), m_masks.core, liveArea.topLeft() - areaTopLeft);
        loadRegion(s.cells, liveArea.size(), m_masks.cells, liveArea.topLeft() - areaTopLeft);
        addShape(s.glow, glowArea.topLeft(), glowArea, m_scale, s.shape, stroking(live, kGlowWidth));
        addShape(s.body, liveArea.topLeft(), liveArea, m_scale, s.shape, stroking(live, kBodyWidth));
        addShape(s.core, liveArea.topLeft(), liveArea, m_scale, s.shape, stroking(live, kCoreWidth));
        // The size is passed separately because the scratch image may be larger than the area in
        // use.
        const std::vector<float> &glow = boxBlurInner(s.glow, glowArea.size(), margin, kSigma * m_scale);
        if (s.piece.width() < liveArea.width() || s.piece.height() < liveArea.height())
            s.piece = QImage(liveArea.size().expandedTo(s.piece.size()), QImage::Format_ARGB32_Premultiplied);
        composite(s.piece, QPoint(), liveArea.width(), liveArea.height(), s.cells, QPoint(), glow, s.body, QPoint(),
                  s.core, QPoint(), layerColours(m_colour));
        p.drawImage(liveArea.topLeft() + origin, s.piece, QRect(QPoint(), liveArea.size()));
    }
    p.restore();
}

} // namespace tessalor
