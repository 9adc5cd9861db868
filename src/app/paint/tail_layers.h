#pragma once
// One player's tail, drawn from layers kept between frames.
//
// A tail is four layers, each finished before the next: the faint trail cells, a Gaussian glow
// along the smoothed path, the opaque body and the light core. Stroking a long curved path a
// handful of times per frame costs milliseconds, yet a tail changes only at its end: the trail
// grows a cell now and then, and only the piece between the last trail cell and the head moves
// every frame. So each layer is kept as a coverage mask (the glow also blurred) in device pixels
// of the board, extended when the trail grows, and composited into a ready picture of the still
// part. A frame copies that picture and recomposites only the small square around the moving
// piece, where the masks plus the live piece are blurred and layered anew.
//
// The glow is a three-pass box blur of the glow stroke's mask, a close stand-in for the Gaussian:
// beside a straight tail it stays within 3 colour levels of the true Gaussian glow.

#include "match/game_model.h"

#include <QColor>
#include <QImage>
#include <QPainterPath>
#include <QPoint>
#include <QRect>

#include <vector>

class QPainter;

namespace tessalor {

class TailLayers {
public:
    // Draws `player`'s tail. The painter maps board pixels to device pixels as
    // device = board × scale + origin; `deviceView` is the visible part of the target in device
    // pixels. Nothing is drawn for an empty trail.
    void paint(QPainter &p, const Player &player, double scale, QPoint origin, QRect deviceView);

    // Whether the tail around `player`'s trail may reach into `boardRect` (board pixels).
    static bool mayShow(const Player &player, QRectF boardRect);

private:
    struct Masks {
        QRect area;   // device pixels of the board (board × scale)
        QImage cells; // Alpha8 masks, all of area's size
        QImage glow;  // the glow's stroke before blurring
        QImage body;
        QImage core;
        QImage picture; // ARGB32 premultiplied: the layers composited
    };

    void update(const Player &player, double scale);
    void ensureArea(QRect needed);
    // Adds the still part of the tail from trail cell `from` on to the masks and repaints the
    // picture around it.
    void extend(std::size_t from);
    void refresh(QRect dirty);
    QRect deviceRect(QRectF boardRect) const;

    // Images for the square around the moving piece, kept so that each keeps its paint engine.
    struct Scratch {
        QImage glow;
        QImage body;
        QImage core;
        QImage cells;
        QImage piece;
        QImage shape; // a piece of a layer before it joins its mask
    };

    std::vector<Hex> m_trail;
    QColor m_colour;
    double m_scale = 0;
    Masks m_masks;
    Scratch m_scratch;
};

} // namespace tessalor
