/*
 * Draws a heading row over an optional content widget and folds the two down to the heading alone.
 * A click on the row runs toggle(), which flips and stores the flag, then animates from the
 * present size to targetSize(). Each step goes through _setCurrent(), which records the size that
 * the size hints report and resizes the panel; the resize event then places header and content
 * again. Outside an animation, layout requests and show events take the same route without easing.
 */
#include "app/hud/collapsible_panel.h"

#include "app/hud/app_theme.h"
#include "app/hud/picture_cache.h"
#include "app/storage/preferences.h"

#include <QEasingCurve>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

#include <algorithm>
#include <functional>

namespace tessalor {

namespace {

constexpr int kIconPx = 16;
constexpr int kArrowPx = 18;

QFont titleFont(const QFont &base)
{
    QFont f = base;
    f.setPixelSize(13);
    f.setBold(true);
    return f;
}

// The clickable heading row; the whole row toggles.
class PanelHeader : public QWidget {
public:
    PanelHeader(char16_t icon, QString title, std::function<bool()> collapsed, QWidget *parent)
        : QWidget(parent), m_icon(icon), m_title(std::move(title)), m_collapsed(std::move(collapsed))
    {
        setObjectName(QStringLiteral("panelHeader"));
        setCursor(Qt::PointingHandCursor);
    }

    std::function<void()> onTap;

    // The sum mirrors the offsets in render(), so a change to one needs the other: 60 px of icons
    // and gaps plus the title. A title 71.3 px wide gives 131.3, rounded up to 132 so that the
    // text is not cut.
    int naturalWidth() const
    {
        const QFontMetricsF fm(titleFont(font()));
        return static_cast<int>(std::ceil(10 + kIconPx + 6 + fm.horizontalAdvance(m_title) + 4 + kArrowPx + 6));
    }

protected:
    // Accepting the press makes Qt send the matching release here too; the release toggles only if
    // it is still inside the row, so dragging off cancels the click.
    void mousePressEvent(QMouseEvent *e) override { e->accept(); }
    void mouseReleaseEvent(QMouseEvent *e) override
    {
        e->accept();
        if (rect().contains(e->position().toPoint()) && onTap)
            onTap();
    }
    void paintEvent(QPaintEvent *) override
    {
        // The collapsed flag is the cache key because it decides which arrow is drawn.
        m_cache.paint(this, qHash(m_collapsed()), [&](QPainter &p) { render(p); });
    }

private:
    void render(QPainter &p) const
    {
        p.setRenderHint(QPainter::TextAntialiasing, true);
        const QRectF r = QRectF(rect());
        double x = 10;
        p.setPen(QColor::fromRgba(theme::kText));
        p.setFont(theme::iconFont(kIconPx));
        p.drawText(QRectF(x, 0, kIconPx, r.height()), Qt::AlignCenter, theme::iconText(m_icon));
        x += kIconPx + 6;
        p.setFont(titleFont(font()));
        const QFontMetricsF fm(p.font());
        const double titleW = fm.horizontalAdvance(m_title);
        p.drawText(QRectF(x, 0, titleW + 1, r.height()), Qt::AlignVCenter | Qt::AlignLeft, m_title);
        p.setPen(QColor::fromRgba(theme::kTextDim));
        p.setFont(theme::iconFont(kArrowPx));
        const char16_t arrow = m_collapsed() ? theme::icon::expandMore : theme::icon::expandLess;
        p.drawText(QRectF(r.right() - 6 - kArrowPx, 0, kArrowPx, r.height()), Qt::AlignCenter,
                   theme::iconText(arrow));
    }

    char16_t m_icon;
    QString m_title;
    std::function<bool()> m_collapsed;
    PictureCache m_cache;
};

} // namespace

CollapsiblePanel::CollapsiblePanel(const QString &prefKey, char16_t icon, const QString &title, QWidget *child,
                                   QWidget *parent)
    : QWidget(parent), m_prefKey(prefKey), m_icon(icon), m_title(title), m_child(child)
{
    setObjectName(prefKey);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);

    auto *header = new PanelHeader(icon, title, [this] { return m_collapsed; }, this);
    header->onTap = [this] { toggle(); };
    m_header = header;
    // Reparenting hides a widget in Qt, so visibility is set explicitly below, once the stored
    // flag is known.
    if (m_child)
        m_child->setParent(this);

    // The store is a small local file; reading it here means the panel never flashes open
    // before folding away.
    if (const auto saved = Preferences().getBool(m_prefKey))
        m_collapsed = *saved;
    if (m_child)
        m_child->setVisible(!m_collapsed);

