/*
 * Builds the small pieces that screens are put together from, ranging from labels, glyph icons and
 * chips to a top bar, clickable rows and a scrolling column. The larger ones are assembled from
 * plainLabel, iconLabel and barButton and styled with style sheets, whose selectors depend on the
 * object names set here. The widgets that paint themselves keep their state in members and call
 * update() when it changes. Created widgets belong to the parent passed in, so with a null parent
 * the caller has to own them.
 */
#include "app/hud/screen_parts.h"

#include "app/hud/app_theme.h"
#include "app/hud/hex_button.h"

#include <QHBoxLayout>
#include <QIconEngine>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QStyle>
#include <QStyleOptionFocusRect>
#include <QToolButton>
#include <QVBoxLayout>

namespace tessalor {

namespace {

// Style sheet form of a colour, with alpha as a fraction of 1: alpha 40 is 40 / 255, written
// 0.157. Without an L in the place marker, arg() formats in the C locale, so the decimal separator
// is a point whatever the user's language.
QString rgba(QColor c)
{
    return QStringLiteral("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alphaF(), 0, 'f', 3);
}

} // namespace

// The format is set before the text, so the text is not examined for markup. Wrapping is on by
// default, and callers that need a single line switch it off afterwards. An empty style leaves the
// label to the style it inherits.
QLabel *plainLabel(const QString &text, const QString &style, QWidget *parent)
{
    auto *l = new QLabel(parent);
    l->setTextFormat(Qt::PlainText);
    l->setText(text);
    l->setWordWrap(true);
    if (!style.isEmpty())
        l->setStyleSheet(style);
    return l;
}

ElidedLabel::ElidedLabel(const QString &text, QWidget *parent)
    : QWidget(parent)
    , m_text(text)
    , m_color(QColor::fromRgba(theme::kText))
{
    // Takes spare width when there is some and can be squeezed down to minimumSizeHint(), where
    // paintEvent shortens the text.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    setToolTip(text);
}

void ElidedLabel::setText(const QString &text)
{
    m_text = text;
    setToolTip(text);
    // sizeHint() depends on the text, so the layout has to ask for it again; a new colour needs
    // just a repaint.
    updateGeometry();
    update();
}

void ElidedLabel::setColor(QColor color)
{
    m_color = color;
    update();
}

QSize ElidedLabel::sizeHint() const
{
    const QFontMetrics fm(font());
    return {fm.horizontalAdvance(m_text) + 2, fm.height()};
}

QSize ElidedLabel::minimumSizeHint() const
{
    const QFontMetrics fm(font());
    // The width of a short sample stands in for the real text. Returning the full width here would
    // stop a layout from shrinking the label, and the text would not be elided.
    return {fm.horizontalAdvance(QStringLiteral("Wi…")), fm.height()};
}

void ElidedLabel::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setPen(m_color);
    const QFontMetrics fm(font());
    // The text is shortened at paint time against the current width, so a resize needs no handling
    // of its own.
    p.drawText(rect(), Qt::AlignVCenter | Qt::AlignLeft, fm.elidedText(m_text, Qt::ElideRight, width()));
}

// The glyph is drawn as text in the icon font, centred in a fixed square 2 pixels larger than the
// font: size 15 gives 17 by 17.
QLabel *iconLabel(char16_t icon, int pixelSize, QColor color, QWidget *parent)
{
    auto *l = new QLabel(theme::iconText(icon), parent);
    l->setTextFormat(Qt::PlainText);
    l->setFont(theme::iconFont(pixelSize));
    l->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(rgba(color)));
    l->setAlignment(Qt::AlignCenter);
    l->setFixedSize(pixelSize + 2, pixelSize + 2);
    return l;
}

