#pragma once
// The minimap of both match screens: 140 × 105 px of the whole arena with the camera's viewport,
// in rounded corners. The screen hands it a way to draw the arena whenever the arena changed; it
// keeps that picture and shows it however often the board under it repaints.

#include <QPixmap>
#include <QRectF>
#include <QWidget>

#include <functional>

class QPainter;

namespace tessalor {

class HudMiniMap : public QWidget {
    Q_OBJECT
public:
    static constexpr QSize kSize{140, 105};
    // Draws the whole arena into `size`, framing `viewport` (board pixels).
    using Drawing = std::function<void(QPainter &p, QSizeF size)>;

    explicit HudMiniMap(QWidget *parent = nullptr);

    // Draws the arena now into the kept picture; keeps no reference to what it drew.
    void draw(QRectF viewport, const Drawing &drawing);
    QRectF viewport() const { return m_viewport; }
    // Times the arena was drawn, so a screen's tests can see it follow the match.
    int drawings() const { return m_drawings; }

    QSize sizeHint() const override { return kSize; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QPixmap m_picture;
    QRectF m_viewport;
    int m_drawings = 0;
};

} // namespace tessalor
