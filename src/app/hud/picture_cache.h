#pragma once
// A widget's picture kept between repaints. The board under the heads-up display repaints every
// frame, and Qt repaints every widget lying over it each time; a widget whose look has not
// changed then only copies its cached picture instead of drawing its shapes and texts again.
//
//     void paintEvent(QPaintEvent *) override
//     {
//         m_cache.paint(this, qHashMulti(0, m_count, isDown()), [&](QPainter &p) { ...draw... });
//     }
//
// The key must change whenever the look changes; size and device pixel ratio are checked too.
// Given the paint event's region, the picture is copied a rectangle of it at a time: clipped to
// one rectangle the copy is a plain blit, where a clip of many pieces (a widget over a moving
// background that changed in several places) goes through the raster engine's span fillers.

#include <QPainter>
#include <QPixmap>
#include <QRegion>
#include <QWidget>

#include <cstddef>

namespace tessalor {

class PictureCache {
public:
    template <typename Render>
    void paint(QWidget *widget, std::size_t key, Render &&render, const QRegion &region = {})
    {
        const qreal dpr = widget->devicePixelRatioF();
        const QSize size = widget->size();
        if (m_picture.isNull() || key != m_key || size != m_size || dpr != m_picture.devicePixelRatio()) {
            m_picture = QPixmap((QSizeF(size) * dpr).toSize());
            m_picture.setDevicePixelRatio(dpr);
            m_picture.fill(Qt::transparent);
            QPainter p(&m_picture);
            p.setFont(widget->font());
            render(p);
            m_key = key;
            m_size = size;
        }
        QPainter p(widget);
        if (region.isEmpty()) {
            p.drawPixmap(0, 0, m_picture);
            return;
        }
        for (const QRect &r : region) {
            p.setClipRect(r);
            p.drawPixmap(QRectF(r), m_picture,
                         QRectF(r.x() * dpr, r.y() * dpr, r.width() * dpr, r.height() * dpr));
        }
    }

    void invalidate() { m_picture = QPixmap(); }

private:
    QPixmap m_picture;
    std::size_t m_key = 0;
    QSize m_size;
};

} // namespace tessalor
