#pragma once
// A board's cells kept between frames in square tiles of an image at the target's device
// resolution, for the solo and the online board painters alike.
//
// Drawing ~2,700 antialiased hexagons per frame costs a whole 60 Hz frame of QPainter time, yet
// cells change only when land changes hands. So each tile is drawn once and repaired only around
// the cells whose key (what the tile shows for the cell: an owner, or whatever the painter says)
// changed, in the order the plain drawing takes, so that the pixels come out as in drawing every
// cell anew. A frame copies the tiles under the view; a moving camera readies the next tiles
// ahead of it, one per frame.
//
// `Extra` is what a painter keeps beside each tile (the solo painter's lava).

#include "app/paint/board_shapes.h"
#include "app/paint/hex_board_painter.h"
#include "match/game_board.h"
#include "sim/hex_math.h"

#include <QImage>
#include <QPainter>
#include <QRegion>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <unordered_map>
#include <utility>
#include <vector>

namespace tessalor {

// The board the tiles show and at what size.
struct CellTileBoard {
    const GameBoard *board = nullptr;
    double size = kHexSize; // hex size, board pixels
    QRectF bounds;          // the board rectangle at that size
    double scale = 0;       // device pixels per board pixel
    // What a cell draws around its centre: the 0.97 size outline plus half the grid line, whose
    // mitred corners stick out a little further at the top and bottom.
    double cellHalfWidth() const { return 0.97 * size * kSqrt3 / 2.0 + 0.3; }
    double cellHalfHeight() const { return 0.97 * size + 0.35; }
};

template <typename Extra>
class CellTiles {
public:
    struct Tile {
        QImage image; // the board and its cells
        std::vector<std::int64_t> dirty; // cells whose key changed since the tile was drawn
        bool built = false;
        bool changed = true; // drawn or repaired since the painter last looked
        std::uint64_t lastUsed = 0;
        Extra extra;
    };

    // Draws cells (indices in row-major order) in board pixels over the board colour; a key of
    // each is in keys().
    using DrawCells = std::function<void(QPainter &, const std::vector<std::int64_t> &)>;

    // Starts over when the board, its size or the scale changed, with `initial` as every cell's
    // key; returns whether it did.
    template <typename Key>
    bool setBoard(const CellTileBoard &b, Key &&initial)
    {
        if (m_b.board == b.board && m_b.size == b.size && m_b.scale == b.scale && m_b.bounds == b.bounds
            && m_cols == b.board->cols && m_rows == b.board->rows
            && m_keys.size() == static_cast<std::size_t>(b.board->cellCount()))
            return false;
        m_b = b;
        m_cols = b.board->cols;
        m_rows = b.board->rows;
        m_tiles.clear();
        m_tileSize = static_cast<int>(std::lround(384.0 * std::max(1.0, std::round(b.scale))));
        // QPainter antialiases a shape that crosses the edge of its image a level differently
        // along all its edges; with an apron wider than a cell, every cell that reaches a tile's
        // shown square lies wholly inside its image, so the tiles join without seams.
        m_apron = static_cast<int>(std::ceil((2.0 * b.size + 2.0) * b.scale));
        m_keys.resize(static_cast<std::size_t>(b.board->cellCount()));
        for (std::size_t i = 0; i < m_keys.size(); ++i)
            m_keys[i] = initial(i);
        return true;
    }

    const CellTileBoard &board() const { return m_b; }
    const std::vector<std::int64_t> &keys() const { return m_keys; }
    int tileSize() const { return m_tileSize; }
    int apron() const { return m_apron; }
    std::uint64_t frame() const { return m_frame; }

    // Sets what the tiles show for cell `index`, marking the tiles around it when that changed.
    void setKey(std::size_t index, std::int64_t key)
    {
        if (m_keys[index] == key)
            return;
        m_keys[index] = key;
        const QRect r = cellRect(static_cast<std::int64_t>(index));
        for (int ty = floorDiv(r.top(), m_tileSize); ty <= floorDiv(r.bottom(), m_tileSize); ++ty)
            for (int tx = floorDiv(r.left(), m_tileSize); tx <= floorDiv(r.right(), m_tileSize); ++tx) {
                const auto it = m_tiles.find(tileKey(tx, ty));
                if (it != m_tiles.end() && it->second.built)
                    it->second.dirty.push_back(static_cast<std::int64_t>(index));
            }
    }

    static int floorDiv(int v, int d) { return v >= 0 ? v / d : -((-v + d - 1) / d); }

    // Device-pixel rectangle (device = board × scale) that a cell may touch, with a pixel to spare
    // for antialiasing.
    QRect cellRect(std::int64_t index) const
    {
        const Vec2 c = hexToPixel(m_b.board->cellAt(index), m_b.size);
        const double s = m_b.scale;
        const int x0 = static_cast<int>(std::floor((c.x - m_b.cellHalfWidth()) * s)) - 1;
        const int y0 = static_cast<int>(std::floor((c.y - m_b.cellHalfHeight()) * s)) - 1;
        const int x1 = static_cast<int>(std::ceil((c.x + m_b.cellHalfWidth()) * s)) + 1;
        const int y1 = static_cast<int>(std::ceil((c.y + m_b.cellHalfHeight()) * s)) + 1;
        return QRect(QPoint(x0, y0), QPoint(x1, y1));
    }

