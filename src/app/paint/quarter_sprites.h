#pragma once
// Small shapes that move or sit at any sub-pixel place (markers, boosters) are drawn once per
// quarter-pixel place and then copied: a copy costs far less than the few antialiased fills of the
// shape, and a quarter of a device pixel is finer than the eye can follow from frame to frame.

#include <QImage>
#include <QPointF>

#include <cstdint>
#include <functional>
#include <unordered_map>

class QPainter;

namespace tessalor {

class QuarterSprites {
public:
    // Draws `shape` (painted around the origin in board pixels, reaching at most `radius` board
    // pixels from it) centred on `at`. `p` maps board pixels to device pixels with `scale` and no
    // rotation. `key` names the shape: one key always paints the same shape while the scale stays.
    void draw(QPainter &p, double scale, QPointF at, std::uint64_t key, double radius,
              const std::function<void(QPainter &)> &shape);

    // Forgets every copy; for when the scale or the size of the shapes changes.
    void clear() { m_images.clear(); }

private:
    std::unordered_map<std::uint64_t, QImage> m_images; // by key × 16 + quarter place
};

} // namespace tessalor
