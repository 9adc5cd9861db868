/*
 * Turns one pointer's presses and drags into headings and draws the pad that shows them. Widget
 * events go to the pointer router, which calls back into _aim on press and move and into _release
 * at the end. _aim filters out the dead zone and tiny turns, stores the angle and reports it;
 * _release clears the angle and decides whether the player stops. The stored angle also gives the
 * highlighted sector, the one thing the painting depends on.
 */
#include "app/hud/direction_pad.h"

#include "app/paint/soft_shapes.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <numbers>

namespace tessalor {

namespace {

constexpr double kPi = std::numbers::pi;

// Since y grows downwards, growing degrees turn clockwise on screen: 0 is east, 90 is south.
QPointF polar(QPointF c, double radius, double degrees)
{
    const double a = degrees * kPi / 180.0;
    return {c.x() + radius * std::cos(a), c.y() + radius * std::sin(a)};
}

// Non-negative remainder, so angles just below a boundary wrap the right way.
double positiveMod(double a, double m)
{
    // std::fmod keeps the sign of its first argument, so -1 modulo 2π stays -1 and needs 2π added
    // to become about 5.28.
    const double r = std::fmod(a, m);
    return r < 0 ? r + m : r;
}

} // namespace

void PadPainter::paint(QPainter &p, QSizeF size) const
{
    const double r = size.height() / 2.0;
    const QPointF c(size.width() / 2.0, size.height() / 2.0);

    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);

    // Corners lie at -30°, 30°, 90° and so on, which puts one corner straight up and centres each
    // sector on a multiple of 60°.
    QPolygonF hexagon;
    for (int i = 0; i < 6; ++i)
        hexagon << polar(c, r, 60.0 * i - 30.0);

    p.setPen(Qt::NoPen);
    QColor shade(Qt::black);
    shade.setAlphaF(0.4f);
    p.setBrush(shade);
    p.drawPolygon(hexagon);

    if (sector) {
        const int k = *sector;
        QColor accent = QColor::fromRgba(0xFFFF5252);
        accent.setAlphaF(0.45f);
        p.setBrush(accent);
        // The wedge of sector k spans 30° to each side of 60k: sector 1 runs from 30° to 90°,
        // south-east.
        p.drawPolygon(QPolygonF{c, polar(c, r, 60.0 * k - 30.0), polar(c, r, 60.0 * k + 30.0)});
    }

    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(withAlpha(Qt::white, 0.12), 1.0));
    for (const QPointF &corner : hexagon)
        p.drawLine(c, corner);

    p.setPen(QPen(withAlpha(Qt::white, 0.24), 1.5));
    p.drawPolygon(hexagon);

    p.setPen(Qt::NoPen);
    for (int i = 0; i < 6; ++i) {
        const double theta = i * kPi / 3.0;
        const QPointF d(std::cos(theta), std::sin(theta));
        // A unit vector at right angles to d, used to spread the arrow's base sideways. With r =
        // 68 the tip lies 48.96 px out, the base 31.28 px out and 6.8 px to either side.
        const QPointF n(-std::sin(theta), std::cos(theta));
        const QPointF tip = c + 0.72 * r * d;
        const QPointF base = c + 0.46 * r * d;
        // An empty sector compares unequal to every i, so without a heading all arrows stay dim.
        p.setBrush(sector == i ? QColor(Qt::white) : withAlpha(Qt::white, 0.54));
        p.drawPolygon(QPolygonF{tip, base + 0.1 * r * n, base - 0.1 * r * n});
    }

    p.setBrush(withAlpha(Qt::white, 0.24));
    p.drawEllipse(c, 0.1 * r, 0.1 * r);
    p.restore();
}

DirectionPad::DirectionPad(AimCallback onAim, ReleaseCallback onRelease, QWidget *parent, Clock clock)
    : QWidget(parent)
    , m_onAim(std::move(onAim))
    , m_onRelease(std::move(onRelease))
    , m_clock(std::move(clock))
    , m_pointer(kDragThreshold, {.pressed =
                                     [this](QPointF pos) {
                                         m_downTime = m_clock();
                                         // The router's callbacks capture this and read m_clock
                                         // only when called, so the body can still supply a
                                         // default clock. The press time is stored before aiming,
                                         // as _release measures the hold from it.
                                         _aim(pos);
                                     },
                                 .moved = [this](QPointF pos, bool) { _aim(pos); },
                                 .ended = [this](bool wentUp, bool moved) { _release(wentUp, moved); }})
{
    m_elapsed.start();
    if (!m_clock)
        m_clock = [this] { return m_elapsed.elapsed(); };
    setObjectName(QStringLiteral("directionPad"));
    setAttribute(Qt::WA_AcceptTouchEvents);
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::NoFocus);
    setFixedSize(sizeHint());
}

