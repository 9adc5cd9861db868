#pragma once
// Drawing routines shared by the solo and the online board: colours, the smoothed tail path, the
// soft glow of a tail, the leader's crown and the explosion of a mine. All sizes are in the
// painter's logical pixels; `size` arguments are the hex size (centre-to-corner distance).

#include <QColor>
#include <QPainterPath>
#include <QPen>
#include <QPointF>

#include <vector>

class QImage;
class QPainter;

namespace tessalor {

// Fixed colours of the board.
namespace boardcolor {
inline constexpr QRgb kVoid = 0xFF070A10;        // outside the board
inline constexpr QRgb kBoard = 0xFF10161F;       // board rectangle under the cells
inline constexpr QRgb kUnowned = 0xFF1D2632;
inline constexpr QRgb kGrid = 0x14000000;        // black 8 %
inline constexpr QRgb kLavaCool = 0xFFB71C1C;
inline constexpr QRgb kLavaHot = 0xFFFFAB00;
inline constexpr QRgb kLavaCore = 0xFFFF6E40;    // also lava on the minimap
inline constexpr QRgb kBooster = 0xFFB2FF59;
inline constexpr QRgb kMineBody = 0xFF1A1A1A;
inline constexpr QRgb kMineSpike = 0xFF8A8A8A;
inline constexpr QRgb kMineCentre = 0xFFFF1744;
inline constexpr QRgb kGold = 0xFFFFD54F;        // crowns and hill cells
inline constexpr QRgb kBorder = 0xFFFF5252;
inline constexpr QRgb kMiniMap = 0xFF0B1018;
} // namespace boardcolor

// `c` with its alpha set to opacity (0..1), like every "colour at alpha x" of the board.
QColor withOpacity(QColor c, double opacity);
// Channel-wise blend, t = 0 gives a, t = 1 gives b (alpha included).
QColor lerpColor(QColor a, QColor b, double t);
inline QColor towardsWhite(QColor c, double t) { return lerpColor(c, QColor(Qt::white), t); }

// Pen for outlines and plain lines: flat caps, mitred corners.
QPen outlinePen(QColor colour, double width);

// Draws `image`, whose pixels are device pixels, unscaled with its top-left on the device pixel
// nearest to the logical point `topLeft`: a plain copy without resampling.
void blitImage(QPainter &p, QPointF topLeft, const QImage &image);

// A path through `points` for a tail: quadratic curves through the midpoints between
// consecutive points, with the inner points as control points, and a straight end on the last
// point (the head). Empty for no points; a lone move for one point; a line for two.
QPainterPath smoothPath(const std::vector<QPointF> &points);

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

// Leader crown: a five-point polygon centred on `centre`, `halfWidth` to each side, gold.
void drawCrown(QPainter &p, QPointF centre, double halfWidth);

// A mine lying on the board: dark body with a faint rim, four grey spikes, red centre; `size` is
// the hex size.
void drawMine(QPainter &p, QPointF centre, double size);

// A mine going off: shock ring, blurred fireball, early flash and nine sparks turning outwards.
// t in 0..1 is the explosion's progress, `size` the hex size.
void drawExplosion(QPainter &p, QPointF centre, double t, double size);

} // namespace tessalor