    // Device pixels of the board rectangle, with room for antialiasing.
    QRect boardRect() const
    {
        return QRectF(m_b.bounds.topLeft() * m_b.scale, m_b.bounds.size() * m_b.scale).toAlignedRect().adjusted(-2, -2, 2, 2);
    }

    // Readies tile (tx, ty): drawn when new, repaired when cells changed under it.
    Tile &ready(int tx, int ty, const DrawCells &draw)
    {
        Tile &t = m_tiles[tileKey(tx, ty)];
        if (!t.built)
            build(t, tx, ty, draw);
        else if (!t.dirty.empty())
            repair(t, tx, ty, draw);
        t.lastUsed = m_frame;
        return t;
    }

    // Tiles tx0 … tx1, ty0 … ty1 that a frame's view (device pixels of the board) needs; false
    // when the view shows none of the board.
    bool tilesUnder(QRect view, int &tx0, int &tx1, int &ty0, int &ty1) const
    {
        const QRect need = view & boardRect();
        if (need.isEmpty())
            return false;
        tx0 = floorDiv(need.left(), m_tileSize);
        tx1 = floorDiv(need.right(), m_tileSize);
        ty0 = floorDiv(need.top(), m_tileSize);
        ty1 = floorDiv(need.bottom(), m_tileSize);
        return true;
    }

    // Starts a frame whose view (device pixels of the board) has top-left `viewTopLeft`; returns
    // how far the view moved since the frame before.
    QPoint beginFrame(QPoint viewTopLeft)
    {
        ++m_frame;
        const QPoint motion = m_haveLastView ? viewTopLeft - m_lastView : QPoint();
        m_lastView = viewTopLeft;
        m_haveLastView = true;
        return motion;
    }

    // Ends a frame that showed tiles tx0 … tx1, ty0 … ty1: readies at most one tile of the ring
    // around them on the sides the view moves towards (a still camera needs none: at device pixel
    // ratio 2 a tile costs a few frames' worth of drawing, spent only where the camera goes), and
    // drops the tiles least recently used beyond what the view and that ring hold.
    void endFrame(int tx0, int tx1, int ty0, int ty1, QPoint motion, const DrawCells &draw)
    {
        prefetch(tx0, tx1, ty0, ty1, motion, draw);
        const std::size_t visible = static_cast<std::size_t>((tx1 - tx0 + 1) * (ty1 - ty0 + 1));
        evict(visible + static_cast<std::size_t>(2 * (tx1 - tx0 + ty1 - ty0) + 8) + 8);
    }

    // Copies `picture` (a tile's image, or one of its size) of tile (tx, ty) onto the target.
    // `p` has its transform reset to device pixels; `origin` is the device position of the board
    // origin.
    void blit(QPainter &p, int tx, int ty, const QImage &picture, QPoint origin) const
    {
        p.drawImage(QPoint(tx * m_tileSize + origin.x(), ty * m_tileSize + origin.y()), picture,
                    QRect(m_apron, m_apron, m_tileSize, m_tileSize));
    }

    // Readies and copies the tiles under the view: `origin` is the device position of the board
    // origin (whole pixels), `deviceView` the target's visible device rectangle. Whatever of the
    // view lies outside the tiles is left as it was.
    void draw(QPainter &p, QPoint origin, QRect deviceView, const DrawCells &cells)
    {
        const QRect view = deviceView.translated(-origin);
        const QPoint motion = beginFrame(view.topLeft());
        int tx0 = 0, tx1 = -1, ty0 = 0, ty1 = -1;
        if (!tilesUnder(view, tx0, tx1, ty0, ty1))
            return;
        p.save();
        p.resetTransform();
        p.setWorldTransform(p.deviceTransform().inverted());
        p.setCompositionMode(QPainter::CompositionMode_Source); // tiles are opaque: a plain copy
        for (int ty = ty0; ty <= ty1; ++ty)
            for (int tx = tx0; tx <= tx1; ++tx)
                blit(p, tx, ty, ready(tx, ty, cells).image, origin);
        p.restore();
        endFrame(tx0, tx1, ty0, ty1, motion, cells);
    }

private:
    static std::int64_t tileKey(int tx, int ty)
    {
        return (static_cast<std::int64_t>(tx) << 32) ^ static_cast<std::uint32_t>(ty);
    }

    QTransform tileTransform(int tx, int ty) const
    {
        return QTransform(m_b.scale, 0, 0, m_b.scale, -static_cast<double>(tx) * m_tileSize + m_apron,
                          -static_cast<double>(ty) * m_tileSize + m_apron);
    }

