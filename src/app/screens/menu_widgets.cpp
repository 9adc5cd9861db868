/*
 * Makes the small Qt pieces the menu screens are put together from, and works out where a slider's
 * value bubble goes. The builder functions keep no state: each returns a new widget, icon or
 * string, and the widgets belong to the parent passed in. Colours reach the style sheets through
 * hex, and the text of a setting row goes through text. While a slider is dragged, showValueBubble
 * asks sliderHandleRect for the handle and places a tooltip above it.
 */
#include "app/screens/menu_widgets.h"

#include "app/hud/app_theme.h"
#include "app/hud/plain_text.h"
#include "app/screens/splash_screen.h"
#include "sim/hex_settings.h"

#include <QFontMetrics>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QToolTip>
#include <QVBoxLayout>

#include <cmath>
#include <string_view>

namespace tessalor::menu {

// The alpha part is dropped, so 0xFFB0B6C0 becomes "#b0b6c0". A translucent colour would come out
// opaque.
QString hex(QRgb c) { return QColor::fromRgba(c).name(QColor::HexRgb); }

QLabel *iconLabel(char16_t icon, int px, QRgb color, QWidget *parent)
{
    auto *l = new QLabel(theme::iconText(icon), parent);
    l->setFont(theme::iconFont(px));
    l->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(hex(color)));
    l->setAttribute(Qt::WA_TransparentForMouseEvents);
    return l;
}

QIcon glyphIcon(char16_t icon, int px, QColor color)
{
    // Drawn at twice the size for sharp edges on dense screens: 16 px gives a 32 × 32 pixmap,
    // while the ratio of 2 lets the painter go on using 16 × 16 coordinates.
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
    auto *l = new QLabel(parent);
    setPlainText(l, t); // the account card shows a name the player's profile holds
    l->setStyleSheet(style);
    return l;
}

// Either of trailing and below may be null and is then left out. The value label is returned
// empty, for the caller to fill and name.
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

QString sliderStyle(QRgb color)
{
    return QStringLiteral(
               "QSlider::groove:horizontal { height: 4px; background: rgba(255,255,255,0.14); border-radius: 2px; }"
               "QSlider::sub-page:horizontal { background: %1; border-radius: 2px; }"
               "QSlider::handle:horizontal { background: %1; width: 18px; height: 18px; margin: -7px 0;"
               " border-radius: 9px; }")
        .arg(hex(color));
}

QString sizeLabel(int index)
{
    // The index is not checked, so it must lie within kHexMapSizes. A string_view need not end in
    // a zero, which is why its length is passed on.
    const std::string_view text = label(kHexMapSizes[std::size_t(index)]);
    return QString::fromLatin1(text.data(), qsizetype(text.size()));
}

LogoView::LogoView(int height, QWidget *parent)
    : QWidget(parent)
{
    setFixedSize(int(std::lround(height * logoAspect())), height);
}

void LogoView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    paintLogo(p, rect());
}

// The style needs the slider's range and position to place the handle.
QRect sliderHandleRect(const QSlider *slider)
{
    QStyleOptionSlider option;
    // initFrom fills in only what all widgets share, such as the rectangle and palette, so the
    // slider's own fields are copied by hand.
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
    return slider->style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, slider);
}

void showValueBubble(QSlider *slider, const QString &text)
{
    // A tooltip lands 2 px right of and 16 px below the point it is given: aim so that the
    // bubble's middle is over the handle and its bottom just above it.
    const QFontMetrics fm(QToolTip::font());
    // An estimate of the tooltip's size, as the text's size plus a margin.
    const QSize bubble(fm.horizontalAdvance(text) + 10, fm.height() + 8);
    const QRect handle = sliderHandleRect(slider);
    const QPoint anchor = slider->mapToGlobal(QPoint(handle.center().x(), handle.top()));
    // For a 40 × 24 bubble the point is 22 px left of and 42 px above the anchor. After the
    // tooltip's own shift its left edge is 20 px left of the anchor and its bottom 2 px above the
    // handle.
    QToolTip::showText(anchor - QPoint(bubble.width() / 2 + 2, bubble.height() + 16 + 2), text, slider);
}

} // namespace tessalor::menu
