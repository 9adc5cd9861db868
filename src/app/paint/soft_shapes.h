#pragma once
// Soft shapes and colours at an opacity, shared by every painter: blurs of alpha planes, glows
// along strokes, blurred discs. Each stands in for a Gaussian blur of the given sigma; they differ
// in how they get there (a plane blurred exactly, three box passes, stacked strokes, radial
// gradients), so each painter keeps the look it was made with.

#include <QColor>
#include <QImage>
#include <QPainterPath>
#include <QPointF>
#include <QSize>

#include <vector>

class QPainter;

namespace tessalor {

// --- colours ---------------------------------------------------------------------------------

// `c` with its alpha set to opacity (0..1), like every "colour at alpha x" of the board.
QColor withOpacity(QColor c, double opacity);
// Channel-wise blend, t = 0 gives a, t = 1 gives b (alpha included).
QColor lerpColor(QColor a, QColor b, double t);
inline QColor towardsWhite(QColor c, double t) { return lerpColor(c, QColor(Qt::white), t); }
// `c` with its alpha set to `alpha` (0..1, clamped) through QColor's floating-point alpha, as the
// HUD and the menu draw their translucent colours.
QColor withAlpha(QColor c, double alpha);

// --- blurs of alpha planes -------------------------------------------------------------------

// Separable Gaussian blur of an alpha plane of w × h (row by row), zero beyond its edges.
std::vector<float> blurAlpha(const std::vector<float> &alpha, int w, int h, double sigma);

// Three box passes that together blur like a Gaussian of `sigma`: how far they reach, in pixels.
int boxBlurSupport(double sigma);
// Blurs the top-left `used` part of the Alpha8 `mask` with the three box passes and returns its
// inner part, `margin` pixels in from every side, as coverage 0..1 (row by row). With margin =
// boxBlurSupport(sigma) the inner values are exact. The result lives in scratch storage of the
// calling thread, valid until its next call.
const std::vector<float> &boxBlurInner(const QImage &mask, QSize used, int margin, double sigma);

// --- glows and soft discs --------------------------------------------------------------------

// Strokes `path` (round caps and joins) so that it looks like a stroke of `width` in `colour`
// blurred by a Gaussian of `sigma`. Realised as a stack of soft strokes of decreasing width whose
// summed alpha follows the blurred cross-section; this costs a few strokes instead of a blur of
// a frame-sized image, and stays within a couple of percent of alpha of the real blur.
void strokeGlow(QPainter &p, const QPainterPath &path, QColor colour, double width, double sigma);

// Fills a circle of `radius` in `colour` as if blurred by a Gaussian of `sigma` (a radial
// gradient that follows the blurred disc's profile).
void fillBlurredCircle(QPainter &p, QPointF centre, double radius, QColor colour, double sigma);

// Alpha fraction (0..1) at distance `x` from the centre line of a straight stroke of `width`
// blurred by `sigma`, and at distance `r` from the centre of a blurred disc of `radius`.
double blurredStrokeProfile(double x, double width, double sigma);
double blurredDiscProfile(double r, double radius, double sigma);

// Soft shapes standing in for blur mask filters (Gaussian blur of sigma `sigma`).
namespace glow {
// A disc of radius `r` in `color`, blurred with `sigma`, drawn with the painter's current
// composition mode.
void softDisc(QPainter &p, QPointF c, double r, double sigma, const QColor &color);
} // namespace glow

} // namespace tessalor
