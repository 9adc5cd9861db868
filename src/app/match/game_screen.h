#pragma once
// The solo match screen: one match against bots, driven by two timers (the match every 16 ms, the
// bots every 33 ms), a camera that chases the human's marker, keyboard / pointer / pad steering,
// the heads-up display and the game-over card.
//
// The screen is a page: it emits closed() when the player leaves ("Leave" in the exit dialog,
// "Menu" on the game-over card) and whoever pushed it pops and deletes it. Deleting it stops the
// timers and records the match if that has not happened yet, so a match left early still counts
// its kills, cells and time.

#include "app/audio/match_sound_cues.h"
#include "app/hud/pointer_router.h"
#include "app/input/key_bindings.h"
#include "app/shell/navigator.h"
#include "match/game_model.h"
#include "match/match_replay.h"

#include <QList>
#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QTimer;

namespace tessalor {

class BoardView;
class BoostButton;
class CollapsiblePanel;
class DirectionPad;
class GameOverOverlay;
class HexBoardPainter;
class HillHud;
class HudIconButton;
class MineButton;
class PlayersPanel;
class HudMiniMap;

// What the main menu chose for the match; fixed for the life of the screen.
struct GameScreenConfig {
    int botCount = 7;                    // 1..9
    GameMode mode = GameMode::conquest;
    double lavaSpeed = 0.26;             // menu slider × 0.26; the match clamps it to 0.1..1.0
    double hillHoldSeconds = 60;
    double hillGraceSeconds = 15;
    int nomadTailLength = 10;
    int nomadKillTarget = 10;
    int cols = 40;
    int rows = 30;
    BotDifficulty difficulty = BotDifficulty::novice; // also picks the statistics bucket
    QString playerName;
    bool boostInventory = false;
    bool directionPad = false;
};

// One match's figures as they go to the offline statistics.
struct MatchRecord {
    bool finished = false;
    int duration = 0;       // whole seconds, rounded
    int hexes = 0;
    int killscore = 0;
    int kills = 0;
    QString difficulty;     // "novice", "seasoned", "elite"
    bool won = false;
};

// Seams for tests and tools; the defaults are the real ones.
struct GameScreenHooks {
    // Monotonic wall clock in microseconds; drives the step length.
    std::function<std::int64_t()> wallClockUs;
    // Where a match's figures go; LocalStats::record by default.
    std::function<void(const MatchRecord &)> recordStats;
    // Seed of the first match (later matches use the following seeds); unpredictable when none.
    std::optional<std::uint64_t> seed;
    // Where a match's replay goes when it ends or is left; the device's ReplayStore by default.
    std::function<void(const Replay &)> saveReplay;
};

// The line shown while the player waits to come back: why they died and when they return, e.g.
// "Cut by Spartacus — back in 2 s". Empty while `player` is alive, out for good, or the match is
// over.
QString respawnLine(const HexaGame &match, const Player &player);

class GameScreen : public QWidget, public BackHandler {
    Q_OBJECT
public:
    static constexpr int kStepIntervalMs = 16;
    static constexpr int kBotIntervalMs = 33;
    static constexpr double kMinStep = 0.008;    // s
    static constexpr double kMaxStep = 0.024;    // s
    static constexpr double kCameraFollow = 0.25;
    static constexpr int kRebuildEvery = 6;      // ticks
    static constexpr double kDragThreshold = 18; // px
    static constexpr double kDeadCentre = 2;     // px
    static constexpr int kMousePointer = PointerRouter::kMousePointer;
    static constexpr double kKeysHintSeconds = 10; // how long the first match shows the keys
    static inline const QString kKeysHint = QStringLiteral(
        "Steer with the arrows or W A S D Q E  ·  1 lays a mine  ·  2 fires a boost  ·  Esc leaves");

    explicit GameScreen(GameScreenConfig config, QWidget *parent = nullptr, GameScreenHooks hooks = {});
    ~GameScreen() override;

