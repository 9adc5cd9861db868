#pragma once
// The minimap of the heads-up display: 140 × 105 px of the whole arena with the camera's
// viewport. It is redrawn when the screen rebuilds its display (every sixth tick) and shows that
// picture in between, however often the board under it repaints.

#include <QPixmap>
#include <QRectF>
#include <QWidget>

namespace tessalor {

class HexaGame;

class HudMiniMap : public QWidget {
    Q_OBJECT
public:
    static constexpr QSize kSize{140, 105};

    explicit HudMiniMap(QWidget *parent = nullptr);

    // Draws the match as it is now; keeps no reference to it.
    void setMatch(const HexaGame &match, QRectF viewport);
    QRectF viewport() const { return m_viewport; }

    QSize sizeHint() const override { return kSize; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QPixmap m_picture;
    QRectF m_viewport;
};

} // namespace tessalor
