#include "app/paint/hex_board_painter.h"

#include "app/paint/board_shapes.h"
#include "app/paint/board_view.h"
#include "app/paint/hill_painter.h"
#include "app/paint/tail_layers.h"

#include <QDateTime>
#include <QFont>
#include <QFontMetricsF>
#include <QHash>
#include <QImage>
#include <QPainter>
#include <QRegion>
#include <QSemaphore>
#include <QThreadPool>

#include <algorithm>
#include <cstring>
#include <cmath>
#include <numbers>
#include <unordered_map>

namespace tessalor {

namespace {

constexpr double S = kHexSize;

// Cached tiles are square: this many logical pixels, rounded to whole device pixels.
constexpr double kTileLogical = 384;

// Cell key of the tiles for a cell shown as lava: lava flickers, so it is drawn every frame over
// the bare board instead of coming from a tile.
constexpr std::int64_t kLavaKey = -3;

// What a cell draws around its centre: the 0.97 S outline plus half the grid line, whose mitred
// corners stick out a little further at the top and bottom.
constexpr double kCellHalfWidth = 0.97 * S * kSqrt3 / 2.0 + 0.3;
constexpr double kCellHalfHeight = 0.97 * S + 0.35;

// Black shadow under the name labels: blur radius 2, as a Gaussian sigma.
constexpr double kLabelShadowSigma = 2.0 * 0.57735 + 0.5;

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
    return QColor::fromRgba(playerColor(id));
}

bool lavaShown(const HexaGame &g) { return g.mode() == GameMode::floorIsLava && !g.lavaCells.empty(); }

bool lavaAt(const HexaGame &g, std::size_t index) { return index < g.lavaMask.size() && g.lavaMask[index] != 0; }

std::int64_t cellKey(const HexaGame &g, std::size_t index, bool lavaOn)
{
    return lavaOn && lavaAt(g, index) ? kLavaKey : g.board.cells[index];
}

// An owned or free cell; the caller has set the grid pen, so the fill and its grid line are one
// call.
void drawLandCell(QPainter &p, const HexaGame &g, QPointF c, std::int64_t owner)
{
    p.setBrush(owner < 0 ? QColor::fromRgba(boardcolor::kUnowned) : colourOf(g, owner));
    drawHex(p, c, 0.97 * S);
}

// How a lava cell looks at wall-clock time tms: base and core flicker with a phase and core size
// of their own taken from a hash of the cell, one full cycle every 2π / 0.004 ms.
struct LavaLook {
    double f = 0;    // flicker, 0..1
    double core = 0; // core size, 0.45 S to 0.75 S
};

LavaLook lavaLook(Hex h, std::int64_t tms)
{
    const std::uint64_t hash = (static_cast<std::uint64_t>(h.q) * 73856093ull)
                               ^ (static_cast<std::uint64_t>(h.r) * 19349663ull);
    const double phase = static_cast<double>(hash & 0xFFFF) / 65535.0 * 2.0 * std::numbers::pi;
    return {(std::sin(phase + static_cast<double>(tms) * 0.004) + 1.0) / 2.0,
            (static_cast<double>((hash >> 8) & 0xF) / 15.0 * 0.3 + 0.45) * S};
}

QColor lavaBase(double f)
{
    return lerpColor(QColor::fromRgba(boardcolor::kLavaCool), QColor::fromRgba(boardcolor::kLavaHot), f * 0.7);
}

QColor lavaCore(double f) { return withOpacity(QColor::fromRgba(boardcolor::kLavaCore), f * 0.4 + 0.35); }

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

// Separable Gaussian blur of an alpha plane of w × h.
std::vector<float> blurAlpha(const std::vector<float> &alpha, int w, int h, double sigma)
{
    const int radius = std::max(1, static_cast<int>(std::ceil(3.0 * sigma)));
    std::vector<float> kernel(static_cast<std::size_t>(2 * radius + 1));
    float sum = 0;
    for (int i = -radius; i <= radius; ++i) {
        const auto v = static_cast<float>(std::exp(-(i * i) / (2.0 * sigma * sigma)));
        kernel[static_cast<std::size_t>(i + radius)] = v;
        sum += v;
    }
    for (float &k : kernel)
        k /= sum;
    std::vector<float> tmp(alpha.size(), 0.0f);
    std::vector<float> out(alpha.size(), 0.0f);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            float acc = 0;
            for (int i = -radius; i <= radius; ++i) {
                const int xx = x + i;
                if (xx >= 0 && xx < w)
                    acc += kernel[static_cast<std::size_t>(i + radius)] * alpha[static_cast<std::size_t>(y * w + xx)];
            }
            tmp[static_cast<std::size_t>(y * w + x)] = acc;
        }
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            float acc = 0;
            for (int i = -radius; i <= radius; ++i) {
                const int yy = y + i;
                if (yy >= 0 && yy < h)
                    acc += kernel[static_cast<std::size_t>(i + radius)] * tmp[static_cast<std::size_t>(yy * w + x)];
            }
            out[static_cast<std::size_t>(y * w + x)] = acc;
        }
    return out;
}

// A short text rendered once into an image at device resolution.
struct TextSprite {
    QImage image;       // device pixels
    QSizeF box;         // logical size of the text's layout box
    double margin = 0;  // logical room around the box for the shadow
};

