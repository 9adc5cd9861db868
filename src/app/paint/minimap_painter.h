#pragma once
// The whole arena in a small rectangle: every cell as a square in its owner's colour (lava,
// tails, flags, players on top) and the camera's viewport outlined in white.
//
// Cells are squares, not hexagons, and are laid straight into an image at the target's device
// resolution with exact antialiased coverage: 7,500 of them cost well under a millisecond that
// way, where one QPainter call per cell would not.

#include "match/game_model.h"

#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QSizeF>

class QPainter;

namespace tessalor {

// Board pixels -> minimap pixels: the board scaled by k to fit and centred (letterboxed).
struct MiniMapMapping {
    double k = 1;
    double ox = 0;
    double oy = 0;

    QPointF map(QPointF board) const { return {board.x() * k + ox, board.y() * k + oy}; }
    static MiniMapMapping fit(QRectF bounds, QSizeF size);
};

class MiniMapPainter {
public:
    // `game` must outlive the painter; `viewport` is the camera's visible world rectangle.
    explicit MiniMapPainter(const HexaGame &game, QRectF viewport = {});

    QRectF viewport() const { return m_viewport; }
    void setViewport(QRectF viewport) { m_viewport = viewport; }

    // Draws into (0, 0, size.width(), size.height()) of the painter's logical space.
    void paint(QPainter &p, QSizeF size);

private:
    const HexaGame &m_game;
    QRectF m_viewport;
    QImage m_cells; // reused between paints
};

} // namespace tessalor
