#pragma once
// One pointer at a time from the mouse and from touch. A widget hands its mouse, touch and window
// events to its PointerRouter, which follows the first pointer to go down until that pointer goes
// up or is cancelled, notes whether it was dragged, and reports through three callbacks. Other
// pointers are ignored meanwhile. The direction pad and the match screens steer through one each.

#include <QPointF>

#include <functional>
#include <optional>

class QEvent;
class QMouseEvent;

namespace tessalor {

class PointerRouter {
public:
    // Pointer id of the mouse; touch points keep their own ids.
    static constexpr int kMousePointer = -1;

    struct Handlers {
        // The followed pointer went down at `pos` (widget pixels).
        std::function<void(QPointF pos)> pressed;
        // It moved to `pos`; `dragged` once it has been further than the drag threshold from where
        // it went down.
        std::function<void(QPointF pos, bool dragged)> moved;
        // It went up (`wentUp`) or was cancelled; no pointer is followed any more when this runs.
        std::function<void(bool wentUp, bool dragged)> ended;
    };

    PointerRouter(double dragThreshold, Handlers handlers);

    // Pointer input in widget pixels, also for driving a widget without a windowing system.
    void down(int id, QPointF pos);
    void move(int id, QPointF pos);
    void up(int id);
    void cancel(int id);
    // Ends the followed pointer without it going up (the widget hides, a dialog takes over).
    void cancelActive();

    std::optional<int> active() const { return m_active; }
    bool dragged() const { return m_dragged; }

    // The widget's mouse events: accepted and fed through the calls above. A release ends the
    // press only when no other button is still held. A press while the mouse is followed but no
    // other button is held means its release was lost: that press is cancelled and this one
    // followed.
    void mousePress(QMouseEvent *event);
    void mouseMove(QMouseEvent *event);
    void mouseRelease(QMouseEvent *event);
    // Touch events are fed through and accepted: answers true, the widget is done with them. A
    // touch cancel, a window blocked by a dialog or a deactivated window cancel the followed
    // pointer (its release would never arrive); for the window events the answer is false, so
    // the widget passes them on.
    bool event(QEvent *event);

private:
    void _end(bool wentUp);

    double m_dragThreshold;
    Handlers m_handlers;
    std::optional<int> m_active;
    QPointF m_downPos;
    bool m_dragged = false;
};

} // namespace tessalor
