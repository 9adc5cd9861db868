#pragma once
// The icon on the mine button: a spiked mine, in colour while the player has a mine to lay and
// all pale grey otherwise. The solo screen shows it through MineIcon; the online screen reuses
// the painter.

#include <QSizeF>
#include <QWidget>

class QPainter;

namespace tessalor {

struct MineIconPainter {
    double size = 14;     // z: the body is 0.63 z, the spikes reach 1.08 z from the centre
    bool enabled = false; // the player has a mine to lay

    // Draws centred in a canvas of `canvas` (normally 3 z × 3 z).
    void paint(QPainter &p, QSizeF canvas) const;
    // Only a change of `enabled` changes the picture.
    bool shouldRepaint(const MineIconPainter &old) const { return old.enabled != enabled; }
};

// A square 3 × size pixels wide that paints the mine icon; transparent to the mouse so the
// button under it gets the clicks.
class MineIcon : public QWidget {
    Q_OBJECT
public:
    explicit MineIcon(double size = 14, bool enabled = false, QWidget *parent = nullptr);

    bool mineEnabled() const { return m_painter.enabled; }
    // Repaints only when the value changes.
    void setMineEnabled(bool enabled);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    MineIconPainter m_painter;
};

} // namespace tessalor
