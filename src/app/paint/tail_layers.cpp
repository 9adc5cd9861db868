#include "app/paint/tail_layers.h"

#include "app/paint/board_shapes.h"

#include <QPainter>
#include <QPolygonF>
#include <QRegion>
#include <QTransform>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <utility>

namespace tessalor {

namespace {

// Widths and the glow's blur as multiples of the hex size u.
constexpr double kGlowWidth = 1.55;
constexpr double kBodyWidth = 0.95;
constexpr double kCoreWidth = 0.32;
constexpr double kSigma = 0.45;
constexpr double kCellSize = 0.95;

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

QRgb packed(const std::array<float, 4> &o)
{
    const auto to8 = [](float f) { return std::clamp(static_cast<int>(f * 255.0f + 0.5f), 0, 255); };
    return qRgba(to8(o[0]), to8(o[1]), to8(o[2]), to8(o[3]));
}

void over(std::array<float, 4> &o, const std::array<float, 4> &col, float k)
{
    if (k <= 0)
        return;
    const float keep = 1.0f - col[3] * k;
    for (std::size_t i = 0; i < 4; ++i)
        o[i] = col[i] * k + o[i] * keep;
}

// Lays the four layers over each other (source over) into `out`, a w × h premultiplied image.
// Masks are Alpha8 images of the same size; glow is the blurred coverage plane. Most pixels of a
// tail are wholly inside its opaque body, or outside it where only the glow and a whole cell or
// none show: those come from tables made once per call.
void composite(QImage &out, QPoint at, int w, int h, const QImage &cells, QPoint cellsAt, const std::vector<float> &glow,
               const QImage &body, QPoint bodyAt, const QImage &core, QPoint coreAt, const LayerColours &c)
{
    std::array<QRgb, 256> inBody{};         // by core coverage, over the opaque body
    std::array<QRgb, 256> glowOnly{};       // by glow coverage, no cell
    std::array<QRgb, 256> glowOnCell{};     // by glow coverage, over a whole cell
    for (int i = 0; i < 256; ++i) {
        const float k = static_cast<float>(i) / 255.0f;
        std::array<float, 4> o{0, 0, 0, 0};
        over(o, c.body, 1.0f);
        over(o, c.core, k);
        inBody[static_cast<std::size_t>(i)] = packed(o);
        o = {0, 0, 0, 0};
        over(o, c.glow, k);
        glowOnly[static_cast<std::size_t>(i)] = packed(o);
        o = {0, 0, 0, 0};
        over(o, c.cells, 1.0f);
        over(o, c.glow, k);
        glowOnCell[static_cast<std::size_t>(i)] = packed(o);
    }
    for (int y = 0; y < h; ++y) {
        auto *dst = reinterpret_cast<QRgb *>(out.scanLine(at.y() + y)) + at.x();
        const uchar *mc = cells.constScanLine(cellsAt.y() + y) + cellsAt.x();
        const uchar *mb = body.constScanLine(bodyAt.y() + y) + bodyAt.x();
        const uchar *mk = core.constScanLine(coreAt.y() + y) + coreAt.x();
        const float *mg = glow.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(w);
        for (int x = 0; x < w; ++x) {
            if (mb[x] == 255) {
                dst[x] = inBody[mk[x]];
                continue;
            }
            if (mb[x] == 0 && mk[x] == 0 && (mc[x] == 0 || mc[x] == 255)) {
                const auto g = static_cast<std::size_t>(std::clamp(static_cast<int>(mg[x] * 255.0f + 0.5f), 0, 255));
                dst[x] = mc[x] == 0 ? glowOnly[g] : glowOnCell[g];
                continue;
            }
            std::array<float, 4> o{0, 0, 0, 0};
            over(o, c.cells, mc[x] / 255.0f);
            over(o, c.glow, mg[x]);
            over(o, c.body, mb[x] / 255.0f);
            over(o, c.core, mk[x] / 255.0f);
            dst[x] = packed(o);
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

// One of the masks a tail's path is stroked into, with its top-left in device pixels of the
// board; none for a layer not to be drawn.
struct MaskAt {
    QImage *mask = nullptr;
    QPoint topLeft;
};

// Adds the path stroked at the glow's, the body's and the core's width to their masks within
// `region`, keeping the larger coverage of each pixel, as addShape does. The three are drawn in
// one go into the red, green and blue of `scratch`, each added to its own channel.
void addStrokes(const std::array<MaskAt, 3> &masks, QRect region, double scale, QImage &scratch,
                const QPainterPath &path, double u)
{
    if (region.isEmpty())
        return;
    if (scratch.width() < region.width() || scratch.height() < region.height())
        scratch = QImage(region.size().expandedTo(scratch.size()), QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < region.height(); ++y)
        std::memset(scratch.scanLine(y), 0, static_cast<std::size_t>(region.width()) * sizeof(QRgb));
    {
        QPainter p(&scratch);
        p.setRenderHint(QPainter::Antialiasing);
        p.setClipRect(QRect(QPoint(), region.size()));
        p.setTransform(QTransform(scale, 0, 0, scale, -region.x(), -region.y()));
        p.setCompositionMode(QPainter::CompositionMode_Plus);
        p.setBrush(Qt::NoBrush);
        const QColor channels[] = {QColor(255, 0, 0), QColor(0, 255, 0), QColor(0, 0, 255)};
        const double widths[] = {kGlowWidth * u, kBodyWidth * u, kCoreWidth * u};
        for (std::size_t k = 0; k < 3; ++k) {
            if (masks[k].mask == nullptr)
                continue;
            p.setPen(QPen(channels[k], widths[k], Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            p.drawPath(path);
        }
    }
    for (std::size_t k = 0; k < 3; ++k) {
        if (masks[k].mask == nullptr)
            continue;
        const QRect r = region & QRect(masks[k].topLeft, masks[k].mask->size());
        const int shift = 16 - 8 * static_cast<int>(k);
        for (int y = r.top(); y <= r.bottom(); ++y) {
            const auto *from = reinterpret_cast<const QRgb *>(scratch.constScanLine(y - region.y())) + (r.x() - region.x());
            uchar *to = masks[k].mask->scanLine(y - masks[k].topLeft.y()) + (r.x() - masks[k].topLeft.x());
            for (int x = 0; x < r.width(); ++x)
                to[x] = std::max(to[x], static_cast<uchar>((from[x] >> shift) & 0xFF));
        }
    }
}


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

// Where the still path of `points` ends when its first `settled` points are final: the middle
// between the last two settled points (the curve through the last one still depends on what
// comes after it), or the first point while fewer than three are settled.
QPointF stillEnd(const std::vector<QPointF> &points, std::size_t settled)
{
    if (settled >= 3)
        return (points[settled - 2] + points[settled - 1]) / 2.0;
    return points[0];
}

// Where curve i of the path (the one whose control point is point i) starts.
QPointF curveStart(const std::vector<QPointF> &points, std::size_t i)
{
    return i <= 1 ? points[0] : (points[i - 1] + points[i]) / 2.0;
}

// The first curve of the path (its control point's index) that is not yet in the kept layers
// when `settled` points are.
std::size_t firstLiveCurve(std::size_t settled) { return std::max<std::size_t>(1, settled >= 1 ? settled - 1 : 1); }

std::size_t settledOf(const TailShape &tail)
{
    if (tail.points.empty())
        return 0;
    return std::clamp<std::size_t>(tail.settled, 1, tail.points.size());
}

// Side of the squares the part of the picture with anything in it is made of (device pixels).
constexpr int kContentTile = 64;

// Side of the squares whose rows the moving piece's cover is made of (device pixels).
constexpr int kLiveTile = 32;

int floorDiv(int v, int d) { return v >= 0 ? v / d : -((-v + d - 1) / d); }

} // namespace

TailShape tailShape(const Player &player)
{
    TailShape tail;
    tail.cells.reserve(player.trail.size());
    for (const Hex h : player.trail)
        tail.cells.push_back(hexToPixel(h));
    tail.points = tail.cells;
    tail.settled = tail.points.size();
    tail.head = player.position;
    tail.colour = QColor::fromRgba(player.color);
    tail.size = kHexSize;
    return tail;
}

QRect deviceBounds(const QPainter &p)
{
    // A widget measures itself in logical pixels and an image in its own pixels; either way this
    // covers every device pixel of the target.
    const QPaintDevice *device = p.device();
    const double ratio = std::max(1.0, device->devicePixelRatio());
    return QRect(0, 0, static_cast<int>(std::ceil(device->width() * ratio)),
                 static_cast<int>(std::ceil(device->height() * ratio)));
}

void strokeTail(QPainter &p, const TailShape &tail)
{
    if (tail.cells.empty() || tail.points.empty())
        return;
    const double u = tail.size;
    p.save();
    QPainterPath cells;
    cells.setFillRule(Qt::WindingFill); // a cell crossed twice is still one cell
    for (const QPointF &c : tail.cells) {
        const auto corners = hexCorners(c, kCellSize * u);
        cells.addPolygon(QPolygonF(QList<QPointF>(corners.begin(), corners.end())));
        cells.closeSubpath();
    }
    p.setPen(Qt::NoPen);
    p.setBrush(withOpacity(towardsWhite(tail.colour, 0.15), 0.34));
    p.drawPath(cells);
    std::vector<QPointF> points = tail.points;
    points.push_back(tail.head);
    const QPainterPath path = smoothPath(points);

    // The glow: the stroke's mask in device pixels, blurred, then laid in the glow's colour.
    const QTransform toDevice = p.deviceTransform();
    const double deviceScale = std::sqrt(std::abs(toDevice.determinant()));
    const double sigma = kSigma * u * deviceScale;
    const int margin = boxBlurSupport(sigma);
    const double halfWidth = kGlowWidth * u / 2.0;
    const QRect reach = toDevice.mapRect(path.controlPointRect().adjusted(-halfWidth, -halfWidth, halfWidth, halfWidth))
                            .toAlignedRect()
                            .adjusted(-margin - 1, -margin - 1, margin + 1, margin + 1);
    const QRect area = reach & deviceBounds(p);
    if (!area.isEmpty()) {
        QImage mask(area.size() + QSize(2 * margin, 2 * margin), QImage::Format_Alpha8);
        mask.fill(0);
        {
            QPainter mp(&mask);
            mp.setRenderHint(QPainter::Antialiasing);
            mp.setTransform(toDevice * QTransform::fromTranslate(margin - area.x(), margin - area.y()));
            mp.setPen(QPen(Qt::white, kGlowWidth * u, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            mp.setBrush(Qt::NoBrush);
            mp.drawPath(path);
        }
        const std::vector<float> &glow = boxBlurInner(mask, mask.size(), margin, sigma);
        const std::array<float, 4> c = premultiplied(tail.colour, 0.3);
        QImage layer(area.size(), QImage::Format_ARGB32_Premultiplied);
        for (int y = 0; y < area.height(); ++y) {
            auto *line = reinterpret_cast<QRgb *>(layer.scanLine(y));
            const float *g = glow.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(area.width());
            for (int x = 0; x < area.width(); ++x) {
                const auto to8 = [k = g[x]](float f) { return std::clamp(static_cast<int>(f * k * 255.0f + 0.5f), 0, 255); };
                line[x] = qRgba(to8(c[0]), to8(c[1]), to8(c[2]), to8(c[3]));
            }
        }
        p.save();
        p.resetTransform();
        p.setWorldTransform(p.deviceTransform().inverted());
        p.drawImage(area.topLeft(), layer);
        p.restore();
    }

    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(towardsWhite(tail.colour, 0.18), kBodyWidth * u, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(path);
    p.setPen(QPen(withOpacity(towardsWhite(tail.colour, 0.55), 0.6), kCoreWidth * u, Qt::SolidLine, Qt::RoundCap,
                  Qt::RoundJoin));
    p.drawPath(path);
    p.restore();
}

bool TailLayers::mayShow(const TailShape &tail, QRectF boardRect)
{
    if (tail.cells.empty())
        return false;
    QRectF box(tail.head, QSizeF(0, 0));
    const auto add = [&box](QPointF c) {
        box.setLeft(std::min(box.left(), c.x()));
        box.setRight(std::max(box.right(), c.x()));
        box.setTop(std::min(box.top(), c.y()));
        box.setBottom(std::max(box.bottom(), c.y()));
    };
    for (const QPointF &c : tail.cells)
        add(c);
    for (const QPointF &c : tail.points)
        add(c);
    const double r = (kGlowWidth / 2.0 + 3.0 * kSigma + 1.0) * tail.size;
    return box.adjusted(-r, -r, r, r).intersects(boardRect);
}

QRect TailLayers::deviceRect(QRectF boardRect) const
{
    const double margin = kGlowWidth * m_size / 2.0 * m_scale + boxBlurSupport(kSigma * m_size * m_scale) + 2.0;
    return QRectF(boardRect.topLeft() * m_scale, boardRect.size() * m_scale)
        .adjusted(-margin, -margin, margin, margin)
        .toAlignedRect();
}

void TailLayers::ensureArea(QRect needed)
{
    if (m_masks.area.contains(needed))
        return;
    // Room to grow into on the sides it grows towards, more as the tail gets longer: a tail that
    // keeps growing is moved into larger masks now and then, not every few cells.
    const int slack = static_cast<int>(std::lround(128 * m_scale)) + std::max(m_masks.area.width(), m_masks.area.height()) / 4;
    QRect area = m_masks.area;
    if (area.isEmpty()) {
        area = needed.adjusted(-slack, -slack, slack, slack);
    } else {
        if (needed.left() < area.left())
            area.setLeft(needed.left() - slack);
        if (needed.top() < area.top())
            area.setTop(needed.top() - slack);
        if (needed.right() > area.right())
            area.setRight(needed.right() + slack);
        if (needed.bottom() > area.bottom())
            area.setBottom(needed.bottom() + slack);
    }
    const QPoint shift = m_masks.area.topLeft() - area.topLeft();
    const auto grow = [&](QImage &img, QImage::Format format) {
        QImage next(area.size(), format);
        next.fill(0);
        if (!img.isNull()) {
            const int bytes = img.depth() / 8;
            for (int y = 0; y < img.height(); ++y)
                std::memcpy(next.scanLine(y + shift.y()) + static_cast<std::ptrdiff_t>(shift.x()) * bytes,
                            img.constScanLine(y), static_cast<std::size_t>(img.width()) * static_cast<std::size_t>(bytes));
        }
        img = std::move(next);
    };
    for (QImage *mask : {&m_masks.cells, &m_masks.glow, &m_masks.body, &m_masks.core})
        grow(*mask, QImage::Format_Alpha8);
    grow(m_masks.picture, QImage::Format_ARGB32_Premultiplied);
    m_masks.area = area;
}

void TailLayers::update(const TailShape &tail, double scale)
{
    const std::size_t settled = settledOf(tail);
    const bool grown = !m_cells.empty() && tail.cells.size() >= m_cells.size()
                       && std::equal(m_cells.begin(), m_cells.end(), tail.cells.begin()) && settled >= m_points.size()
                       && std::equal(m_points.begin(), m_points.end(), tail.points.begin());
    if (scale != m_scale || tail.size != m_size || tail.colour != m_colour || !grown) {
        m_scale = scale;
        m_size = tail.size;
        m_colour = tail.colour;
        m_masks = Masks{};
        m_live.valid = false;
        m_pending = Pending{};
        m_content = QRegion();
        m_cells.clear();
        m_points.clear();
    }
    const auto unsettled = tail.points.begin() + static_cast<std::ptrdiff_t>(settled);
    const bool samePending = m_pending.valid && settled == m_points.size()
                             && static_cast<std::size_t>(tail.points.end() - unsettled) == m_pending.from.size()
                             && std::equal(unsettled, tail.points.end(), m_pending.from.begin());
    if (tail.cells.size() == m_cells.size() && samePending)
        return;
    m_live.valid = false;
    std::vector<QRect> dirty = dropPending();
    const std::size_t fromCell = m_cells.size();
    const std::size_t fromPoint = m_points.size();
    m_cells = tail.cells;
    m_points.assign(tail.points.begin(), unsettled);
    extend(fromCell, fromPoint);
    for (const QRect &r : addPending(tail.points))
        dirty.push_back(r);
    for (const QRect &r : dirty)
        refresh(r);
}

std::vector<QRect> TailLayers::dropPending()
{
    std::vector<QRect> rects = std::move(m_pending.rects);
    for (std::size_t i = 0; i < rects.size(); ++i) {
        const QPoint at = rects[i].topLeft() - m_masks.area.topLeft();
        QImage *masks[] = {&m_masks.glow, &m_masks.body, &m_masks.core};
        for (std::size_t k = 0; k < 3; ++k) {
            const QImage &saved = m_pending.saved[i * 3 + k];
            for (int y = 0; y < saved.height(); ++y)
                std::memcpy(masks[k]->scanLine(at.y() + y) + at.x(), saved.constScanLine(y),
                            static_cast<std::size_t>(saved.width()));
        }
    }
    m_pending = Pending{};
    return rects;
}

std::vector<QRect> TailLayers::addPending(const std::vector<QPointF> &points)
{
    const double u = m_size;
    const std::size_t settled = m_points.size();
    const std::size_t n = points.size();
    m_pending.from.assign(points.begin() + static_cast<std::ptrdiff_t>(settled), points.end());
    m_pending.valid = true;
    // The curves through the unsettled points up to the last one, whose curve bends to the head.
    const std::size_t first = firstLiveCurve(settled);
    if (n < first + 2)
        return {};
    QPainterPath pending;
    pending.moveTo(curveStart(points, first));
    for (std::size_t i = first; i + 2 <= n; ++i)
        pending.quadTo(points[i], (points[i] + points[i + 1]) / 2.0);
    ensureArea(deviceRect(pending.controlPointRect()));
    m_pending.rects.clear();
    for (const QRect &r : liveRects(pending))
        if (const QRect inside = r & m_masks.area; !inside.isEmpty())
            m_pending.rects.push_back(inside);
    const QPoint topLeft = m_masks.area.topLeft();
    for (const QRect &r : m_pending.rects) {
        for (QImage *mask : {&m_masks.glow, &m_masks.body, &m_masks.core})
            m_pending.saved.push_back(mask->copy(r.translated(-topLeft)));
        addStrokes({{{&m_masks.glow, topLeft}, {&m_masks.body, topLeft}, {&m_masks.core, topLeft}}}, r, m_scale,
                   m_scratch.strokes, pending, u);
    }
    return m_pending.rects;
}

void TailLayers::extend(std::size_t fromCell, std::size_t fromPoint)
{
    const double u = m_size;
    const std::size_t n = m_points.size();
    // The still curve gains the pieces whose ends no longer depend on anything to come.
    QPainterPath still;
    const std::size_t firstCurve = firstLiveCurve(fromPoint);
    if (n >= 3 && firstCurve <= n - 2) {
        still.moveTo(stillEnd(m_points, std::max<std::size_t>(fromPoint, 1)));
        for (std::size_t i = firstCurve; i + 2 <= n; ++i)
            still.quadTo(m_points[i], (m_points[i] + m_points[i + 1]) / 2.0);
    }
    QRectF box = still.isEmpty() ? QRectF() : still.controlPointRect();
    for (std::size_t i = fromCell; i < m_cells.size(); ++i)
        box |= QRectF(m_cells[i] - QPointF(u, u), QSizeF(2 * u, 2 * u));
    if (box.isNull())
        return;
    const QRect dirty = deviceRect(box);
    ensureArea(dirty);

    const QPoint topLeft = m_masks.area.topLeft();
    if (fromCell < m_cells.size()) {
        QPainterPath hexes;
        hexes.setFillRule(Qt::WindingFill); // a cell crossed twice is still one cell
        for (std::size_t i = fromCell; i < m_cells.size(); ++i) {
            const auto corners = hexCorners(m_cells[i], kCellSize * u);
            hexes.addPolygon(QPolygonF(QList<QPointF>(corners.begin(), corners.end())));
            hexes.closeSubpath();
        }
        addShape(m_masks.cells, topLeft, dirty, m_scale, m_scratch.shape, [&hexes](QPainter &p) {
            p.setPen(Qt::NoPen);
            p.setBrush(Qt::white);
            p.drawPath(hexes);
        });
    }
    if (!still.isEmpty()) {
        addStrokes({{{&m_masks.glow, topLeft}, {&m_masks.body, topLeft}, {&m_masks.core, topLeft}}},
                   dirty & m_masks.area, m_scale, m_scratch.strokes, still, u);
    }
    refresh(dirty);
}

void TailLayers::refresh(QRect dirty)
{
    const QRect r = dirty & m_masks.area;
    if (r.isEmpty())
        return;
    const QPoint local = r.topLeft() - m_masks.area.topLeft();
    const std::vector<float> &glow = blurredGlow(r, nullptr);
    composite(m_masks.picture, local, r.width(), r.height(), m_masks.cells, local, glow, m_masks.body, local,
              m_masks.core, local, layerColours(m_colour));
    // Kept on a coarse grid, so that the region stays a handful of bands however often it grows.
    const QRect snapped(QPoint(floorDiv(r.left(), kContentTile) * kContentTile, floorDiv(r.top(), kContentTile) * kContentTile),
                        QPoint((floorDiv(r.right(), kContentTile) + 1) * kContentTile - 1,
                               (floorDiv(r.bottom(), kContentTile) + 1) * kContentTile - 1));
    m_content += snapped & m_masks.area;
}

const std::vector<float> &TailLayers::blurredGlow(QRect area, const QPainterPath *live)
{
    // Blurred at half the resolution: blurred this much the glow is smooth to well below a colour
    // level, and a quarter of the pixels is a quarter of the work.
    const double u = m_size;
    const double sigma = kSigma * u * m_scale;
    const int halfMargin = boxBlurSupport(sigma / 2.0);
    Scratch &s = m_scratch;
    // Half-resolution pixels (i, j) cover the device pixels 2i, 2i + 1 and 2j, 2j + 1.
    const QRect half(QPoint(floorDiv(area.left(), 2) - halfMargin - 1, floorDiv(area.top(), 2) - halfMargin - 1),
                     QPoint(floorDiv(area.right(), 2) + halfMargin + 1, floorDiv(area.bottom(), 2) + halfMargin + 1));
    const QRect full(half.topLeft() * 2, half.size() * 2);
    loadRegion(s.glow, full.size(), m_masks.glow, full.topLeft() - m_masks.area.topLeft());
    if (s.glowHalf.width() < half.width() || s.glowHalf.height() < half.height())
        s.glowHalf = QImage(half.size().expandedTo(s.glowHalf.size()), QImage::Format_Alpha8);
    for (int j = 0; j < half.height(); ++j) {
        const uchar *a = s.glow.constScanLine(2 * j);
        const uchar *b = s.glow.constScanLine(2 * j + 1);
        uchar *to = s.glowHalf.scanLine(j);
        for (int i = 0; i < half.width(); ++i)
            to[i] = static_cast<uchar>((a[2 * i] + a[2 * i + 1] + b[2 * i] + b[2 * i + 1] + 2) / 4);
    }
    if (live != nullptr) {
        const QRectF box = live->controlPointRect();
        const double r = kGlowWidth * u / 2.0 * m_scale / 2.0 + 2.0;
        const QRect reach = QRectF(box.topLeft() * m_scale / 2.0, box.size() * m_scale / 2.0)
                                .adjusted(-r, -r, r, r)
                                .toAlignedRect();
        addStrokes({{{&s.glowHalf, half.topLeft()}, {}, {}}}, half & reach, m_scale / 2.0, s.strokes, *live, u);
    }
    const std::vector<float> &blurred = boxBlurInner(s.glowHalf, half.size(), halfMargin, sigma / 2.0);
    // Back to full resolution: each device pixel lies a quarter of a half pixel from the nearest
    // half-pixel centre.
    const int iw = half.width() - 2 * halfMargin;
    const QPoint innerTopLeft = half.topLeft() + QPoint(halfMargin, halfMargin);
    std::vector<float> &glow = s.glowPlane;
    glow.resize(static_cast<std::size_t>(area.width()) * static_cast<std::size_t>(area.height()));
    s.columns.resize(static_cast<std::size_t>(area.width()));
    for (int x = 0; x < area.width(); ++x) {
        const int gx = area.x() + x;
        s.columns[static_cast<std::size_t>(x)] = {floorDiv(gx - 1, 2) - innerTopLeft.x(), (gx % 2 == 0) ? 0.75f : 0.25f};
    }
    for (int y = 0; y < area.height(); ++y) {
        const int gy = area.y() + y;
        const int j0 = floorDiv(gy - 1, 2) - innerTopLeft.y();
        const float ty = (gy % 2 == 0) ? 0.75f : 0.25f;
        const float *r0 = blurred.data() + static_cast<std::ptrdiff_t>(j0) * iw;
        const float *r1 = r0 + iw;
        float *o = glow.data() + static_cast<std::ptrdiff_t>(y) * area.width();
        for (int x = 0; x < area.width(); ++x) {
            const auto [i0, tx] = s.columns[static_cast<std::size_t>(x)];
            const float top = r0[i0] + (r0[i0 + 1] - r0[i0]) * tx;
            const float bottom = r1[i0] + (r1[i0 + 1] - r1[i0]) * tx;
            o[x] = top + (bottom - top) * ty;
        }
    }
    return glow;
}

std::vector<QRect> TailLayers::liveRects(const QPainterPath &live) const
{
    // Squares of a fixed grid within reach of the piece, gathered into runs along each row and
    // runs of equal rows: a long straight piece is then one or a few rectangles, not its box.
    const double reach = kGlowWidth * m_size / 2.0 * m_scale + boxBlurSupport(kSigma * m_size * m_scale) + 2.0;
    std::vector<std::pair<int, int>> tiles; // (row, column)
    const auto mark = [&](QPointF d) {
        const int x0 = floorDiv(static_cast<int>(std::floor(d.x() - reach)), kLiveTile);
        const int x1 = floorDiv(static_cast<int>(std::floor(d.x() + reach)), kLiveTile);
        const int y0 = floorDiv(static_cast<int>(std::floor(d.y() - reach)), kLiveTile);
        const int y1 = floorDiv(static_cast<int>(std::floor(d.y() + reach)), kLiveTile);
        for (int ty = y0; ty <= y1; ++ty)
            for (int tx = x0; tx <= x1; ++tx)
                tiles.emplace_back(ty, tx);
    };
    const QTransform toDevice = QTransform::fromScale(m_scale, m_scale);
    for (const QPolygonF &poly : live.toSubpathPolygons(toDevice)) {
        for (qsizetype i = 0; i < poly.size(); ++i) {
            mark(poly[i]);
            if (i + 1 == poly.size())
                break;
            const QPointF a = poly[i];
            const QPointF d = poly[i + 1] - a;
            const int steps = static_cast<int>(std::ceil(std::hypot(d.x(), d.y()) / (kLiveTile / 2.0)));
            for (int k = 1; k < steps; ++k)
                mark(a + d * (static_cast<double>(k) / steps));
        }
    }
    std::sort(tiles.begin(), tiles.end());
    tiles.erase(std::unique(tiles.begin(), tiles.end()), tiles.end());
    std::vector<QRect> rows;
    for (std::size_t i = 0; i < tiles.size();) {
        std::size_t j = i;
        while (j + 1 < tiles.size() && tiles[j + 1].first == tiles[i].first && tiles[j + 1].second == tiles[j].second + 1)
            ++j;
        const QRect run(tiles[i].second * kLiveTile, tiles[i].first * kLiveTile,
                        (tiles[j].second - tiles[i].second + 1) * kLiveTile, kLiveTile);
        if (!rows.empty() && rows.back().left() == run.left() && rows.back().width() == run.width()
            && rows.back().bottom() + 1 == run.top())
            rows.back().setBottom(run.bottom());
        else
            rows.push_back(run);
        i = j + 1;
    }
    return rows;
}

void TailLayers::compositeLive(const QPainterPath &live, QRect area, QImage &out)
{
    // The kept masks plus the moving piece, blurred and layered anew.
    const double u = m_size;
    const QPoint areaTopLeft = m_masks.area.topLeft();
    Scratch &s = m_scratch;
    loadRegion(s.body, area.size(), m_masks.body, area.topLeft() - areaTopLeft);
    loadRegion(s.core, area.size(), m_masks.core, area.topLeft() - areaTopLeft);
    loadRegion(s.cells, area.size(), m_masks.cells, area.topLeft() - areaTopLeft);
    // The body and the core are drawn only as far as they reach.
    const QRectF box = live.controlPointRect();
    const double r = kBodyWidth * u / 2.0 * m_scale + 2.0;
    const QRect reach = QRectF(box.topLeft() * m_scale, box.size() * m_scale).adjusted(-r, -r, r, r).toAlignedRect();
    addStrokes({{{}, {&s.body, area.topLeft()}, {&s.core, area.topLeft()}}}, area & reach, m_scale, s.strokes, live, u);
    const std::vector<float> &glow = blurredGlow(area, &live);
    if (out.size() != area.size())
        out = QImage(area.size(), QImage::Format_ARGB32_Premultiplied);
    composite(out, QPoint(), area.width(), area.height(), s.cells, QPoint(), glow, s.body, QPoint(), s.core, QPoint(),
              layerColours(m_colour));
}

bool TailLayers::isPrepared(const TailShape &tail, double scale, QPoint origin, QRect deviceView) const
{
    if (tail.cells.empty() || tail.points.empty())
        return true;
    if (scale != m_scale || tail.size != m_size || tail.colour != m_colour || !m_live.valid || !m_pending.valid)
        return false;
    const std::size_t settled = settledOf(tail);
    const auto unsettled = tail.points.begin() + static_cast<std::ptrdiff_t>(settled);
    if (tail.cells != m_cells || settled != m_points.size() || !std::equal(m_points.begin(), m_points.end(), tail.points.begin())
        || !std::equal(unsettled, tail.points.end(), m_pending.from.begin(), m_pending.from.end()))
        return false;
    const std::size_t n = tail.points.size();
    const QPointF start = n >= 2 ? curveStart(tail.points, n - 1) : tail.points[0];
    if (m_live.from != std::array<QPointF, 3>{start, tail.points[n - 1], tail.head})
        return false;
    const QRect view = deviceView.translated(-origin);
    for (std::size_t i = 0; i < m_live.rects.size(); ++i)
        if (!m_live.made[i] && m_live.rects[i].intersects(view))
            return false;
    return true;
}

void TailLayers::prepare(const TailShape &tail, double scale, QPoint origin, QRect deviceView)
{
    m_shown = false;
    if (tail.cells.empty() || tail.points.empty())
        return;
    update(tail, scale);

    // The moving piece: the curve through the last point, which bends towards the head, and the
    // straight end on the head. Its squares are laid out whatever the view, and composited once
    // each as they come into view: a camera sliding over a still tail recomposites nothing.
    const std::size_t n = tail.points.size();
    const QPointF start = n >= 2 ? curveStart(tail.points, n - 1) : tail.points[0];
    const QRect view = deviceView.translated(-origin);
    Live &l = m_live;
    const std::array<QPointF, 3> from{start, tail.points[n - 1], tail.head};
    if (!l.valid || l.from != from) {
        l.path = QPainterPath();
        l.path.moveTo(start);
        if (n >= 2)
            l.path.quadTo(tail.points[n - 1], (tail.points[n - 1] + tail.head) / 2.0);
        l.path.lineTo(tail.head);
        l.from = from;
        l.rects = liveRects(l.path);
        l.pieces.resize(l.rects.size());
        l.made.assign(l.rects.size(), false);
        l.valid = true;
    }
    for (std::size_t i = 0; i < l.rects.size(); ++i) {
        if (l.made[i] || !l.rects[i].intersects(view))
            continue;
        compositeLive(l.path, l.rects[i], l.pieces[i]);
        l.made[i] = true;
    }
    m_view = view;
    m_shown = true;
}

void TailLayers::draw(QPainter &p, QPoint origin) const
{
    if (!m_shown)
        return;
    const QRect &view = m_view;
    const Live &l = m_live;
    p.save();
    p.resetTransform();
    p.setWorldTransform(p.deviceTransform().inverted());
    QRegion still = m_content & view;
    if (!still.isEmpty()) {
        for (const QRect &r : l.rects)
            still -= r;
        for (const QRect &r : still)
            p.drawImage(r.topLeft() + origin, m_masks.picture, r.translated(-m_masks.area.topLeft()));
    }
    for (std::size_t i = 0; i < l.rects.size(); ++i) {
        const QRect shown = l.rects[i] & view;
        if (!shown.isEmpty())
            p.drawImage(shown.topLeft() + origin, l.pieces[i], shown.translated(-l.rects[i].topLeft()));
    }
    p.restore();
}

void TailLayers::paint(QPainter &p, const TailShape &tail, double scale, QPoint origin, QRect deviceView)
{
    prepare(tail, scale, origin, deviceView);
    draw(p, origin);
}

} // namespace tessalor
