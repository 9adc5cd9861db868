#pragma once
// The board painter's keep between frames, for hex_board_painter.cpp alone: the frame's
// geometry, and the caches — tiles of the cell layer at device resolution (cell_tiles.h), with
// lava laid into copies of them; pictures of heads and boosters; the border strips; the rendered
// name labels.

#include "app/paint/board_cells.h"
#include "app/paint/board_shapes.h"
#include "app/paint/quarter_sprites.h"
#include "app/paint/cell_tiles.h"
#include "app/paint/hex_board_painter.h"
#include "app/paint/lava_raster.h"
#include "app/paint/tail_layers.h"
#include "app/paint/text_sprite.h"

#include <QHash>
#include <QImage>
#include <QPainter>
#include <QRegion>
#include <QSemaphore>
#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <functional>
#include <unordered_map>
#include <vector>

namespace tessalor {

using namespace boardpaint;

struct HexBoardPainter::Frame {
    QRectF view;        // visible world rectangle V
    QRectF bounds;      // board rectangle B
    QRectF cull;        // V with room for things centred just outside it
    CellRange cells;
    bool lavaOn = false;
    std::int64_t tms = 0;
    const Player *human = nullptr;
    // Set when the painter maps board pixels to device pixels as board × scale + origin with a
    // whole-pixel origin; the kept layers need it.
    bool aligned = false;
    double scale = 1;
    QPoint origin;
    QRect deviceView;
};

struct HexBoardPainter::Caches {
    // What the painter keeps beside each tile of land: the lava laid into a copy of it.
    struct LavaLayer {
        // Land with this frame's lava laid in, and which cells were laid, row-major: a frame
        // that lays the same cells over the same land lays only lava pixels anew.
        QImage shown;
        std::vector<std::int64_t> laid;
        // The edge pixels of the lava laid, in the order the laying visits them.
        std::vector<EdgeNote> notes;
        std::vector<LavaStretch> stretches; // in the order laid
        std::int64_t laidTime = 0; // lavaTime() of the colours laid
        // This frame's lava over the tile, kept to spare the allocations.
        std::vector<std::int64_t> cells;
        std::vector<std::pair<const LavaShape *, LavaColours>> now;
        std::vector<std::uint8_t> touched;
    };
    using Tiles = CellTiles<LavaLayer>;
    using Tile = Tiles::Tile;

    // A lava cell in view this frame, in row-major order.
    struct LavaCell {
        std::int64_t index = 0;
        const LavaShape *shape = nullptr;
        double f = 0;
    };

    // The land, never lava: a tile's key of a lava cell is kLavaKey, drawn as the bare board.
    Tiles land;
    double scale = 0;
    std::int64_t seenVersion = -1;
    bool seenLavaOn = false;
    std::size_t seenLavaCount = 0;

    QHash<QString, TextSprite> sprites;
    double spriteScale = 0;
    QuarterSprites shapes; // heads and boosters

    std::unordered_map<std::int64_t, TailLayers> tails; // by player id
    std::vector<std::pair<TailLayers *, TailShape>> tailsShown; // this frame's, in player order
    std::vector<std::size_t> tailsChanged; // those of them that need more than a copy

    // The border, drawn once into four strips that split the band between them without
    // overlapping: a tall filled shape costs QPainter far more per frame than copying it.
    struct Strip {
        QRect rect; // device pixels of the board
        QImage image;
    };
    std::vector<Strip> border;
    std::unordered_map<std::int64_t, LavaShape> lavaShapes; // by cell index

    // One frame's work, kept between frames to spare the allocations.
    struct Job {
        Tile *tile = nullptr;
        int tx = 0;
        int ty = 0;
        const std::vector<LavaCell> *lava = nullptr;
        const QImage *picture = nullptr;
    };
    std::vector<Job> jobs;
    static constexpr std::size_t kLavaHelpers = 3; // pool threads that lay lava beside this one
    std::vector<LavaCell> lavaInView;
    std::int64_t lastLavaTime = 0;
    std::vector<std::vector<LavaCell>> lavaByTile; // by job

