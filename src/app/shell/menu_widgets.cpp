/*
 * Builds the menu's labels, rows and slider parts, and paints its still pieces from stored
 * pictures. CachedLabel, MenuCard and LogoView share one scheme: paintEvent checks whether
 * m_picture still fits the widget, draws it anew through blankPicture if not, and then lets
 * blitRegion copy just the changed rectangles. GlowBehind follows the same idea with a picture
 * that has its own position and size. The slider helpers ask the style where the handle is and
 * place a tooltip above it.
 */
#include "app/shell/menu_widgets.h"

#include "app/hud/app_theme.h"
#include "app/hud/plain_text.h"
#include "app/paint/soft_shapes.h"
#include "app/home/splash_screen.h"
#include "sim/hex_settings.h"

#include <QFontMetrics>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPaintEvent>
#include <QPainter>
#include <QPixmap>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QToolTip>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <string_view>
#include <vector>

namespace tessalor::menu {

// HexRgb leaves the alpha out: kGold, 0xFFFFD54F, becomes "#ffd54f".
QString hex(QRgb c) { return QColor::fromRgba(c).name(QColor::HexRgb); }

QLabel *iconLabel(char16_t icon, int px, QRgb color, QWidget *parent)
{
    auto *l = new CachedLabel(parent);
    setPlainText(l, theme::iconText(icon));
    l->setFont(theme::iconFont(px));
    l->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(hex(color)));
    l->setAttribute(Qt::WA_TransparentForMouseEvents);
    return l;
}

// The glyph is drawn at twice the resolution so that it stays sharp on dense screens: for px 24
// the pixmap has 48 × 48 device pixels, while the painter still works in 24 × 24 logical ones.
QIcon glyphIcon(char16_t icon, int px, QColor color)
{
    QPixmap pm(px * 2, px * 2);
    pm.setDevicePixelRatio(2);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setFont(theme::iconFont(px));
    p.setPen(color);
    p.drawText(QRectF(0, 0, px, px), Qt::AlignCenter, theme::iconText(icon));
    return QIcon(pm);
}

QLabel *text(const QString &t, const QString &style, QWidget *parent)
{
    auto *l = new CachedLabel(parent);
    setPlainText(l, t); // the account card shows a name the player's profile holds
    l->setStyleSheet(style);
    return l;
}

// The value label starts empty; the caller fills it through the returned struct. `trailing` and
// `below` may be null, and when given they become children of the row's widget through its layout.
SettingRow settingRow(const QString &title, QWidget *trailing, QWidget *below, QWidget *parent)
{
    auto *w = new QWidget(parent);
    auto *column = new QVBoxLayout(w);
    column->setContentsMargins(0, 8, 0, 8);
    column->setSpacing(8);
    auto *row = new QHBoxLayout;
    row->setSpacing(8);
    row->addWidget(text(title, QStringLiteral("color: #B0B6C0; font-size: 14px;"), w));
    auto *value = text(QString(), QStringLiteral("color: #FFFFFF; font-size: 14px; font-weight: 700;"), w);
    row->addWidget(value);
    row->addStretch();
    if (trailing)
        row->addWidget(trailing);
    column->addLayout(row);
    if (below)
        column->addWidget(below);
    return {w, value};
}

QFrame *divider(QWidget *parent)
{
    auto *line = new QFrame(parent);
    line->setFixedHeight(1);
    line->setStyleSheet(QStringLiteral("background: rgba(255,255,255,0.08);"));
    return line;
}

// The negative margin lets the handle stand out over the groove: 4 px of groove plus 7 px above
// and below make its 18 px height, and a radius of 9 makes it round.
QString sliderStyle(QRgb color)
{
    return QStringLiteral(
               "QSlider::groove:horizontal { height: 4px; background: rgba(255,255,255,0.14); border-radius: 2px; }"
               "QSlider::sub-page:horizontal { background: %1; border-radius: 2px; }"
               "QSlider::handle:horizontal { background: %1; width: 18px; height: 18px; margin: -7px 0;"
               " border-radius: 9px; }")
        .arg(hex(color));
}

// The index is used unchecked, so it has to be a position within kHexMapSizes. The length is
// passed along because a string_view need not end in a zero.
QString sizeLabel(int index)
{
    const std::string_view text = label(kHexMapSizes[std::size_t(index)]);
    return QString::fromLatin1(text.data(), qsizetype(text.size()));
}

// The picture must start at the widget's top left corner. Targets are in logical pixels and
// sources in device pixels: at a ratio of 1.5, the rectangle at (10, 20) of 100 × 40 is read from
// (15, 30) with 150 × 60. The painter is left clipped to the last rectangle.
void blitRegion(QPainter &p, const QRegion &region, const QPixmap &picture)
{
    const double dpr = picture.devicePixelRatio();
    for (const QRect &r : region) {
        p.setClipRect(r);
        p.drawPixmap(QRectF(r), picture, QRectF(r.x() * dpr, r.y() * dpr, r.width() * dpr, r.height() * dpr));
    }
}

