#pragma once
// The hexagonal outline used by most buttons of the game: flat top and bottom, pointed left and
// right ends set in by half the height (at most 45 % of the width).
//
// HexagonButtonBorder is a plain value (paths, painting, scaling, equality); HexButton is a push
// button that draws itself with it, for any screen that wants the game's button look:
//
//     auto *b = new HexButton(tr("Leave"), parent);
//     b->setFillColor(theme::kAccent);
//     b->setIcon(theme::icon::home);

#include "app/hud/picture_cache.h"

#include <QColor>
#include <QHashFunctions>
#include <QPainterPath>
#include <QPushButton>
#include <QRectF>

#include <optional>

class QPainter;

namespace tessalor {

// One side of an outline: colour, width and whether it is drawn at all.
struct BorderSide {
    enum class Style { none, solid };

    QColor color = QColor(Qt::black);
    double width = 1.0;
    Style style = Style::solid;

    static BorderSide none() { return {QColor(Qt::black), 0.0, Style::none}; }
    // Width scaled by t (never negative); t <= 0 gives no side.
    BorderSide scale(double t) const;
    bool operator==(const BorderSide &o) const
    {
        return color.rgba() == o.color.rgba() && width == o.width && style == o.style;
    }
};
size_t qHash(const BorderSide &side, size_t seed = 0) noexcept;

class HexagonButtonBorder {
public:
    explicit HexagonButtonBorder(BorderSide side = BorderSide::none()) : m_side(side) {}

    const BorderSide &side() const { return m_side; }

    // The closed hexagon of a rectangle: (left + k, top) → (right − k, top) → (right, centre) →
    // (right − k, bottom) → (left + k, bottom) → (left, centre), k = clamp(h / 2, 0, 0.45 w).
    static QPolygonF hexagon(const QRectF &rect);

    // Outline of the whole rectangle; the inner path is that of the rectangle shrunk by the side.
    QPainterPath outerPath(const QRectF &rect) const;
    QPainterPath innerPath(const QRectF &rect) const;

    // Strokes the hexagon of the rectangle shrunk by half the side's width; nothing for a side of
    // style none or width 0.
    void paint(QPainter &p, const QRectF &rect) const;

    HexagonButtonBorder scale(double t) const { return HexagonButtonBorder(m_side.scale(t)); }
    HexagonButtonBorder copyWith(std::optional<BorderSide> side = {}) const
    {
        return HexagonButtonBorder(side.value_or(m_side));
    }

    bool operator==(const HexagonButtonBorder &o) const { return m_side == o.m_side; }

private:
    BorderSide m_side;
};
inline size_t qHash(const HexagonButtonBorder &b, size_t seed = 0) noexcept { return qHash(b.side(), seed); }

// A push button in the hexagonal outline: filled hexagon, optional icon (a Material code point)
// and text, in one line. Hover lightens the fill, a press darkens it, disabled greys it out.
// Tab reaches it (a click does not take the keys from a match), a light inner outline shows
// that it has the focus, and Enter or Space presses it.
class HexButton : public QPushButton {
    Q_OBJECT
public:
    explicit HexButton(const QString &text = {}, QWidget *parent = nullptr);

    void setFillColor(QColor color);
    QColor fillColor() const { return m_fill; }
    void setTextColor(QColor color);
    void setBorder(const HexagonButtonBorder &border);
    const HexagonButtonBorder &border() const { return m_border; }
    // 0 for no icon.
    void setIcon(char16_t codePoint);
    char16_t iconCodePoint() const { return m_icon; }
    void setIconColor(std::optional<QColor> color);
    // When false the disabled look keeps the normal colours (some screens want that).
    void setGreyWhenDisabled(bool grey);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool hitButton(const QPoint &pos) const override;

private:
    void _render(QPainter &p) const;

    PictureCache m_cache; // buttons lie over the menu's moving background
    QColor m_fill;
    QColor m_textColor;
    std::optional<QColor> m_iconColor;
    HexagonButtonBorder m_border;
    char16_t m_icon = 0;
    bool m_greyWhenDisabled = true;
};

} // namespace tessalor
