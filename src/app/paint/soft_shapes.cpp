#include "app/paint/soft_shapes.h"

#include <QPainter>
#include <QPen>
#include <QRadialGradient>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace tessalor {

QColor withOpacity(QColor c, double opacity)
{
    c.setAlpha(std::clamp(static_cast<int>(std::lround(255.0 * opacity)), 0, 255));
    return c;
}

QColor lerpColor(QColor a, QColor b, double t)
{
    const auto mix = [t](int x, int y) {
        return std::clamp(static_cast<int>(std::lround(x + (y - x) * t)), 0, 255);
    };
    return QColor(mix(a.red(), b.red()), mix(a.green(), b.green()), mix(a.blue(), b.blue()),
                  mix(a.alpha(), b.alpha()));
}

QColor withAlpha(QColor c, double alpha)
{
    c.setAlphaF(static_cast<float>(std::clamp(alpha, 0.0, 1.0)));
    return c;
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

namespace {

// Box widths whose three passes together blur like a Gaussian of `sigma` (all odd).
std::array<int, 3> boxRadii(double sigma)
{
    constexpr int n = 3;
    const double ideal = std::sqrt(12.0 * sigma * sigma / n + 1.0);
    int wl = static_cast<int>(std::floor(ideal));
    if (wl % 2 == 0)
        --wl;
    const int wu = wl + 2;
    const int m = static_cast<int>(
        std::lround((12.0 * sigma * sigma - n * wl * wl - 4.0 * n * wl - 3.0 * n) / (-4.0 * wl - 4.0)));
    std::array<int, 3> radii{};
    for (int i = 0; i < n; ++i)
        radii[static_cast<std::size_t>(i)] = ((i < m ? wl : wu) - 1) / 2;
    return radii;
}

int boxSupport(double sigma)
{
    const auto r = boxRadii(sigma);
    return r[0] + r[1] + r[2];
}

// One box pass along every row of a w × h plane (zero beyond its ends), in place.
void boxPassRows(std::vector<float> &v, std::vector<float> &tmp, int w, int h, int radius)
{
    const float scale = 1.0f / static_cast<float>(2 * radius + 1);
    for (int y = 0; y < h; ++y) {
        float *row = v.data() + static_cast<std::ptrdiff_t>(y) * w;
        float sum = 0;
        for (int i = 0; i <= radius && i < w; ++i)
            sum += row[i];
        for (int x = 0; x < w; ++x) {
            tmp[static_cast<std::size_t>(x)] = sum * scale;
            if (x + radius + 1 < w)
                sum += row[x + radius + 1];
            if (x - radius >= 0)
                sum -= row[x - radius];
        }
        std::copy_n(tmp.begin(), w, row);
    }
}

// One box pass down every column, keeping a running sum per column so that memory is read row
// by row.
void boxPassColumns(std::vector<float> &v, std::vector<float> &out, std::vector<float> &sums, int w, int h,
                    int radius)
{
    const float scale = 1.0f / static_cast<float>(2 * radius + 1);
    std::fill(sums.begin(), sums.begin() + w, 0.0f);
    const auto row = [&](int y) { return v.data() + static_cast<std::ptrdiff_t>(y) * w; };
    for (int y = 0; y <= radius && y < h; ++y) {
        const float *r = row(y);
        for (int x = 0; x < w; ++x)
            sums[static_cast<std::size_t>(x)] += r[x];
    }
    for (int y = 0; y < h; ++y) {
        float *o = out.data() + static_cast<std::ptrdiff_t>(y) * w;
        for (int x = 0; x < w; ++x)
            o[x] = sums[static_cast<std::size_t>(x)] * scale;
        if (y + radius + 1 < h) {
            const float *add = row(y + radius + 1);
            for (int x = 0; x < w; ++x)
                sums[static_cast<std::size_t>(x)] += add[x];
        }
        if (y - radius >= 0) {
            const float *drop = row(y - radius);
            for (int x = 0; x < w; ++x)
                sums[static_cast<std::size_t>(x)] -= drop[x];
        }
    }
    v.swap(out);
}

// Scratch planes of the blur, kept between calls: frames blur a few times each, and fresh
// buffers of this size come from the system every time.
struct BlurPlanes {
    std::vector<float> v;
    std::vector<float> out;
    std::vector<float> tmp;
    std::vector<float> inner;
};

} // namespace

int boxBlurSupport(double sigma) { return boxSupport(sigma); }

const std::vector<float> &boxBlurInner(const QImage &mask, QSize used, int margin, double sigma)
{
    static thread_local BlurPlanes planes;
    const int w = used.width();
    const int h = used.height();
    const std::size_t n = static_cast<std::size_t>(w) * static_cast<std::size_t>(h);
    std::vector<float> &v = planes.v;
    v.resize(n);
    planes.out.resize(n);
    planes.tmp.resize(static_cast<std::size_t>(std::max(w, h)));
    for (int y = 0; y < h; ++y) {
        const uchar *line = mask.constScanLine(y);
        float *row = v.data() + static_cast<std::ptrdiff_t>(y) * w;
        for (int x = 0; x < w; ++x)
            row[x] = line[x] * (1.0f / 255.0f);
    }
    const auto radii = boxRadii(sigma);
    for (const int r : radii)
        boxPassRows(v, planes.tmp, w, h, r);
    for (const int r : radii)
        boxPassColumns(v, planes.out, planes.tmp, w, h, r);
    const int iw = std::max(w - 2 * margin, 0);
    const int ih = std::max(h - 2 * margin, 0);
    planes.inner.resize(static_cast<std::size_t>(iw) * static_cast<std::size_t>(ih));
    for (int y = 0; y < ih; ++y)
        std::copy_n(v.begin() + (y + margin) * w + margin, iw, planes.inner.begin() + y * iw);
    return planes.inner;
}

namespace {

double normalCdf(double z) { return 0.5 * std::erfc(-z / std::numbers::sqrt2); }

// I0(x)·e^-x, finite for any x >= 0.
double besselI0Scaled(double x)
{
    if (x > 50.0)
        return (1.0 + 1.0 / (8.0 * x)) / std::sqrt(2.0 * std::numbers::pi * x);
    return std::cyl_bessel_i(0.0, x) * std::exp(-x);
}

// The glow is a staircase of kGlowLayers equal alpha steps; layer j (0 = widest) ends where the
// blurred cross-section falls below the middle of its step, so the error is at most half a step
// (about 2 % alpha for the tail glow).
constexpr int kGlowLayers = 7;

struct GlowShape {
    double width = 0;
    double sigma = 0;
    double peak = 0;                               // profile at the centre line
    std::array<double, kGlowLayers> halfWidths{};  // widest first
};

GlowShape makeGlowShape(double width, double sigma)
{
    GlowShape shape;
    shape.width = width;
    shape.sigma = sigma;
    shape.peak = blurredStrokeProfile(0.0, width, sigma);
    const double step = shape.peak / kGlowLayers;
    for (int j = 0; j < kGlowLayers; ++j) {
        const double level = (j + 0.5) * step;
        double lo = 0.0;
        double hi = width / 2.0 + 8.0 * sigma;
        for (int it = 0; it < 48; ++it) {
            const double mid = (lo + hi) / 2.0;
            (blurredStrokeProfile(mid, width, sigma) > level ? lo : hi) = mid;
        }
        shape.halfWidths[static_cast<std::size_t>(j)] = (lo + hi) / 2.0;
    }
    return shape;
}

// Tails of one match share one or two shapes; keep the few last ones.
const GlowShape &glowShape(double width, double sigma)
{
    static thread_local std::vector<GlowShape> cache;
    for (const GlowShape &s : cache) {
        if (s.width == width && s.sigma == sigma)
            return s;
    }
    if (cache.size() >= 8)
        cache.erase(cache.begin());
    cache.push_back(makeGlowShape(width, sigma));
    return cache.back();
}

} // namespace

double blurredStrokeProfile(double x, double width, double sigma)
{
    if (sigma <= 0)
        return std::abs(x) <= width / 2.0 ? 1.0 : 0.0;
    return normalCdf((x + width / 2.0) / sigma) - normalCdf((x - width / 2.0) / sigma);
}

double blurredDiscProfile(double r, double radius, double sigma)
{
    if (sigma <= 0)
        return r <= radius ? 1.0 : 0.0;
    if (radius <= 0)
        return 0.0;
    // Integral over the disc's rings of the Gaussian seen from distance r (Simpson's rule), over
    // the rings near r only: further out they contribute nothing.
    const double lo = std::max(0.0, r - 8.0 * sigma);
    const double hi = std::min(radius, r + 8.0 * sigma);
    if (lo >= hi)
        return 0.0;
    const int steps = 2 * std::max(16, static_cast<int>(std::ceil((hi - lo) / (sigma / 4.0) / 2.0)));
    const double s2 = sigma * sigma;
    const double h = (hi - lo) / steps;
    double sum = 0;
    for (int i = 0; i <= steps; ++i) {
        const double rho = lo + i * h;
        const double f = rho / s2 * std::exp(-(r - rho) * (r - rho) / (2.0 * s2)) * besselI0Scaled(r * rho / s2);
        const double weight = (i == 0 || i == steps) ? 1.0 : (i % 2 ? 4.0 : 2.0);
        sum += weight * f;
    }
    return std::clamp(sum * h / 3.0, 0.0, 1.0);
}

void strokeGlow(QPainter &p, const QPainterPath &path, QColor colour, double width, double sigma)
{
    const GlowShape &shape = glowShape(width, sigma);
    const double alpha = colour.alphaF();
    const double step = alpha * shape.peak / kGlowLayers;
    p.save();
    p.setBrush(Qt::NoBrush);
    for (int j = 0; j < kGlowLayers; ++j) {
        // Same-coloured layers composite to 1 - Π(1 - a); pick each a so that j + 1 layers give
        // exactly j + 1 steps.
        QColor c = colour;
        c.setAlphaF(static_cast<float>(step / (1.0 - j * step)));
        p.setPen(QPen(c, 2.0 * shape.halfWidths[static_cast<std::size_t>(j)], Qt::SolidLine, Qt::RoundCap,
                      Qt::RoundJoin));
        p.drawPath(path);
    }
    p.restore();
}

void fillBlurredCircle(QPainter &p, QPointF centre, double radius, QColor colour, double sigma)
{
    p.save();
    p.setPen(Qt::NoPen);
    if (sigma <= 0) {
        p.setBrush(colour);
        p.drawEllipse(centre, radius, radius);
        p.restore();
        return;
    }
    constexpr int kStops = 12;
    const double outer = radius + 3.0 * sigma;
    QRadialGradient gradient(centre, outer);
    for (int k = 0; k <= kStops; ++k) {
        const double t = static_cast<double>(k) / kStops;
        QColor c = colour;
        c.setAlphaF(k == kStops ? 0.0f
                                : static_cast<float>(colour.alphaF() * blurredDiscProfile(t * outer, radius, sigma)));
        gradient.setColorAt(t, c);
    }
    p.setBrush(gradient);
    p.drawEllipse(centre, outer, outer);
    p.restore();
}

void glow::softDisc(QPainter &p, QPointF c, double r, double sigma, const QColor &color)
{
    if (r <= 0 || color.alpha() == 0)
        return;
    if (sigma < 0.35) {
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.drawEllipse(c, r, r);
        return;
    }
    // A blurred disc: a flat top with an erf edge when the disc is wide, a plain Gaussian of
    // lower peak when the blur swamps it.
    const double s2 = sigma * M_SQRT2;
    const double peak = 1.0 - std::exp(-(r * r) / (2 * sigma * sigma));
    if (color.alphaF() * peak < 1.0 / 255)
        return;
    auto profile = [&](double d) { return 0.5 * (std::erf((r - d) / s2) + std::erf((r + d) / s2)); };
    const double at0 = profile(0);
    const double extent = r + 2.6 * sigma;
    QRadialGradient g(c, extent);
    constexpr int kStops = 9;
    for (int i = 0; i < kStops; ++i) {
        const double f = double(i) / (kStops - 1);
        QColor stop = color;
        stop.setAlphaF(std::clamp(color.alphaF() * peak * profile(f * extent) / at0, 0.0, 1.0));
        if (i == kStops - 1)
            stop.setAlpha(0);
        g.setColorAt(f, stop);
    }
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawEllipse(c, extent, extent);
}

} // namespace tessalor
