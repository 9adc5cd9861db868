#pragma once
// King of the Hill status box: who holds the crown, how long is left, and a progress bar. Used by
// the solo and the online match screens; both rebuild it from their match state.

#include "app/hud/picture_cache.h"

#include <QColor>
#include <QString>
#include <QWidget>

#include <optional>

namespace tessalor {

struct HillHudState {
    std::optional<QString> holderName;  // none: nobody holds the hill
    std::optional<QColor> holderColour;
    bool isYou = false;
    double holdTime = 0;    // seconds held so far
    double holdTarget = 0;  // seconds needed to win
    double graceLeft = 0;   // seconds until the crown can be taken

    bool locked() const { return graceLeft > 0; }
    // clamp(holdTime / holdTarget, 0, 1), 0 without a target.
    double progress() const;
    // Whole seconds still to hold, clamp(ceil(target − held), 0, 9999).
    int remaining() const;
    // Holder's colour, or gold when none.
    QColor colour() const;
    // "Crown unlocks in 7s", "Crown up for grabs", "You hold the crown — 12s", "Nero holds — 3s".
    QString text() const;

    bool operator==(const HillHudState &) const = default;
};

class HillHud : public QWidget {
    Q_OBJECT
public:
    static constexpr QRgb kGold = 0xFFFFD54F;

    explicit HillHud(QWidget *parent = nullptr);

    void setState(const HillHudState &state);
    const HillHudState &state() const { return m_state; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    // A solid surface: presses on it do not steer through to the board.
    void mousePressEvent(QMouseEvent *event) override;

private:
    void _render(QPainter &p) const;

    HillHudState m_state;
    PictureCache m_cache;
};

} // namespace tessalor