    // Brings the tiles' keys up to date with the match, which marks the tiles around every
    // changed cell. The ownership version and the lava count say whether anything changed at
    // all; a changed frame compares every cell (a few microseconds on the largest board), which
    // needs no write access to the match's change log and does not care who else reads it.
    void sync(const HexaGame &g, double s)
    {
        const bool lavaOn = lavaShown(g);
        if (land.setBoard({&g.board, S, g.bounds(), s}, [&](std::size_t i) { return cellKey(g, i, lavaOn); })) {
            scale = s;
            lavaShapes.clear();
            buildBorder(g);
            seenVersion = g.board.ownershipVersion;
            seenLavaOn = lavaOn;
            seenLavaCount = g.lavaCells.size();
            return;
        }
        if (g.board.ownershipVersion == seenVersion && lavaOn == seenLavaOn && g.lavaCells.size() == seenLavaCount)
            return;
        seenVersion = g.board.ownershipVersion;
        seenLavaOn = lavaOn;
        seenLavaCount = g.lavaCells.size();
        for (std::size_t i = 0; i < g.board.cells.size(); ++i)
            land.setKey(i, cellKey(g, i, lavaOn));
    }

    // Land cells (not lava) of cell indices `cells`, in row-major order.
    void drawLandCells(QPainter &p, const HexaGame &g, const std::vector<std::int64_t> &cells) const
    {
        const std::vector<std::int64_t> &keys = land.keys();
        p.setPen(gridPen());
        for (const std::int64_t index : cells) {
            const std::int64_t key = keys[static_cast<std::size_t>(index)];
            if (key != kLavaKey)
                drawLandCell(p, g, hexToPixel(g.board.cellAt(index)), key);
        }
    }

    // Blits the tiles under the view. `origin` is the device position of the world origin (whole
    // pixels), `deviceView` the target's visible device rectangle.
    void draw(QPainter &p, const HexaGame &g, const Frame &f, QPoint origin, QRect deviceView)
    {
        const QRect view = deviceView.translated(-origin);
        const QPoint motion = land.beginFrame(view.topLeft());
        int tx0 = 0;
        int tx1 = -1;
        int ty0 = 0;
        int ty1 = -1;
        if (!land.tilesUnder(view, tx0, tx1, ty0, ty1)) {
            fillVoid(p, view, QRect(), origin);
            return;
        }
        const int tileSize = land.tileSize();
        // The tiles are whole squares that carry the void around the board themselves: only
        // the view outside them is filled.
        fillVoid(p, view, QRect(tx0 * tileSize, ty0 * tileSize, (tx1 - tx0 + 1) * tileSize, (ty1 - ty0 + 1) * tileSize),
                 origin);

        const int across = tx1 - tx0 + 1;
        const std::size_t lavaCount = sortLava(g, f, tx0, tx1, ty0, ty1);
        const Tiles::DrawCells cells = [this, &g](QPainter &lp, const std::vector<std::int64_t> &which) {
            drawLandCells(lp, g, which);
        };
        jobs.clear();
        for (int ty = ty0; ty <= ty1; ++ty)
            for (int tx = tx0; tx <= tx1; ++tx)
                jobs.push_back({&land.ready(tx, ty, cells), tx, ty, &lavaByTile[static_cast<std::size_t>((ty - ty0) * across + (tx - tx0))]});
        layJobs(lavaTime(f.tms), lavaCount);
        p.save();
        p.resetTransform();
        p.setWorldTransform(p.deviceTransform().inverted());
        p.setCompositionMode(QPainter::CompositionMode_Source); // tiles are opaque: a plain copy
        for (const Job &job : jobs)
            land.blit(p, job.tx, job.ty, *job.picture, origin);
        p.restore();
        pruneLavaShapes(lavaCount);
        land.endFrame(tx0, tx1, ty0, ty1, motion, cells);
    }

    // Lava in view (none unless the frame shows lava), sorted into the tiles tx0 … tx1,
    // ty0 … ty1 it reaches (row-major within each, by job); returns how many lava cells are in
    // view.
    std::size_t sortLava(const HexaGame &g, const Frame &f, int tx0, int tx1, int ty0, int ty1)
    {
        const int tileSize = land.tileSize();
        const int across = tx1 - tx0 + 1;
        const std::size_t tileCount = static_cast<std::size_t>(across * (ty1 - ty0 + 1));
        if (lavaByTile.size() < tileCount)
            lavaByTile.resize(tileCount);
        for (std::size_t i = 0; i < tileCount; ++i)
            lavaByTile[i].clear();
        if (!f.lavaOn)
            return 0;
        visibleLava(g, f);
        for (const LavaCell &c : lavaInView) {
            const QRect &r = c.shape->rect;
            for (int ty = std::max(ty0, Tiles::floorDiv(r.top(), tileSize)); ty <= std::min(ty1, Tiles::floorDiv(r.bottom(), tileSize)); ++ty)
                for (int tx = std::max(tx0, Tiles::floorDiv(r.left(), tileSize)); tx <= std::min(tx1, Tiles::floorDiv(r.right(), tileSize)); ++tx)
                    lavaByTile[static_cast<std::size_t>((ty - ty0) * across + (tx - tx0))].push_back(c);
        }
        return lavaInView.size();
    }

