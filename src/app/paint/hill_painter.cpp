/*
 * Draws the hill as translucent gold cells with a crown over them, placed at the mean of the cell
 * centres gathered in the same loop.
 */
#include "app/paint/hill_painter.h"

#include "app/paint/board_shapes.h"
#include "app/paint/hex_path.h"

#include <QPainter>
#include <QPen>

#include <algorithm>

namespace tessalor {

void paintHillCentres(QPainter &p, const std::vector<QPointF> &centres, double size)
{
    // Also keeps the mean below from dividing by zero.
    if (centres.empty())
        return;
    const QColor gold = QColor::fromRgba(boardcolor::kGold);
    p.save();
    p.setBrush(withOpacity(gold, 0.18));
    p.setPen(outlinePen(withOpacity(gold, 0.55), 1.2));
    QPointF sum;
    for (const QPointF &c : centres) {
        p.drawPolygon(hexPolygon(c, 0.97 * size));
        sum += c;
    }
    p.restore();
    drawHillCrown(p, sum / static_cast<double>(centres.size()), 1.6 * size);
}

void drawHillCrown(QPainter &p, QPointF c, double w)
{
    const double h = 0.72 * w;
    const double left = c.x() - w / 2.0;
    const double top = c.y() - h / 2.0;
    // Runs from the bottom left along the base, up the right side and back over the three peaks;
    // the x factors mirror around 0.5.
    const QPointF points[] = {
        {left, top + h},
        {left + w, top + h},
        {left + w, top + 0.72 * h},
        {left + 0.82 * w, top + 0.3 * h},
        {left + 0.66 * w, top + 0.62 * h},
        {left + 0.5 * w, top},
        {left + 0.34 * w, top + 0.62 * h},
        {left + 0.18 * w, top + 0.3 * h},
        {left, top + 0.72 * h},
    };
    const QColor gold = QColor::fromRgba(boardcolor::kGold);
    p.save();
    p.setBrush(withOpacity(gold, 0.3));
    // The outline is 5% of the width but at least 1.2: a width of 20 gives 1.2, a width of 40
    // gives 2.
    p.setPen(outlinePen(withOpacity(gold, 0.85), std::max(0.05 * w, 1.2)));
    p.drawPolygon(points, static_cast<int>(std::size(points)));
    p.restore();
}

} // namespace tessalor
