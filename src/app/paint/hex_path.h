#pragma once
// Cell outlines for the painters: the pointy-top hexagon of a cell, corners at -30°, 30°, 90°,
// 150°, 210°, 270° (screen y down). Painters pass a size below the hex size to leave a gap
// between neighbouring cells.

#include <QPainterPath>
#include <QPointF>
#include <QPolygonF>

namespace tessalor {

// Closed outline of a cell centred on `centre`, `size` pixels from centre to corner.
QPainterPath hexPath(QPointF centre, double size);

// The same outline as a polygon; QPainter fills and strokes polygons faster than general paths,
// which matters for the thousands of cells of a frame.
QPolygonF hexPolygon(QPointF centre, double size);

} // namespace tessalor
