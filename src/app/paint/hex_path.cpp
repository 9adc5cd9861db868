/*
 * Builds a cell's outline from hexCorners, either as a path closed explicitly or as a polygon
 * whose last side is left to QPainter::drawPolygon.
 */
#include "app/paint/hex_path.h"

#include "match/hex_math.h"

namespace tessalor {

QPainterPath hexPath(QPointF centre, double size)
{
    const auto corners = hexCorners(centre, size);
    QPainterPath path;
    path.moveTo(corners[0]);
    for (std::size_t i = 1; i < corners.size(); ++i)
        path.lineTo(corners[i]);
    path.closeSubpath();
    return path;
}

QPolygonF hexPolygon(QPointF centre, double size)
{
    const auto corners = hexCorners(centre, size);
    return QPolygonF(QList<QPointF>(corners.begin(), corners.end()));
}

} // namespace tessalor
