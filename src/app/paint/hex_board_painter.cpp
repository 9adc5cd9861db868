/*
 * Draws one frame of a match. The frame entry point settles the camera offset, gathers what the
 * layers share into a Frame and calls the layer methods from back to front, so their order decides
 * what covers what. On an upright, evenly scaled target, cells, tails, heads and boosters come
 * from pictures kept in m_caches between frames; on a rotated or sheared one the same shapes are
 * stroked and filled directly. Pool threads help only to prepare tails, and they are waited for
 * before any tail is drawn.
 */
#include "app/paint/hex_board_painter.h"

#include "app/paint/board_shapes.h"
#include "app/paint/board_view.h"
#include "app/paint/cell_tile_cache.h"
#include "app/paint/hill_painter.h"
#include "app/paint/tail_layers.h"

#include <QDateTime>
#include <QFont>
#include <QFontMetricsF>
#include <QHash>
#include <QImage>
#include <QPainter>
#include <QRegion>
#include <QSemaphore>
#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <cmath>
#include <numbers>
#include <unordered_map>

namespace tessalor {

namespace {

// Black shadow under the name labels: blur radius 2, as a Gaussian sigma.
constexpr double kLabelShadowSigma = 2.0 * 0.57735 + 0.5;

} // namespace

CellRange visibleCells(QRectF world, QRectF bounds, std::int64_t cols, std::int64_t rows, double size)
{
    if (cols <= 0 || rows <= 0)
        return {};
    // Clamped in floating point first: a camera far off the board must not overflow the cast.
    const auto clampTo = [](double v, std::int64_t hi) -> std::int64_t {
        // Written as a negation so that NaN, which fails every comparison, also ends up at 0
        // instead of reaching the cast.
        if (!(v > 0))
            return 0;
        if (v >= static_cast<double>(hi))
            return hi;
        return static_cast<std::int64_t>(v);
    };
    const double rowPitch = 1.5 * size;
    const double colPitch = kSqrt3 * size;
    CellRange r;
    // With size 10 the row pitch is 15, so a view from 100 to 200 below the board's top gives rows
    // floor(6.67) - 1 = 5 to ceil(13.33) + 1 = 15, if the board has that many. A view wholly off
    // the board still yields the nearest edge cells, not an empty range.
    r.rowMin = clampTo(std::floor((world.top() - bounds.top()) / rowPitch) - 1, rows - 1);
    r.rowMax = clampTo(std::ceil((world.bottom() - bounds.top()) / rowPitch) + 1, rows - 1);
    r.colMin = clampTo(std::floor((world.left() - bounds.left()) / colPitch) - 2, cols - 1);
    r.colMax = clampTo(std::ceil((world.right() - bounds.left()) / colPitch) + 2, cols - 1);
    return r;
}

std::optional<double> mineOpacity(const HexaGame &game, const Landmine &mine)
{
    const Player *human = game.human();
    if (human == nullptr)
        return std::nullopt;
    if (mine.ownerId == human->id)
        return 1.0;
    const std::int64_t d = hexDistance(mine.cell, human->cell);
    if (d > 6)
        return std::nullopt;
    // Distance 4 gives 2/3 and 5 gives 1/3. Distance 6 gives 0, a value rather than nullopt, so
    // callers must test for zero as well.
    if (d >= 4)
        return (6.0 - static_cast<double>(d)) / 3.0;
    return 1.0;
}

// ---------------------------------------------------------------------------------------------

HexBoardPainter::HexBoardPainter(const HexaGame &game, const BoardView &view)
    : m_game(game)
    , m_view(view)
    , m_clock([] { return QDateTime::currentMSecsSinceEpoch(); })
    , m_caches(std::make_unique<Caches>())
{
}

// Defaulted here because the unique_ptr needs the complete Caches type to delete it, and the
// header only declares it.
HexBoardPainter::~HexBoardPainter() = default;

QPointF HexBoardPainter::hexCenter(Hex h) const { return hexToPixel(h); }

QPainterPath HexBoardPainter::smoothPath(const std::vector<QPointF> &points) { return tessalor::smoothPath(points); }

void HexBoardPainter::drawCrown(QPainter &p, QPointF centre, double halfWidth)
{
    tessalor::drawCrown(p, centre, halfWidth);
}

// Counts each player's land anew on every call. The entries point into m_game.players, so they
// hold only while that list is unchanged. Counts of 5, 9, 5 come out as second, first, third
// player. Dead players are ranked too.
std::vector<RankEntry> HexBoardPainter::ranking() const
{
    std::vector<RankEntry> out;
    out.reserve(m_game.players.size());
    for (const Player &pl : m_game.players)
        out.push_back({&pl, m_game.board.countTerritory(pl.id)});
    std::stable_sort(out.begin(), out.end(),
                     [](const RankEntry &a, const RankEntry &b) { return a.territory > b.territory; });
    return out;
}

void HexBoardPainter::drawBorder(QPainter &p, QRectF rect) const
{
    drawBorder(p, rect, QRectF());
}

void HexBoardPainter::drawBorder(QPainter &p, QRectF rect, QRectF visible) const
{
    fillBorder(p, rect, visible);
}

void HexBoardPainter::paint(QPainter &p, QSizeF size)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);

    // The camera goes on whole device pixels so that the cached tiles line up with what drawing
    // every cell would give; moving objects keep their sub-pixel positions relative to the board.
    const QTransform base = p.deviceTransform();
    // One scale, m11, stands for both axes in the caches, so unequal scaling, mirroring and
    // rotation all take the direct path.
    const bool axisAligned = base.type() <= QTransform::TxScale && base.m11() > 0 && base.m11() == base.m22();
    QPointF offset = m_view.offset();
    QPoint origin;
    if (axisAligned) {
        // Rounds in device pixels and maps back: at scale 1.5 an offset of 10.3 becomes 15.45,
        // then pixel 15, then an offset of 10.
        const QPointF d = base.map(offset);
        origin = QPoint(static_cast<int>(std::lround(d.x())), static_cast<int>(std::lround(d.y())));
        offset = base.inverted().map(QPointF(origin));
    }
    p.translate(offset);

    Frame f;
    // After the translation the painter's old origin lies at -offset in board pixels. Layers cull
    // by centre point, so cull reaches 4 S further out to keep shapes whose centre is outside but
    // whose edge shows.
    f.view = QRectF(-offset.x(), -offset.y(), size.width(), size.height());
    f.bounds = m_game.bounds();
    f.cull = f.view.adjusted(-4 * S, -4 * S, 4 * S, 4 * S);
    f.cells = visibleCells(f.view, f.bounds, m_game.board.cols, m_game.board.rows);
    f.lavaOn = lavaShown(m_game);
    f.tms = m_clock();
    f.human = m_game.human();
    f.aligned = axisAligned;
    f.scale = base.m11();
    f.origin = origin;
    f.deviceView = base.mapRect(QRectF(QPointF(0, 0), size)).toAlignedRect();

    if (m_cacheEnabled && axisAligned) {
        m_caches->sync(m_game, f.scale);
        m_caches->draw(p, m_game, f, origin, f.deviceView);
    } else {
        drawCellsDirect(p, f);
    }

    if (!m_game.hillCells.empty())
        paintHill(p, m_game.hillCells, [](Hex h) { return hexToPixel(h); }, S);
    drawBoosters(p, f);
    drawMines(p, f);
    drawExplosions(p, f);
    if (m_game.mode() == GameMode::captureFlag)
        drawFlags(p, f);
    drawTails(p, f);
    drawHeads(p, f);
    // The border uses the caches even when the cell cache is switched off. The sync above may then
    // have been skipped, so it is called here as well.
    if (axisAligned) {
        m_caches->sync(m_game, f.scale);
        m_caches->drawBorder(p, origin, f.deviceView);
    } else {
        drawBorder(p, f.bounds, f.view);
    }
    p.restore();
}

