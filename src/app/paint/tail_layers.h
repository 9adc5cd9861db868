#pragma once
// One player's tail, drawn from layers kept between frames.
//
// A tail is four layers, each finished before the next: the faint trail cells, a Gaussian glow
// along the smoothed path, the opaque body and the light core. Stroking a long curved path a
// handful of times per frame costs milliseconds, yet a tail changes only at its end: the trail
// grows a cell now and then, and only the last curve, which bends towards the head, and the
// straight end on the head move every frame. So each layer is kept as a coverage mask in device
// pixels of the board, extended when the trail grows, and composited into a ready picture. The
// curves through points that may still change (see TailShape) join the masks until the trail
// changes, over a saved copy of what the masks held there. A frame copies the picture and
// recomposites only the squares along the moving piece, where the masks plus the piece are
// blurred and layered anew, and copies those squares again while the head stays put.
//
// The glow is a three-pass box blur of the glow stroke's mask at half the device resolution, a
// close stand-in for the Gaussian: beside a straight tail it stays within 3 colour levels of the
// true Gaussian glow.

#include "match/game_model.h"

#include <QColor>
#include <QImage>
#include <QPainterPath>
#include <QPoint>
#include <QPointF>
#include <QRect>
#include <QRegion>

#include <array>
#include <cstddef>
#include <utility>
#include <vector>

class QPainter;

namespace tessalor {

// What a tail is drawn from, in board pixels. The path is `smoothPath` of `points` followed by
// `head`. Only the first `settled` points are final: a later point may still move or vanish when
// the trail grows (a board that thins its tail's points may drop the last one once the next cell
// comes), so the kept layers hold the path only as far as it depends on settled points alone.
struct TailShape {
    std::vector<QPointF> cells;  // centres of the trail cells, oldest first
    std::vector<QPointF> points; // the path's points before the head, oldest first
    std::size_t settled = 0;
    QPointF head;
    QColor colour;
    double size = kHexSize; // hex size u: every width scales with it
};

// The solo tail: every trail cell's centre is a point of the path, and all of them are settled.
TailShape tailShape(const Player &player);

// A rectangle from the origin that holds every device pixel of the painter's target.
QRect deviceBounds(const QPainter &p);

// The tail drawn straight onto `p` with nothing kept: cells, glow (its stroke's mask blurred at
// the painter's device resolution), body and core. For painters whose mapping the kept layers do
// not fit (rotated or sheared), and as the plain drawing the kept layers are held to.
void strokeTail(QPainter &p, const TailShape &tail);

class TailLayers {
public:
    // Draws the tail. The painter maps board pixels to device pixels as
    // device = board × scale + origin; `deviceView` is the visible part of the target in device
    // pixels. Nothing is drawn for a tail without cells.
    void paint(QPainter &p, const TailShape &tail, double scale, QPoint origin, QRect deviceView);
    // The same in two steps: `prepare` brings the kept layers and the moving piece up to date and
    // touches no target, so the tails of several players may be prepared on as many threads at
    // once; `draw` then copies the prepared tail onto `p` (same `origin`).
    void prepare(const TailShape &tail, double scale, QPoint origin, QRect deviceView);
    void draw(QPainter &p, QPoint origin) const;
    // Whether `prepare` with these would find everything up to date and only take note of the
    // view.
    bool isPrepared(const TailShape &tail, double scale, QPoint origin, QRect deviceView) const;
    void paint(QPainter &p, const Player &player, double scale, QPoint origin, QRect deviceView)
    {
        paint(p, tailShape(player), scale, origin, deviceView);
    }

    // Whether the tail may reach into `boardRect` (board pixels).
    static bool mayShow(const TailShape &tail, QRectF boardRect);

private:
    struct Masks {
        QRect area;   // device pixels of the board (board × scale)
        QImage cells; // Alpha8 masks, all of area's size
        QImage glow;  // the glow's stroke before blurring
        QImage body;
        QImage core;
        QImage picture; // ARGB32 premultiplied: the layers composited
    };

    void update(const TailShape &tail, double scale);
    void ensureArea(QRect needed);
    // Adds the cells from `fromCell` on and the still path from settled point `fromPoint` on to
    // the masks and repaints the picture around them.
    void extend(std::size_t fromCell, std::size_t fromPoint);
    void refresh(QRect dirty);
    // Takes the pending curves out of the masks and says where they were.
    std::vector<QRect> dropPending();
    // Lays the pending curves of `points` into the masks and says where.
    std::vector<QRect> addPending(const std::vector<QPointF> &points);
    QRect deviceRect(QRectF boardRect) const;
    // Device rectangles that together cover every pixel the moving piece can change.
    std::vector<QRect> liveRects(const QPainterPath &live) const;
    // The glow's mask over `area` (device pixels of the board), with `live` stroked into it when
    // given, blurred; valid until the next call.
    const std::vector<float> &blurredGlow(QRect area, const QPainterPath *live);
    // Composites the masks plus the moving piece over `area` into `out`.
    void compositeLive(const QPainterPath &live, QRect area, QImage &out);

    // Images for the squares along the moving piece, kept so that each keeps its paint engine.
    struct Scratch {
        QImage glow;
        QImage glowHalf; // the glow at half the resolution, as it is blurred
        std::vector<float> glowPlane; // the blurred glow back at full resolution
        std::vector<std::pair<int, float>> columns; // per column: the half pixel left of it, weight
        QImage body;
        QImage core;
        QImage cells;
        QImage shape;   // a piece of a layer before it joins its mask
        QImage strokes; // the glow's, body's and core's strokes in three channels, likewise
    };

    // The moving piece as last composited: what it was drawn from and its squares, each ready to
    // copy once it came into view, while neither the piece nor the masks change (a head between
    // snapshots, a paused match, a camera sliding over a still tail).
    struct Live {
        std::array<QPointF, 3> from; // the start of the last curve, the last point and the head
        QPainterPath path;
        std::vector<QRect> rects;
        std::vector<QImage> pieces;
        std::vector<bool> made; // by square: composited
        bool valid = false;
    };

    // The curves through the unsettled points (all but the last curve, which bends to the head):
    // they change only when the trail does, so they join the masks until then, over what the masks
    // held there before.
    struct Pending {
        std::vector<QPointF> from; // the unsettled points
        std::vector<QRect> rects;
        std::vector<QImage> saved; // glow, body and core of each rectangle without them
        bool valid = false;
    };

    std::vector<QPointF> m_cells;  // cells in the masks
    std::vector<QPointF> m_points; // settled points whose path is in the masks
    QColor m_colour;
    double m_scale = 0;
    double m_size = 0;
    Masks m_masks;
    Scratch m_scratch;
    Live m_live;
    Pending m_pending;
    QRegion m_content; // where the picture has anything drawn
    QRect m_view;       // the view prepared for, device pixels of the board
    bool m_shown = false;
};

} // namespace tessalor