    void build(Tile &t, int tx, int ty, const DrawCells &draw)
    {
        if (t.image.isNull())
            t.image = QImage(m_tileSize + 2 * m_apron, m_tileSize + 2 * m_apron, QImage::Format_ARGB32_Premultiplied);
        QPainter tp(&t.image);
        tp.setRenderHint(QPainter::Antialiasing);
        tp.fillRect(t.image.rect(), QColor::fromRgba(boardcolor::kVoid));
        tp.setTransform(tileTransform(tx, ty));
        tp.fillRect(m_b.bounds, QColor::fromRgba(boardcolor::kBoard));
        const double side = m_tileSize + 2 * m_apron;
        const double s = m_b.scale;
        const QRectF world((tx * m_tileSize - m_apron) / s, (ty * m_tileSize - m_apron) / s, side / s, side / s);
        const CellRange range = visibleCells(world, m_b.bounds, m_cols, m_rows, m_b.size);
        m_cells.clear();
        if (!range.empty())
            for (std::int64_t row = range.rowMin; row <= range.rowMax; ++row)
                for (std::int64_t col = range.colMin; col <= range.colMax; ++col)
                    m_cells.push_back(col + row * m_cols);
        draw(tp, m_cells);
        t.dirty.clear();
        t.built = true;
        t.changed = true;
    }

    // Repaints the pixels around the changed cells: inside their rectangles the board is laid
    // anew and every cell that reaches into them (a changed cell or a neighbour) is drawn again
    // in row-major order, so the pixels come out exactly as in a full drawing.
    void repair(Tile &t, int tx, int ty, const DrawCells &draw)
    {
        m_cells.clear();
        QRegion region;
        for (const std::int64_t index : t.dirty) {
            region += cellRect(index).translated(-tx * m_tileSize + m_apron, -ty * m_tileSize + m_apron);
            const Hex h = m_b.board->cellAt(index);
            m_cells.push_back(index);
            for (const Hex step : kNeighbourSteps) {
                const std::int64_t n = m_b.board->cellIndex(h + step);
                if (n >= 0)
                    m_cells.push_back(n);
            }
        }
        std::sort(m_cells.begin(), m_cells.end());
        m_cells.erase(std::unique(m_cells.begin(), m_cells.end()), m_cells.end());
        constexpr std::size_t kRebuildAbove = 160; // about two thirds of a tile's cells at scale 1
        if (m_cells.size() > kRebuildAbove) {
            build(t, tx, ty, draw);
            return;
        }
        QPainter tp(&t.image);
        tp.setRenderHint(QPainter::Antialiasing);
        tp.setClipRegion(region);
        tp.fillRect(region.boundingRect(), QColor::fromRgba(boardcolor::kVoid));
        tp.setTransform(tileTransform(tx, ty));
        tp.fillRect(m_b.bounds, QColor::fromRgba(boardcolor::kBoard));
        draw(tp, m_cells);
        t.dirty.clear();
        t.changed = true;
    }

    void prefetch(int tx0, int tx1, int ty0, int ty1, QPoint motion, const DrawCells &draw)
    {
        if (motion.isNull())
            return;
        const QRect boardArea = boardRect();
        for (int ty = ty0 - 1; ty <= ty1 + 1; ++ty)
            for (int tx = tx0 - 1; tx <= tx1 + 1; ++tx) {
                const bool ahead = (tx < tx0 && motion.x() < 0) || (tx > tx1 && motion.x() > 0)
                                   || (ty < ty0 && motion.y() < 0) || (ty > ty1 && motion.y() > 0);
                if (!ahead)
                    continue;
                const QRect area(tx * m_tileSize, ty * m_tileSize, m_tileSize, m_tileSize);
                if (!area.intersects(boardArea))
                    continue;
                const auto it = m_tiles.find(tileKey(tx, ty));
                if (it != m_tiles.end() && it->second.built && it->second.dirty.empty()) {
                    it->second.lastUsed = m_frame;
                    continue;
                }
                ready(tx, ty, draw);
                return;
            }
    }

    void evict(std::size_t keep)
    {
        if (m_tiles.size() <= keep)
            return;
        std::vector<std::pair<std::uint64_t, std::int64_t>> byAge;
        byAge.reserve(m_tiles.size());
        for (const auto &[key, tile] : m_tiles)
            byAge.emplace_back(tile.lastUsed, key);
        std::sort(byAge.begin(), byAge.end());
        for (std::size_t i = 0; i + keep < byAge.size(); ++i)
            m_tiles.erase(byAge[i].second);
    }

    CellTileBoard m_b;
    std::int64_t m_cols = -1;
    std::int64_t m_rows = -1;
    std::vector<std::int64_t> m_keys;
    std::unordered_map<std::int64_t, Tile> m_tiles;
    std::vector<std::int64_t> m_cells; // scratch for build and repair
    std::uint64_t m_frame = 0;
    int m_tileSize = 384;
    int m_apron = 40;
    QPoint m_lastView;
    bool m_haveLastView = false;
};

} // namespace tessalor