void HexBoardPainter::drawCellsDirect(QPainter &p, const Frame &f) const
{
    // The void goes down first over the whole view, then the board's rectangle, then the cells on
    // top.
    p.fillRect(f.view, QColor::fromRgba(boardcolor::kVoid));
    p.fillRect(f.bounds, QColor::fromRgba(boardcolor::kBoard));
    drawCellRange(p, m_game, f.cells, f.lavaOn, f.tms);
}

void HexBoardPainter::drawBoosters(QPainter &p, const Frame &f)
{
    if (m_game.boosters.empty())
        return;
    const double scale = p.deviceTransform().m11();
    const TextSprite &bolt = m_caches->sprite(QStringLiteral("bolt"), scale, [scale] {
        QFont font;
        font.setFamilies({QStringLiteral("DejaVu Sans"), QStringLiteral("Noto Color Emoji")});
        return makeTextSprite(QStringLiteral("⚡"), font, 0.9 * S, QColor(0, 0, 0, 222), 0.0, scale);
    });
    // This pen and brush serve the direct branch below; pill sets its own because it may be run on
    // a different painter.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor::fromRgba(boardcolor::kBooster));
    const auto pill = [](QPainter &sp) {
        sp.setPen(Qt::NoPen);
        sp.setBrush(QColor::fromRgba(boardcolor::kBooster));
        drawHex(sp, QPointF(), 0.82 * S);
    };
    for (const Booster &b : m_game.boosters) {
        const QPointF c = hexToPixel(b.cell);
        if (!f.cull.contains(c))
            continue;
        if (f.aligned)
            m_caches->drawShape(p, scale, c, 0, 0.82 * S, pill);
        else
            drawHex(p, c, 0.82 * S);
        // The image has a margin around the text box. Stepping back by it as well centres the box
        // itself on the cell.
        const QPointF topLeft = c - QPointF(bolt.box.width() / 2, bolt.box.height() / 2);
        blitImage(p, topLeft - QPointF(bolt.margin, bolt.margin), bolt.image);
    }
}

