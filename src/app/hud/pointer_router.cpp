/*
 * Reduces mouse and touch events to down, move, up and cancel calls for one followed pointer. Its
 * id in m_active is the gate: calls with another id fall through, and every end of a press goes
 * through _end().
 */
#include "app/hud/pointer_router.h"

#include <QLineF>
#include <QMouseEvent>
#include <QTouchEvent>

namespace tessalor {

PointerRouter::PointerRouter(double dragThreshold, Handlers handlers)
    : m_dragThreshold(dragThreshold)
    , m_handlers(std::move(handlers))
{
}

void PointerRouter::down(int id, QPointF pos)
{
    // A second finger is not taken over when the first lifts; it has to go down anew.
    if (m_active)
        return;
    m_active = id;
    m_downPos = pos;
    m_dragged = false;
    if (m_handlers.pressed)
        m_handlers.pressed(pos);
}

void PointerRouter::move(int id, QPointF pos)
{
    // An empty m_active equals no id, so a mouse moving without a press is ignored too.
    if (m_active != id)
        return;
    // Sticks until the next press: coming back to the start does not undo a drag. At a threshold
    // of 10, a distance of exactly 10 is not one yet.
    if (QLineF(m_downPos, pos).length() > m_dragThreshold)
        m_dragged = true;
    if (m_handlers.moved)
        m_handlers.moved(pos, m_dragged);
}

void PointerRouter::up(int id)
{
    if (m_active == id)
        _end(true);
}

void PointerRouter::cancel(int id)
{
    if (m_active == id)
        _end(false);
}

void PointerRouter::cancelActive()
{
    if (m_active)
        _end(false);
}

void PointerRouter::_end(bool wentUp)
{
    // Cleared before the callback, which may therefore start a new press. m_dragged keeps its
    // value until then.
    m_active.reset();
    if (m_handlers.ended)
        m_handlers.ended(wentUp, m_dragged);
}

void PointerRouter::mousePress(QMouseEvent *event)
{
    event->accept();
    // The mouse is still followed, yet no other button is held: its release went to somebody
    // else (a window that grabbed it, a dialog that came and went). This press starts afresh.
    if (m_active == kMousePointer && event->buttons() == event->button())
        _end(false);
    down(kMousePointer, event->position());
}

void PointerRouter::mouseMove(QMouseEvent *event)
{
    event->accept();
    move(kMousePointer, event->position());
}

void PointerRouter::mouseRelease(QMouseEvent *event)
{
    event->accept();
    // With left and right both held, releasing left changes nothing; releasing right then ends the
    // press.
    if (event->buttons() == Qt::NoButton)
        up(kMousePointer);
}

bool PointerRouter::event(QEvent *event)
{
    switch (event->type()) {
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
        // One touch event carries several points, each with its own state.
        for (const QEventPoint &pt : static_cast<QTouchEvent *>(event)->points()) {
            switch (pt.state()) {
            case QEventPoint::Pressed: down(pt.id(), pt.position()); break;
            case QEventPoint::Updated: move(pt.id(), pt.position()); break;
            case QEventPoint::Released: up(pt.id()); break;
            default: break;
            }
        }
        event->accept();
        return true;
    case QEvent::TouchCancel:
        cancelActive();
        event->accept();
        return true;
    case QEvent::WindowBlocked:
    case QEvent::WindowDeactivate:
        cancelActive();
        return false;
    default:
        return false;
    }
}

} // namespace tessalor
