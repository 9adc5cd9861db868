#pragma once
// The camera of the solo board: one value, the translation from world to screen
// (screen position = world position + offset, in pixels).
//
// Owned by the solo match screen, which sets the offset every simulation tick; the board painter
// and anyone else who draws the board listen to changed().

#include <QObject>
#include <QPointF>

namespace tessalor {

class BoardView : public QObject {
    Q_OBJECT
public:
    explicit BoardView(QObject *parent = nullptr);

    QPointF offset() const { return m_offset; }

    // Always notifies, even when the offset stays the same: the screen calls this once per tick
    // and the board must be redrawn every tick because the players move under a still camera.
    void setOffset(QPointF offset);

signals:
    void changed();

private:
    QPointF m_offset;
};

} // namespace tessalor