// `px` is the font size in logical pixels, `scale` the device pixels per logical pixel.
TextSprite makeTextSprite(const QString &text, QFont font, double px, QColor colour, double shadowSigma, double scale)
{
    constexpr int kDotsPerMeter96Dpi = 3780;
    font.setPointSizeF(px * 72.0 / 96.0);
    QImage probe(1, 1, QImage::Format_ARGB32_Premultiplied);
    probe.setDotsPerMeterX(kDotsPerMeter96Dpi);
    probe.setDotsPerMeterY(kDotsPerMeter96Dpi);
    const QFontMetricsF fm(font, &probe);

    TextSprite sprite;
    sprite.box = QSizeF(fm.horizontalAdvance(text), fm.height());
    sprite.margin = shadowSigma > 0 ? std::ceil(3.0 * shadowSigma) : 1.0;
    const int w = static_cast<int>(std::ceil((sprite.box.width() + 2 * sprite.margin) * scale));
    const int h = static_cast<int>(std::ceil((sprite.box.height() + 2 * sprite.margin) * scale));
    QImage image(std::max(w, 1), std::max(h, 1), QImage::Format_ARGB32_Premultiplied);
    image.setDotsPerMeterX(kDotsPerMeter96Dpi);
    image.setDotsPerMeterY(kDotsPerMeter96Dpi);
    const auto drawText = [&](QImage &target, QColor c) {
        target.fill(Qt::transparent);
        QPainter tp(&target);
        tp.setRenderHint(QPainter::TextAntialiasing);
        tp.scale(scale, scale);
        tp.setFont(font);
        tp.setPen(c);
        tp.drawText(QPointF(sprite.margin, sprite.margin + fm.ascent()), text);
    };

    if (shadowSigma > 0) {
        QImage mask = image;
        drawText(mask, Qt::white);
        const int n = mask.width() * mask.height();
        std::vector<float> alpha(static_cast<std::size_t>(n));
        for (int y = 0; y < mask.height(); ++y) {
            const auto *line = reinterpret_cast<const QRgb *>(mask.constScanLine(y));
            for (int x = 0; x < mask.width(); ++x)
                alpha[static_cast<std::size_t>(y * mask.width() + x)] = qAlpha(line[x]) / 255.0f;
        }
        const std::vector<float> blurred = blurAlpha(alpha, mask.width(), mask.height(), shadowSigma * scale);
        image.fill(Qt::transparent);
        for (int y = 0; y < image.height(); ++y) {
            auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
            for (int x = 0; x < image.width(); ++x) {
                const int a = std::clamp(
                    static_cast<int>(std::lround(blurred[static_cast<std::size_t>(y * image.width() + x)] * 255.0f)), 0, 255);
                line[x] = qRgba(0, 0, 0, a);
            }
        }
        QImage textLayer = image;
        drawText(textLayer, colour);
        QPainter tp(&image);
        tp.drawImage(0, 0, textLayer);
    } else {
        drawText(image, colour);
    }
    sprite.image = image;
    return sprite;
}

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

LavaShape makeLavaShape(Hex h, QRect rect, double scale, double coreSize)
{
    const QPointF c = hexToPixel(h);
    const auto mask = [&](const std::function<void(QPainter &)> &shape) {
        QImage m(rect.size(), QImage::Format_Alpha8);
        m.fill(0);
        QPainter mp(&m);
        mp.setRenderHint(QPainter::Antialiasing);
        mp.setTransform(QTransform(scale, 0, 0, scale, -rect.x(), -rect.y()));
        shape(mp);
        return m;
    };
    const QImage base = mask([&](QPainter &mp) {
        mp.setPen(Qt::NoPen);
        mp.setBrush(Qt::white);
        drawHex(mp, c, 0.97 * S);
    });
    const QImage core = mask([&](QPainter &mp) {
        mp.setPen(Qt::NoPen);
        mp.setBrush(Qt::white);
        drawHex(mp, c, coreSize);
    });
    const QImage grid = mask([&](QPainter &mp) {
        mp.setPen(outlinePen(Qt::white, 0.6));
        mp.setBrush(Qt::NoBrush);
        drawHex(mp, c, 0.97 * S);
    });

    LavaShape shape;
    shape.rect = rect;
    for (int y = 0; y < rect.height(); ++y) {
        shape.rowStart.push_back(static_cast<int>(shape.runs.size()));
        const uchar *mb = base.constScanLine(y);
        const uchar *mk = core.constScanLine(y);
        const uchar *mg = grid.constScanLine(y);
        for (int x = 0; x < rect.width(); ++x) {
            if (mb[x] == 0 && mg[x] == 0)
                continue;
            const LavaShape::Kind kind =
                mb[x] == 255 && mg[x] == 0 ? LavaShape::Kind::inside : LavaShape::Kind::edge;
            const int at = rect.x() + x;
            const bool extends = shape.runs.size() > static_cast<std::size_t>(shape.rowStart.back())
                                 && shape.runs.back().x1 == at && shape.runs.back().kind == kind;
            const int index = static_cast<int>(kind == LavaShape::Kind::inside ? shape.core.size() : shape.edges.size());
            if (extends)
                shape.runs.back().x1 = at + 1;
            else
                shape.runs.push_back({at, at + 1, kind, index});
            if (kind == LavaShape::Kind::inside)
                shape.core.push_back(mk[x]);
            else
                shape.edges.push_back({mb[x], mk[x], mg[x]});
        }
    }
    shape.rowStart.push_back(static_cast<int>(shape.runs.size()));
    return shape;
}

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

} // namespace

CellRange visibleCells(QRectF world, QRectF bounds, std::int64_t cols, std::int64_t rows, double size)
{
    if (cols <= 0 || rows <= 0)
        return {};
    // Clamped in floating point first: a camera far off the board must not overflow the cast.
    const auto clampTo = [](double v, std::int64_t hi) -> std::int64_t {
        if (!(v > 0))
            return 0;
        if (v >= static_cast<double>(hi))
            return hi;
        return static_cast<std::int64_t>(v);
    };
    const double rowPitch = 1.5 * size;
    const double colPitch = kSqrt3 * size;
    CellRange r;
    r.rowMin = clampTo(std::floor((world.top() - bounds.top()) / rowPitch) - 1, rows - 1);
    r.rowMax = clampTo(std::ceil((world.bottom() - bounds.top()) / rowPitch) + 1, rows - 1);
    r.colMin = clampTo(std::floor((world.left() - bounds.left()) / colPitch) - 2, cols - 1);
    r.colMax = clampTo(std::ceil((world.right() - bounds.left()) / colPitch) + 2, cols - 1);
    return r;
}

std::optional<double> mineOpacity(const HexaGame &game, const Landmine &mine)
{
    const Player *human = game.human();
    if (human == nullptr)
        return std::nullopt;
    if (mine.ownerId == human->id)
        return 1.0;
    const std::int64_t d = hexDistance(mine.cell, human->cell);
    if (d > 6)
        return std::nullopt;
    if (d >= 4)
        return (6.0 - static_cast<double>(d)) / 3.0;
    return 1.0;
}

// ---------------------------------------------------------------------------------------------
// Caches: the tiles of the cell layer and the rendered texts.

