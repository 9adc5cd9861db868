#include "app/paint/menu_background.h"

#include "app/paint/player_palette.h"
#include "app/paint/soft_shapes.h"

#include <QPainter>
#include <QRadialGradient>
#include <QPaintEvent>
#include <QShowEvent>
#include <QThreadPool>
#include <QWindow>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <memory>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tessalor {

namespace {

constexpr double kTwoPi = 2 * M_PI;
// The territories' and the avatars' colours are player palette entries, so the menu follows the
// colour scheme (0xFFFF5252, 0xFF42A5F5, 0xFF66BB6A, … in the standard one).
constexpr std::array<std::int64_t, 7> kTerritoryColors{0, 1, 3, 4, 2, 6, 5};

QColor lerp(QRgb a, QRgb b, double t)
{
    // Clamped so that a fraction outside 0 to 1 yields an end colour instead of channel values
    // outside 0 to 255.
    t = std::clamp(t, 0.0, 1.0);
    auto mix = [t](int x, int y) { return int(std::lround(x + (y - x) * t)); };
    return QColor(mix(qRed(a), qRed(b)), mix(qGreen(a), qGreen(b)), mix(qBlue(a), qBlue(b)),
                  mix(qAlpha(a), qAlpha(b)));
}

// A moving part dimmed by the shades above it: for additive drawing the alpha carries the light,
// for normal drawing the colour does.
QColor shaded(QColor c, double transmission, bool additive)
{
    if (additive) {
        c.setAlphaF(std::clamp(c.alphaF() * transmission, 0.0, 1.0));
        return c;
    }
    return QColor::fromRgbF(float(c.redF() * transmission), float(c.greenF() * transmission),
                            float(c.blueF() * transmission), c.alphaF());
}

// The comet's ember colour ramp.
QColor emberColor(double q)
{
    if (q < 0.4)
        return lerp(0xFF6D0000, 0xFFFF3D00, q / 0.4);
    // Each branch rescales its own slice of q to 0..1. For example, q = 0.6 gives (0.6 - 0.4) /
    // 0.4 = 0.5, halfway between the orange and the yellow.
    if (q < 0.8)
        return lerp(0xFFFF3D00, 0xFFFFC400, (q - 0.4) / 0.4);
    return lerp(0xFFFFC400, 0xFFFFFDE7, (q - 0.8) / 0.2);
}

// Linear interpolation between neighbouring stops, giving the shade's opacity at a relative
// height. At y = 0.14, halfway to the second stop, the result is the mean of 0xF2 and 0x66, 172 /
// 255 or about 0.67.
double shadeAlpha(double y)
{
    // Top shade stops: (0, F2) (0.28, 66) (0.52, 00) (1.0, 99).
    static constexpr std::array<std::pair<double, double>, 4> stops{
        {{0.0, 0xF2 / 255.0}, {0.28, 0x66 / 255.0}, {0.52, 0.0}, {1.0, 0x99 / 255.0}}};
    y = std::clamp(y, 0.0, 1.0);
    for (std::size_t i = 1; i < stops.size(); ++i) {
        if (y <= stops[i].first) {
            const double f = (y - stops[i - 1].first) / (stops[i].first - stops[i - 1].first);
            return stops[i - 1].second + (stops[i].second - stops[i - 1].second) * f;
        }
    }
    return stops.back().second;
}

// A filled pointy-top hexagon of circumradius `r` about the origin of `local` (local coordinates →
// the painter's), drawn as a polygon with its corners mapped here: moving parts draw dozens a frame, and a polygon in device
// coordinates needs no path built, no transform set and nothing converted each time.
void fillHex(QPainter &p, const QTransform &local, double r, const QColor &color)
{
    static const std::array<QPointF, 6> unit = [] {
        std::array<QPointF, 6> corners;
        for (int i = 0; i < 6; ++i) {
            const double a = (60.0 * i - 90.0) * M_PI / 180.0;
            corners[static_cast<std::size_t>(i)] = QPointF(std::cos(a), std::sin(a));
        }
        return corners;
    }();
    std::array<QPointF, 6> corners;
    for (std::size_t i = 0; i < 6; ++i)
        corners[i] = local.map(unit[i] * r);
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawPolygon(corners.data(), 6);
}


// --- the glow layer scaled up ----------------------------------------------------------------
//
// The glow layer is a quarter-resolution image that is scaled up with bilinear filtering and
// added to the frame. Done by hand because the scale is always four: target pixel X samples the
// layer at (2X - 3) / 8, so every target pixel falls between two layer pixels at a weight of 1, 3,
// 5 or 7 eighths, and the four target pixels 4k+2 .. 4k+5 share the same two layer pixels k and
// k+1. Rows are blended first (into eighths, kept in 16 bits), then columns, then the light is
// added with saturation.

// Where target pixel `x` samples the layer: the lower layer pixel and the weight (in eighths) of
// the upper one.
struct GlowTap {
    int low;
    int weight;
};

GlowTap glowTap(int x)
{
    const int eighths = 2 * x - 3;
    const int low = eighths >= 0 ? eighths / 8 : -((7 - eighths) / 8);
    return {low, eighths - 8 * low};
}

// One target pixel from two row-blended layer pixels (16-bit channels in eighths).
QRgb addGlowPixel(QRgb dest, const std::uint16_t *a, const std::uint16_t *b, int weight)
{
    int channel[4];
    for (int c = 0; c < 4; ++c) {
        const int v = (a[c] * (8 - weight) + b[c] * weight + 32) >> 6;
        channel[c] = v;
    }
    // Channels in memory order B, G, R, A (little endian QRgb).
    return qRgb(std::min(255, qRed(dest) + channel[2]), std::min(255, qGreen(dest) + channel[1]),
                std::min(255, qBlue(dest) + channel[0]));
}

} // namespace