namespace {

// Draws a glyph at whatever size the icon is asked for, so it stays sharp without stored images.
// The pixmap functions go through paint(), which keeps direct painting and pixmaps alike.
class GlyphIconEngine : public QIconEngine {
public:
    GlyphIconEngine(char16_t glyph, QColor color)
        : m_glyph(glyph)
        , m_color(color)
    {
    }
    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State) override
    {
        // The painter belongs to the caller, so its font, pen and hints are put back by restore()
        // at the end.
        painter->save();
        painter->setRenderHint(QPainter::TextAntialiasing);
        // The shorter side decides, so the glyph fits a rectangle that is not square. The lower
        // bound of 1 covers an empty rectangle, as a font's pixel size must be above zero.
        painter->setFont(theme::iconFont(std::max(1, std::min(rect.width(), rect.height()))));
        QColor c = m_color;
        if (mode == QIcon::Disabled)
            c.setAlpha(90);
        painter->setPen(c);
        painter->drawText(rect, Qt::AlignCenter, theme::iconText(m_glyph));
        painter->restore();
    }
    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        return scaledPixmap(size, mode, state, 1.0);
    }
    QPixmap scaledPixmap(const QSize &size, QIcon::Mode mode, QIcon::State state, qreal scale) override
    {
        // The picture holds size times scale real pixels while painting goes on in units of size:
        // 24 by 24 at scale 2 is 48 by 48 pixels. The ratio has to be set before the painter is
        // opened.
        QPixmap pm((QSizeF(size) * scale).toSize());
        pm.setDevicePixelRatio(scale);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        paint(&p, QRect(QPoint(0, 0), size), mode, state);
        return pm;
    }
    // QIcon clones its engine when a shared icon is about to be modified, so the copy must carry
    // both glyph and colour.
    QIconEngine *clone() const override { return new GlyphIconEngine(m_glyph, m_color); }

private:
    char16_t m_glyph;
    QColor m_color;
};

} // namespace

// The QIcon takes ownership of the engine.
QIcon glyphIcon(char16_t icon, QColor color) { return QIcon(new GlyphIconEngine(icon, color)); }

// --- Spinner ---------------------------------------------------------------------------------

Spinner::Spinner(int side, QColor color, QWidget *parent)
    : QWidget(parent)
    , m_side(side)
    , m_color(color.isValid() ? color : QColor::fromRgba(theme::kAccent))
{
    setObjectName(QStringLiteral("spinner"));
    setFixedSize(side, side);
    // Clicks go through to whatever lies beneath the spinner.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    m_timer.setInterval(16);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        // 6 degrees every 16 ms makes a full turn in 60 steps, about 0.96 seconds. The modulo
        // keeps the angle in 0..354.
        m_angle = (m_angle + 6) % 360;
        update();
    });
}

void Spinner::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The timer runs between show and hide, so a hidden spinner causes no wakeups or repaints.
    m_timer.start();
}

void Spinner::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    m_timer.stop();
}

void Spinner::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // A tenth of the side, but at least 2: side 40 gives a pen of 4, side 12 gives 2.
    const double pen = std::max(2.0, m_side / 10.0);
    // Half of a stroke falls outside its outline, so the circle is moved inwards to keep the
    // widget's edge from cutting it.
    const QRectF r = QRectF(rect()).adjusted(pen, pen, -pen, -pen);
    QPen track(QColor(m_color.red(), m_color.green(), m_color.blue(), 40), pen);
    p.setPen(track);
    p.drawEllipse(r);
    QPen arc(m_color, pen, Qt::SolidLine, Qt::RoundCap);
    p.setPen(arc);
    // drawArc counts in sixteenths of a degree, anticlockwise from three o'clock, so the negated
    // angle turns the arc clockwise. At m_angle 90 it starts at -1440, which is six o'clock, and
    // spans 100 degrees.
    p.drawArc(r, -m_angle * 16, 100 * 16);
}

// --- ToggleSwitch ----------------------------------------------------------------------------

ToggleSwitch::ToggleSwitch(QWidget *parent)
    : QAbstractButton(parent)
    , m_on(QColor::fromRgba(theme::kAccent))
{
    // Without this a QAbstractButton does not change its checked state on a click, and the switch
    // would stay off.
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setFixedSize(sizeHint());
}

void ToggleSwitch::setOnColor(QColor color)
{
    m_on = color;
    update();
}

void ToggleSwitch::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect()).adjusted(2, 3, -2, -3);
    const double radius = r.height() / 2;
    QColor track = isChecked() ? m_on : QColor(0x3A, 0x3F, 0x4A);
    if (!isEnabled())
        track.setAlpha(90);
    p.setPen(hasFocus() ? QPen(QColor(255, 255, 255, 150), 1.5) : Qt::NoPen);
    p.setBrush(track);
    p.drawRoundedRect(r, radius, radius);
    // In a widget of 46 by 26 the track is 42 by 20 from (2,3), and the knob is 20 - 6 = 14 wide.
    // Its left edge is at 2 + 3 = 5 when off and at 44 - 3 - 14 = 27 when on, leaving 3 pixels
    // around it at either end.
    const double knob = r.height() - 6;
    const double x = isChecked() ? r.right() - 3 - knob : r.left() + 3;
    p.setPen(Qt::NoPen);
    p.setBrush(isEnabled() ? QColor(Qt::white) : QColor(200, 200, 200));
    p.drawEllipse(QRectF(x, r.top() + 3, knob, knob));
}