struct HexBoardPainter::Frame {
    QRectF view;        // visible world rectangle V
    QRectF bounds;      // board rectangle B
    QRectF cull;        // V with room for things centred just outside it
    CellRange cells;
    bool lavaOn = false;
    std::int64_t tms = 0;
    const Player *human = nullptr;
    // Set when the painter maps board pixels to device pixels as board × scale + origin with a
    // whole-pixel origin; the kept layers need it.
    bool aligned = false;
    double scale = 1;
    QPoint origin;
    QRect deviceView;
};

struct HexBoardPainter::Caches {
    struct Tile {
        QImage image; // the board and its land, never lava
        std::vector<std::int64_t> dirty; // cells whose key changed since the tile was drawn
        bool built = false;
        std::uint64_t lastUsed = 0;
        // Land with this frame's lava laid in (it shares the land's pixels until lava is laid),
        // and where lava was laid, to be put back from the land next frame.
        QImage shown;
        std::vector<std::int64_t> laid; // cells laid into `shown`, row-major
        // What lay under each pixel blended with lava, in the order the laying visits them, and
        // whether the visit was the pixel's first this frame (later visits find it fresh).
        std::vector<QRgb> under;
        std::vector<std::uint8_t> firstVisit;
        bool landChanged = true;
    };

    // A lava cell in view this frame, in row-major order.
    struct LavaCell {
        std::int64_t index = 0;
        const LavaShape *shape = nullptr;
        double f = 0;
    };

    // Identity of what the tiles show.
    const GameBoard *board = nullptr;
    std::int64_t cols = -1;
    std::int64_t rows = -1;
    double scale = 0;
    // What the tiles last drew for each cell: owner id, or kLavaKey.
    std::vector<std::int64_t> keys;
    std::int64_t seenVersion = -1;
    bool seenLavaOn = false;
    std::size_t seenLavaCount = 0;

    std::unordered_map<std::int64_t, Tile> tiles;
    std::uint64_t frame = 0;
    // Side of a tile's shown square and of the apron drawn around it (device pixels). QPainter
    // antialiases a shape that crosses the edge of its image a level differently along all its
    // edges; with an apron wider than a cell, every cell that reaches the shown square lies wholly
    // inside the image, so the tiles join without seams.
    int tileSize = 384;
    int apron = 40;

    QHash<QString, TextSprite> sprites;
    double spriteScale = 0;
    // Small shapes that move or sit at any sub-pixel place (heads, boosters), drawn once per
    // quarter-pixel place and then copied: each such shape is a few QPainter fills, every frame.
    QHash<QString, QImage> shapes;

    std::unordered_map<std::int64_t, TailLayers> tails; // by player id

    // The border, drawn once into four strips that split the band between them without
    // overlapping: a tall filled shape costs QPainter far more per frame than copying it.
    struct Strip {
        QRect rect; // device pixels of the board
        QImage image;
    };
    std::vector<Strip> border;
    std::unordered_map<std::int64_t, LavaShape> lavaShapes; // by cell index

    static std::int64_t tileKey(int tx, int ty)
    {
        return (static_cast<std::int64_t>(tx) << 32) ^ static_cast<std::uint32_t>(ty);
    }

    static int floorDiv(int v, int d) { return v >= 0 ? v / d : -((-v + d - 1) / d); }

    // Device-pixel rectangle (cache space: device = world × scale) that a cell may touch, with a
    // pixel to spare for antialiasing.
    QRect cellRect(const HexaGame &g, std::int64_t index) const
    {
        const QPointF c = hexToPixel(g.board.cellAt(index));
        const int x0 = static_cast<int>(std::floor((c.x() - kCellHalfWidth) * scale)) - 1;
        const int y0 = static_cast<int>(std::floor((c.y() - kCellHalfHeight) * scale)) - 1;
        const int x1 = static_cast<int>(std::ceil((c.x() + kCellHalfWidth) * scale)) + 1;
        const int y1 = static_cast<int>(std::ceil((c.y() + kCellHalfHeight) * scale)) + 1;
        return QRect(QPoint(x0, y0), QPoint(x1, y1));
    }

    QRect boardRect(const HexaGame &g) const
    {
        const QRectF b = g.bounds();
        return QRectF(b.topLeft() * scale, b.size() * scale).toAlignedRect().adjusted(-2, -2, 2, 2);
    }

    void reset(const HexaGame &g, double s)
    {
        board = &g.board;
        cols = g.board.cols;
        rows = g.board.rows;
        scale = s;
        tiles.clear();
        lavaShapes.clear();
        buildBorder(g);
        tileSize = static_cast<int>(std::lround(kTileLogical * std::max(1.0, std::round(s))));
        apron = static_cast<int>(std::ceil((2.0 * S + 2.0) * s));
        const bool lavaOn = lavaShown(g);
        keys.resize(g.board.cells.size());
        for (std::size_t i = 0; i < keys.size(); ++i)
            keys[i] = cellKey(g, i, lavaOn);
        seenVersion = g.board.ownershipVersion;
        seenLavaOn = lavaOn;
        seenLavaCount = g.lavaCells.size();
    }

    // Brings `keys` up to date with the match and marks the tiles around every changed cell.
    // The ownership version and the lava count say whether anything changed at all; a changed
    // frame compares every cell (a few microseconds on the largest board), which needs no write
    // access to the match's change log and does not care who else reads it.
    void sync(const HexaGame &g, double s)
    {
        if (board != &g.board || cols != g.board.cols || rows != g.board.rows || scale != s
            || keys.size() != g.board.cells.size()) {
            reset(g, s);
            return;
        }
        const bool lavaOn = lavaShown(g);
        if (g.board.ownershipVersion == seenVersion && lavaOn == seenLavaOn && g.lavaCells.size() == seenLavaCount)
            return;
        seenVersion = g.board.ownershipVersion;
        seenLavaOn = lavaOn;
        seenLavaCount = g.lavaCells.size();
        for (std::size_t i = 0; i < keys.size(); ++i) {
            const std::int64_t key = cellKey(g, i, lavaOn);
            if (key == keys[i])
                continue;
            keys[i] = key;
            markDirty(g, static_cast<std::int64_t>(i));
        }
    }