    const GameScreenConfig &config() const { return m_config; }
    HexaGame &game() { return m_run->game(); }
    const HexaGame &game() const { return m_run->game(); }
    // The running match's recording so far.
    const SoloRun &run() const { return *m_run; }
    QPointF camera() const { return m_camera; }
    QRectF _viewportRect() const;
    bool exitDialogOpen() const { return m_exitDialogOpen; }
    bool statsRecorded() const { return m_statsRecorded; }
    int tickCounter() const { return m_tick; }
    QTimer *stepTimer() const { return m_stepTimer; }
    QTimer *botTimer() const { return m_botTimer; }
    DirectionPad *directionPad() const { return m_pad; }
    GameOverOverlay *gameOverOverlay() const;

    // Timer bodies, public so tests can drive a match tick by tick.
    void _stepTick();
    void _botTick();

    // Pointer layer (mouse and touch feed these; positions in screen pixels).
    void pointerDown(int id, QPointF pos);
    void pointerMove(int id, QPointF pos);
    void pointerUp(int id);
    void pointerCancel(int id);

    void _confirmExit();
    void _newGame();
    void _centerCameraOnHuman();

    // BackHandler: the system back action asks before leaving, never leaves directly.
    bool handleBack() override;

    // Time spent in the last calls, for the frame-timing tool (nanoseconds, summed until taken).
    struct Timings {
        std::int64_t stepNs = 0;
        std::int64_t botsNs = 0;
        std::int64_t paintNs = 0;
        std::int64_t hudNs = 0;
        int frames = 0;
    };
    Timings takeTimings();

signals:
    // The player chose to leave the screen.
    void closed();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void _initGameAndTimers();
    void _buildHud();
    void _fitHud();
    void _placeTopLines();
    void _rebuild();
    void _followHuman();
    void _steerToward(QPointF q);
    void _recordStats();
    void _saveReplay();
    void _togglePause();
    // The window went to the background: the match waits, paused, for the player to resume it.
    void _pauseInBackground();
    void _placeMine();
    void _useBoost();
    void _close();
    std::optional<HexDir> _keyToDir(int key) const;
    void _playCues();
    QPointF _humanPosition() const;

    GameScreenConfig m_config;
    GameScreenHooks m_hooks;
    std::uint64_t m_matchesStarted = 0;

    std::unique_ptr<SoloRun> m_run; // the match, and the recording of it
    std::unique_ptr<BoardView> m_view;
    std::unique_ptr<HexBoardPainter> m_painter;
    QTimer *m_stepTimer = nullptr;
    QTimer *m_botTimer = nullptr;

    QPointF m_camera;
    int m_tick = 0;
    std::int64_t m_lastTickUs = 0;
    bool m_replaySaved = false;

    PointerRouter m_pointer;

    bool m_statsRecorded = false;
    bool m_exitDialogOpen = false;
    bool m_pausedBeforeDialog = false;
    // Direction keys whose press the screen took and whose key-up it has not seen yet: one let
    // go behind the exit dialog still stops the human.
    QList<int> m_heldKeys;
    KeyBindings m_keys = KeyBindings::stored(); // the player's keys, read when the screen opens
    MatchSoundCues m_soundCues;     // what the human hears of each step
    std::vector<SoundCue> m_cues;   // scratch of one step's cues

    CollapsiblePanel *m_playersPanel = nullptr;
    PlayersPanel *m_players = nullptr;
    HillHud *m_hillHud = nullptr;
    CollapsiblePanel *m_mapPanel = nullptr;
    HudMiniMap *m_minimap = nullptr;
    DirectionPad *m_pad = nullptr;
    HudIconButton *m_exitButton = nullptr;
    HudIconButton *m_pauseButton = nullptr;
    HudIconButton *m_restartButton = nullptr;
    MineButton *m_mineButton = nullptr;
    BoostButton *m_boostButton = nullptr;
    QPointer<GameOverOverlay> m_overlay;
    QLabel *m_respawnLine = nullptr;
    QLabel *m_keysHint = nullptr;
    bool m_firstMatch = false; // no match was ever played here: the keys are shown at its start
    QPointer<QWidget> m_watchedWindow;

    Timings m_timings;
};

} // namespace tessalor