void HexBoardPainter::drawMines(QPainter &p, const Frame &f) const
{
    for (const Landmine &mine : m_game.mines) {
        const std::optional<double> alpha = mineOpacity(m_game, mine);
        // The zero test drops mines exactly 6 cells away, whose opacity is 0, before a layer is
        // made for them.
        if (!alpha || *alpha <= 0)
            continue;
        const QPointF c = hexToPixel(mine.cell);
        if (!f.cull.contains(c))
            continue;
        if (*alpha >= 1.0) {
            drawMine(p, c, S);
            continue;
        }
        // A faded mine is drawn whole into a layer that is then laid down at the mine's opacity,
        // so its overlapping shapes do not show through one another.
        const QTransform dt = p.deviceTransform();
        // The layer covers 1.8 S on each side of the centre, in device pixels and widened to whole
        // ones, so it can be laid down without resampling.
        const QRect area = dt.mapRect(QRectF(c - QPointF(1.8 * S, 1.8 * S), QSizeF(3.6 * S, 3.6 * S))).toAlignedRect();
        QImage layer(area.size(), QImage::Format_ARGB32_Premultiplied);
        layer.fill(Qt::transparent);
        {
            QPainter lp(&layer);
            lp.setRenderHint(QPainter::Antialiasing);
            // The mine goes through the same device transform as on the target and is then shifted
            // so that the area's corner becomes the layer's (0, 0).
            lp.setTransform(dt * QTransform::fromTranslate(-area.x(), -area.y()));
            drawMine(lp, c, S);
        }
        p.save();
        p.resetTransform();
        // Even after resetTransform the device transform can hold the screen's pixel ratio. Its
        // inverse makes one unit one device pixel; without it the layer would come out doubled on
        // a 2× screen.
        p.setWorldTransform(p.deviceTransform().inverted());
        p.setOpacity(*alpha);
        p.drawImage(area.topLeft(), layer);
        p.restore();
    }
}

void HexBoardPainter::drawExplosions(QPainter &p, const Frame &f) const
{
    // Age becomes a progress from 0 to 1. The clamp holds an explosion that is still listed past
    // its lifetime at its final state.
    for (const Explosion &e : m_game.explosions) {
        const QPointF c = hexToPixel(e.cell);
        if (f.cull.contains(c))
            drawExplosion(p, c, std::clamp(e.age / kExplosionLifetime, 0.0, 1.0), S);
    }
}

void HexBoardPainter::drawFlags(QPainter &p, const Frame &f) const
{
    p.save();
    for (const Player &pl : m_game.players) {
        // Only elimination removes a flag: a player who is not alive but not eliminated still
        // shows one.
        if (pl.eliminated)
            continue;
        const QPointF c = hexToPixel(pl.flagCell);
        if (!f.cull.contains(c))
            continue;
        const QPointF top = c - QPointF(0, 1.6 * S);
        p.setPen(outlinePen(Qt::white, 2));
        p.drawLine(c, top);
        const QPointF pennant[] = {top, top + QPointF(1.1 * S, 0.45 * S), top + QPointF(0, 0.9 * S)};
        p.setBrush(QColor::fromRgba(pl.color));
        p.setPen(outlinePen(Qt::white, 1));
        p.drawPolygon(pennant, 3);
    }
    p.restore();
}

