/*
 * Keeps the arena as a pixmap, so a repaint only copies it; the caller's drawing runs in draw()
 * alone.
 */
#include "app/hud/hud_minimap.h"

#include <QPainter>
#include <QPainterPath>

namespace tessalor {

HudMiniMap::HudMiniMap(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("minimap"));
    setFixedSize(kSize);
}

void HudMiniMap::draw(QRectF viewport, const Drawing &drawing)
{
    m_viewport = viewport;
    ++m_drawings;
    const qreal dpr = devicePixelRatioF();
    if (m_picture.isNull() || m_picture.devicePixelRatio() != dpr) {
        // Sized in device pixels, 280 x 210 at a ratio of 2, while drawing stays in 140 x 105
        // units. It is made anew only when the ratio changes.
        m_picture = QPixmap((QSizeF(kSize) * dpr).toSize());
        m_picture.setDevicePixelRatio(dpr);
    }
    m_picture.fill(Qt::transparent);
    QPainter p(&m_picture);
    p.setRenderHint(QPainter::Antialiasing, true);
    // Rounded corners so the map sits in its panel like the other panels' content.
    QPainterPath clip;
    clip.addRoundedRect(QRectF(QPointF(0, 0), QSizeF(kSize)), 6, 6);
    p.setClipPath(clip);
    // Without a drawing the picture stays transparent.
    if (drawing)
        drawing(p, QSizeF(kSize));
    p.end();
    update();
}

void HudMiniMap::paintEvent(QPaintEvent *)
{
    if (m_picture.isNull())
        return;
    QPainter p(this);
    p.drawPixmap(0, 0, m_picture);
}

} // namespace tessalor
