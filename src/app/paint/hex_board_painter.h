#pragma once
// Draws a local match at the fixed hex size under the camera of a BoardView: background, cells
// (with flickering lava), hill, boosters, mines, explosions, flags, tails, heads with the leader's
// crown and name labels, and the arena's border, in that order.
//
// The cells are the expensive part (a 1920 × 1080 view shows ~2,700 antialiased hexagons, a whole
// 60 Hz frame of QPainter time), yet they change only when land changes hands. So the painter
// keeps them in tiles of a board image at the target's device resolution (cell_tiles.h) and
// repaints a tile only around the cells whose owner changed (or that turned to lava) since the
// last frame; the view is a copy of the tiles under it, and the void is filled only beside them.
// Lava flickers in steps of 33 ms of the wall clock: at each step it is laid into copies of the
// tiles by hand from coverage kept per lava cell, a few tiles at a time on pool threads. Tails
// keep their layers between frames too (see tail_layers.h); those that changed are brought up to
// date side by side on pool threads, then all are copied in player order. Heads and boosters are
// copied from small pictures made once per quarter-pixel place. The rest is drawn anew on top.
// The cached picture is the one drawn cell by cell (up to a level of rounding here and there); to
// keep it so, the camera is put on whole device pixels.
//
// One painter per match and screen: what it keeps lives as long as the painter. The painter only
// reads the match and never changes it, the change log included.

#include "match/game_model.h"

#include <QPainterPath>
#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class QPainter;

namespace tessalor {

class BoardView;
struct TailShape;

// Columns colMin … colMax and rows rowMin … rowMax of a board; empty for a board without cells.
struct CellRange {
    std::int64_t colMin = 0;
    std::int64_t colMax = -1;
    std::int64_t rowMin = 0;
    std::int64_t rowMax = -1;

    bool empty() const { return colMax < colMin || rowMax < rowMin; }
    bool operator==(const CellRange &) const = default;
};

// The cells a view onto `world` (a rectangle in board pixels) may show on a cols × rows board with
// rectangle `bounds`: the rows and columns that intersect it plus one spare row and two spare
// columns on each side, always clamped to 0 … cols - 1 and 0 … rows - 1.
CellRange visibleCells(QRectF world, QRectF bounds, std::int64_t cols, std::int64_t rows, double size = kHexSize);

// Opacity of a mine as the human sees it: 1 for the human's own mines; for others by hex distance
// d to the human's cell, 1 up to 3, (6 - d) / 3 from 4 to 6, and none (not drawn) beyond 6.
std::optional<double> mineOpacity(const HexaGame &game, const Landmine &mine);

struct RankEntry {
    const Player *player = nullptr;
    std::int64_t territory = 0;
};

class HexBoardPainter {
public:
    // Both must outlive the painter.
    HexBoardPainter(const HexaGame &game, const BoardView &view);
    ~HexBoardPainter();
    HexBoardPainter(const HexBoardPainter &) = delete;
    HexBoardPainter &operator=(const HexBoardPainter &) = delete;

    // Draws the arena for a view of `size` logical pixels whose top-left is the painter's origin.
    void paint(QPainter &p, QSizeF size);

    // Arena border: a soft red glow (width 10) under a solid red line (width 3).
    void drawBorder(QPainter &p, QRectF rect) const;
    // The same, drawn only as far as it may show within `visible` (board pixels).
    void drawBorder(QPainter &p, QRectF rect, QRectF visible) const;
    // Every player with its land, largest first; equal counts keep list order (the human first).
    std::vector<RankEntry> ranking() const;
    QPointF hexCenter(Hex h) const;

    static QPainterPath smoothPath(const std::vector<QPointF> &points);
    static void drawCrown(QPainter &p, QPointF centre, double halfWidth);

    // Draw every cell anew each frame instead of using the cached tiles (same picture, slower);
    // used to check the cache against the plain drawing.
    void setCellCacheEnabled(bool enabled) { m_cacheEnabled = enabled; }
    // Wall clock in milliseconds that drives the lava flicker; the system clock by default.
    void setClock(std::function<std::int64_t()> clock) { m_clock = std::move(clock); }

private:
    struct Caches;
    struct Frame;

    void drawCellsDirect(QPainter &p, const Frame &f) const;
    void drawBoosters(QPainter &p, const Frame &f);
    void drawMines(QPainter &p, const Frame &f) const;
    void drawExplosions(QPainter &p, const Frame &f) const;
    void drawFlags(QPainter &p, const Frame &f) const;
    void drawTails(QPainter &p, const Frame &f);
    void drawTailStrokes(QPainter &p, const TailShape &tail) const;
    void drawHeads(QPainter &p, const Frame &f);

    const HexaGame &m_game;
    const BoardView &m_view;
    bool m_cacheEnabled = true;
    std::function<std::int64_t()> m_clock;
    std::unique_ptr<Caches> m_caches;
};

} // namespace tessalor