void addScaledGlow(QImage &frame, const QImage &glow, const QRect &rect)
{
    static_assert(MenuBackground::kGlowScale == 4, "the taps below are those of a fourfold scale");
    const QRect r = rect & frame.rect();
    if (r.isEmpty() || glow.isNull())
        return;
    const int gw = glow.width();
    const int gh = glow.height();
    // Row-blended layer pixels first .. last, four 16-bit channels each; layer pixels beyond the
    // layer's edges repeat its border. Thread-local scratch: frames are drawn on a pool thread.
    const int first = glowTap(r.left()).low;
    const int last = glowTap(r.right()).low + 1;
    thread_local std::vector<std::uint16_t> blended;
    blended.resize(std::size_t(last - first + 1) * 4 + 8);
    std::uint16_t *base = blended.data();
    auto at = [&](int k) { return base + std::size_t(k - first) * 4; };
    // The layer pixels inside the layer, blended eight lanes (two pixels) at a time.
    const int inFirst = std::max(first, 0);
    const int inLast = std::min(last, gw - 1);

    for (int y = r.top(); y <= r.bottom(); ++y) {
        const GlowTap ty = glowTap(y);
        const auto *upper = reinterpret_cast<const std::uint8_t *>(glow.constScanLine(std::clamp(ty.low, 0, gh - 1)));
        const auto *lower = reinterpret_cast<const std::uint8_t *>(glow.constScanLine(std::clamp(ty.low + 1, 0, gh - 1)));
        std::uint16_t lit = 0;
        int k = inFirst;
#if defined(__SSE2__)
        const __m128i zero = _mm_setzero_si128();
        const __m128i wy = _mm_set1_epi16(std::int16_t(ty.weight));
        __m128i any = zero;
        for (; k + 1 <= inLast; k += 2) {
            const __m128i u = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(upper + 4 * k)), zero);
            const __m128i l = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(lower + 4 * k)), zero);
            const __m128i v = _mm_add_epi16(_mm_slli_epi16(u, 3), _mm_mullo_epi16(_mm_sub_epi16(l, u), wy));
            any = _mm_or_si128(any, v);
            _mm_storeu_si128(reinterpret_cast<__m128i *>(at(k)), v);
        }
        lit = std::uint16_t(_mm_movemask_epi8(_mm_cmpeq_epi16(any, zero)) != 0xFFFF);
#endif
        for (; k <= inLast; ++k) {
            for (int c = 0; c < 4; ++c) {
                const auto v = std::uint16_t(upper[4 * k + c] * (8 - ty.weight) + lower[4 * k + c] * ty.weight);
                at(k)[c] = v;
                lit |= v;
            }
        }
        if (!lit)
            continue;
        for (int j = first; j < inFirst; ++j)
            std::memcpy(at(j), at(inFirst), 8);
        for (int j = inLast + 1; j <= last; ++j)
            std::memcpy(at(j), at(inLast), 8);

        auto *row = reinterpret_cast<QRgb *>(frame.scanLine(y));
        int x = r.left();
#if defined(__SSE2__)
        // Four target pixels at a time where they share their two layer pixels.
        const __m128i weightLow = _mm_setr_epi16(1, 1, 1, 1, 3, 3, 3, 3);
        const __m128i weightHigh = _mm_setr_epi16(5, 5, 5, 5, 7, 7, 7, 7);
        const __m128i half = _mm_set1_epi16(32);
        const __m128i opaque = _mm_set1_epi32(int(0xFF000000u));
        for (; x <= r.right() && (x & 3) != 2; ++x) {
            const GlowTap tx = glowTap(x);
            row[x] = addGlowPixel(row[x], at(tx.low), at(tx.low + 1), tx.weight);
        }
        for (const std::uint16_t *pair = at((x - 2) / 4); x + 3 <= r.right(); x += 4, pair += 4) {
            std::uint64_t pa;
            std::uint64_t pb;
            std::memcpy(&pa, pair, 8);
            std::memcpy(&pb, pair + 4, 8);
            if ((pa | pb) == 0)
                continue;
            const __m128i a = _mm_set1_epi64x(std::int64_t(pa));
            const __m128i d = _mm_sub_epi16(_mm_set1_epi64x(std::int64_t(pb)), a);
            const __m128i a8 = _mm_add_epi16(_mm_slli_epi16(a, 3), half);
            const __m128i lo = _mm_srai_epi16(_mm_add_epi16(a8, _mm_mullo_epi16(d, weightLow)), 6);
            const __m128i hi = _mm_srai_epi16(_mm_add_epi16(a8, _mm_mullo_epi16(d, weightHigh)), 6);
            __m128i *dest = reinterpret_cast<__m128i *>(row + x);
            const __m128i sum = _mm_adds_epu8(_mm_loadu_si128(dest), _mm_packus_epi16(lo, hi));
            _mm_storeu_si128(dest, _mm_or_si128(sum, opaque));
        }
#endif
        for (; x <= r.right(); ++x) {
            const GlowTap tx = glowTap(x);
            row[x] = addGlowPixel(row[x], at(tx.low), at(tx.low + 1), tx.weight);
        }
    }
}

namespace {
// The union of `n` rectangles, merged in halves: adding a hundred rectangles to one region one by
// one rebuilds an ever larger region each time.
QRegion uniteRects(const QRect *rects, std::size_t n)
{
    if (n == 0)
        return {};
    if (n == 1)
        return QRegion(rects[0]);
    return uniteRects(rects, n / 2) | uniteRects(rects + n / 2, n - n / 2);
}

} // namespace