    void markDirty(const HexaGame &g, std::int64_t index)
    {
        const QRect r = cellRect(g, index);
        for (int ty = floorDiv(r.top(), tileSize); ty <= floorDiv(r.bottom(), tileSize); ++ty)
            for (int tx = floorDiv(r.left(), tileSize); tx <= floorDiv(r.right(), tileSize); ++tx) {
                const auto it = tiles.find(tileKey(tx, ty));
                if (it != tiles.end() && it->second.built)
                    it->second.dirty.push_back(index);
            }
    }

    QTransform tileTransform(int tx, int ty) const
    {
        return QTransform(scale, 0, 0, scale, -static_cast<double>(tx) * tileSize + apron,
                          -static_cast<double>(ty) * tileSize + apron);
    }

    // Land cells (not lava) of cell indices `cells`, in row-major order.
    void drawLandCells(QPainter &p, const HexaGame &g, const std::vector<std::int64_t> &cells) const
    {
        p.setPen(gridPen());
        for (const std::int64_t index : cells) {
            const std::int64_t key = keys[static_cast<std::size_t>(index)];
            if (key != kLavaKey)
                drawLandCell(p, g, hexToPixel(g.board.cellAt(index)), key);
        }
    }

    void build(Tile &t, int tx, int ty, const HexaGame &g)
    {
        if (t.image.isNull())
            t.image = QImage(tileSize + 2 * apron, tileSize + 2 * apron, QImage::Format_ARGB32_Premultiplied);
        QPainter tp(&t.image);
        tp.setRenderHint(QPainter::Antialiasing);
        tp.fillRect(t.image.rect(), QColor::fromRgba(boardcolor::kVoid));
        tp.setTransform(tileTransform(tx, ty));
        tp.fillRect(g.bounds(), QColor::fromRgba(boardcolor::kBoard));
        const double side = tileSize + 2 * apron;
        const QRectF world((tx * tileSize - apron) / scale, (ty * tileSize - apron) / scale, side / scale, side / scale);
        const CellRange range = visibleCells(world, g.bounds(), g.board.cols, g.board.rows);
        std::vector<std::int64_t> cells;
        if (!range.empty()) {
            cells.reserve(static_cast<std::size_t>((range.rowMax - range.rowMin + 1) * (range.colMax - range.colMin + 1)));
            for (std::int64_t row = range.rowMin; row <= range.rowMax; ++row)
                for (std::int64_t col = range.colMin; col <= range.colMax; ++col)
                    cells.push_back(col + row * g.board.cols);
        }
        drawLandCells(tp, g, cells);
        t.dirty.clear();
        t.built = true;
        t.landChanged = true;
    }

    // Repaints the pixels around the changed cells: inside their rectangles the board is laid
    // anew and every cell that reaches into them (a changed cell or a neighbour) is drawn again
    // in row-major order, so the pixels come out exactly as in a full drawing.
    void repair(Tile &t, int tx, int ty, const HexaGame &g)
    {
        std::vector<std::int64_t> cells;
        cells.reserve(t.dirty.size() * 7);
        QRegion region;
        for (const std::int64_t index : t.dirty) {
            region += cellRect(g, index).translated(-tx * tileSize + apron, -ty * tileSize + apron);
            const Hex h = g.board.cellAt(index);
            cells.push_back(index);
            for (const Hex step : kNeighbourSteps) {
                const std::int64_t n = g.board.cellIndex(h + step);
                if (n >= 0)
                    cells.push_back(n);
            }
        }
        std::sort(cells.begin(), cells.end());
        cells.erase(std::unique(cells.begin(), cells.end()), cells.end());
        constexpr std::size_t kRebuildAbove = 160; // about two thirds of a tile's cells at scale 1
        if (cells.size() > kRebuildAbove) {
            build(t, tx, ty, g);
            return;
        }
        QPainter tp(&t.image);
        tp.setRenderHint(QPainter::Antialiasing);
        tp.setClipRegion(region);
        tp.fillRect(region.boundingRect(), QColor::fromRgba(boardcolor::kVoid));
        tp.setTransform(tileTransform(tx, ty));
        tp.fillRect(g.bounds(), QColor::fromRgba(boardcolor::kBoard));
        drawLandCells(tp, g, cells);
        t.dirty.clear();
        t.landChanged = true;
    }

    Tile &ready(int tx, int ty, const HexaGame &g)
    {
        Tile &t = tiles[tileKey(tx, ty)];
        if (!t.built)
            build(t, tx, ty, g);
        else if (!t.dirty.empty())
            repair(t, tx, ty, g);
        t.lastUsed = frame;
        return t;
    }

