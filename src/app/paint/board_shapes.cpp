#include "app/paint/board_shapes.h"

#include <QImage>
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

QPen outlinePen(QColor colour, double width)
{
    return QPen(colour, width, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
}

void blitImage(QPainter &p, QPointF topLeft, const QImage &image)
{
    const QPointF d = p.deviceTransform().map(topLeft);
    p.save();
    p.resetTransform();
    p.setWorldTransform(p.deviceTransform().inverted());
    p.drawImage(QPoint(static_cast<int>(std::lround(d.x())), static_cast<int>(std::lround(d.y()))), image);
    p.restore();
}

QPainterPath smoothPath(const std::vector<QPointF> &points)
{
    QPainterPath path;
    if (points.empty())
        return path;
    path.moveTo(points.front());
    const std::size_t n = points.size();
    if (n == 1)
        return path;
    for (std::size_t i = 1; i + 1 < n; ++i)
        path.quadTo(points[i], (points[i] + points[i + 1]) / 2.0);
    path.lineTo(points.back());
    return path;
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

void drawCrown(QPainter &p, QPointF c, double w)
{
    const QPointF points[] = {
        {c.x() - w, c.y() + 0.5 * w},       {c.x() - w, c.y() - 0.3 * w}, {c.x() - 0.5 * w, c.y() + 0.1 * w},
        {c.x(), c.y() - 0.6 * w},           {c.x() + 0.5 * w, c.y() + 0.1 * w},
        {c.x() + w, c.y() - 0.3 * w},       {c.x() + w, c.y() + 0.5 * w},
    };
    p.save();
    p.setPen(Qt::NoPen);
    p.setBrush(QColor::fromRgba(boardcolor::kGold));
    p.drawPolygon(points, static_cast<int>(std::size(points)));
    p.restore();
}

void drawMine(QPainter &p, QPointF c, double u)
{
    p.save();
    p.setBrush(QColor::fromRgba(boardcolor::kMineBody));
    p.setPen(outlinePen(withOpacity(Qt::white, 0.24), 1.2));
    p.drawEllipse(c, 0.55 * u, 0.55 * u);
    p.setPen(outlinePen(QColor::fromRgba(boardcolor::kMineSpike), 1.5));
    for (int i = 0; i < 4; ++i) {
        const double a = i * std::numbers::pi / 2.0;
        const QPointF d(std::cos(a), std::sin(a));
        p.drawLine(c + 0.35 * u * d, c + 0.6 * u * d);
    }
    p.setPen(Qt::NoPen);
    p.setBrush(QColor::fromRgba(boardcolor::kMineCentre));
    p.drawEllipse(c, 0.2 * u, 0.2 * u);
    p.restore();
}

void drawExplosion(QPainter &p, QPointF c, double t, double b)
{
    t = std::clamp(t, 0.0, 1.0);
    const double u = 1.0 - t;
    p.save();

    // Shock ring.
    p.setBrush(Qt::NoBrush);
    p.setPen(outlinePen(withOpacity(QColor::fromRgba(0xFFFF7043), 0.55 * u), 0.5 * b * u + 1.0));
    const double ring = (3.0 * t + 0.6) * b;
    p.drawEllipse(c, ring, ring);

    // Fireball, yellow cooling to deep orange.
    const QColor fire = lerpColor(QColor::fromRgba(0xFFFFF176), QColor::fromRgba(0xFFFF5722), t);
    fillBlurredCircle(p, c, (1.5 * u + 0.3) * b, withOpacity(fire, 0.85 * u), 0.45 * b);

    p.setPen(Qt::NoPen);
    if (t < 0.3) {
        const double flash = std::clamp((1.0 - 2.0 * t) * b, 0.0, 2.0 * b);
        p.setBrush(withOpacity(Qt::white, (1.0 - t / 0.3) * 0.9));
        p.drawEllipse(c, flash, flash);
    }

    // Sparks: the ring of nine turns by t radians while it flies out.
    const double sparkRadius = 0.16 * b * u;
    if (sparkRadius > 0) {
        p.setBrush(withOpacity(QColor::fromRgba(0xFFFFCC80), u));
        const double distance = (3.4 * t + 0.5) * b;
        for (int i = 0; i < 9; ++i) {
            const double theta = i / 9.0 * 2.0 * std::numbers::pi + t;
            p.drawEllipse(c + distance * QPointF(std::cos(theta), std::sin(theta)), sparkRadius, sparkRadius);
        }
    }
    p.restore();
}

} // namespace tessalor