// The sequence depends on the seed and on how many calls came before, so adding, removing or
// reordering calls in a user of this class changes the numbers that follow.
double SceneRandom::next()
{
    // splitmix64: deterministic on every platform, unlike the standard distributions.
    std::uint64_t z = (m_state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    z ^= z >> 31;
    // Keeps the top 53 bits, as many as a double holds exactly, and scales them by 2^-53. The
    // largest result is therefore 1 - 2^-53, and 1.0 is not reached.
    return double(z >> 11) * 0x1.0p-53;
}

// --- scene ------------------------------------------------------------------------------------

QPointF Avatar::posAt(double t) const
{
    // An ellipse around the origin plus a smaller wobble. The factor 1.3 gives the vertical wobble
    // a different rate from the horizontal one, so the path does not simply repeat one loop.
    // Nothing is stored between calls, which lets the trail ask for earlier times directly.
    const double theta = speed * t + phase;
    const double k = wobbleRate * t;
    return origin + QPointF(std::cos(theta) * radiusX + std::cos(k + phase) * wobble,
                            std::sin(theta) * radiusY + std::sin(1.3 * k + phase) * wobble);
}

bool ArenaScene::ensureBuilt(QSizeF size)
{
    if (sceneSize && *sceneSize == size && floorRecorded && scheme == colourScheme())
        return false;
    sceneSize = size;
    scheme = colourScheme();
    _layout(size);
    _bakeFloor(size);
    ++m_builds;
    return true;
}

void ArenaScene::_layout(QSizeF size)
{
    const double sw = size.width();
    const double sh = size.height();
    const double shorter = std::min(sw, sh);
    SceneRandom rnd(7);
    centre = QPointF(0.5 * sw, 0.52 * sh);
    unit = 0.028 * shorter;
    const double u = unit;

    territories.clear();
    for (int i = 0; i < 7; ++i) {
        const double angle = i / 7.0 * kTwoPi + rnd.next() * 0.6;
        const double distance = (rnd.next() * 0.42 + 0.18) * shorter;
        const QPointF pos = centre + QPointF(std::cos(angle) * distance, std::sin(angle) * distance * 0.75);
        const double radius = u * (rnd.next() * 3 + 3.2);
        territories.push_back({pos, radius, displayColour(kTerritoryColors[static_cast<std::size_t>(i)])});
    }

    avatars = {
        {centre + QPointF(-2 * u, u), 5.5 * u, 3.4 * u, 0.9, 0, 1.4 * u, 2.3, displayColour(1)},
        {centre + QPointF(2.5 * u, -0.5 * u), 4.2 * u, 3 * u, -1.15, 2.1, 1.8 * u, 1.7, displayColour(3)},
        {centre + QPointF(u, 3 * u), 6.5 * u, 2.6 * u, 1.35, 4, 1.2 * u, 2.9, displayColour(4)},
        {centre + QPointF(-4 * u, -2 * u), 3.6 * u, 4.2 * u, -0.8, 1, 1.6 * u, 2.1, displayColour(6)},
    };
}

QRgb ArenaScene::territoryAt(QPointF p) const
{
    // A hash of the position, whose fractional part f lies in [0, 1). It makes the choice at the
    // rim look random while the same point gets the same answer each time.
    const double n = std::sin(0.7 * 12.9898 * p.x() + 0.7 * 78.233 * p.y()) * 43758.5453;
    const double f = n - std::floor(n);
    for (const Territory &t : territories) {
        const double d = std::hypot(p.x() - t.centre.x(), p.y() - t.centre.y());
        // The inner 82% of the radius is solid; beyond it a point belongs only if f is at most
        // 0.45, which frays the edge. With radius 100 and distance 90, f = 0.3 is kept and f = 0.6
        // is not. Where territories overlap, the first that accepts the point wins.
        if (d < t.radius && (d / t.radius <= 0.82 || f <= 0.45))
            return t.color;
    }
    return 0;
}

QPainterPath ArenaScene::hexPath(QPointF c, double r)
{
    QPainterPath path;
    for (int i = 0; i < 6; ++i) {
        // Area y grows downwards, so -90 degrees puts the first corner straight above the centre,
        // and the others follow in steps of 60 degrees.
        const double a = (60.0 * i - 90.0) * M_PI / 180.0;
        const QPointF corner = c + QPointF(r * std::cos(a), r * std::sin(a));
        if (i == 0)
            path.moveTo(corner);
        else
            path.lineTo(corner);
    }
    path.closeSubpath();
    return path;
}

void ArenaScene::_bakeFloor(QSizeF size)
{
    // For pointy-top cells of circumradius a, neighbours in a row are sqrt(3) * a apart and rows
    // are 1.5 * a apart. Both pitches are divisors below, so the scene needs sides above zero;
    // advanceFrame returns early for an empty size.
    const double a = unit;
    const double b = std::sqrt(3.0) * a;
    const int cols = int(std::ceil(size.width() / b));
    const int rows = int(std::ceil(size.height() / (1.5 * a)));

    // Starts a new recording, so the floor of an earlier size is dropped rather than drawn over.
    floor = QPicture();
    QPainter p(&floor);
    p.setRenderHint(QPainter::Antialiasing);
    // One extra cell on each side covers the borders, where shifted rows and cells centred just
    // outside would otherwise leave gaps.
    for (int i = -1; i <= rows + 1; ++i) {
        // Runs from 0 at the top to nearly 1 at the bottom, making nearer rows brighter. Row -1
        // would be negative and is clamped to 0.
        const double d = std::clamp(double(i) / (rows + 2), 0.0, 1.0);
        // Compared with != 0 because -1 % 2 is -1 in C++; testing for 1 would leave the row above
        // the first unshifted.
        const double shift = (i % 2 != 0) ? b / 2 : 0.0;
        for (int j = -1; j <= cols + 1; ++j) {
            const QPointF c(j * b + shift, i * 1.5 * a);
            // Drawn at 94% of the cell size, which leaves a thin gap between neighbours.
            const QPainterPath hex = hexPath(c, 0.94 * a);
            const QRgb t = territoryAt(c);
            if (t != 0) {
                p.fillPath(hex, withAlpha(t, 0.5 * d + 0.32));
                p.strokePath(hex, QPen(withAlpha(0xFFFFFFFF, 0.06 * d + 0.05), 1.4));
                QColor edge = lerp(t, 0xFFFFFFFF, 0.35);
                edge.setAlphaF(std::clamp(1.4 * (0.22 * d + 0.05), 0.0, 1.0));
                p.strokePath(hex, QPen(edge, 1.0));
            } else {
                p.fillPath(hex, lerp(0xFF0C121C, 0xFF1B2740, d));
                p.strokePath(hex, QPen(withAlpha(0xFF2F6BD8, 0.22 * d + 0.05), 1.0));
            }
        }
    }
    for (const Territory &t : territories)
        glow::softDisc(p, t.centre, 0.9 * t.radius, 26, withAlpha(t.color, 0.1));
    // The recording must be finished before the picture is replayed, so the flag is set only after
    // this.
    p.end();
    floorRecorded = true;
}

std::optional<double> ArenaScene::sparkCloseness(double distance, double unit)
{
    // Written as a negated comparison so that NaN is refused too, and so that a unit of 0 returns
    // here before the division. With unit 10 the limit is 26, and a distance of 13 gives 0.5.
    if (!(distance < 2.6 * unit))
        return std::nullopt;
    return std::clamp(1.0 - distance / (2.6 * unit), 0.0, 1.0);
}

QPointF ArenaScene::headAt(double s) const
{
    const QSizeF size = sceneSize.value_or(QSizeF());
    const double sw = size.width();
    const double sh = size.height();
    // Starts 12% of the width left of the scene and ends 12% right of it, so the comet enters and
    // leaves beyond the edges. Height is one slow wave plus three small ones per crossing. Values
    // slightly outside 0 to 1 work as well, and the trail and sparks use them.
    return {-0.12 * sw + 1.24 * sw * s,
            0.5 * sh + std::sin(kTwoPi * s + 0.6) * 0.16 * sh + std::sin(6 * M_PI * s) * 0.03 * sh};
}

// --- view -------------------------------------------------------------------------------------

namespace {
// The floor tilts away from the viewer: its top recedes (larger divisor), its bottom comes near.
double perspectiveSlope() { return -ArenaView::kPerspective * std::sin(ArenaView::kTilt); }
} // namespace

ArenaView::ArenaView(QSizeF area, QSizeF scene)
    : m_area(area)
    , m_scene(scene)
{
}

double ArenaView::depthAt(QPointF s) const
{
    // Equals 1 at the middle of the scene. With a scene 2400 high the slope is about -0.00111, so
    // the top edge gives 2.33 (far and small) and the bottom edge gives -0.33, behind the viewer.
    return 1.0 + perspectiveSlope() * (s.y() - m_scene.height() / 2);
}

QPointF ArenaView::map(QPointF s) const
{
    const double xr = s.x() - m_scene.width() / 2;
    const double yr = s.y() - m_scene.height() / 2;
    // This divides the result, so a point whose depth is 0 has no image and one with negative
    // depth lands mirrored. _onScreen checks the depth before it calls map for this reason.
    const double w = depthAt(s);
    return {m_area.width() / 2 + xr / w, m_area.height() / 2 + std::cos(kTilt) * yr / w};
}

QTransform ArenaView::transform() const
{
    const QTransform toCentre = QTransform::fromTranslate(-m_scene.width() / 2, -m_scene.height() / 2);
    // The third column yields the divisor 1 + slope * y, the same one depthAt computes. The two
    // must stay in agreement, or the moving parts would drift against the floor replayed through
    // this matrix.
    const QTransform project(1, 0, 0, 0, std::cos(kTilt), perspectiveSlope(), 0, 0, 1);
    const QTransform toArea = QTransform::fromTranslate(m_area.width() / 2, m_area.height() / 2);
    // Qt multiplies row vectors, so the leftmost matrix applies first: centre the scene, project
    // it, then move it to the middle of the area.
    return toCentre * project * toArea;
}

QTransform ArenaView::localAt(QPointF s) const
{
    const double a = perspectiveSlope();
    const double xr = s.x() - m_scene.width() / 2;
    const double w = depthAt(s);
    const QPointF at = map(s);
    const double c = std::cos(kTilt);
    // These are the partial derivatives of map at this point. The vertical one reduces to c / w²
    // because w - yr * a equals 1. Being affine, the matrix is accurate near the point and drifts
    // from the true perspective farther away, which suits small shapes.
    return QTransform(1 / w, 0, -xr * a / (w * w), c / (w * w), at.x(), at.y());
}

double ArenaView::transmission(QPointF q) const
{
    const double h = m_area.height();
    const double top = shadeAlpha(h > 0 ? q.y() / h : 0);
    const double radius = 1.2 * std::min(m_area.width(), h);
    const QPointF centre(m_area.width() / 2, h / 2 - 0.1 * h / 2);
    const double t = radius > 0 ? std::hypot(q.x() - centre.x(), q.y() - centre.y()) / radius : 0;
    // No darkening within 55% of the radius, then a linear rise to 0x88 / 255, about 0.53, at the
    // rim. At t = 0.775 it is half of that, about 0.27.
    const double vignette = t <= 0.55 ? 0.0 : std::min(1.0, (t - 0.55) / 0.45) * (0x88 / 255.0);
    return (1 - top) * (1 - vignette);
}

// --- background -------------------------------------------------------------------------------

MenuBackground::MenuBackground(QWidget *parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // Qt then does not clear the background first, so paintEvent has to cover the whole exposed
    // region; the opaque frame image does that.
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_clock.start();
    m_frame.setInterval(16);
    m_frame.setTimerType(Qt::PreciseTimer);
    // The timer is only connected here. showEvent starts it and hideEvent stops it, so a hidden
    // menu draws no frames.
    connect(&m_frame, &QTimer::timeout, this, &MenuBackground::_tick);
}

MenuBackground::~MenuBackground()
{
    if (m_job.valid())
        m_job.wait();
}

// Wraps to 0 after the period, at which point the animation begins again from its first frame.
double MenuBackground::time() const { return std::fmod(m_clock.elapsed() / 1000.0, kPeriodSeconds); }

void MenuBackground::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    m_frame.start();
}