    // Blits the tiles under the view. `origin` is the device position of the world origin (whole
    // pixels), `deviceView` the target's visible device rectangle.
    void draw(QPainter &p, const HexaGame &g, const Frame &f, QPoint origin, QRect deviceView)
    {
        ++frame;
        const QRect view = deviceView.translated(-origin);
        const QRect boardArea = boardRect(g);
        if (!boardArea.contains(view))
            p.fillRect(f.view, QColor::fromRgba(boardcolor::kVoid));
        const QRect need = view & boardArea;
        if (need.isEmpty())
            return;
        const int tx0 = floorDiv(need.left(), tileSize);
        const int tx1 = floorDiv(need.right(), tileSize);
        const int ty0 = floorDiv(need.top(), tileSize);
        const int ty1 = floorDiv(need.bottom(), tileSize);

        // Lava in view, sorted into the tiles it reaches (row-major within each).
        std::unordered_map<std::int64_t, std::vector<LavaCell>> lava;
        std::size_t lavaCount = 0;
        if (f.lavaOn) {
            for (const LavaCell &c : visibleLava(g, f)) {
                const QRect &r = c.shape->rect;
                for (int ty = floorDiv(r.top(), tileSize); ty <= floorDiv(r.bottom(), tileSize); ++ty)
                    for (int tx = floorDiv(r.left(), tileSize); tx <= floorDiv(r.right(), tileSize); ++tx)
                        lava[tileKey(tx, ty)].push_back(c);
                ++lavaCount;
            }
        }
        static const std::vector<LavaCell> kNoLava;
        struct Job {
            Tile *tile = nullptr;
            int tx = 0;
            int ty = 0;
            const std::vector<LavaCell> *lava = nullptr;
            const QImage *picture = nullptr;
        };
        std::vector<Job> jobs;
        for (int ty = ty0; ty <= ty1; ++ty)
            for (int tx = tx0; tx <= tx1; ++tx) {
                const auto bucket = lava.find(tileKey(tx, ty));
                jobs.push_back({&ready(tx, ty, g), tx, ty, bucket == lava.end() ? &kNoLava : &bucket->second});
            }
        const auto lay = [&](std::size_t from, std::size_t to) {
            for (std::size_t i = from; i < to; ++i)
                jobs[i].picture = &withLava(*jobs[i].tile, jobs[i].tx, jobs[i].ty, *jobs[i].lava);
        };
        if (lavaCount > 0 && jobs.size() > 1) {
            // Tiles are laid independently: half of them on a pool thread while this one does the
            // other half.
            QSemaphore done;
            const std::size_t half = jobs.size() / 2;
            QThreadPool::globalInstance()->start([&] {
                lay(half, jobs.size());
                done.release();
            });
            lay(0, half);
            done.acquire();
        } else {
            lay(0, jobs.size());
        }
        p.save();
        p.resetTransform();
        p.setWorldTransform(p.deviceTransform().inverted());
        p.setCompositionMode(QPainter::CompositionMode_Source); // tiles are opaque: a plain copy
        for (const Job &job : jobs)
            p.drawImage(QPoint(job.tx * tileSize + origin.x(), job.ty * tileSize + origin.y()), *job.picture,
                        QRect(apron, apron, tileSize, tileSize));
        p.restore();
        pruneLavaShapes(lavaCount);

        prefetch(g, boardArea, tx0 - 1, tx1 + 1, ty0 - 1, ty1 + 1);
        const std::size_t visible = static_cast<std::size_t>((tx1 - tx0 + 1) * (ty1 - ty0 + 1));
        evict(visible + static_cast<std::size_t>(2 * (tx1 - tx0 + ty1 - ty0) + 8) + 8);
    }

    std::vector<LavaCell> visibleLava(const HexaGame &g, const Frame &f)
    {
        std::vector<LavaCell> out;
        const CellRange &r = f.cells;
        for (std::int64_t row = r.rowMin; row <= r.rowMax; ++row)
            for (std::int64_t col = r.colMin; col <= r.colMax; ++col) {
                const std::int64_t index = col + row * g.board.cols;
                if (keys[static_cast<std::size_t>(index)] != kLavaKey)
                    continue;
                const Hex h = offsetToAxial(col, row);
                const LavaLook look = lavaLook(h, f.tms);
                auto it = lavaShapes.find(index);
                if (it == lavaShapes.end())
                    it = lavaShapes.emplace(index, makeLavaShape(h, cellRect(g, index), scale, look.core)).first;
                it->second.lastUsed = frame;
                out.push_back({index, &it->second, look.f});
            }
        return out;
    }

    // The tile's picture for this frame: its land with this frame's lava laid in. Lava is laid by
    // hand rather than drawn: hundreds of small QPainter fills per frame cost more than the whole
    // frame may. Solid stretches are simply overwritten; for the pixels that blend with what lies
    // under them, the first frame after the land or the lava changed copies the land and notes
    // what lay under each of them, and the frames after lay the lava over those notes. The work
    // goes row by row down the tile, so memory is walked in order.
    const QImage &withLava(Tile &t, int tx, int ty, const std::vector<LavaCell> &lava)
    {
        const QRect shownArea(tx * tileSize, ty * tileSize, tileSize, tileSize);
        std::vector<std::int64_t> cells;
        std::vector<std::pair<const LavaShape *, LavaColours>> now;
        int top = shownArea.bottom() + 1;
        int bottom = shownArea.top() - 1;
        for (const LavaCell &c : lava) {
            if (!c.shape->rect.intersects(shownArea))
                continue;
            cells.push_back(c.index);
            now.emplace_back(c.shape, LavaColours(c.f));
            top = std::min(top, c.shape->rect.top());
            bottom = std::max(bottom, c.shape->rect.bottom());
        }
        if (cells.empty()) {
            t.laid.clear();
            return t.image;
        }
        top = std::max(top, shownArea.top());
        bottom = std::min(bottom, shownArea.bottom());

        const bool replay = !t.landChanged && !t.shown.isNull() && cells == t.laid;
        if (!replay) {
            t.shown = t.image.copy();
            t.landChanged = false;
            t.laid = std::move(cells);
            t.under.clear();
            t.firstVisit.clear();
        }
        const QPoint imageOrigin(tx * tileSize - apron, ty * tileSize - apron);
        const qsizetype line = t.shown.bytesPerLine();
        uchar *shownBits = t.shown.bits();
        const int x0 = shownArea.left();
        const int x1 = shownArea.right() + 1;
        std::vector<std::uint8_t> touched(replay ? 0 : static_cast<std::size_t>(tileSize));
        std::size_t visit = 0;
        // Shapes are in row-major order of their cells, so the ones covering a pixel row form a
        // window that only moves forward.
        std::size_t first = 0;
        for (int y = top; y <= bottom; ++y) {
            auto *row = reinterpret_cast<QRgb *>(shownBits + (y - imageOrigin.y()) * line) - imageOrigin.x();
            if (!replay)
                std::fill(touched.begin(), touched.end(), 0);
            while (first < now.size() && now[first].first->rect.bottom() < y)
                ++first;
            for (std::size_t i = first; i < now.size() && now[i].first->rect.top() <= y; ++i) {
                if (now[i].first->rect.bottom() < y)
                    continue;
                if (replay) {
                    layLavaRow(
                        row, *now[i].first, y, x0, x1, now[i].second,
                        [&](int x) {
                            const std::size_t k = visit++;
                            return t.firstVisit[k] ? t.under[k] : row[x];
                        },
                        [](int, int) {});
                } else {
                    layLavaRow(
                        row, *now[i].first, y, x0, x1, now[i].second,
                        [&](int x) {
                            t.under.push_back(row[x]);
                            t.firstVisit.push_back(touched[static_cast<std::size_t>(x - x0)] ? 0 : 1);
                            return row[x];
                        },
                        [&](int from, int to) {
                            std::fill(touched.begin() + (from - x0), touched.begin() + (to - x0), 1);
                        });
                }
            }
        }
        return t.shown;
    }

