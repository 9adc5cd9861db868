/*
 * Draws the hexagonal outline and the push button that wears it. All shapes come from one
 * function, hexagon(), so the fill, the border, the focus ring and the clickable area agree with
 * each other. The button's setters only store a value and ask for a repaint; paintEvent then sums
 * up the current look in a key and lets the picture cache call _render.
 */
#include "app/hud/hex_button.h"

#include <QKeyEvent>

#include "app/hud/app_theme.h"

#include <QFontMetricsF>
#include <QPaintEvent>
#include <QPainter>

#include <algorithm>

namespace tessalor {

BorderSide BorderSide::scale(double t) const
{
    // Changes the style as well as the width, so the result equals no other side that is still
    // drawn.
    if (t <= 0)
        return {color, 0.0, Style::none};
    return {color, std::max(0.0, width * t), style};
}

size_t qHash(const BorderSide &side, size_t seed) noexcept
{
    // Hashes the same three values that operator== compares, the colour as rgba(), so equal sides
    // get equal hashes. A new field has to go into both.
    return qHashMulti(seed, side.color.rgba(), side.width, static_cast<int>(side.style));
}

QPolygonF HexagonButtonBorder::hexagon(const QRectF &rect)
{
    const double w = rect.width();
    const double h = rect.height();
    const QPointF c = rect.center();
    const double a = h / 2.0;
    // For 200 x 44 k is 22; for 40 x 44 the limit of 0.45 * 40 cuts it to 18, which keeps a short
    // flat edge. The inner max keeps the upper bound from dropping below 0 for a rectangle shrunk
    // past nothing, as std::clamp needs ordered bounds.
    const double k = std::clamp(h / 2.0, 0.0, std::max(0.0, 0.45 * w));
    return QPolygonF{
        QPointF(c.x() - w / 2 + k, c.y() - a), QPointF(c.x() + w / 2 - k, c.y() - a),
        QPointF(c.x() + w / 2, c.y()),         QPointF(c.x() + w / 2 - k, c.y() + a),
        QPointF(c.x() - w / 2 + k, c.y() + a), QPointF(c.x() - w / 2, c.y()),
    };
}

static QPainterPath closedPath(const QPolygonF &poly)
{
    QPainterPath path;
    path.addPolygon(poly);
    // Joins the last point to the first, so a stroke gets a proper corner there instead of two
    // loose ends.
    path.closeSubpath();
    return path;
}

QPainterPath HexagonButtonBorder::outerPath(const QRectF &rect) const
{
    return closedPath(hexagon(rect));
}

QPainterPath HexagonButtonBorder::innerPath(const QRectF &rect) const
{
    // A side of style none may still carry a width, which must not shrink the path.
    const double d = m_side.style == BorderSide::Style::none ? 0.0 : m_side.width;
    return closedPath(hexagon(rect.adjusted(d, d, -d, -d)));
}

void HexagonButtonBorder::paint(QPainter &p, const QRectF &rect) const
{
    // Width 0 has to stop here, because a QPen of width 0 still draws a hairline.
    if (m_side.style == BorderSide::Style::none || m_side.width == 0)
        return;
    const double half = m_side.width / 2.0;
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    QPen pen(m_side.color, m_side.width);
    pen.setJoinStyle(Qt::MiterJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    // A stroke lies half on each side of its path. Moving the path in by half the width, 0.5 for a
    // 1 px side, keeps the flat edges within the rectangle.
    p.drawPath(closedPath(hexagon(rect.adjusted(half, half, -half, -half))));
    p.restore();
}

HexButton::HexButton(const QString &text, QWidget *parent)
    : QPushButton(text, parent), m_fill(QColor::fromRgba(theme::kSurfaceHigh)), m_textColor(Qt::white)
{
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    // Makes Qt repaint on enter and leave, which the lighter hover fill depends on.
    setAttribute(Qt::WA_Hover);
    QFont f = font();
    f.setBold(true);
    f.setPixelSize(15);
    setFont(f);
}

void HexButton::setFillColor(QColor color)
{
    m_fill = color;
    update();
}

void HexButton::setTextColor(QColor color)
{
    m_textColor = color;
    update();
}

void HexButton::setBorder(const HexagonButtonBorder &border)
{
    m_border = border;
    update();
}

void HexButton::setIcon(char16_t codePoint)
{
    m_icon = codePoint;
    // An icon changes sizeHint(), so the layout has to be told; the colour setters need only a
    // repaint.
    updateGeometry();
    update();
}

void HexButton::setIconColor(std::optional<QColor> color)
{
    m_iconColor = color;
    update();
}

void HexButton::setGreyWhenDisabled(bool grey)
{
    m_greyWhenDisabled = grey;
    update();
}

QSize HexButton::sizeHint() const
{
    const QFontMetricsF fm(font());
    double w = fm.horizontalAdvance(text());
    if (m_icon)
        w += 20 + (text().isEmpty() ? 0 : 8);
    const int h = 44;
    // The pointed ends eat half the height on each side.
    return {static_cast<int>(std::ceil(w)) + h + 16, h};
}

void HexButton::keyPressEvent(QKeyEvent *event)
{
    // Inside a dialog the default button takes Enter (QPushButton does that); elsewhere Enter
    // presses the focused button, as Space does.
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // Repeats of a held key are left out, so holding Enter does not click again and again through
    // this branch.
    if (enter && !autoDefault() && !isDefault() && !event->isAutoRepeat()) {
        event->accept();
        click();
        return;
    }
    QPushButton::keyPressEvent(event);
}

bool HexButton::hitButton(const QPoint &pos) const
{
    // The half pixel tests the centre of the pixel. Clicks in the corners outside the hexagon do
    // not count.
    return m_border.outerPath(QRectF(rect())).contains(QPointF(pos) + QPointF(0.5, 0.5));
}

void HexButton::paintEvent(QPaintEvent *event)
{
    // Has to cover the state that _render reads, or a change would leave the key the same. Whether
    // an icon colour is set is hashed apart from its value, since a fully transparent black also
    // gives 0.
    const std::size_t key = qHashMulti(0, text(), m_fill.rgba(), m_textColor.rgba(), m_iconColor ? m_iconColor->rgba() : 0u,
                                       bool(m_iconColor), m_border, int(m_icon), m_greyWhenDisabled, isEnabled(),
                                       isDown(), underMouse(), hasFocus(), font().key());
    m_cache.paint(this, key, [this](QPainter &p) { _render(p); }, event->region());
}

void HexButton::_render(QPainter &p) const
{
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setRenderHint(QPainter::TextAntialiasing, true);
    const QRectF r = QRectF(rect());

    const bool greyed = !isEnabled() && m_greyWhenDisabled;
    QColor fill = m_fill;
    if (greyed)
        fill = QColor(0x3A, 0x3F, 0x4A, m_fill.alpha());
    else if (isDown())
        fill = fill.darker(125);
    else if (underMouse())
        fill = fill.lighter(115);

    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawPath(m_border.outerPath(r));
    m_border.paint(p, r);
    // Buttons that take the keyboard focus (dialogs, account screens) show where it is.
    if (hasFocus())
        HexagonButtonBorder(BorderSide{QColor(255, 255, 255, 190), 1.5}).paint(p, r.adjusted(1.5, 1.5, -1.5, -1.5));

    const QColor textColor = greyed ? QColor(255, 255, 255, 110) : m_textColor;
    const QFontMetricsF fm(font());
    const double textW = fm.horizontalAdvance(text());
    const double iconW = m_icon ? 20.0 : 0.0;
    const double gap = (m_icon && !text().isEmpty()) ? 8.0 : 0.0;
    // Icon, gap and text are centred as one block: 20 + 8 + 60 in a 148 px button starts at 30,
    // with the text at 58.
    double x = r.center().x() - (textW + iconW + gap) / 2.0;
    if (m_icon) {
        p.setFont(theme::iconFont(20));
        p.setPen(greyed ? textColor : m_iconColor.value_or(m_textColor));
        p.drawText(QRectF(x, r.top(), iconW, r.height()), Qt::AlignCenter, theme::iconText(m_icon));
        x += iconW + gap;
    }
    p.setFont(font());
    p.setPen(textColor);
    p.drawText(QRectF(x, r.top(), textW + 1, r.height()), Qt::AlignVCenter | Qt::AlignLeft, text());
}

} // namespace tessalor