void MenuBackground::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    m_frame.stop();
    _finishDrawing();
}

void MenuBackground::paintEvent(QPaintEvent *event)
{
    const double dpr = devicePixelRatioF();
    if (m_baseSize != size() || m_baseDpr != dpr || m_front.image.isNull()) {
        _finishDrawing();
        advanceFrame(size(), time(), dpr);
    }
    // Only the region Qt asks for is copied, a rectangle at a time: clipped to one rectangle the
    // copy is a plain blit, where a clip of many pieces would go through the span fillers.
    QPainter p(this);
    const double imageDpr = m_front.image.devicePixelRatio();
    for (const QRect &r : event->region()) {
        p.setClipRect(r);
        p.drawImage(QRectF(r), m_front.image,
                    QRectF(r.x() * imageDpr, r.y() * imageDpr, r.width() * imageDpr, r.height() * imageDpr));
    }
}

int MenuBackground::nextFrameDelay(qint64 now)
{
    // The 60 Hz boundary after the one nearest `now`, so a tick that comes a little early or late
    // neither doubles a frame nor skips one.
    const qint64 slot = (now * kFrameRate + 500) / 1000 + 1;
    return int((slot * 1000 + kFrameRate - 1) / kFrameRate - now);
}

void MenuBackground::_tick()
{
    m_frame.setInterval(nextFrameDelay(m_clock.elapsed()));
    // A frame still on the worker: this tick is dropped rather than queued behind it.
    if (m_job.valid() || size().isEmpty())
        return;
    // Nothing is drawn while nobody can see it (the window minimised or covered).
    const QWindow *shownIn = window()->windowHandle();
    if (!shownIn || !shownIn->isExposed())
        return;
    if (_ensureFrames(size(), devicePixelRatioF())) {
        update();
        return;
    }
    // The next frame is drawn on the worker; when it is done the window repaints only where
    // something moved, so the menu above the background is not redrawn every frame.
    _startDrawing(time(), true);
}

