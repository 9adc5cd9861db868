/*
 * Binds the shared hex formulas to kHexSize, converting between their plain structs and Qt's
 * types, and adds the corner points of a cell outline.
 */
#include "match/hex_math.h"

#include <cmath>
#include <numbers>

namespace tessalor {

QPointF hexToPixel(Hex h)
{
    const Vec2 v = hexToPixel(h, kHexSize);
    return {v.x, v.y};
}

Hex pixelToHex(QPointF p)
{
    return pixelToHex(Vec2{p.x(), p.y()}, kHexSize);
}

QRectF pixelBounds(std::int64_t cols, std::int64_t rows)
{
    const Rect2 r = pixelBounds(cols, rows, kHexSize);
    return QRectF(QPointF(r.left, r.top), QPointF(r.right, r.bottom));
}

std::array<QPointF, 6> hexCorners(QPointF centre, double size)
{
    std::array<QPointF, 6> corners;
    for (int i = 0; i < 6; ++i) {
        // Corners 0 and 1, at -30° and 30°, share x = size · cos 30°, so the right edge is
        // vertical.
        const double a = (60.0 * i - 30.0) * std::numbers::pi / 180.0;
        corners[static_cast<std::size_t>(i)] = centre + QPointF(std::cos(a), std::sin(a)) * size;
    }
    return corners;
}

} // namespace tessalor