    void pruneLavaShapes(std::size_t inView)
    {
        if (lavaShapes.size() <= 2 * inView + 256)
            return;
        std::erase_if(lavaShapes, [this](const auto &entry) { return entry.second.lastUsed + 120 < frame; });
    }

    // Draws `shape` (a picture around the origin reaching at most `radius` board pixels from it)
    // centred on `at`, from a copy made at the nearest quarter-pixel place. `p` maps board
    // pixels to device pixels with `scale` and no rotation.
    void drawShape(QPainter &p, double scale, QPointF at, const QString &key, double radius,
                   const std::function<void(QPainter &)> &shape)
    {
        const QPointF d = p.deviceTransform().map(at);
        int ix = static_cast<int>(std::floor(d.x()));
        int iy = static_cast<int>(std::floor(d.y()));
        int qx = static_cast<int>(std::lround((d.x() - ix) * 4));
        int qy = static_cast<int>(std::lround((d.y() - iy) * 4));
        if (qx == 4) {
            qx = 0;
            ++ix;
        }
        if (qy == 4) {
            qy = 0;
            ++iy;
        }
        const int reach = static_cast<int>(std::ceil(radius * scale)) + 2;
        if (scale != spriteScale) {
            sprites.clear();
            shapes.clear();
            spriteScale = scale;
        }
        const QString name = key + QLatin1Char('@') + QString::number(qx) + QLatin1Char(',') + QString::number(qy);
        auto it = shapes.find(name);
        if (it == shapes.end()) {
            QImage image(2 * reach + 1, 2 * reach + 1, QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::transparent);
            QPainter sp(&image);
            sp.setRenderHint(QPainter::Antialiasing);
            sp.translate(reach + qx / 4.0, reach + qy / 4.0);
            sp.scale(scale, scale);
            shape(sp);
            sp.end();
            it = shapes.insert(name, image);
        }
        p.save();
        p.resetTransform();
        p.setWorldTransform(p.deviceTransform().inverted());
        p.drawImage(QPoint(ix - reach, iy - reach), *it);
        p.restore();
    }

    void buildBorder(const HexaGame &g)
    {
        border.clear();
        const QRectF b = g.bounds();
        const QRectF outer = b.adjusted(-5, -5, 5, 5);
        const QRectF inner = b.adjusted(5, 5, -5, -5);
        const int x0 = static_cast<int>(std::floor(outer.left() * scale)) - 1;
        const int y0 = static_cast<int>(std::floor(outer.top() * scale)) - 1;
        const int x1 = static_cast<int>(std::ceil(outer.right() * scale)) + 1;
        const int y1 = static_cast<int>(std::ceil(outer.bottom() * scale)) + 1;
        // Pixels wholly inside the inner edge, with one to spare, are never touched.
        const int ix0 = static_cast<int>(std::ceil(inner.left() * scale)) + 1;
        const int iy0 = static_cast<int>(std::ceil(inner.top() * scale)) + 1;
        const int ix1 = static_cast<int>(std::floor(inner.right() * scale)) - 1;
        const int iy1 = static_cast<int>(std::floor(inner.bottom() * scale)) - 1;
        std::vector<QRect> rects;
        if (ix1 <= ix0 || iy1 <= iy0) {
            rects.push_back(QRect(QPoint(x0, y0), QPoint(x1 - 1, y1 - 1)));
        } else {
            rects.push_back(QRect(QPoint(x0, y0), QPoint(x1 - 1, iy0 - 1)));
            rects.push_back(QRect(QPoint(x0, iy1), QPoint(x1 - 1, y1 - 1)));
            rects.push_back(QRect(QPoint(x0, iy0), QPoint(ix0 - 1, iy1 - 1)));
            rects.push_back(QRect(QPoint(ix1, iy0), QPoint(x1 - 1, iy1 - 1)));
        }
        for (const QRect &r : rects) {
            Strip strip{r, QImage(r.size(), QImage::Format_ARGB32_Premultiplied)};
            strip.image.fill(Qt::transparent);
            QPainter sp(&strip.image);
            sp.setRenderHint(QPainter::Antialiasing);
            sp.setTransform(QTransform(scale, 0, 0, scale, -r.x(), -r.y()));
            fillBorder(sp, b, QRectF());
            sp.end();
            border.push_back(std::move(strip));
        }
    }

    void drawBorder(QPainter &p, QPoint origin, QRect deviceView) const
    {
        const QRect view = deviceView.translated(-origin);
        p.save();
        p.resetTransform();
        p.setWorldTransform(p.deviceTransform().inverted());
        for (const Strip &strip : border) {
            const QRect r = strip.rect & view;
            if (!r.isEmpty())
                p.drawImage(r.topLeft() + origin, strip.image, r.translated(-strip.rect.topLeft()));
        }
        p.restore();
    }

    // Readies at most one tile of the ring around the view per frame, so that a moving camera
    // finds its next tiles drawn.
    void prefetch(const HexaGame &g, QRect boardArea, int tx0, int tx1, int ty0, int ty1)
    {
        for (int ty = ty0; ty <= ty1; ++ty)
            for (int tx = tx0; tx <= tx1; ++tx) {
                if (ty != ty0 && ty != ty1 && tx != tx0 && tx != tx1)
                    continue;
                const QRect area(tx * tileSize, ty * tileSize, tileSize, tileSize);
                if (!area.intersects(boardArea))
                    continue;
                const auto it = tiles.find(tileKey(tx, ty));
                if (it != tiles.end() && it->second.built && it->second.dirty.empty()) {
                    it->second.lastUsed = frame;
                    continue;
                }
                ready(tx, ty, g);
                return;
            }
    }

    void evict(std::size_t keep)
    {
        if (tiles.size() <= keep)
            return;
        std::vector<std::pair<std::uint64_t, std::int64_t>> byAge;
        byAge.reserve(tiles.size());
        for (const auto &[key, tile] : tiles)
            byAge.emplace_back(tile.lastUsed, key);
        std::sort(byAge.begin(), byAge.end());
        for (std::size_t i = 0; i + keep < byAge.size(); ++i)
            tiles.erase(byAge[i].second);
    }