    // Gives every job its picture for this frame, the lava of time `time` laid in.
    void layJobs(std::int64_t time, std::size_t lavaCount)
    {
        // A frame within the lava step of the one before lays lava only where land changed.
        const bool newStep = time != lastLavaTime;
        lastLavaTime = time;
        if (lavaCount == 0 || jobs.size() <= 1 || !newStep) {
            for (Job &job : jobs)
                job.picture = &withLava(*job.tile, job.tx, job.ty, *job.lava, time);
            return;
        }
        // Tiles are laid independently: a few pool threads and this one take them in turn.
        std::atomic<std::size_t> next{0};
        const auto lay = [&] {
            for (std::size_t i = next++; i < jobs.size(); i = next++)
                jobs[i].picture = &withLava(*jobs[i].tile, jobs[i].tx, jobs[i].ty, *jobs[i].lava, time);
        };
        const int helpers = static_cast<int>(std::min<std::size_t>(jobs.size() - 1, kLavaHelpers));
        QSemaphore done;
        for (int i = 0; i < helpers; ++i)
            QThreadPool::globalInstance()->start([&] {
                lay();
                done.release();
            });
        lay();
        done.acquire(helpers);
    }

    // Fills the part of `view` outside `covered` (device pixels of the board) with the void.
    static void fillVoid(QPainter &p, QRect view, QRect covered, QPoint origin)
    {
        QRect parts[4];
        int count = 0;
        const QRect inner = view & covered;
        if (inner.isEmpty()) {
            parts[count++] = view;
        } else {
            if (inner.top() > view.top())
                parts[count++] = QRect(QPoint(view.left(), view.top()), QPoint(view.right(), inner.top() - 1));
            if (inner.bottom() < view.bottom())
                parts[count++] = QRect(QPoint(view.left(), inner.bottom() + 1), QPoint(view.right(), view.bottom()));
            if (inner.left() > view.left())
                parts[count++] = QRect(QPoint(view.left(), inner.top()), QPoint(inner.left() - 1, inner.bottom()));
            if (inner.right() < view.right())
                parts[count++] = QRect(QPoint(inner.right() + 1, inner.top()), QPoint(view.right(), inner.bottom()));
        }
        if (count == 0)
            return;
        p.save();
        p.resetTransform();
        p.setWorldTransform(p.deviceTransform().inverted());
        for (int i = 0; i < count; ++i)
            p.fillRect(parts[i].translated(origin), QColor::fromRgba(boardcolor::kVoid));
        p.restore();
    }

    void visibleLava(const HexaGame &g, const Frame &f)
    {
        lavaInView.clear();
        const CellRange &r = f.cells;
        for (std::int64_t row = r.rowMin; row <= r.rowMax; ++row)
            for (std::int64_t col = r.colMin; col <= r.colMax; ++col) {
                const std::int64_t index = col + row * g.board.cols;
                if (land.keys()[static_cast<std::size_t>(index)] != kLavaKey)
                    continue;
                const Hex h = offsetToAxial(col, row);
                const LavaLook look = lavaLook(h, f.tms);
                auto it = lavaShapes.find(index);
                if (it == lavaShapes.end())
                    it = lavaShapes.emplace(index, makeLavaShape(h, land.cellRect(index), scale, look.core)).first;
                it->second.lastUsed = land.frame();
                lavaInView.push_back({index, &it->second, look.f});
            }
    }

