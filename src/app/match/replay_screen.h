#pragma once
// Watching a solo match again: the match's own board and players panel, played from its replay
// at a chosen speed (0.25× to 8×), paused, stepped, scrubbed anywhere with the bar (a seek
// re-plays from the nearest kept copy of the match), and the camera on any player.
//
// Keys: Space plays or pauses, "." steps one step while paused, Left / Right go 5 s back or on,
// - and + change the speed, [ and ] put the camera on the previous or next player, Escape leaves.

#include "app/shell/navigator.h"
#include "match/match_replay.h"

#include <QPointF>
#include <QPointer>
#include <QWidget>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>

class QLabel;
class QSlider;
class QTimer;

namespace tessalor {

class BoardView;
class HexBoardPainter;
class HudIconButton;
class PlayersPanel;

class ReplayScreen : public QWidget, public BackHandler {
    Q_OBJECT

public:
    static constexpr std::array<double, 6> kSpeeds{0.25, 0.5, 1, 2, 4, 8};
    static constexpr double kJumpSeconds = 5;

    // `wallClockUs`: a monotonic clock in microseconds (tests drive it by hand).
    explicit ReplayScreen(Replay replay, QWidget *parent = nullptr,
                          std::function<std::int64_t()> wallClockUs = {});
    ~ReplayScreen() override;

    const ReplayPlayer &player() const { return *m_player; }
    bool playing() const { return m_playing; }
    double speed() const { return kSpeeds[static_cast<std::size_t>(m_speedIndex)]; }
    // The player the camera follows (an id of the match).
    std::int64_t followed() const { return m_followed; }

    void setPlaying(bool playing);
    void setSpeedIndex(int index);
    void seekSeconds(double seconds);
    void stepOnce();
    void followNext(int direction);

    // The frame timer's body, public so tests can drive it.
    void _frame();

    bool handleBack() override;

signals:
    void closed();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void _buildControls();
    void _seekSteps(std::int64_t steps);
    void _afterMove(bool jumped);
    void _updateControls();
    void _centerCamera(bool snap);
    void _placePanel();

    std::unique_ptr<ReplayPlayer> m_player;
    std::unique_ptr<BoardView> m_view;
    std::unique_ptr<HexBoardPainter> m_painter;
    std::function<std::int64_t()> m_clock;
    QTimer *m_timer = nullptr;
    std::int64_t m_lastUs = 0;
    double m_carrySeconds = 0; // match time due but not yet played
    bool m_playing = true;
    int m_speedIndex = 2;
    std::int64_t m_followed = 0;
    QPointF m_camera;
    bool m_scrubbing = false;

    QPointer<QLabel> m_title;
    QPointer<QLabel> m_notice;
    QPointer<QLabel> m_time;
    QPointer<QLabel> m_speedLabel;
    QPointer<QLabel> m_cameraLabel;
    QPointer<QSlider> m_bar;
    QPointer<HudIconButton> m_playButton;
    QPointer<PlayersPanel> m_panel;
    QWidget *m_controls = nullptr;
};

// "Conquest · Large · Won · 3:12" and the like: what a replay's row says of its match.
QString replayDescription(const Replay &replay);
// "3:12" (or "1:02:03").
QString replayClock(double seconds);

} // namespace tessalor