// --- Message ---------------------------------------------------------------------------------

Message::Message(char16_t icon, const QString &text, std::function<void()> retry, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("message"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(14);
    // This stretch and the one at the end share the spare height, which keeps the content
    // vertically centred.
    column->addStretch();
    column->addWidget(iconLabel(icon, 56, QColor(255, 255, 255, 70), this), 0, Qt::AlignHCenter);
    m_text = plainLabel(text, QStringLiteral("color: #9AA0AA; font-size: 15px;"), this);
    m_text->setObjectName(QStringLiteral("messageText"));
    m_text->setAlignment(Qt::AlignCenter);
    // Wide enough to wrap a sentence into a few balanced lines, never wider than a reading width.
    m_text->setMinimumWidth(320);
    m_text->setMaximumWidth(460);
    column->addWidget(m_text, 0, Qt::AlignHCenter);
    // An empty function means there is nothing to retry, so the button is left out.
    if (retry) {
        auto *button = new HexButton(QStringLiteral("Retry"), this);
        button->setObjectName(QStringLiteral("messageRetry"));
        button->setIcon(theme::icon::refresh);
        button->setFillColor(QColor::fromRgba(theme::kAccent));
        button->setFocusPolicy(Qt::StrongFocus);
        button->setMinimumWidth(150);
        // The lambda holds its own copy of the function, as the parameter is gone once the
        // constructor returns. With this as context, the connection ends with the message.
        connect(button, &QPushButton::clicked, this, [retry] { retry(); });
        column->addWidget(button, 0, Qt::AlignHCenter);
        m_retry = button;
    }
    column->addStretch();
}

QString Message::text() const { return m_text->text(); }

// --- stat, chip ------------------------------------------------------------------------------

QWidget *stat(const QString &value, const QString &caption, QColor color, QWidget *parent)
{
    // Value above caption in a column without spacing. Both labels have wrapping switched off
    // again, so a narrow cell does not break a number over two lines.
    auto *cell = new QWidget(parent);
    cell->setObjectName(QStringLiteral("stat"));
    auto *column = new QVBoxLayout(cell);
    column->setContentsMargins(4, 0, 4, 0);
    column->setSpacing(0);
    auto *v = plainLabel(value, QStringLiteral("color: %1; font-size: 15px; font-weight: 700;").arg(rgba(color)), cell);
    v->setObjectName(QStringLiteral("statValue"));
    v->setWordWrap(false);
    v->setAlignment(Qt::AlignCenter);
    auto *c = plainLabel(caption, QStringLiteral("color: #8A909A; font-size: 11px;"), cell);
    c->setObjectName(QStringLiteral("statCaption"));
    c->setWordWrap(false);
    c->setAlignment(Qt::AlignCenter);
    column->addWidget(v);
    column->addWidget(c);
    return cell;
}

QWidget *chip(char16_t icon, const QString &text, QColor color, QWidget *parent)
{
    auto *pill = new QFrame(parent);
    pill->setObjectName(QStringLiteral("chip"));
    // Fill and border are derived from the one colour by alpha, 40 and 110 of 255, while icon and
    // text use it as given.
    QColor tint = color;
    tint.setAlpha(40);
    QColor edge = color;
    edge.setAlpha(110);
    // The #chip selector confines the rule to the pill. Without it the border and background would
    // also apply to the labels inside.
    pill->setStyleSheet(QStringLiteral("#chip { background: %1; border: 1px solid %2; border-radius: 12px; }")
                            .arg(rgba(tint), rgba(edge)));
    auto *row = new QHBoxLayout(pill);
    row->setContentsMargins(8, 3, 10, 3);
    row->setSpacing(5);
    row->addWidget(iconLabel(icon, 15, color, pill));
    auto *l = plainLabel(text, QStringLiteral("color: %1; font-size: 12px; font-weight: 600; background: transparent;")
                                   .arg(rgba(color)),
                         pill);
    l->setObjectName(QStringLiteral("chipText"));
    l->setWordWrap(false);
    row->addWidget(l);
    return pill;
}

// --- AppBar ----------------------------------------------------------------------------------

namespace {

QToolButton *barButton(char16_t icon, const QString &tooltip, QWidget *parent)
{
    auto *b = new QToolButton(parent);
    b->setFont(theme::iconFont(24));
    b->setText(theme::iconText(icon));
    b->setToolTip(tooltip);
    b->setAutoRaise(true);
    b->setCursor(Qt::PointingHandCursor);
    // A 40 pixel square with the style's 20 pixel radius makes the hover and pressed backgrounds
    // round; change both together.
    b->setFixedSize(40, 40);
    b->setStyleSheet(QStringLiteral("QToolButton { color: #ECEFF1; border: none; border-radius: 20px; background: transparent; }"
                                    "QToolButton:hover { background: rgba(255,255,255,0.10); }"
                                    "QToolButton:focus { border: 1px solid rgba(255,255,255,0.45); }"
                                    "QToolButton:pressed { background: rgba(255,255,255,0.18); }"));
    return b;
}

} // namespace

AppBar::AppBar(const QString &title, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("appBar"));
    // A plain QWidget subclass does not paint a style sheet background by itself; without this
    // attribute the bar's fill and bottom line would be missing.
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#appBar { background: #1A1D24; border-bottom: 1px solid #2A2E38; }"));
    m_row = new QHBoxLayout(this);
    m_row->setContentsMargins(8, 6, 12, 6);
    m_row->setSpacing(4);
    m_back = barButton(theme::icon::arrowBack, QStringLiteral("Back"), this);
    m_back->setObjectName(QStringLiteral("backButton"));
    connect(m_back, &QToolButton::clicked, this, &AppBar::backClicked);
    m_row->addWidget(m_back);
    auto *label = plainLabel(title, QStringLiteral("color: #ECEFF1; font-size: 20px; font-weight: 700;"), this);
    label->setObjectName(QStringLiteral("appBarTitle"));
    label->setWordWrap(false);
    m_row->addSpacing(4);
    m_row->addWidget(label);
    // Pushes whatever is added later to the right edge.
    m_row->addStretch();
}