    // The tile's picture for this frame: its land with this frame's lava laid in. Lava is laid by
    // hand rather than drawn: hundreds of small QPainter fills per frame cost more than the whole
    // frame may. Solid stretches are plain fills; for the pixels at a cell's edge, which blend
    // with what lies under them, the first frame after the land or the lava changed copies the
    // land and notes each pixel's share of it, and the frames after add the lava's colour of the
    // moment to those notes. The work goes row by row down the tile, so memory is walked in order.
    const QImage &withLava(Tile &tile, int tx, int ty, const std::vector<LavaCell> &lava, std::int64_t time)
    {
        LavaLayer &t = tile.extra;
        const int tileSize = land.tileSize();
        const int apron = land.apron();
        const QRect shownArea(tx * tileSize, ty * tileSize, tileSize, tileSize);
        t.cells.clear();
        int top = shownArea.bottom() + 1;
        int bottom = shownArea.top() - 1;
        for (const LavaCell &c : lava) {
            if (!c.shape->rect.intersects(shownArea))
                continue;
            t.cells.push_back(c.index);
            top = std::min(top, c.shape->rect.top());
            bottom = std::max(bottom, c.shape->rect.bottom());
        }
        if (t.cells.empty()) {
            t.laid.clear();
            return tile.image;
        }
        const bool replay = !tile.changed && !t.shown.isNull() && t.cells == t.laid;
        if (replay && t.laidTime == time)
            return t.shown; // the same lava over the same land, already laid
        t.laidTime = time;
        t.now.clear();
        for (const LavaCell &c : lava)
            if (c.shape->rect.intersects(shownArea))
                t.now.emplace_back(c.shape, LavaColours(c.f));
        top = std::max(top, shownArea.top());
        bottom = std::min(bottom, shownArea.bottom());

        if (!replay) {
            // The land's pixels copied into the kept picture, which keeps its memory.
            if (t.shown.size() != tile.image.size() || t.shown.format() != tile.image.format())
                t.shown = QImage(tile.image.size(), tile.image.format());
            std::memcpy(t.shown.bits(), tile.image.constBits(), static_cast<std::size_t>(tile.image.sizeInBytes()));
            tile.changed = false;
            t.laid.swap(t.cells);
            t.notes.clear();
            t.touched.assign(static_cast<std::size_t>(tileSize), 0);
        }
        if (replay) {
            replayLava(t);
            return t.shown;
        }

        auto *bits = reinterpret_cast<QRgb *>(t.shown.bits());
        t.stretches.clear();
        const int stride = static_cast<int>(t.shown.bytesPerLine() / 4);
        const QPoint imageOrigin(tx * tileSize - apron, ty * tileSize - apron);
        const int x0 = shownArea.left();
        const int x1 = shownArea.right() + 1;
        // Shapes are in row-major order of their cells, so the ones covering a pixel row form a
        // window that only moves forward.
        std::size_t first = 0;
        const auto &now = t.now;
        for (int y = top; y <= bottom; ++y) {
            const int rowAt = (y - imageOrigin.y()) * stride - imageOrigin.x();
            QRgb *row = bits + rowAt;
            std::fill(t.touched.begin(), t.touched.end(), 0);
            while (first < now.size() && now[first].first->rect.bottom() < y)
                ++first;
            for (std::size_t i = first; i < now.size() && now[i].first->rect.top() <= y; ++i) {
                if (now[i].first->rect.bottom() < y)
                    continue;
                const LavaColours &c = now[i].second;
                layLavaRow(
                    row, *now[i].first, y, x0, x1, c,
                    [&](int x, const std::array<std::uint8_t, 3> &cov) {
                        EdgeNote n;
                        if (!t.touched[static_cast<std::size_t>(x - x0)])
                            n = noteEdge(row[x], cov);
                        t.notes.push_back(n);
                        if (n.fixed)
                            return layNoted(c.base, n);
                        return layEdge(row[x], cov, c);
                    },
                    [&](const LavaShape::Run &run, int from, int to) {
                        std::fill(t.touched.begin() + (from - x0), t.touched.begin() + (to - x0), 1);
                        t.stretches.push_back({rowAt + from, static_cast<std::uint16_t>(to - from), run.kind,
                                               static_cast<std::uint16_t>(i), run.coverage + (from - run.x0)});
                    });
            }
        }
        return t.shown;
    }

    // Lays this frame's colours along the stretches and edge notes a frame before took down for
    // the same cells over the same land, in the same order.
    static void replayLava(LavaLayer &t)
    {
        auto *bits = reinterpret_cast<QRgb *>(t.shown.bits());
        std::size_t visit = 0;
        for (const LavaStretch &s : t.stretches) {
            const auto &[shape, c] = t.now[s.cell];
            QRgb *d = bits + s.at;
            switch (s.kind) {
            case LavaShape::Kind::base:
                std::fill_n(d, s.length, c.base);
                break;
            case LavaShape::Kind::core:
                std::fill_n(d, s.length, c.baseWithCore);
                break;
            case LavaShape::Kind::rim: {
                // Held in locals: the pixels written could otherwise alias the colours.
                const std::uint8_t *k = shape->rim.data() + s.coverage;
                const uint coreAlpha = c.coreAlpha;
                const QRgb core = c.core;
                const QRgb base = c.base;
                const int length = s.length;
                for (int x = 0; x < length; ++x) {
                    const uint a = (coreAlpha * k[x] + 127) / 255;
                    d[x] = mix255(core, a, base, 255 - a);
                }
                break;
            }
            case LavaShape::Kind::edge: {
                const auto *cov = shape->edges.data() + s.coverage;
                const EdgeNote *n = t.notes.data() + visit;
                const QRgb base = c.base;
                const int length = s.length;
                for (int x = 0; x < length; ++x)
                    d[x] = n[x].fixed ? layNoted(base, n[x]) : layEdge(n[x].first ? n[x].rest : d[x], cov[x], c);
                visit += static_cast<std::size_t>(length);
                break;
            }
            }
        }
    }

