#pragma once
// Round buttons of the match heads-up display: the small icon buttons (exit, pause, restart) and
// the two large action buttons (lay a mine, fire a boost). None takes keyboard focus, so the
// board keeps the steering keys after a click.

#include "app/hud/picture_cache.h"

#include <QAbstractButton>
#include <QColor>

#include <cstdint>

namespace tessalor {

class MineIcon;

// A small round button showing one Material icon.
class HudIconButton : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr int kDiameter = 40;

    explicit HudIconButton(char16_t icon, QWidget *parent = nullptr);
    void setIcon(char16_t icon);
    char16_t iconCodePoint() const { return m_icon; }

    QSize sizeHint() const override { return {kDiameter, kDiameter}; }

protected:
    void paintEvent(QPaintEvent *event) override;
    bool hitButton(const QPoint &pos) const override;

private:
    char16_t m_icon;
    PictureCache m_cache;
};

// Large round button base: the whole circle is the hit area.
class HudActionButton : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr int kDiameter = 68;

    explicit HudActionButton(QWidget *parent = nullptr);
    QSize sizeHint() const override { return {kDiameter, kDiameter}; }

protected:
    bool hitButton(const QPoint &pos) const override;
    // Dark disc with a ring of `ring`, lightened while pressed.
    void paintDisc(QPainter &p, QColor ring) const;

    PictureCache m_cache;
};

// Lay a mine: ring in danger red while a mine is available, the mine icon and "available/earned".
class MineButton : public HudActionButton {
    Q_OBJECT
public:
    static constexpr QRgb kDanger = 0xFFFF1744;

    explicit MineButton(QWidget *parent = nullptr);
    void setCounts(std::int64_t available, std::int64_t earned);
    std::int64_t available() const { return m_available; }
    std::int64_t earned() const { return m_earned; }
    // "1/3"
    QString countText() const;
    MineIcon *icon() const { return m_icon; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    MineIcon *m_icon = nullptr;
    std::int64_t m_available = 0;
    std::int64_t m_earned = 0;
};

// Fire a stored boost: "⚡" lit in booster green while boosting or while boosts are stored, the
// whole seconds of the running boost faint over it, and "+count" of stored boosts.
class BoostButton : public HudActionButton {
    Q_OBJECT
public:
    static constexpr QRgb kBoosterGreen = 0xFFB2FF59;

    struct State {
        bool lit = false;
        int secondsLeft = 0;   // shown while > 0
        std::int64_t stored = 0; // shown while > 0
        bool operator==(const State &) const = default;
    };

    explicit BoostButton(QWidget *parent = nullptr);
    void setState(const State &state);
    const State &state() const { return m_state; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void _render(QPainter &p) const;

    State m_state;
};

} // namespace tessalor