// Appends behind the constructor's stretch, so actions line up on the right in the order they are
// added. The bar owns the button; the caller connects to its clicked signal.
QToolButton *AppBar::addAction(char16_t icon, const QString &tooltip, const QString &name)
{
    auto *b = barButton(icon, tooltip, this);
    b->setObjectName(name);
    m_row->addWidget(b);
    return b;
}

// --- ClickableRow ----------------------------------------------------------------------------

ClickableRow::ClickableRow(QWidget *parent)
    : QFrame(parent)
{
    setObjectName(QStringLiteral("clickableRow"));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_Hover);
    m_row = new QHBoxLayout(this);
    m_row->setContentsMargins(14, 8, 14, 8);
    m_row->setSpacing(12);
}

void ClickableRow::setRestingColor(QColor color)
{
    m_resting = color;
    update();
}

void ClickableRow::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect()).adjusted(1, 1, -1, -1);
    p.setPen(Qt::NoPen);
    // A fully transparent resting colour means no background of its own, so the step is skipped.
    if (m_resting.alpha() > 0) {
        p.setBrush(m_resting);
        p.drawRoundedRect(r, 8, 8);
    }
    if (m_hover || m_pressed) {
        // Translucent white laid over the resting colour, so the highlight suits any of them.
        // Pressed takes precedence over hover, 26 against 14.
        p.setBrush(QColor(255, 255, 255, m_pressed ? 26 : 14));
        p.drawRoundedRect(r, 8, 8);
    }
    if (hasFocus()) {
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(QColor(255, 255, 255, 120), 1.5));
        p.drawRoundedRect(r, 8, 8);
    }
}

void ClickableRow::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        // Accepting the press makes Qt send the matching release here, even if the pointer has
        // left the row by then.
        m_pressed = true;
        update();
        event->accept();
        return;
    }
    QFrame::mousePressEvent(event);
}

void ClickableRow::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && m_pressed) {
        // The pressed look is reset before the signal goes out, so a slot finds the row already
        // released.
        m_pressed = false;
        update();
        event->accept();
        // Letting go outside the row withdraws the click.
        if (rect().contains(event->position().toPoint()))
            emit activated();
        return;
    }
    QFrame::mouseReleaseEvent(event);
}