    m_anim = new QVariantAnimation(this);
    m_anim->setDuration(kAnimationMs);
    QEasingCurve easeOut(QEasingCurve::BezierSpline);
    easeOut.addCubicBezierSegment(QPointF(0.0, 0.0), QPointF(0.58, 1.0), QPointF(1.0, 1.0));
    m_anim->setEasingCurve(easeOut);
    connect(m_anim, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) { _setCurrent(v.toSize()); });
    // Runs when the animation reaches its end, not when toggle() stops it midway. Layout requests
    // are ignored during the run, so the target is measured afresh here.
    connect(m_anim, &QVariantAnimation::finished, this, [this] {
        if (m_child)
            m_child->setVisible(!m_collapsed);
        _setCurrent(targetSize());
    });

    m_current = targetSize();
    resize(m_current);
    // Qt holds back the resize event of a widget that is not yet shown, so the children are placed
    // directly.
    _layoutChildren();
}

int CollapsiblePanel::_headerNaturalWidth() const
{
    // The cast holds because the constructor assigns nothing but a PanelHeader to m_header.
    return static_cast<PanelHeader *>(m_header)->naturalWidth();
}

// With a 132 px header and 200 × 120 content, the open size is 216 × 160 (200 + 2 · 8 by 32 + 120
// + 8) and the folded size 132 × 32. A content widget without a valid size hint counts as 0 × 0.
QSize CollapsiblePanel::targetSize() const
{
    const int headerW = _headerNaturalWidth();
    if (m_collapsed || !m_child)
        return {headerW, kHeaderHeight};
    const QSize c = m_child->sizeHint().expandedTo(QSize(0, 0));
    return {std::max(headerW, c.width() + 2 * kPadding), kHeaderHeight + c.height() + kPadding};
}

bool CollapsiblePanel::animating() const { return m_anim->state() == QAbstractAnimation::Running; }

void CollapsiblePanel::toggle()
{
    // Starting from the current size lets a click during an animation turn it around without a
    // jump.
    const QSize from = m_current;
    m_collapsed = !m_collapsed;
    // Shown during the animation either way; hidden only once folded away.
    if (m_child)
        m_child->setVisible(true);
    m_header->update();
    Preferences().setBool(m_prefKey, m_collapsed);
    emit collapsedChanged(m_collapsed);

    m_anim->stop();
    m_anim->setStartValue(from);
    // Measured after the flag has flipped, since targetSize() depends on it.
    m_anim->setEndValue(targetSize());
    m_anim->start();
}

void CollapsiblePanel::_setCurrent(QSize size)
{
    if (size == m_current)
        return;
    // Must be set before updateGeometry(): the size hints return m_current, and the fixed size
    // policy makes a parent layout follow them.
    m_current = size;
    updateGeometry();
    resize(size); // for panels placed without a layout
    update();
}

bool CollapsiblePanel::event(QEvent *event)
{
    // The content asked for a new size (its rows changed): follow it without animating.
    if (event->type() == QEvent::LayoutRequest && !animating())
        _setCurrent(targetSize());
    return QWidget::event(event);
}

// A hidden content widget cannot tell a hidden panel that its rows changed (Qt posts no layout
// request to hidden parents): catch up when shown.
void CollapsiblePanel::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!animating())
        _setCurrent(targetSize());
}

void CollapsiblePanel::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    _layoutChildren();
}

void CollapsiblePanel::_layoutChildren()
{
    m_header->setGeometry(0, 0, width(), kHeaderHeight);
    if (m_child) {
        const QSize c = m_child->sizeHint().expandedTo(QSize(0, 0));
        // The content keeps at least its natural size while the panel shrinks, so it is clipped by
        // the panel's edge rather than squeezed: at a panel width of 132, content 200 px wide
        // stays at 200, not 116.
        m_child->setGeometry(kPadding, kHeaderHeight, std::max(c.width(), width() - 2 * kPadding), c.height());
    }
}

void CollapsiblePanel::mousePressEvent(QMouseEvent *event) { event->accept(); }

void CollapsiblePanel::paintEvent(QPaintEvent *)
{
    // Only the size changes the box; the cache compares it.
    m_cache.paint(this, 0, [&](QPainter &p) {
        p.setRenderHint(QPainter::Antialiasing, true);
        QPainterPath box;
        // The half-pixel inset centres the 1 px outline on the pixels of the edge, keeping it
        // sharp and inside the widget.
        box.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
        p.setPen(QPen(QColor(255, 255, 255, 24), 1.0));
        QColor bg = QColor::fromRgba(theme::kSurface);
        // At 214 of 255 the fill is about 84 % opaque, so a little of what lies beneath shows
        // through.
        bg.setAlpha(214);
        p.setBrush(bg);
        p.drawPath(box);
    });
}

} // namespace tessalor