    const TextSprite &sprite(const QString &key, double s, const std::function<TextSprite()> &make)
    {
        if (s != spriteScale) {
            sprites.clear();
            shapes.clear();
            spriteScale = s;
        }
        auto it = sprites.find(key);
        if (it == sprites.end())
            it = sprites.insert(key, make());
        return *it;
    }
};

// ---------------------------------------------------------------------------------------------

HexBoardPainter::HexBoardPainter(const HexaGame &game, const BoardView &view)
    : m_game(game)
    , m_view(view)
    , m_clock([] { return QDateTime::currentMSecsSinceEpoch(); })
    , m_caches(std::make_unique<Caches>())
{
}

HexBoardPainter::~HexBoardPainter() = default;

QPointF HexBoardPainter::hexCenter(Hex h) const { return hexToPixel(h); }

QPainterPath HexBoardPainter::smoothPath(const std::vector<QPointF> &points) { return tessalor::smoothPath(points); }

void HexBoardPainter::drawCrown(QPainter &p, QPointF centre, double halfWidth)
{
    tessalor::drawCrown(p, centre, halfWidth);
}

std::vector<RankEntry> HexBoardPainter::ranking() const
{
    std::vector<RankEntry> out;
    out.reserve(m_game.players.size());
    for (const Player &pl : m_game.players)
        out.push_back({&pl, m_game.board.countTerritory(pl.id)});
    std::stable_sort(out.begin(), out.end(),
                     [](const RankEntry &a, const RankEntry &b) { return a.territory > b.territory; });
    return out;
}

void HexBoardPainter::drawBorder(QPainter &p, QRectF rect) const
{
    drawBorder(p, rect, QRectF());
}

void HexBoardPainter::drawBorder(QPainter &p, QRectF rect, QRectF visible) const
{
    fillBorder(p, rect, visible);
}

void HexBoardPainter::paint(QPainter &p, QSizeF size)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);

    // The camera goes on whole device pixels so that the cached tiles line up with what drawing
    // every cell would give; moving objects keep their sub-pixel positions relative to the board.
    const QTransform base = p.deviceTransform();
    const bool axisAligned = base.type() <= QTransform::TxScale && base.m11() > 0 && base.m11() == base.m22();
    QPointF offset = m_view.offset();
    QPoint origin;
    if (axisAligned) {
        const QPointF d = base.map(offset);
        origin = QPoint(static_cast<int>(std::lround(d.x())), static_cast<int>(std::lround(d.y())));
        offset = base.inverted().map(QPointF(origin));
    }
    p.translate(offset);

    Frame f;
    f.view = QRectF(-offset.x(), -offset.y(), size.width(), size.height());
    f.bounds = m_game.bounds();
    f.cull = f.view.adjusted(-4 * S, -4 * S, 4 * S, 4 * S);
    f.cells = visibleCells(f.view, f.bounds, m_game.board.cols, m_game.board.rows);
    f.lavaOn = lavaShown(m_game);
    f.tms = m_clock();
    f.human = m_game.human();
    f.aligned = axisAligned;
    f.scale = base.m11();
    f.origin = origin;
    f.deviceView = base.mapRect(QRectF(QPointF(0, 0), size)).toAlignedRect();

    if (m_cacheEnabled && axisAligned) {
        m_caches->sync(m_game, f.scale);
        m_caches->draw(p, m_game, f, origin, f.deviceView);
    } else {
        drawCellsDirect(p, f);
    }

    if (!m_game.hillCells.empty())
        paintHill(p, m_game.hillCells, [](Hex h) { return hexToPixel(h); }, S);
    drawBoosters(p, f);
    drawMines(p, f);
    drawExplosions(p, f);
    if (m_game.mode() == GameMode::captureFlag)
        drawFlags(p, f);
    drawTails(p, f);
    drawHeads(p, f);
    if (axisAligned) {
        m_caches->sync(m_game, f.scale);
        m_caches->drawBorder(p, origin, f.deviceView);
    } else {
        drawBorder(p, f.bounds, f.view);
    }
    p.restore();
}

void HexBoardPainter::drawCellsDirect(QPainter &p, const Frame &f) const
{
    p.fillRect(f.view, QColor::fromRgba(boardcolor::kVoid));
    p.fillRect(f.bounds, QColor::fromRgba(boardcolor::kBoard));
    drawCellRange(p, m_game, f.cells, f.lavaOn, f.tms);
}

void HexBoardPainter::drawBoosters(QPainter &p, const Frame &f)
{
    if (m_game.boosters.empty())
        return;
    const double scale = p.deviceTransform().m11();
    const TextSprite &bolt = m_caches->sprite(QStringLiteral("bolt"), scale, [scale] {
        QFont font;
        font.setFamilies({QStringLiteral("DejaVu Sans"), QStringLiteral("Noto Color Emoji")});
        return makeTextSprite(QStringLiteral("⚡"), font, 0.9 * S, QColor(0, 0, 0, 222), 0.0, scale);
    });
    p.setPen(Qt::NoPen);
    p.setBrush(QColor::fromRgba(boardcolor::kBooster));
    const auto pill = [](QPainter &sp) {
        sp.setPen(Qt::NoPen);
        sp.setBrush(QColor::fromRgba(boardcolor::kBooster));
        drawHex(sp, QPointF(), 0.82 * S);
    };
    for (const Booster &b : m_game.boosters) {
        const QPointF c = hexToPixel(b.cell);
        if (!f.cull.contains(c))
            continue;
        if (f.aligned)
            m_caches->drawShape(p, scale, c, QStringLiteral("pill"), 0.82 * S, pill);
        else
            drawHex(p, c, 0.82 * S);
        const QPointF topLeft = c - QPointF(bolt.box.width() / 2, bolt.box.height() / 2);
        blitImage(p, topLeft - QPointF(bolt.margin, bolt.margin), bolt.image);
    }
}