void MenuBackground::_startDrawing(double t, bool announce)
{
    const quint64 serial = ++m_jobSerial;
    auto done = std::make_shared<std::promise<void>>();
    m_job = done->get_future();
    QThreadPool::globalInstance()->start([this, t, serial, done, announce] {
        _drawBack(t);
        // Posted before the frame is marked done, so the widget (which waits for the frame
        // before it goes) is still there to post to.
        if (announce) {
            QMetaObject::invokeMethod(
                this,
                [this, serial] {
                    if (serial == m_jobSerial && m_job.valid())
                        _finishDrawing();
                },
                Qt::QueuedConnection);
        }
        done->set_value();
    });
}

void MenuBackground::_finishDrawing()
{
    if (!m_job.valid())
        return;
    m_job.get();
    update(_swap());
}

bool MenuBackground::_onScreen(QPointF scenePos) const
{
    // Near the viewer the floor is magnified without bound, and a part drawn around a centre
    // there would be smeared across the screen; such parts are below the screen anyway.
    if (m_view.depthAt(scenePos) < kMinDepth)
        return false;
    const QSizeF a = m_view.area();
    // The margin keeps parts whose centre is outside but whose soft edge still reaches in. For an
    // area of 1000 by 600 it is 250 on each side.
    const double margin = 0.25 * std::max(a.width(), a.height());
    return QRectF(QPointF(0, 0), a).adjusted(-margin, -margin, margin, margin).contains(m_view.map(scenePos));
}

void MenuBackground::_markDrawn(const QRectF &areaRect)
{
    m_drawnRects.push_back(areaRect.toAlignedRect().adjusted(-2, -2, 2, 2));
}

bool MenuBackground::_ensureBase(QSize size, double dpr)
{
    const bool rebuilt = m_scene.ensureBuilt(QSizeF(2.2 * size.width(), 2.4 * size.height()));
    // A change of pixel ratio alone keeps the recorded scene and renders only the image again, at
    // the new resolution.
    if (!rebuilt && m_baseSize == size && m_baseDpr == dpr && !m_base.isNull())
        return false;
    m_view = ArenaView(QSizeF(size), *m_scene.sceneSize);
    m_baseSize = size;
    m_baseDpr = dpr;
    ++m_baseBuilds;

    // Rounded up so that fractional ratios still cover the last pixels: 101 at a ratio of 1.25 is
    // 126.25 and becomes 127.
    m_base = QImage(QSize(int(std::ceil(size.width() * dpr)), int(std::ceil(size.height() * dpr))),
                    QImage::Format_RGB32); // opaque: blitting it is a plain copy
    m_base.setDevicePixelRatio(dpr);
    QPainter p(&m_base);
    p.setRenderHint(QPainter::Antialiasing);
    const double w = size.width();
    const double h = size.height();
    const double shorter = std::min(w, h);
    const QRectF area(0, 0, w, h);

    QRadialGradient sky(QPointF(w / 2, h / 2 - 0.15 * h / 2), 1.1 * shorter);
    sky.setColorAt(0, QColor::fromRgba(0xFF141D2B));
    sky.setColorAt(0.6, QColor::fromRgba(0xFF090D15));
    sky.setColorAt(1, QColor::fromRgba(0xFF05070C));
    p.fillRect(area, sky);

    p.save();
    // Set before the transform, so the rectangle is taken in area coordinates and not projected
    // with the floor.
    p.setClipRect(area);
    p.setTransform(m_view.transform());
    p.drawPicture(0, 0, m_scene.floor);
    p.restore();

    // These alphas are repeated in shadeAlpha. Change both together, or moving parts will be
    // dimmed differently from the floor beneath them.
    QLinearGradient shade(0, 0, 0, h);
    shade.setColorAt(0, QColor::fromRgba(0xF2070A12));
    shade.setColorAt(0.28, QColor::fromRgba(0x66070A12));
    shade.setColorAt(0.52, QColor::fromRgba(0x00070A12));
    shade.setColorAt(1, QColor::fromRgba(0x99060910));
    p.fillRect(area, shade);

    // Centre, radius and stops are mirrored in ArenaView::transmission and must change with it.
    QRadialGradient vignette(QPointF(w / 2, h / 2 - 0.1 * h / 2), 1.2 * shorter);
    vignette.setColorAt(0, QColor(0, 0, 0, 0));
    vignette.setColorAt(0.55, QColor(0, 0, 0, 0));
    vignette.setColorAt(1, QColor::fromRgba(0x88000000));
    p.fillRect(area, vignette);
    return true;
}

