#pragma once
// Geometry of the local match: the shared formulas of sim/hex_math at the fixed hex size of solo
// play, expressed in Qt's 2-D types (QPointF for points, QRectF for the board rectangle).

#include "sim/geometry.h"
#include "sim/hex_math.h"

#include <QPointF>
#include <QRectF>

#include <array>
#include <cstdint>

namespace tessalor {

// Centre-to-corner distance of a cell in solo play, in pixels. Every pixel constant of the local
// match assumes it.
inline constexpr double kHexSize = 18.0;

// Centre of a cell; cell (0, 0) is centred on the origin.
QPointF hexToPixel(Hex h);

// The cell whose hexagon contains p (it may lie off the board).
Hex pixelToHex(QPointF p);

// Pixel rectangle covered by a cols x rows board.
QRectF pixelBounds(std::int64_t cols, std::int64_t rows);

// The six corners of a cell outline at angles -30°, 30°, 90°, 150°, 210°, 270°, in that order.
// Painters build their path from these; a size below kHexSize leaves a gap between cells.
std::array<QPointF, 6> hexCorners(QPointF centre, double size);

} // namespace tessalor
