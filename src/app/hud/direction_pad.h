#pragma once
// On-screen steering pad: a pointy-top hexagon the player presses and drags with one pointer
// (mouse or a finger). The angle it reports is continuous; the six highlighted sectors only show
// roughly where the player is steering.
//
// Contract of the callbacks, in the order pointer events arrive:
//  - onAim(angle): radians, screen convention (y down, 0 = east), as atan2(dy, dx) of the pointer
//    relative to the pad's centre. Not reported inside the dead zone, nor for a change below 1.5°.
//  - onRelease(): the pointer went up after a hold (250 ms or longer) or a drag (more than 18 px).
//    A quick tap leaves the player moving; a cancelled pointer never stops it.

#include "app/hud/picture_cache.h"
#include "app/hud/pointer_router.h"

#include <QElapsedTimer>
#include <QPointF>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <optional>

class QPainter;

namespace tessalor {

// Draws the pad for one highlighted sector (0 east, 1 south-east, ... 5 north-east) or none.
class PadPainter {
public:
    explicit PadPainter(std::optional<int> sector = {}) : sector(sector) {}

    std::optional<int> sector;

    // Paints into a box of `size`; R is half its height, the centre is the box's centre.
    void paint(QPainter &p, QSizeF size) const;
    bool shouldRepaint(const PadPainter &old) const { return old.sector != sector; }
};

class DirectionPad : public QWidget {
    Q_OBJECT
public:
    // Box of a pointy-top hexagon of circumradius 68 px: √3 · 68 × 136.
    static constexpr double kRadius = 68.0;
    static constexpr double kWidth = 117.7795;
    static constexpr double kHeight = 136.0;
    static constexpr double kCentreX = 58.8897;
    static constexpr double kCentreY = 68.0;
    static constexpr double kDeadZone = 16.32;               // 0.24 R
    static constexpr double kMinTurn = 0.0261799387799;      // π / 120, 1.5°
    static constexpr double kDragThreshold = 18.0;           // px
    static constexpr std::int64_t kQuickTapMs = 250;

    // Pointer id used for the mouse; touch points keep their own ids.
    static constexpr int kMousePointer = PointerRouter::kMousePointer;

    using AimCallback = std::function<void(double)>;
    using ReleaseCallback = std::function<void()>;
    // Milliseconds of a monotonic clock; tests inject their own.
    using Clock = std::function<std::int64_t()>;

    DirectionPad(AimCallback onAim, ReleaseCallback onRelease, QWidget *parent = nullptr, Clock clock = {});

    // Pointer input in pad-local pixels. The widget feeds mouse and touch events through these;
    // they are public so the rules can be driven without a windowing system.
    void pointerDown(int id, QPointF pos);
    void pointerMove(int id, QPointF pos);
    void pointerUp(int id);
    void pointerCancel(int id);

    // The angle at a pad-local position, or none inside the dead zone.
    static std::optional<double> _angleAt(QPointF pos);
    // Sector shown for an angle: floor((a + π/6) / (π/3)) mod 6.
    static int sectorOf(double angle);

    std::optional<double> currentAngle() const { return m_angle; }
    std::optional<int> activePointer() const { return m_pointer.active(); }
    std::optional<int> highlightedSector() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    bool event(QEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void _aim(QPointF pos);
    void _release(bool wentUp, bool moved);
    void _setAngle(std::optional<double> angle);

    AimCallback m_onAim;
    ReleaseCallback m_onRelease;
    Clock m_clock;
    QElapsedTimer m_elapsed;

    PointerRouter m_pointer;
    std::optional<double> m_angle;
    std::int64_t m_downTime = 0;
    PictureCache m_cache;
};

} // namespace tessalor
