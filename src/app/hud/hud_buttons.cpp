/*
 * Draws the round match buttons through a picture cache and limits their clicks to the circle.
 * Each paintEvent hashes the values its picture shows, together with the pressed state, into the
 * cache key. The setters therefore only store and call update(), and a value newly used in a
 * painting must also join the key. The mine symbol is a child widget that is updated separately
 * from its button's picture.
 */
#include "app/hud/hud_buttons.h"

#include "app/hud/app_theme.h"
#include "app/paint/mine_icon.h"
#include "app/paint/soft_shapes.h"

#include <QPainter>

#include <cmath>

namespace tessalor {

namespace {

bool insideCircle(const QWidget *w, const QPoint &pos)
{
    const QPointF c = QRectF(w->rect()).center();
    const double r = std::min(w->width(), w->height()) / 2.0;
    // Measures from the pixel's centre. On a 40 px button the corner pixel lies about 27.6 from
    // the centre, beyond the radius of 20, so it misses.
    return std::hypot(pos.x() + 0.5 - c.x(), pos.y() + 0.5 - c.y()) <= r;
}

// Colour glyphs (⚡) come from the emoji font only when asked first; the button wants the plain
// monochrome glyph so it can tint it.
QFont glyphFont(const QFont &base, int px, bool bold)
{
    QFont f = base;
    f.setPixelSize(px);
    f.setBold(bold);
    return f;
}

} // namespace

HudIconButton::HudIconButton(char16_t icon, QWidget *parent) : QAbstractButton(parent), m_icon(icon)
{
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
    setFixedSize(kDiameter, kDiameter);
}

void HudIconButton::setIcon(char16_t icon)
{
    // Setting the same icon again costs no repaint, so callers may do it on every refresh.
    if (icon == m_icon)
        return;
    m_icon = icon;
    update();
}

bool HudIconButton::hitButton(const QPoint &pos) const { return insideCircle(this, pos); }

void HudIconButton::paintEvent(QPaintEvent *)
{
    m_cache.paint(this, qHashMulti(0, m_icon, isDown()), [&](QPainter &p) {
        p.setRenderHint(QPainter::Antialiasing, true);
        // Leaves room for the ring's stroke and its smoothed edge inside the widget.
        const QRectF r = QRectF(rect()).adjusted(1, 1, -1, -1);
        p.setPen(QPen(QColor(255, 255, 255, 40), 1.0));
        p.setBrush(isDown() ? QColor(60, 64, 74, 230) : QColor(16, 18, 23, 190));
        p.drawEllipse(r);
        p.setPen(QColor::fromRgba(theme::kText));
        p.setFont(theme::iconFont(22));
        p.drawText(rect(), Qt::AlignCenter, theme::iconText(m_icon));
    });
}

HudActionButton::HudActionButton(QWidget *parent) : QAbstractButton(parent)
{
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
    setFixedSize(kDiameter, kDiameter);
}

bool HudActionButton::hitButton(const QPoint &pos) const { return insideCircle(this, pos); }

void HudActionButton::paintDisc(QPainter &p, QColor ring) const
{
    // Half the 2.5 px ring is 1.25, so an inset of 1.5 keeps the whole stroke within the widget.
    const QRectF r = QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5);
    p.setPen(QPen(ring, 2.5));
    p.setBrush(isDown() ? QColor(60, 64, 74, 235) : QColor(10, 12, 16, 200));
    p.drawEllipse(r);
}

MineButton::MineButton(QWidget *parent) : HudActionButton(parent)
{
    setObjectName(QStringLiteral("mineButton"));
    // The button is the parent and so owns the icon; resizeEvent places it.
    m_icon = new MineIcon(14, false, this);
    // Without this the child would take the presses in the middle of the button.
    m_icon->setAttribute(Qt::WA_TransparentForMouseEvents);
}

void MineButton::setCounts(std::int64_t available, std::int64_t earned)
{
    if (available == m_available && earned == m_earned)
        return;
    m_available = available;
    m_earned = earned;
    // The icon is not part of the cached picture and has to be told itself. For whole counts this
    // is the same threshold as armed in paintEvent.
    m_icon->setMineEnabled(available > 0);
    update();
}

QString MineButton::countText() const { return QStringLiteral("%1/%2").arg(m_available).arg(m_earned); }

void MineButton::resizeEvent(QResizeEvent *event)
{
    HudActionButton::resizeEvent(event);
    const QSize s = m_icon->sizeHint();
    // Raised 5 px above the centre to make room for the count. On the 68 px button an icon 30 px
    // high would span 14 to 44, just where the count's row begins.
    m_icon->setGeometry((width() - s.width()) / 2, (height() - s.height()) / 2 - 5, s.width(), s.height());
}

void MineButton::paintEvent(QPaintEvent *)
{
    m_cache.paint(this, qHashMulti(0, m_available, m_earned, isDown()), [&](QPainter &p) {
        p.setRenderHint(QPainter::Antialiasing, true);
        const bool armed = m_available >= 1;
        paintDisc(p, armed ? QColor::fromRgba(kDanger) : QColor(255, 255, 255, 50));
        p.setFont(glyphFont(font(), 12, true));
        p.setPen(armed ? QColor(Qt::white) : QColor(255, 255, 255, 97));
        // The row covers 44 to 60 of the 68 px, short of the bottom where the circle narrows.
        p.drawText(QRectF(0, height() - 24, width(), 16), Qt::AlignCenter, countText());
    });
}

BoostButton::BoostButton(QWidget *parent) : HudActionButton(parent)
{
    setObjectName(QStringLiteral("boostButton"));
}

void BoostButton::setState(const State &state)
{
    if (state == m_state)
        return;
    m_state = state;
    update();
}

void BoostButton::paintEvent(QPaintEvent *)
{
    // Lists each field of State by hand; a field added there but not here would leave an old
    // picture showing.
    const std::size_t key = qHashMulti(0, m_state.lit, m_state.secondsLeft, m_state.stored, isDown());
    m_cache.paint(this, key, [&](QPainter &p) { _render(p); });
}

void BoostButton::_render(QPainter &p) const
{
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setRenderHint(QPainter::TextAntialiasing, true);
    const QColor green = QColor::fromRgba(kBoosterGreen);
    // Ring and bolt follow lit alone. The number of stored boosts does not light them, so the
    // caller has to set lit for that case.
    paintDisc(p, m_state.lit ? green : QColor(255, 255, 255, 50));

    p.setFont(glyphFont(font(), 26, false));
    p.setPen(m_state.lit ? green : QColor(Qt::white));
    // Shifting top and bottom alike moves the centred glyph up by 4 px, away from the count below.
    p.drawText(QRectF(rect()).adjusted(0, -4, 0, -4), Qt::AlignCenter, QStringLiteral("⚡"));

    // Drawn after the bolt and mostly transparent, so the bolt stays visible through the digits.
    if (m_state.secondsLeft > 0) {
        p.setFont(glyphFont(font(), 34, true));
        p.setPen(withAlpha(Qt::white, 0.35));
        p.drawText(rect(), Qt::AlignCenter, QString::number(m_state.secondsLeft));
    }
    if (m_state.stored > 0) {
        p.setFont(glyphFont(font(), 12, true));
        p.setPen(green);
        // A plain plus: the full-width one is missing from the fonts a fresh machine has.
        p.drawText(QRectF(0, height() - 24, width(), 16), Qt::AlignCenter,
                   QStringLiteral("+%1").arg(m_state.stored));
    }
}

} // namespace tessalor