QSize DirectionPad::sizeHint() const
{
    // The width rounds up to 118 px, while painting and _angleAt both keep to the unrounded box,
    // so the drawn centre and the measured centre agree.
    return {static_cast<int>(std::ceil(kWidth)), static_cast<int>(kHeight)};
}

std::optional<double> DirectionPad::_angleAt(QPointF pos)
{
    const double dx = pos.x() - kCentreX;
    const double dy = pos.y() - kCentreY;
    if (std::hypot(dx, dy) < kDeadZone)
        return std::nullopt;
    return std::atan2(dy, dx);
}

int DirectionPad::sectorOf(double angle)
{
    // floor, unlike a plain cast, rounds negative values down: -1.0 rad gives -0.455, then -1, and
    // the wrap below makes it 5, north-east. Due west is 3 whether atan2 answers π or -π.
    const int k = static_cast<int>(std::floor((angle + kPi / 6.0) / (kPi / 3.0)));
    return ((k % 6) + 6) % 6;
}

std::optional<int> DirectionPad::highlightedSector() const
{
    if (!m_angle)
        return std::nullopt;
    return sectorOf(*m_angle);
}

void DirectionPad::pointerDown(int id, QPointF pos) { m_pointer.down(id, pos); }
void DirectionPad::pointerMove(int id, QPointF pos) { m_pointer.move(id, pos); }
void DirectionPad::pointerUp(int id) { m_pointer.up(id); }
void DirectionPad::pointerCancel(int id) { m_pointer.cancel(id); }

void DirectionPad::_aim(QPointF pos)
{
    const std::optional<double> a = _angleAt(pos);
    if (!a)
        return; // the dead zone keeps the last heading
    if (m_angle) {
        // The shortest signed turn, in [-π, π). From 3.13 to -3.13 the plain difference is -6.26,
        // yet this gives about 0.023, which is below kMinTurn and so not reported.
        const double diff = positiveMod(*a - *m_angle + kPi, 2.0 * kPi) - kPi;
        // The comparison is with the last reported angle, not the last position, so a slow drag
        // adds up: after three steps of 0.01 rad the turn is 0.03 and gets through.
        if (std::abs(diff) < kMinTurn)
            return;
    }
    _setAngle(a);
    if (m_onAim)
        m_onAim(*a);
}

void DirectionPad::_release(bool wentUp, bool moved)
{
    // A press at 1000 ms let go at 1249 is a quick tap, at 1250 a hold. Any drag rules a tap out,
    // however short.
    const bool quickTap = !moved && (m_clock() - m_downTime < kQuickTapMs);
    // Read before the angle is cleared. A press that never left the dead zone reported no heading,
    // so its release stops nothing.
    const bool steered = m_angle.has_value();
    // Clearing comes before the callback, which thus finds the pad at rest. It also lets the next
    // press report its angle even if it equals this one.
    _setAngle(std::nullopt);
    if (wentUp && steered && !quickTap && m_onRelease)
        m_onRelease();
}

void DirectionPad::_setAngle(std::optional<double> angle)
{
    // The angle is stored on each call, but a repaint is requested only when the highlighted
    // sector changes.
    const PadPainter before(highlightedSector());
    m_angle = angle;
    if (PadPainter(highlightedSector()).shouldRepaint(before))
        update();
}

void DirectionPad::paintEvent(QPaintEvent *)
{
    const std::optional<int> sector = highlightedSector();
    // The sector is the only varying input of the drawing, so it alone forms the key, with -1 for
    // no highlight.
    m_cache.paint(this, qHash(sector.value_or(-1)),
                  [&](QPainter &p) { PadPainter(sector).paint(p, QSizeF(kWidth, kHeight)); });
}

void DirectionPad::mousePressEvent(QMouseEvent *event) { m_pointer.mousePress(event); }
void DirectionPad::mouseMoveEvent(QMouseEvent *event) { m_pointer.mouseMove(event); }
void DirectionPad::mouseReleaseEvent(QMouseEvent *event) { m_pointer.mouseRelease(event); }

bool DirectionPad::event(QEvent *event)
{
    // A dialog taking over or the window losing focus while pressed ends the press without
    // stopping the player: the release would never reach the pad.
    return m_pointer.event(event) || QWidget::event(event);
}

void DirectionPad::hideEvent(QHideEvent *event)
{
    // Hiding the pad in mid-press cancels the pointer rather than treating it as lifted.
    m_pointer.cancelActive();
    QWidget::hideEvent(event);
}

} // namespace tessalor