void HexBoardPainter::drawTails(QPainter &p, const Frame &f)
{
    // These lists live in the caches and are only cleared, so their storage can be reused from
    // frame to frame.
    std::vector<std::pair<TailLayers *, TailShape>> &shown = m_caches->tailsShown;
    shown.clear();
    for (const Player &pl : m_game.players) {
        if (!pl.alive || pl.trail.empty()) {
            // Without a living tail the kept layers are dropped. A tail that is merely out of view
            // keeps its layers for when it returns.
            m_caches->tails.erase(pl.id);
            continue;
        }
        TailShape tail = tailShape(pl);
        if (!TailLayers::mayShow(tail, f.view))
            continue;
        // The pointer is held while later players may still add or erase entries, so `tails` must
        // be a container whose elements do not move.
        if (f.aligned)
            shown.emplace_back(&m_caches->tails[pl.id], std::move(tail));
        else
            drawTailStrokes(p, tail);
    }
    if (shown.empty())
        return;
    // Each tail keeps its own layers, so the tails that changed are brought up to date side by
    // side, on pool threads and this one, and then all are drawn in player order.
    std::vector<std::size_t> &changed = m_caches->tailsChanged;
    changed.clear();
    for (std::size_t i = 0; i < shown.size(); ++i) {
        // Tails that are already prepared are handled at once on this thread; only the others are
        // collected for sharing out.
        if (shown[i].first->isPrepared(shown[i].second, f.scale, f.origin, f.deviceView))
            shown[i].first->prepare(shown[i].second, f.scale, f.origin, f.deviceView);
        else
            changed.push_back(i);
    }
    // Each fetch of the counter hands out a different index, so no two threads work on the same
    // entry, and a thread that finishes early simply takes the next one.
    std::atomic<std::size_t> next{0};
    const auto work = [&] {
        for (std::size_t k = next++; k < changed.size(); k = next++) {
            auto &[layers, tail] = shown[changed[k]];
            layers->prepare(tail, f.scale, f.origin, f.deviceView);
        }
    };
    // This thread works too, so one helper fewer than the changed tails is enough, with 7 at most:
    // 3 tails give 2 helpers, 20 give 7. The empty case is tested first because size() - 1 would
    // wrap round.
    const int helpers = changed.empty() ? 0 : static_cast<int>(std::min<std::size_t>(changed.size() - 1, 7));
    QSemaphore done;
    for (int i = 0; i < helpers; ++i)
        QThreadPool::globalInstance()->start([&] {
            work();
            done.release();
        });
    work();
    // The helpers use this function's locals by reference, so all of them must have finished
    // before it goes on to draw and return. This holds even for a helper that starts late and
    // finds no work left. With no helpers it passes straight through.
    done.acquire(helpers);
    for (const auto &[layers, tail] : shown)
        layers->draw(p, f.origin);
}

// A tail stroked straight onto a rotated or sheared painter, where the kept layers do not fit.
void HexBoardPainter::drawTailStrokes(QPainter &p, const TailShape &tail) const { strokeTail(p, tail); }

void HexBoardPainter::drawHeads(QPainter &p, const Frame &f)
{
    const std::vector<RankEntry> ranks = ranking();
    // The crown goes to the first in the ranking, so a tie goes to the player earlier in the list.
    // If that player is not alive, the loop skips them and nobody wears it.
    const std::int64_t leader = ranks.empty() ? -1 : ranks.front().player->id;
    const double scale = p.deviceTransform().m11();
    p.save();
    p.setPen(Qt::NoPen);
    for (const Player &pl : m_game.players) {
        if (!pl.alive)
            continue;
        const QPointF at = pl.position;
        // Names can be wider than the cull margin; give heads more room.
        if (!f.cull.adjusted(-4 * S, -4 * S, 4 * S, 4 * S).contains(at))
            continue;
        // Drawn around the origin so that the same steps serve the cached picture and the direct
        // path, which moves the painter first. The colour is captured by value.
        const auto head = [colour = QColor::fromRgba(pl.color)](QPainter &hp) {
            hp.setPen(Qt::NoPen);
            hp.setBrush(withOpacity(Qt::white, 0.92));
            drawHex(hp, QPointF(), 0.72 * S);
            hp.setBrush(colour);
            drawHex(hp, QPointF(), 0.62 * S);
            hp.setBrush(Qt::white);
            hp.drawEllipse(QPointF(), 0.26 * S, 0.26 * S);
        };
        if (f.aligned) {
            // The set low bit keeps head keys odd and so apart from the boosters' key 0, even for
            // colour 0. Widening before the shift saves the colour's top bit.
            m_caches->drawShape(p, scale, at, (std::uint64_t(pl.color) << 1) | 1, 0.72 * S, head);
        } else {
            p.save();
            p.translate(at);
            head(p);
            p.restore();
        }
        if (pl.id == leader)
            tessalor::drawCrown(p, at - QPointF(0, 0.9 * S), 0.5 * S);

        // Without a human there are no labels. The human's own always shows, others only within 10
        // S of the human.
        const bool labelled = f.human != nullptr
                              && (&pl == f.human || QLineF(at, f.human->position).length() <= 10 * S);
        if (labelled && !pl.name.isEmpty()) {
            // The prefix keeps a player named "bolt" from sharing the boosters' sprite key.
            const TextSprite &label = m_caches->sprite(QStringLiteral("name:") + pl.name, scale, [&] {
                QFont font;
                font.setWeight(QFont::Bold);
                return makeTextSprite(pl.name, font, 0.45 * S, Qt::white, kLabelShadowSigma, scale);
            });
            // Centres the text box over the head with its top 1.35 S above the centre; the margin
            // around it is taken off when the image is placed.
            const QPointF topLeft(at.x() - label.box.width() / 2, at.y() - 1.35 * S);
            blitImage(p, topLeft - QPointF(label.margin, label.margin), label.image);
            p.setPen(Qt::NoPen);
        }
    }
    p.restore();
}

} // namespace tessalor
