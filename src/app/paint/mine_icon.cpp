/*
 * Draws the mine in proportion to a single size value, in colour or in one pale tone. The widget
 * fixes its own side from that same value and, on a paint event, hands its size to the painter,
 * which centres the picture in it.
 */
#include "app/paint/mine_icon.h"

#include "app/paint/board_shapes.h"

#include <QPainter>

#include <cmath>
#include <numbers>

namespace tessalor {

void MineIconPainter::paint(QPainter &p, QSizeF canvas) const
{
    const QPointF c(canvas.width() / 2.0, canvas.height() / 2.0);
    const double z = size;
    const QColor off = withOpacity(Qt::white, 0.24);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);

    // The spikes come first so that, when enabled, the opaque body hides their inner ends: at z =
    // 14 they start at 7.56 and the body reaches 8.82.
    p.setPen(outlinePen(enabled ? QColor::fromRgba(0xFF9E9E9E) : off, 2.0));
    for (int i = 0; i < 6; ++i) {
        const double a = i * std::numbers::pi / 3.0;
        const QPointF d(std::cos(a), std::sin(a));
        p.drawLine(c + 0.54 * z * d, c + 1.08 * z * d);
    }

    p.setBrush(enabled ? QColor::fromRgba(0xFF2A2A2A) : off);
    p.setPen(outlinePen(enabled ? withOpacity(Qt::white, 0.54) : off, 1.2));
    p.drawEllipse(c, 0.63 * z, 0.63 * z);

    p.setPen(Qt::NoPen);
    p.setBrush(enabled ? QColor::fromRgba(boardcolor::kMineCentre) : off);
    p.drawEllipse(c, 0.27 * z, 0.27 * z);
    p.restore();
}

MineIcon::MineIcon(double size, bool enabled, QWidget *parent)
    : QWidget(parent)
    , m_painter{size, enabled}
{
    setObjectName(QStringLiteral("mineIcon"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // Must agree with sizeHint(). At size 14 the side is 42, and the spikes reach 15.12 of the 21
    // available from the centre.
    const int side = static_cast<int>(std::ceil(3.0 * size));
    setFixedSize(side, side);
}

void MineIcon::setMineEnabled(bool enabled)
{
    // Copied before the assignment; otherwise shouldRepaint() would compare the new state with
    // itself and update() would not run.
    const MineIconPainter old = m_painter;
    m_painter.enabled = enabled;
    if (m_painter.shouldRepaint(old))
        update();
}

QSize MineIcon::sizeHint() const
{
    const int side = static_cast<int>(std::ceil(3.0 * m_painter.size));
    return {side, side};
}

void MineIcon::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    m_painter.paint(p, QSizeF(size()));
}

} // namespace tessalor
