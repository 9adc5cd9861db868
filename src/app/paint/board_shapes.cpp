/*
 * Paints small board shapes straight onto the caller's QPainter and builds the pens and paths for
 * them. Nothing is kept between calls. The drawing routines save the painter first and restore it
 * last, so their pens, brushes and transforms don't leak into the caller's drawing. Pictures made
 * of several fills are layered back to front, so reordering the fills would hide details.
 */
#include "app/paint/board_shapes.h"

#include "app/paint/soft_shapes.h"

#include <QImage>
#include <QPainter>
#include <QPen>
#include <QRadialGradient>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace tessalor {

QPen outlinePen(QColor colour, double width)
{
    return QPen(colour, width, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
}

void blitImage(QPainter &p, QPointF topLeft, const QImage &image)
{
    // Mapping comes first, while the caller's transform still applies; rounding then picks a whole
    // device pixel: 10.4 becomes 10, 10.5 becomes 11.
    const QPointF d = p.deviceTransform().map(topLeft);
    p.save();
    p.resetTransform();
    // After the reset, deviceTransform() still holds any window, viewport or pixel-ratio scaling;
    // its inverse cancels that, so drawing units become device pixels.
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
    // With points A, B, C this runs once: a curve to the middle of B and C with B as control. Two
    // points skip it.
    for (std::size_t i = 1; i + 1 < n; ++i)
        path.quadTo(points[i], (points[i] + points[i + 1]) / 2.0);
    path.lineTo(points.back());
    return path;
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
    // Spikes sit at quarter turns, starting inside the body's 0.55 u edge and ending just past it.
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
        // At t = 0.15 the flash has radius 0.7 b and opacity 0.45; towards 0.3 it fades to
        // nothing.
        const double flash = std::clamp((1.0 - 2.0 * t) * b, 0.0, 2.0 * b);
        p.setBrush(withOpacity(Qt::white, (1.0 - t / 0.3) * 0.9));
        p.drawEllipse(c, flash, flash);
    }

    // Sparks: the ring of nine turns by t radians while it flies out.
    const double sparkRadius = 0.16 * b * u;
    // At t = 1 the radius is 0 and the sparks are skipped.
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