bool MenuBackground::_ensureFrames(QSize size, double dpr)
{
    const bool rebuilt = _ensureBase(size, dpr);
    if (!rebuilt && m_front.image.size() == m_base.size() && m_front.image.devicePixelRatio() == dpr)
        return false;
    for (Frame *f : {&m_front, &m_back}) {
        f->image = m_base.copy();
        f->image.setDevicePixelRatio(dpr);
        f->drawn = QRegion();
    }
    return true;
}

QRegion MenuBackground::advanceFrame(QSize size, double t, double dpr)
{
    if (size.isEmpty())
        return {};
    _finishDrawing();
    const bool rebuilt = _ensureFrames(size, dpr);
    // On the worker, as the widget's frames are drawn, so the figures of tools and benchmarks are
    // those of the menu.
    _startDrawing(t, false);
    m_job.get();
    const QRegion changed = _swap();
    return rebuilt ? QRegion(QRect(QPoint(0, 0), size)) : changed;
}

QRegion MenuBackground::_swap()
{
    const QRegion changed = m_front.drawn | m_back.drawn;
    std::swap(m_front, m_back);
    return changed;
}

void MenuBackground::_drawBack(double t)
{
    const QSize size = m_baseSize;
    const QRect area(QPoint(0, 0), size);
    QPainter p(&m_back.image);
    // Take away the moving parts this image last showed, piece by piece: plain copies.
    const double dpr = m_base.devicePixelRatio();
    for (const QRect &r : m_back.drawn)
        p.drawImage(QRectF(r), m_base, QRectF(r.x() * dpr, r.y() * dpr, r.width() * dpr, r.height() * dpr));

    const QSize glowSize((size.width() + kGlowScale - 1) / kGlowScale, (size.height() + kGlowScale - 1) / kGlowScale);
    if (m_glow.size() != glowSize)
        m_glow = QImage(glowSize, QImage::Format_ARGB32_Premultiplied);
    m_glow.fill(Qt::transparent);
    m_glowRects.clear();
    QPainter glowPainter(&m_glow);
    glowPainter.setRenderHint(QPainter::Antialiasing);
    glowPainter.setCompositionMode(QPainter::CompositionMode_Plus);
    glowPainter.scale(1.0 / kGlowScale, 1.0 / kGlowScale);
    m_glowPainter = &glowPainter;
    m_drawnRects.clear();

    p.setClipRect(area);
    p.setRenderHint(QPainter::Antialiasing);
    _paintAvatars(p, t);
    _paintBlazingTrail(p, t);
    glowPainter.end();
    m_glowPainter = nullptr;
    m_glowDirty = uniteRects(m_glowRects.data(), m_glowRects.size());
    _compositeGlow(p);
    if (p.isActive())
        p.end();

    m_back.drawn = uniteRects(m_drawnRects.data(), m_drawnRects.size()) & area;
}

void MenuBackground::renderFrame(QPainter &p, QSize size, double t, double dpr)
{
    advanceFrame(size, t, dpr);
    if (!m_front.image.isNull())
        p.drawImage(QPointF(0, 0), m_front.image);
}

void MenuBackground::_soft(QPainter &p, QPointF at, double r, double sigma, const QColor &color, bool additive)
{
    if (!_onScreen(at))
        return;
    const QTransform local = m_view.localAt(at);
    const double light = m_view.transmission(m_view.map(at));
    // The square root of the determinant is the average scale at this point. With r = 20, sigma =
    // 10 and a scale of 0.5, the extent is (20 + 26) * 0.5 = 23 area pixels, above the limit of
    // 20, so the disc goes to the glow layer.
    const double extent = (r + 2.6 * sigma) * std::sqrt(std::abs(local.determinant()));
    const double box = r + 2.6 * sigma;
    _markDrawn(local.mapRect(QRectF(-box, -box, 2 * box, 2 * box)));
    if (m_glowPainter && extent >= kGlowMinExtent) {
        // Light on a dark floor: normal and additive drawing look alike here.
        m_glowPainter->save();
        // Combined with the painter's existing scale, not replacing it; otherwise the disc would
        // land at four times its coordinates.
        m_glowPainter->setTransform(local, true);
        glow::softDisc(*m_glowPainter, {}, r, sigma, shaded(color, light, true));
        m_glowPainter->restore();
        _markGlow(local.mapRect(QRectF(-r - 2.6 * sigma, -r - 2.6 * sigma, 2 * r + 5.2 * sigma, 2 * r + 5.2 * sigma)));
        return;
    }
    const QTransform base = p.transform();
    p.setTransform(local * base);
    p.setCompositionMode(additive ? QPainter::CompositionMode_Plus : QPainter::CompositionMode_SourceOver);
    glow::softDisc(p, {}, r, sigma, shaded(color, light, additive));
    // Only the transform is put back. The composition mode stays as set above, so code that paints
    // afterwards must choose its own, as _drawHead does.
    p.setTransform(base);
}