void HexBoardPainter::drawMines(QPainter &p, const Frame &f) const
{
    for (const Landmine &mine : m_game.mines) {
        const std::optional<double> alpha = mineOpacity(m_game, mine);
        if (!alpha || *alpha <= 0)
            continue;
        const QPointF c = hexToPixel(mine.cell);
        if (!f.cull.contains(c))
            continue;
        if (*alpha >= 1.0) {
            drawMine(p, c, S);
            continue;
        }
        // A faded mine is drawn whole into a layer that is then laid down at the mine's opacity,
        // so its overlapping shapes do not show through one another.
        const QTransform dt = p.deviceTransform();
        const QRect area = dt.mapRect(QRectF(c - QPointF(1.8 * S, 1.8 * S), QSizeF(3.6 * S, 3.6 * S))).toAlignedRect();
        QImage layer(area.size(), QImage::Format_ARGB32_Premultiplied);
        layer.fill(Qt::transparent);
        {
            QPainter lp(&layer);
            lp.setRenderHint(QPainter::Antialiasing);
            lp.setTransform(dt * QTransform::fromTranslate(-area.x(), -area.y()));
            drawMine(lp, c, S);
        }
        p.save();
        p.resetTransform();
        p.setWorldTransform(p.deviceTransform().inverted());
        p.setOpacity(*alpha);
        p.drawImage(area.topLeft(), layer);
        p.restore();
    }
}

void HexBoardPainter::drawExplosions(QPainter &p, const Frame &f) const
{
    for (const Explosion &e : m_game.explosions) {
        const QPointF c = hexToPixel(e.cell);
        if (f.cull.contains(c))
            drawExplosion(p, c, std::clamp(e.age / kExplosionLifetime, 0.0, 1.0), S);
    }
}

void HexBoardPainter::drawFlags(QPainter &p, const Frame &f) const
{
    p.save();
    for (const Player &pl : m_game.players) {
        if (pl.eliminated)
            continue;
        const QPointF c = hexToPixel(pl.flagCell);
        if (!f.cull.contains(c))
            continue;
        const QPointF top = c - QPointF(0, 1.6 * S);
        p.setPen(outlinePen(Qt::white, 2));
        p.drawLine(c, top);
        const QPointF pennant[] = {top, top + QPointF(1.1 * S, 0.45 * S), top + QPointF(0, 0.9 * S)};
        p.setBrush(QColor::fromRgba(pl.color));
        p.setPen(outlinePen(Qt::white, 1));
        p.drawPolygon(pennant, 3);
    }
    p.restore();
}

void HexBoardPainter::drawTails(QPainter &p, const Frame &f)
{
    for (const Player &pl : m_game.players) {
        if (!pl.alive || pl.trail.empty()) {
            m_caches->tails.erase(pl.id);
            continue;
        }
        if (!TailLayers::mayShow(pl, f.view))
            continue;
        if (f.aligned)
            m_caches->tails[pl.id].paint(p, pl, f.scale, f.origin, f.deviceView);
        else
            drawTailStrokes(p, pl, f);
    }
}

// A tail stroked straight onto a rotated or sheared painter, where the kept layers do not fit.
void HexBoardPainter::drawTailStrokes(QPainter &p, const Player &pl, const Frame &f) const
{
    p.save();
    const QColor colour = QColor::fromRgba(pl.color);
    QPainterPath cells;
    cells.setFillRule(Qt::WindingFill); // a cell crossed twice is still one cell
    std::vector<QPointF> points;
    points.reserve(pl.trail.size() + 1);
    for (const Hex h : pl.trail) {
        const QPointF c = hexToPixel(h);
        points.push_back(c);
        if (f.cull.contains(c))
            addHex(cells, c, 0.95 * S);
    }
    points.push_back(pl.position);
    p.setPen(Qt::NoPen);
    p.setBrush(withOpacity(towardsWhite(colour, 0.15), 0.34));
    p.drawPath(cells);
    const QPainterPath path = tessalor::smoothPath(points);
    strokeGlow(p, path, withOpacity(colour, 0.3), 1.55 * S, 0.45 * S);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(towardsWhite(colour, 0.18), 0.95 * S, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(path);
    p.setPen(QPen(withOpacity(towardsWhite(colour, 0.55), 0.6), 0.32 * S, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(path);
    p.restore();
}

void HexBoardPainter::drawHeads(QPainter &p, const Frame &f)
{
    const std::vector<RankEntry> ranks = ranking();
    const std::int64_t leader = ranks.empty() ? -1 : ranks.front().player->id;
    const double scale = p.deviceTransform().m11();
    p.save();
    p.setPen(Qt::NoPen);
    for (const Player &pl : m_game.players) {
        if (!pl.alive)
            continue;
        const QPointF at = pl.position;
        // Names can be wider than the cull margin; give heads more room.
        if (!f.cull.adjusted(-4 * S, -4 * S, 4 * S, 4 * S).contains(at))
            continue;
        const auto head = [colour = QColor::fromRgba(pl.color)](QPainter &hp) {
            hp.setPen(Qt::NoPen);
            hp.setBrush(withOpacity(Qt::white, 0.92));
            drawHex(hp, QPointF(), 0.72 * S);
            hp.setBrush(colour);
            drawHex(hp, QPointF(), 0.62 * S);
            hp.setBrush(Qt::white);
            hp.drawEllipse(QPointF(), 0.26 * S, 0.26 * S);
        };
        if (f.aligned) {
            m_caches->drawShape(p, scale, at, QStringLiteral("head%1").arg(pl.color, 8, 16), 0.72 * S, head);
        } else {
            p.save();
            p.translate(at);
            head(p);
            p.restore();
        }
        if (pl.id == leader)
            tessalor::drawCrown(p, at - QPointF(0, 0.9 * S), 0.5 * S);

        const bool labelled = f.human != nullptr
                              && (&pl == f.human || QLineF(at, f.human->position).length() <= 10 * S);
        if (labelled && !pl.name.isEmpty()) {
            const TextSprite &label = m_caches->sprite(QStringLiteral("name:") + pl.name, scale, [&] {
                QFont font;
                font.setWeight(QFont::Bold);
                return makeTextSprite(pl.name, font, 0.45 * S, Qt::white, kLabelShadowSigma, scale);
            });
            const QPointF topLeft(at.x() - label.box.width() / 2, at.y() - 1.35 * S);
            blitImage(p, topLeft - QPointF(label.margin, label.margin), label.image);
            p.setPen(Qt::NoPen);
        }
    }
    p.restore();
}

} // namespace tessalor
