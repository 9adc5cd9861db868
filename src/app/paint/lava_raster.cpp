/*
 * Turns a lava cell and a time into a flicker value and core size, and a cell's outline into
 * per-row pixel runs that can be filled without QPainter. The look depends only on the cell's
 * coordinates and the stepped time, so no state is kept between calls. The shape depends on place,
 * scale and core size but not on flicker, so one shape serves every colour of the cycle.
 */
#include "app/paint/lava_raster.h"

#include "app/paint/board_shapes.h"

#include <QImage>
#include <QPainter>
#include <QTransform>

#include <cmath>
#include <functional>
#include <numbers>

namespace tessalor::boardpaint {

LavaLook lavaLook(Hex h, std::int64_t tms)
{
    const std::uint64_t hash = (static_cast<std::uint64_t>(h.q) * 73856093ull)
                               ^ (static_cast<std::uint64_t>(h.r) * 19349663ull);
    // The low 16 bits of the hash spread over 0 to 2π, so neighbours flicker out of step.
    const double phase = static_cast<double>(hash & 0xFFFF) / 65535.0 * 2.0 * std::numbers::pi;
    // Four hash bits pick one of 16 core sizes: 0 gives 0.45 S, 15 gives 0.75 S.
    return {(std::sin(phase + static_cast<double>(lavaTime(tms)) * 0.004) + 1.0) / 2.0,
            (static_cast<double>((hash >> 8) & 0xF) / 15.0 * 0.3 + 0.45) * S};
}

QColor lavaBase(double f)
{
    return lerpColor(QColor::fromRgba(boardcolor::kLavaCool), QColor::fromRgba(boardcolor::kLavaHot), f * 0.7);
}

QColor lavaCore(double f) { return withOpacity(QColor::fromRgba(boardcolor::kLavaCore), f * 0.4 + 0.35); }

LavaShape makeLavaShape(Hex h, QRect rect, double scale, double coreSize)
{
    const QPointF c = hexToPixel(h);
    const auto mask = [&](const std::function<void(QPainter &)> &shape) {
        QImage m(rect.size(), QImage::Format_Alpha8);
        m.fill(0);
        QPainter mp(&m);
        mp.setRenderHint(QPainter::Antialiasing);
        // Scales first, then shifts, so board device pixel rect.x() lands in mask column 0.
        mp.setTransform(QTransform(scale, 0, 0, scale, -rect.x(), -rect.y()));
        shape(mp);
        return m;
    };
    const QImage base = mask([&](QPainter &mp) {
        mp.setPen(Qt::NoPen);
        mp.setBrush(Qt::white);
        drawHex(mp, c, 0.97 * S);
    });
    const QImage core = mask([&](QPainter &mp) {
        mp.setPen(Qt::NoPen);
        mp.setBrush(Qt::white);
        drawHex(mp, c, coreSize);
    });
    const QImage grid = mask([&](QPainter &mp) {
        mp.setPen(outlinePen(Qt::white, 0.6));
        mp.setBrush(Qt::NoBrush);
        drawHex(mp, c, 0.97 * S);
    });

    LavaShape shape;
    shape.rect = rect;
    for (int y = 0; y < rect.height(); ++y) {
        shape.rowStart.push_back(static_cast<int>(shape.runs.size()));
        const uchar *mb = base.constScanLine(y);
        const uchar *mk = core.constScanLine(y);
        const uchar *mg = grid.constScanLine(y);
        for (int x = 0; x < rect.width(); ++x) {
            // The grid stroke straddles the base's outline, so it can cover pixels the base fill
            // misses.
            if (mb[x] == 0 && mg[x] == 0)
                continue;
            LavaShape::Kind kind = LavaShape::Kind::edge;
            if (mb[x] == 255 && mg[x] == 0)
                kind = mk[x] == 0 ? LavaShape::Kind::base : mk[x] == 255 ? LavaShape::Kind::core : LavaShape::Kind::rim;
            const int at = rect.x() + x;
            // The rowStart test keeps a run ending at x1 = 40 from absorbing pixel 40 of the next
            // row.
            const bool extends = shape.runs.size() > static_cast<std::size_t>(shape.rowStart.back())
                                 && shape.runs.back().x1 == at && shape.runs.back().kind == kind;
            // Taken before the push below, so a new run points at its own first coverage.
            const int index = static_cast<int>(kind == LavaShape::Kind::edge ? shape.edges.size() : shape.rim.size());
            if (extends)
                shape.runs.back().x1 = at + 1;
            else
                shape.runs.push_back({at, at + 1, kind, index});
            if (kind == LavaShape::Kind::rim)
                shape.rim.push_back(mk[x]);
            else if (kind == LavaShape::Kind::edge)
                shape.edges.push_back({mb[x], mk[x], mg[x]});
        }
    }
    // Closing entry: the last row's runs end here, as layLavaRow reads rowStart[r + 1].
    shape.rowStart.push_back(static_cast<int>(shape.runs.size()));
    return shape;
}

} // namespace tessalor::boardpaint
