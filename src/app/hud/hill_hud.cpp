/*
 * Turns a snapshot of a contest for the crown into a small box with one line of text and a
 * progress bar. Snapshots enter through setState, which ignores an equal one and otherwise drops
 * the cached picture and asks for a repaint. The cache is used with a constant key, so a new input
 * to _render has to invalidate it explicitly. While the crown is locked, that state overrides the
 * holder in both text and bar.
 */
#include "app/hud/hill_hud.h"

#include "app/hud/app_theme.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace tessalor {

namespace {

constexpr int kPad = 10;
constexpr int kCrownPx = 18;
constexpr int kBarHeight = 6;
constexpr int kMinWidth = 200;

// The crown icon drawn as a path, so it does not depend on an icon font glyph.
void drawCrownIcon(QPainter &p, QRectF box, QColor colour)
{
    const double w = box.width();
    // Flattens the crown and centres it in the box: 18 px of height gives 12.96. The middle point
    // reaches the top, the two beside it stop 0.3 of the way down.
    const double h = box.height() * 0.72;
    const double left = box.left();
    const double top = box.center().y() - h / 2;
    const QPolygonF crown{
        {left, top + h},           {left + w, top + h},        {left + w, top + 0.72 * h},
        {left + 0.82 * w, top + 0.3 * h}, {left + 0.66 * w, top + 0.62 * h}, {left + 0.5 * w, top},
        {left + 0.34 * w, top + 0.62 * h}, {left + 0.18 * w, top + 0.3 * h}, {left, top + 0.72 * h}};
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawPolygon(crown);
}

QFont textFont(const QFont &base, bool bold)
{
    // Shared by sizeHint and _render, so the text is measured in the font it is drawn with.
    QFont f = base;
    f.setPixelSize(13);
    f.setBold(bold);
    return f;
}

} // namespace

double HillHudState::progress() const
{
    // Also avoids a division by zero. With a target, 12 of 30 seconds gives 0.4.
    if (holdTarget <= 0)
        return 0;
    return std::clamp(holdTime / holdTarget, 0.0, 1.0);
}

int HillHudState::remaining() const
{
    // Rounding up means 0 appears only once the target is reached: 17.2 of 30 leaves 12.8, shown
    // as 13. The clamp comes before the cast so the value fits an int.
    return static_cast<int>(std::clamp(std::ceil(holdTarget - holdTime), 0.0, 9999.0));
}

QColor HillHudState::colour() const { return holderColour.value_or(QColor::fromRgba(HillHud::kGold)); }

QString HillHudState::text() const
{
    // Checked first, so a holder is not named during the grace period; 6.2 seconds left reads as
    // 7.
    if (locked())
        return QStringLiteral("Crown unlocks in %1s").arg(static_cast<long long>(std::ceil(graceLeft)));
    // Comes before isYou, which therefore has no effect on the text without a holder name.
    if (!holderName)
        return QStringLiteral("Crown up for grabs");
    if (isYou)
        return QStringLiteral("You hold the crown — %1s").arg(remaining());
    return QStringLiteral("%1 holds — %2s").arg(*holderName).arg(remaining());
}

HillHud::HillHud(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("hillHud"));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void HillHud::setState(const HillHudState &state)
{
    if (state == m_state)
        return;
    // Compared before m_state is overwritten. Going from 17.2 to 17.5 of 30 still reads 13 and
    // moves only the bar, so no new layout is needed; isYou counts because bold text is wider.
    const bool resized = state.text() != m_state.text() || state.isYou != m_state.isYou;
    m_state = state;
    m_cache.invalidate();
    if (resized)
        updateGeometry();
    update();
}

QSize HillHud::sizeHint() const
{
    const QFontMetricsF fm(textFont(font(), m_state.isYou));
    // The fixed parts add up to 44 px, so the minimum of 200 holds until the text exceeds 156 px.
    // The height is 52, and its 20 px row and 6 px gap are repeated in _render.
    const int w = static_cast<int>(std::ceil(kPad + kCrownPx + 6 + fm.horizontalAdvance(m_state.text()) + kPad));
    return {std::max(kMinWidth, w), kPad + 20 + 6 + kBarHeight + kPad};
}

void HillHud::mousePressEvent(QMouseEvent *event) { event->accept(); }

void HillHud::paintEvent(QPaintEvent *)
{
    // setState drops the picture whenever the state changes.
    m_cache.paint(this, 0, [&](QPainter &p) { _render(p); });
}

void HillHud::_render(QPainter &p) const
{
    p.setRenderHint(QPainter::Antialiasing, true);
    // Half the 1.5 px border, so the stroke is not cut off at the widget's edge.
    const QRectF r = QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75);
    const bool locked = m_state.locked();
    const bool neutral = locked || !m_state.holderName;
    const QColor colour = m_state.colour();

    QColor bg = QColor::fromRgba(theme::kSurface);
    bg.setAlpha(214);
    p.setBrush(bg);
    p.setPen(QPen(neutral ? QColor(255, 255, 255, 40) : colour, 1.5));
    p.drawRoundedRect(r, 10, 10);

    const QRectF line(kPad, kPad, width() - 2 * kPad, 20);
    drawCrownIcon(p, QRectF(line.left(), line.top() + 1, kCrownPx, 18),
                  locked ? QColor(0x9E, 0x9E, 0x9E) : QColor::fromRgba(kGold));

    const bool mine = m_state.isYou;
    p.setFont(textFont(font(), mine));
    p.setPen(mine ? QColor::fromRgba(kGold) : QColor::fromRgba(theme::kText));
    p.drawText(line.adjusted(kCrownPx + 6, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft, m_state.text());

    const QRectF bar(kPad, line.bottom() + 6, width() - 2 * kPad, kBarHeight);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 30));
    p.drawRoundedRect(bar, 3, 3);
    // A locked crown shows an empty bar whatever hold time the state carries. Otherwise a 200 px
    // box has a 180 px bar, filled to 72 at 0.4.
    const double filled = locked ? 0.0 : m_state.progress();
    if (filled > 0) {
        p.setBrush(colour);
        p.drawRoundedRect(QRectF(bar.left(), bar.top(), bar.width() * filled, bar.height()), 3, 3);
    }
}

} // namespace tessalor