namespace {

// A transparent picture of the widget's size at its pixel ratio.
QPixmap blankPicture(const QWidget *w)
{
    const double dpr = w->devicePixelRatioF();
    QPixmap pm((QSizeF(w->size()) * dpr).toSize());
    pm.setDevicePixelRatio(dpr);
    pm.fill(Qt::transparent);
    return pm;
}

// The size has to be worked out and rounded just as in blankPicture. At a ratio of 1.5 a width of
// 101 gives 151.5, rounded to 152; with another rounding here the picture would never fit and
// would be redrawn at each paint.
bool pictureFits(const QPixmap &pm, const QWidget *w)
{
    return !pm.isNull() && pm.devicePixelRatio() == w->devicePixelRatioF()
           && pm.size() == (QSizeF(w->size()) * w->devicePixelRatioF()).toSize();
}

} // namespace

CachedLabel::CachedLabel(QWidget *parent) : QLabel(parent) {}

// Gathers what the painted picture depends on. A new text or alignment sends no change event, so
// comparing this hash at paint time is what notices it.
std::size_t CachedLabel::_key() const
{
    return qHashMulti(0, text(), size().width(), size().height(), devicePixelRatioF(), isEnabled(),
                      palette().cacheKey(), font().key(), int(alignment()), wordWrap(), margin(), indent());
}

// Dropping the picture forces a redraw even where the key stays the same, as it may after a change
// of style.
void CachedLabel::changeEvent(QEvent *event)
{
    QLabel::changeEvent(event);
    m_picture = QPixmap();
}

void CachedLabel::paintEvent(QPaintEvent *event)
{
    // Qt's default format is AutoText, so a label that was not set to PlainText takes this path
    // too, as does one showing a pixmap.
    if (textFormat() != Qt::PlainText || !pixmap().isNull()) {
        QLabel::paintEvent(event);
        return;
    }
    const std::size_t key = _key();
    if (key != m_key || !pictureFits(m_picture, this)) {
        // What QLabel paints for plain text: its frame, then the text in the contents rectangle.
        m_picture = blankPicture(this);
        QPainter p(&m_picture);
        p.setFont(font());
        drawFrame(&p);
        QRect cr = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
        // QLabel's own rule for a negative indent: half the width of an "x" when there is a frame,
        // otherwise none.
        const int ind = indent() < 0 ? (frameWidth() > 0 ? fontMetrics().horizontalAdvance(QLatin1Char('x')) / 2 : 0)
                                     : indent();
        const Qt::Alignment align = QStyle::visualAlignment(layoutDirection(), alignment());
        if (ind > 0) {
            if (align & Qt::AlignLeft)
                cr.setLeft(cr.left() + ind);
            if (align & Qt::AlignRight)
                cr.setRight(cr.right() - ind);
            if (align & Qt::AlignTop)
                cr.setTop(cr.top() + ind);
            if (align & Qt::AlignBottom)
                cr.setBottom(cr.bottom() - ind);
        }
        // The direction is forced from the widget's layout, so the text's own letters do not
        // decide it.
        const int flags = int(align) | (wordWrap() ? int(Qt::TextWordWrap) : 0)
                          | (layoutDirection() == Qt::LeftToRight ? int(Qt::TextForceLeftToRight)
                                                                  : int(Qt::TextForceRightToLeft));
        style()->drawItemText(&p, cr, flags, palette(), isEnabled(), text(), foregroundRole());
        m_key = key;
    }
    QPainter p(this);
    blitRegion(p, event->region(), m_picture);
}

MenuCard::MenuCard(QWidget *parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("menuCard"));
}

void MenuCard::paintEvent(QPaintEvent *event)
{
    // Colours and radius are fixed, so size and pixel ratio alone decide whether the picture is
    // still good.
    if (!pictureFits(m_picture, this)) {
        m_picture = blankPicture(this);
        QPainter p(&m_picture);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(QColor(255, 255, 255, 23), 1.0));
        p.setBrush(QColor(14, 18, 26, 214));
        // Half a pixel inwards, because the 1 px pen is centred on the path: the rim then covers
        // whole pixels and is not cut off at the widget's edge.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
    }
    QPainter p(this);
    blitRegion(p, event->region(), m_picture);
}

GlowBehind::GlowBehind(QWidget *parent) : QWidget(parent) {}

// `source` should be a direct child, since its geometry is used as a position in this widget.
// Clearing the key makes the next paint work the glow out again.
void GlowBehind::setGlow(QLabel *source, QColor color, double sigma)
{
    m_source = source;
    m_color = color;
    m_sigma = sigma;
    m_key = 0;
    update();
}