    void pruneLavaShapes(std::size_t inView)
    {
        if (lavaShapes.size() <= 2 * inView + 256)
            return;
        std::erase_if(lavaShapes, [this](const auto &entry) { return entry.second.lastUsed + 120 < land.frame(); });
    }

    // Draws `shape` centred on `at` through the quarter-pixel copies (quarter_sprites.h); `p` maps
    // board pixels to device pixels with `scale` and no rotation.
    void drawShape(QPainter &p, double scale, QPointF at, std::uint64_t key, double radius,
                   const std::function<void(QPainter &)> &shape)
    {
        if (scale != spriteScale) {
            sprites.clear();
            shapes.clear();
            spriteScale = scale;
        }
        shapes.draw(p, scale, at, key, radius, shape);
    }

    void buildBorder(const HexaGame &g)
    {
        border.clear();
        const QRectF b = g.bounds();
        const QRectF outer = b.adjusted(-5, -5, 5, 5);
        const QRectF inner = b.adjusted(5, 5, -5, -5);
        const int x0 = static_cast<int>(std::floor(outer.left() * scale)) - 1;
        const int y0 = static_cast<int>(std::floor(outer.top() * scale)) - 1;
        const int x1 = static_cast<int>(std::ceil(outer.right() * scale)) + 1;
        const int y1 = static_cast<int>(std::ceil(outer.bottom() * scale)) + 1;
        // Pixels wholly inside the inner edge, with one to spare, are never touched.
        const int ix0 = static_cast<int>(std::ceil(inner.left() * scale)) + 1;
        const int iy0 = static_cast<int>(std::ceil(inner.top() * scale)) + 1;
        const int ix1 = static_cast<int>(std::floor(inner.right() * scale)) - 1;
        const int iy1 = static_cast<int>(std::floor(inner.bottom() * scale)) - 1;
        std::vector<QRect> rects;
        if (ix1 <= ix0 || iy1 <= iy0) {
            rects.push_back(QRect(QPoint(x0, y0), QPoint(x1 - 1, y1 - 1)));
        } else {
            rects.push_back(QRect(QPoint(x0, y0), QPoint(x1 - 1, iy0 - 1)));
            rects.push_back(QRect(QPoint(x0, iy1), QPoint(x1 - 1, y1 - 1)));
            rects.push_back(QRect(QPoint(x0, iy0), QPoint(ix0 - 1, iy1 - 1)));
            rects.push_back(QRect(QPoint(ix1, iy0), QPoint(x1 - 1, iy1 - 1)));
        }
        for (const QRect &r : rects) {
            Strip strip{r, QImage(r.size(), QImage::Format_ARGB32_Premultiplied)};
            strip.image.fill(Qt::transparent);
            QPainter sp(&strip.image);
            sp.setRenderHint(QPainter::Antialiasing);
            sp.setTransform(QTransform(scale, 0, 0, scale, -r.x(), -r.y()));
            fillBorder(sp, b, QRectF());
            sp.end();
            border.push_back(std::move(strip));
        }
    }

    void drawBorder(QPainter &p, QPoint origin, QRect deviceView) const
    {
        const QRect view = deviceView.translated(-origin);
        p.save();
        p.resetTransform();
        p.setWorldTransform(p.deviceTransform().inverted());
        for (const Strip &strip : border) {
            const QRect r = strip.rect & view;
            if (!r.isEmpty())
                p.drawImage(r.topLeft() + origin, strip.image, r.translated(-strip.rect.topLeft()));
        }
        p.restore();
    }

    const TextSprite &sprite(const QString &key, double s, const std::function<TextSprite()> &make)
    {
        if (s != spriteScale) {
            sprites.clear();
            shapes.clear();
            spriteScale = s;
        }
        auto it = sprites.find(key);
        if (it == sprites.end())
            it = sprites.insert(key, make());
        return *it;
    }
};

} // namespace tessalor
