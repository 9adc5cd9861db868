#pragma once
// Drawing routines shared by the solo and the online board: colours, the smoothed tail path, the
// leader's crown, mines and the explosion of a mine. Soft shapes (glows, blurred discs) and
// colours at an opacity are in soft_shapes.h. All sizes are in the
// painter's logical pixels; `size` arguments are the hex size (centre-to-corner distance).

#include "app/paint/soft_shapes.h"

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

// Pen for outlines and plain lines: flat caps, mitred corners.
QPen outlinePen(QColor colour, double width);

// Draws `image`, whose pixels are device pixels, unscaled with its top-left on the device pixel
// nearest to the logical point `topLeft`: a plain copy without resampling.
void blitImage(QPainter &p, QPointF topLeft, const QImage &image);

// A path through `points` for a tail: quadratic curves through the midpoints between
// consecutive points, with the inner points as control points, and a straight end on the last
// point (the head). Empty for no points; a lone move for one point; a line for two.
QPainterPath smoothPath(const std::vector<QPointF> &points);

// Leader crown: a five-point polygon centred on `centre`, `halfWidth` to each side, gold.
void drawCrown(QPainter &p, QPointF centre, double halfWidth);

// A mine lying on the board: dark body with a faint rim, four grey spikes, red centre; `size` is
// the hex size.
void drawMine(QPainter &p, QPointF centre, double size);

// A mine going off: shock ring, blurred fireball, early flash and nine sparks turning outwards.
// t in 0..1 is the explosion's progress, `size` the hex size.
void drawExplosion(QPainter &p, QPointF centre, double t, double size);

} // namespace tessalor