void GlowBehind::paintEvent(QPaintEvent *event)
{
    if (!m_source || !m_source->isVisible())
        return;
    const QRect at = m_source->geometry();
    const double dpr = devicePixelRatioF();
    const std::size_t key = qHashMulti(1, at.width(), at.height(), dpr, m_source->text(), m_color.rgba(), m_sigma);
    if (key != m_key || m_glow.isNull()) {
        // The child's picture (its letters on transparency), blurred into a glow that reaches
        // `margin` beyond it.
        const int margin = int(std::ceil(3 * m_sigma));
        const QImage letters = m_source->grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
        const double srcDpr = letters.devicePixelRatio();
        const int pad = int(std::ceil(margin * srcDpr));
        const int w = letters.width() + 2 * pad;
        const int h = letters.height() + 2 * pad;
        std::vector<float> alpha(std::size_t(w) * std::size_t(h), 0.0f);
        for (int y = 0; y < letters.height(); ++y) {
            const QRgb *row = reinterpret_cast<const QRgb *>(letters.constScanLine(y));
            for (int x = 0; x < letters.width(); ++x)
                alpha[std::size_t(y + pad) * std::size_t(w) + std::size_t(x + pad)] = float(qAlpha(row[x])) / 255.0f;
        }
        const std::vector<float> blurred = blurAlpha(alpha, w, h, m_sigma * srcDpr);
        QImage glow(w, h, QImage::Format_ARGB32_Premultiplied);
        for (int y = 0; y < h; ++y) {
            QRgb *row = reinterpret_cast<QRgb *>(glow.scanLine(y));
            for (int x = 0; x < w; ++x) {
                const double a = std::clamp(double(blurred[std::size_t(y) * std::size_t(w) + std::size_t(x)]), 0.0, 1.0)
                                 * m_color.alphaF();
                // The image format is premultiplied, so the colour has to be scaled by its alpha
                // before it is stored.
                row[x] = qPremultiply(qRgba(m_color.red(), m_color.green(), m_color.blue(), int(std::lround(a * 255))));
            }
        }
        glow.setDevicePixelRatio(srcDpr);
        m_glow = QPixmap::fromImage(glow);
        m_glowAt = at.topLeft() - QPoint(margin, margin);
        m_key = key;
    }
    QPainter p(this);
    // Back to logical pixels, the unit of the region. Intersecting with this rectangle keeps the
    // reads below inside the glow picture, and `local` is the changed piece counted from the
    // glow's corner.
    const QRect glowRect(m_glowAt, (QSizeF(m_glow.size()) / m_glow.devicePixelRatio()).toSize());
    const double gd = m_glow.devicePixelRatio();
    for (const QRect &r : event->region().intersected(glowRect)) {
        p.setClipRect(r);
        const QRect local = r.translated(-m_glowAt);
        p.drawPixmap(QRectF(r), m_glow, QRectF(local.x() * gd, local.y() * gd, local.width() * gd, local.height() * gd));
    }
}

LogoView::LogoView(int height, QWidget *parent)
    : QWidget(parent)
{
    // The width follows from the logo's proportions, so the picture can fill the whole widget
    // undistorted.
    setFixedSize(int(std::lround(height * logoAspect())), height);
}

void LogoView::paintEvent(QPaintEvent *event)
{
    if (!pictureFits(m_picture, this)) {
        m_picture = blankPicture(this);
        QPainter p(&m_picture);
        p.setRenderHint(QPainter::Antialiasing);
        paintLogo(p, rect());
    }
    QPainter p(this);
    blitRegion(p, event->region(), m_picture);
}

// The style needs the slider's range and position to place the handle.
QRect sliderHandleRect(const QSlider *slider)
{
    // QSlider::initStyleOption is protected, so the option is filled by hand from the slider's
    // public getters.
    QStyleOptionSlider option;
    option.initFrom(slider);
    option.subControls = QStyle::SC_None;
    option.activeSubControls = QStyle::SC_None;
    option.orientation = slider->orientation();
    option.maximum = slider->maximum();
    option.minimum = slider->minimum();
    option.tickPosition = slider->tickPosition();
    option.tickInterval = slider->tickInterval();
    option.upsideDown = slider->invertedAppearance();
    option.direction = slider->layoutDirection();
    option.sliderPosition = slider->sliderPosition();
    option.sliderValue = slider->value();
    option.singleStep = slider->singleStep();
    option.pageStep = slider->pageStep();
    if (slider->orientation() == Qt::Horizontal)
        option.state |= QStyle::State_Horizontal;
    // The slider itself is passed as well, so that a style sheet set on it decides the handle's
    // size.
    return slider->style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, slider);
}

void showValueBubble(QSlider *slider, const QString &text)
{
    // A tooltip lands 2 px right of and 16 px below the point it is given: aim so that the
    // bubble's middle is over the handle and its bottom just above it.
    const QFontMetrics fm(QToolTip::font());
    // The bubble's size is estimated from the tooltip font, with 10 and 8 px added for the space
    // around the text.
    const QSize bubble(fm.horizontalAdvance(text) + 10, fm.height() + 8);
    const QRect handle = sliderHandleRect(slider);
    const QPoint anchor = slider->mapToGlobal(QPoint(handle.center().x(), handle.top()));
    // For a bubble of 40 × 24 the point is moved 22 left and 42 up. Qt's own shift of 2 and 16
    // then puts its left edge 20 px left of the handle's middle and its bottom 2 px above the
    // handle.
    QToolTip::showText(anchor - QPoint(bubble.width() / 2 + 2, bubble.height() + 16 + 2), text, slider);
}

} // namespace tessalor::menu