void MenuBackground::_softStroke(const QPolygonF &path, double width, const QColor &color)
{
    if (!m_glowPainter || path.isEmpty())
        return;
    m_glowPainter->setPen(QPen(color, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    m_glowPainter->setBrush(Qt::NoBrush);
    m_glowPainter->drawPolyline(path);
    m_glowPainter->setPen(Qt::NoPen);
    // A stroke's box is mostly empty: mark it piece by piece, each as far as the round pen reaches
    // (half its width) and a pixel more for the antialiased edge.
    const double reach = width / 2 + 1;
    for (int i = 1; i < path.size(); ++i)
        _markGlow(QRectF(path[i - 1], path[i]).normalized().adjusted(-reach, -reach, reach, reach));
}

void MenuBackground::_markGlow(const QRectF &areaRect)
{
    // Whole glow pixels, so that the pieces of the region never overlap when scaled back up.
    const QRect r = areaRect.intersected(QRectF(QPointF(0, 0), m_view.area())).toAlignedRect();
    if (r.isEmpty())
        return;
    const int s = kGlowScale;
    m_glowRects.push_back(QRect(QPoint(r.left() / s, r.top() / s), QPoint(r.right() / s, r.bottom() / s)));
}

void MenuBackground::_compositeGlow(QPainter &p)
{
    if (m_glowDirty.isEmpty())
        return;
    // One scaled drawing of the whole marked box, clipped to the marked pieces: filtering
    // across the pieces' edges stays smooth, and empty corners of the box cost nothing.
    const int s = kGlowScale;
    QRegion target;
    for (const QRect &r : m_glowDirty)
        target |= QRect(r.x() * s, r.y() * s, r.width() * s, r.height() * s);
    for (const QRect &r : target)
        m_drawnRects.push_back(r);
    if (m_back.image.devicePixelRatio() == 1.0) {
        // The painter must have written everything out before the frame is changed under it.
        p.end();
        for (const QRect &r : target)
            addScaledGlow(m_back.image, m_glow, r);
        return;
    }
    const QRect source = m_glowDirty.boundingRect();
    p.save();
    p.setClipRegion(target, Qt::IntersectClip);
    p.setCompositionMode(QPainter::CompositionMode_Plus);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(QRectF(source.x() * s, source.y() * s, source.width() * s, source.height() * s), m_glow, source);
    p.restore();
}

void MenuBackground::_paintAvatars(QPainter &p, double t)
{
    const double u = m_scene.unit;
    const QTransform base = p.transform();
    for (const Avatar &a : m_scene.avatars) {
        const QColor ghost = lerp(a.color, 0xFFFFFFFF, 0.25);
        for (int n = 16; n >= 1; --n) {
            const QPointF pos = a.posAt(t - 0.05 * n);
            if (!_onScreen(pos))
                continue;
            const double f = 1.0 - n / 16.0;
            QColor c = ghost;
            c.setAlphaF(f * 0.28 + 0.05);
            // Ghosts are faint and fast: drawn without antialiasing they cost a third as much.
            p.setRenderHint(QPainter::Antialiasing, false);
            const double radius = (f * 0.32 + 0.5) * u;
            const QTransform local = m_view.localAt(pos);
            _markDrawn(local.mapRect(QRectF(-radius, -radius, 2 * radius, 2 * radius)));
            fillHex(p, local, radius, shaded(c, m_view.transmission(local.map(QPointF())), false));
        }
        p.setRenderHint(QPainter::Antialiasing, true);
        p.setTransform(base);
        _drawHead(p, a.posAt(t), a.color);
    }
    p.setTransform(base);
    for (std::size_t j = 0; j < m_scene.avatars.size(); ++j) {
        for (std::size_t k = j + 1; k < m_scene.avatars.size(); ++k) {
            const QPointF pj = m_scene.avatars[j].posAt(t);
            const QPointF pk = m_scene.avatars[k].posAt(t);
            const auto e = ArenaScene::sparkCloseness(std::hypot(pj.x() - pk.x(), pj.y() - pk.y()), u);
            if (e)
                _drawSparks(p, (pj + pk) / 2, *e, t);
        }
    }
}

void MenuBackground::_drawHead(QPainter &p, QPointF pos, QRgb color)
{
    if (!_onScreen(pos))
        return;
    const double u = m_scene.unit;
    _soft(p, pos, 1.2 * u, 10, withAlpha(color, 0.35), false);
    const QTransform base = p.transform();
    const double light = m_view.transmission(m_view.map(pos));
    const QTransform local = m_view.localAt(pos);
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    // The hexagons' corners are mapped by hand and drawn in the painter's own coordinates.
    fillHex(p, local, 0.82 * u, shaded(withAlpha(0xFFFFFFFF, 0.92), light, false));
    fillHex(p, local, 0.66 * u, shaded(QColor::fromRgba(color), light, false));
    p.setTransform(local * base);
    p.setPen(Qt::NoPen);
    p.setBrush(shaded(Qt::white, light, false));
    p.drawEllipse(QPointF(), 0.26 * u, 0.26 * u);
    p.setTransform(base);
}

void MenuBackground::_drawSparks(QPainter &p, QPointF c, double e, double t)
{
    if (!_onScreen(c))
        return;
    const double u = m_scene.unit;
    const QTransform base = p.transform();
    const double light = m_view.transmission(m_view.map(c));
    p.setTransform(m_view.localAt(c) * base);
    p.setCompositionMode(QPainter::CompositionMode_Plus);
    p.setPen(Qt::NoPen);
    p.setBrush(shaded(withAlpha(0xFFFFE082, 0.7 * e), light, true));
    // The farthest spark centre plus the spark's radius. The sine factor below ranges from 0.2 to
    // 1.0, so no spark goes farther. With e = 0.5 and u = 10 this is 19.8.
    const double reach = ((1.8 * e + 1) + 0.16 * e) * u;
    _markDrawn(m_view.localAt(c).mapRect(QRectF(-reach, -reach, 2 * reach, 2 * reach)));
    for (int i = 0; i < 7; ++i) {
        const double angle = i / 7.0 * kTwoPi + 6 * t;
        const double dist = (1.8 * e + 1) * u * (std::sin(i + 20 * t) * 0.4 + 0.6);
        p.drawEllipse(QPointF(std::cos(angle) * dist, std::sin(angle) * dist), 0.16 * u * e, 0.16 * u * e);
    }
    p.setTransform(base);
    _soft(p, c, (e + 0.5) * u, 0.7 * u, withAlpha(0xFFFFFFFF, 0.5 * e), false);
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
}

void MenuBackground::_paintBlazingTrail(QPainter &p, double t)
{
    const double u = m_scene.unit;
    const double s0 = std::fmod(t, 7.0) / 7.0;
    const QRectF visible = QRectF(QPointF(0, 0), m_view.area()).adjusted(-5 * u, -5 * u, 5 * u, 5 * u);
    auto inView = [&](QPointF s) { return _onScreen(s) && visible.contains(m_view.map(s)); };

    // 1. Embers, oldest first.
    for (int n = 26; n >= 0; --n) {
        const double s = s0 - 0.012 * n;
        if (s < -0.05)
            continue;
        const QPointF at = m_scene.headAt(s);
        if (!inView(at))
            continue;
        const double q = 1.0 - n / 26.0;
        QColor c = emberColor(q);
        c.setAlphaF(0.5 * q + 0.06);
        const double r = (0.95 * q + 0.35) * u;
        _soft(p, at, r, 0.9 * r, c, true);
    }

    // 2. Core streak, stroked in the area with the scale at the head; the blur of each stroke
    // is a wide faint pass in the glow layer.
    QPolygonF streak;
    for (int n = 20; n >= 0; --n) {
        const double s = s0 - 0.011 * n;
        if (s < -0.02)
            continue;
        const QPointF at = m_scene.headAt(s);
        if (m_view.depthAt(at) > kMinDepth)
            streak << m_view.map(at);
    }
    const QPointF head = m_scene.headAt(s0);
    if (!streak.isEmpty() && streak.boundingRect().intersects(visible)) {
        const QTransform local = m_view.localAt(head);
        const double scale = std::sqrt(std::abs(local.determinant()));
        const double light = m_view.transmission(m_view.map(head));
        struct Layer {
            double width;
            QRgb color;
            double alpha;
            double sigma;
        };
        const std::array<Layer, 3> layers{{{1.35 * u, 0xFFFF5A00, 0.45, 0.55 * u},
                                           {0.5 * u, 0xFFFFE9B0, 0.9, 0.18 * u},
                                           {0.16 * u, 0xFFFFFFFF, 0.95, 0.05 * u}}};
        // Strokes drawn into the frame itself reach half their width from the line (the glow
        // layer's strokes mark their own pieces).
        double reach = 0;
        for (const Layer &l : layers) {
            if (!(l.sigma * scale >= 6 && m_glowPainter))
                reach = std::max(reach, l.width * scale / 2);
        }
        for (int i = 1; reach > 0 && i < streak.size(); ++i)
            _markDrawn(QRectF(streak[i - 1], streak[i]).normalized().adjusted(-reach, -reach, reach, reach));
        p.setCompositionMode(QPainter::CompositionMode_Plus);
        for (const Layer &l : layers) {
            const double blurWidth = (l.width + 2.5 * l.sigma) * scale;
            if (blurWidth >= kGlowMinExtent)
                _softStroke(streak, blurWidth, shaded(withAlpha(l.color, l.alpha * 0.4), light, true));
            if (l.sigma * scale >= 6 && m_glowPainter) {
                // Blurred this much, the stroke itself loses nothing at a quarter resolution.
                _softStroke(streak, l.width * scale, shaded(withAlpha(l.color, l.alpha * 0.6), light, true));
                continue;
            }
            p.setPen(QPen(shaded(withAlpha(l.color, l.alpha * 0.6), light, true), l.width * scale,
                          Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            p.setBrush(Qt::NoBrush);
            p.drawPolyline(streak);
        }
        p.setPen(Qt::NoPen);
        const double m = std::fmod(0.55 * t, 0.05);
        for (int i = 0; i <= 4; ++i) {
            const double s = s0 - (0.045 * i + m);
            if (s < 0)
                continue;
            const QPointF at = m_scene.headAt(s);
            if (!inView(at))
                continue;
            const double h = 1.0 - i / 5.0;
            _soft(p, at, (0.12 * h + 0.1) * u, 0.08 * u, withAlpha(0xFFFFFFFF, 0.55 * h), true);
        }
    }

    // 3. Head.
    if (inView(head)) {
        _soft(p, head, 1.9 * u, 1.4 * u, withAlpha(0xFFFF6D00, 0.6), true);
        _soft(p, head, 0.7 * u, 0.4 * u, QColor::fromRgba(0xFFFFF3E0), false);

        // 4. Sparks, fixed for each thousandth of the cycle.
        SceneRandom rnd(static_cast<std::uint64_t>(std::floor(1000 * s0)));
        for (int i = 0; i < 6; ++i) {
            const double s = rnd.next() * 0.03 + s0;
            const double dx = (rnd.next() - 0.5) * 3 * u;
            const double dy = (rnd.next() - 0.5) * 3 * u;
            const double radius = rnd.next() * 0.12 * u;
            const QPointF at = m_scene.headAt(s) + QPointF(dx, dy);
            if (inView(at))
                _soft(p, at, radius, 1.4 * u, withAlpha(0xFFFFCC80, 0.5), true);
        }
    }
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
}

} // namespace tessalor