void ClickableRow::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        event->accept();
        emit activated();
        return;
    default:
        // Other keys go to the base class, which ignores them so that they reach the parent
        // widget.
        QFrame::keyPressEvent(event);
    }
}

void ClickableRow::enterEvent(QEnterEvent *event)
{
    m_hover = true;
    update();
    QFrame::enterEvent(event);
}

void ClickableRow::leaveEvent(QEvent *event)
{
    m_hover = false;
    // A press is dropped along with the hover; a release that follows then finds m_pressed false
    // and does not activate the row.
    m_pressed = false;
    update();
    QFrame::leaveEvent(event);
}

// --- boxes and lists -------------------------------------------------------------------------

QFrame *sectionBox(const QString &title, QWidget *parent)
{
    // The returned box already has its vertical layout, reachable through layout(), to which
    // callers add content. An empty title leaves the heading out, and the content then starts at
    // the top margin.
    auto *box = new QFrame(parent);
    box->setObjectName(QStringLiteral("sectionBox"));
    box->setStyleSheet(QStringLiteral("#sectionBox { background: #1A1D24; border: 1px solid #2A2E38; border-radius: 12px; }"));
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(16, 14, 16, 14);
    column->setSpacing(10);
    if (!title.isEmpty()) {
        auto *heading = plainLabel(title, QStringLiteral("color: #FF5252; font-size: 13px; font-weight: 700;"
                                                         " letter-spacing: 0.5px; background: transparent;"),
                                   box);
        heading->setObjectName(QStringLiteral("sectionTitle"));
        column->addWidget(heading);
    }
    return box;
}

// Nests a scroll area, its content, a row and a width-limited host, and returns the column inside
// that host for the caller to fill. The scroll area is just parented to the host widget, not put
// into a layout; the caller can obtain it through scrollOut, which may be null.
QVBoxLayout *scrollingColumn(QWidget *host, int maxWidth, QScrollArea **scrollOut)
{
    auto *scroll = new QScrollArea(host);
    // Lets the content follow the width of the viewport; otherwise it would keep its own size and
    // the column would not adapt.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *content = new QWidget(scroll);
    content->setObjectName(QStringLiteral("scrollContent"));
    scroll->setWidget(content);
    auto *outer = new QHBoxLayout(content);
    outer->setContentsMargins(16, 16, 16, 16);
    auto *columnHost = new QWidget(content);
    // In a viewport 1000 wide the margins leave 968, and a maxWidth of 600 holds the column at
    // 600. In one 400 wide it shrinks to 368, if its content allows.
    columnHost->setMaximumWidth(maxWidth);
    outer->addWidget(columnHost);
    auto *column = new QVBoxLayout(columnHost);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    if (scrollOut)
        *scrollOut = scroll;
    return column;
}

// Empties a layout so that it can be filled again; the layout itself survives. Null is accepted
// and does nothing.
void clearLayout(QLayout *layout)
{
    if (!layout)
        return;
    // takeAt(0) removes the item and hands over its ownership. It returns null once the layout is
    // empty, which ends the loop.
    while (QLayoutItem *item = layout->takeAt(0)) {
        // Widgets are deleted at once, not with deleteLater(), so this must not run from a signal
        // of a widget inside the layout.
        if (QWidget *w = item->widget())
            delete w;
        else if (QLayout *inner = item->layout())
            clearLayout(inner);
        // Frees the wrapper of a widget or a spacer. For a nested layout the item is that layout
        // itself, which the recursion has just emptied.
        delete item;
    }
}

QString pageStyle()
{
    // The #scrollContent selector matches the object name given in scrollingColumn, so renaming
    // one requires renaming the other.
    return QStringLiteral("QToolTip { color: #ECEFF1; background: #252933; border: 1px solid #3A3F4B; }"
                          "QLabel { background: transparent; }"
                          "QScrollArea, #scrollContent { background: transparent; }"
                          "QScrollBar:vertical { background: transparent; width: 10px; margin: 2px; }"
                          "QScrollBar::handle:vertical { background: rgba(255,255,255,0.18); border-radius: 3px;"
                          " min-height: 30px; }"
                          "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }");
}

} // namespace tessalor
