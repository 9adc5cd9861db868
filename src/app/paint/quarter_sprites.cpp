/*
 * Draws a shape by copying an image cached for its key and nearest quarter device pixel, painting
 * that image on first use; scale and radius are not part of the lookup, so clear() must run before
 * either changes.
 */
#include "app/paint/quarter_sprites.h"

#include <QPainter>
#include <QTransform>

#include <cmath>

namespace tessalor {

void QuarterSprites::draw(QPainter &p, double scale, QPointF at, std::uint64_t key, double radius,
                          const std::function<void(QPainter &)> &shape)
{
    const QPointF d = p.deviceTransform().map(at);
    int ix = static_cast<int>(std::floor(d.x()));
    int iy = static_cast<int>(std::floor(d.y()));
    int qx = static_cast<int>(std::lround((d.x() - ix) * 4));
    int qy = static_cast<int>(std::lround((d.y() - iy) * 4));
    // A fraction of 0.875 or more rounds to four quarters and carries into the next pixel: 10.9
    // becomes pixel 11, quarter 0.
    if (qx == 4) {
        qx = 0;
        ++ix;
    }
    if (qy == 4) {
        qy = 0;
        ++iy;
    }
    const int reach = static_cast<int>(std::ceil(radius * scale)) + 2;
    const std::uint64_t place = (key << 4) | static_cast<std::uint64_t>((qx << 2) | qy);
    auto it = m_images.find(place);
    if (it == m_images.end()) {
        QImage image(2 * reach + 1, 2 * reach + 1, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter sp(&image);
        sp.setRenderHint(QPainter::Antialiasing);
        sp.translate(reach + qx / 4.0, reach + qy / 4.0);
        sp.scale(scale, scale);
        shape(sp);
        sp.end();
        it = m_images.emplace(place, std::move(image)).first;
    }
    // Copied in device pixels: undo the painter's mapping for the copy alone.
    const QTransform world = p.worldTransform();
    // deviceTransform() is the world transform followed by the remaining mapping, so this product
    // makes the whole mapping the identity.
    p.setWorldTransform(p.deviceTransform().inverted() * world);
    p.drawImage(QPoint(ix - reach, iy - reach), it->second);
    p.setWorldTransform(world);
}

} // namespace tessalor
