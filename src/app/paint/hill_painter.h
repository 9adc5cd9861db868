#pragma once
// The hill of King of the Hill, drawn by the solo and the online board alike: a gold tint and
// outline on every hill cell and a crown over the middle of the hill.

#include <QPointF>

#include <vector>

class QPainter;

namespace tessalor {

// Tints and outlines the cells centred on `centres` at hex size `size`, then draws the hill crown
// at their mean centre. Nothing for an empty list.
void paintHillCentres(QPainter &p, const std::vector<QPointF> &centres, double size);

// `cells` is any range of cells (a set of Hex for the solo match, of cell indices online) and
// `centre` maps one of them to its pixel centre. Cells are drawn in the range's iteration order.
template <typename Cells, typename CentreFn>
void paintHill(QPainter &p, const Cells &cells, CentreFn &&centre, double size)
{
    std::vector<QPointF> centres;
    centres.reserve(cells.size());
    for (const auto &cell : cells)
        centres.push_back(centre(cell));
    paintHillCentres(p, centres, size);
}

// The hill's crown: `width` wide, 0.72 × width tall, centred on `centre`.
void drawHillCrown(QPainter &p, QPointF centre, double width);

} // namespace tessalor
