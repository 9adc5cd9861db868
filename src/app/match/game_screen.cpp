/*
 * Runs a solo match on screen. One timer advances the match and another lets the bots decide,
 * while keyboard, pointer and direction pad all end in steer and stop calls on the current run.
 * The board painter reads the match directly, whereas the heads-up display is a copy that
 * _rebuild() refreshes periodically and after actions. The pause flag lives in the match, where
 * both timers test it and the exit dialog and the loss of window focus set it. Statistics and
 * replay are stored at most once per match, guarded by flags that _initGameAndTimers() clears.
 */
#include "app/match/game_screen.h"

#include "app/audio/sound_engine.h"
#include "app/hud/app_theme.h"
#include "app/hud/collapsible_panel.h"
#include "app/hud/dialog_overlay.h"
#include "app/hud/direction_pad.h"
#include "app/hud/game_over_overlay.h"
#include "app/hud/hill_hud.h"
#include "app/hud/hud_buttons.h"
#include "app/hud/hud_minimap.h"
#include "app/hud/leave_dialog.h"
#include "app/hud/players_panel.h"
#include "app/hud/players_table.h"
#include "app/paint/minimap_painter.h"
#include "app/storage/local_stats.h"
#include "app/storage/preferences.h"
#include "app/storage/replay_store.h"
#include "app/paint/board_view.h"
#include "app/paint/hex_board_painter.h"
#include "app/paint/player_palette.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QTouchEvent>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <random>

namespace tessalor {

namespace {

constexpr int kHudMargin = 12;
constexpr int kHudSpacing = 8;

// The clock starts at its first use. Its zero point does not matter, because _stepTick() works
// only with differences, and a change of the system time does not disturb it.
std::int64_t steadyMicros()
{
    static QElapsedTimer clock = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return clock.nsecsElapsed() / 1000;
}

// Times one call into `sink`, in nanoseconds.
class Stopwatch {
public:
    explicit Stopwatch(std::int64_t &sink) : m_sink(sink) { m_timer.start(); }
    // Adds to the sink rather than setting it, so the times of many calls pile up until
    // takeTimings() clears them. The sink has to outlive the stopwatch.
    ~Stopwatch() { m_sink += m_timer.nsecsElapsed(); }

private:
    std::int64_t &m_sink;
    QElapsedTimer m_timer;
};

} // namespace

// Gives an empty text unless the player is down and will come back in a match still going on. A
// killer called "Bot 2", a crossed tail and 2.3 seconds left give "Cut by Bot 2 — back in 3 s".
QString respawnLine(const HexaGame &match, const Player &player)
{
    if (player.alive || player.eliminated || match.over || !player.deathCause)
        return {};
    const QString &cause = *player.deathCause;
    // Every cause ends with " by " and the one who caused it; the longest name that fits wins.
    QString killer;
    for (const Player &p : match.players) {
        // With players "Rex" and "Sly by Rex", a cause ending in " by Sly by Rex" fits both names;
        // comparing sizes picks the longer one whatever the order of the list. The same test skips
        // empty names.
        if (p.name.size() > killer.size() && cause.endsWith(QStringLiteral(" by ") + p.name))
            killer = p.name;
    }
    // Rounded up and held at 1 or more, so a timer that has just reached 0 does not show "0 s".
    const int seconds = std::max(1, static_cast<int>(std::ceil(player.respawnTimer)));
    QString why;
    // A cause that ends with no name from this match still gets a line, just without a culprit.
    if (killer.isEmpty())
        why = QStringLiteral("Down");
    else if (cause.contains(QLatin1String("tail crossed")))
        why = QStringLiteral("Cut by %1").arg(killer);
    else if (cause.startsWith(QLatin1String("encircled")))
        why = QStringLiteral("Encircled by %1").arg(killer);
    else if (cause.contains(QLatin1String("landmine")))
        why = QStringLiteral("Mined by %1").arg(killer);
    else
        why = QStringLiteral("Taken out by %1").arg(killer);
    return QStringLiteral("%1 — back in %2 s").arg(why).arg(seconds);
}

GameScreen::GameScreen(GameScreenConfig config, QWidget *parent, GameScreenHooks hooks)
    : QWidget(parent)
    , m_config(std::move(config))
    , m_hooks(std::move(hooks))
    , m_pointer(kDragThreshold, {.pressed =
                                     [this](QPointF pos) {
                                         setFocus(Qt::MouseFocusReason); // keys work again after a click elsewhere
                                         _steerToward(pos);
                                     },
                                 .moved = [this](QPointF pos, bool) { _steerToward(pos); },
                                 .ended =
                                     [this](bool wentUp, bool dragged) {
                                         // Only lifting after a drag stops the human. A plain tap
                                         // sets a course that stays, and a press that ends without
                                         // going up leaves the steering as it is.
                                         if (wentUp && dragged)
                                             m_run->stop();
                                     }})
{
    setObjectName(QStringLiteral("gameScreen"));
    // A hook the caller left empty gets the real thing: the steady clock here, then the device's
    // statistics and replay store.
    if (!m_hooks.wallClockUs)
        m_hooks.wallClockUs = steadyMicros;
    if (!m_hooks.recordStats) {
        m_hooks.recordStats = [](const MatchRecord &r) {
            LocalStats::record(r.finished, r.duration, r.hexes, r.killscore, r.kills, r.difficulty, r.won);
        };
    }
    if (!m_hooks.saveReplay) {
        m_hooks.saveReplay = [](const Replay &r) { ReplayStore().save(ReplayFile::encode(r)); };
    }

    // The board covers every pixel; nothing needs clearing under it.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_AcceptTouchEvents);
    setFocusPolicy(Qt::StrongFocus);

    m_view = std::make_unique<BoardView>();
    // Changes of the view repaint the board through this signal. QWidget::update has several
    // overloads, so the one without arguments is picked by name.
    connect(m_view.get(), &BoardView::changed, this, qOverload<>(&QWidget::update));

    // The order matters: the new match's painter takes a reference to m_view, and _rebuild() reads
    // the match and writes into the widgets, so it comes last.
    _initGameAndTimers();
    _buildHud();
    _rebuild();
}

GameScreen::~GameScreen()
{
    if (m_stepTimer)
        m_stepTimer->stop();
    if (m_botTimer)
        m_botTimer->stop();
    // A match left midway is stored here. After a regular end the flags are already set and both
    // calls do nothing.
    _recordStats();
    _saveReplay();
    // The painter reads the match and the view: it goes first.
    m_painter.reset();
}

// --- Match set-up -----------------------------------------------------------------------------

void GameScreen::_initGameAndTimers()
{
    // A match that was left for a new one keeps its replay too.
    if (m_run)
        _saveReplay();
    // Every match has a seed of its own, so that its replay can play it again.
    const std::uint64_t seed = m_hooks.seed ? *m_hooks.seed + m_matchesStarted : QRandomGenerator::system()->generate64();
    // Counted after the seed was taken: with a fixed seed of 100 the first match uses 100 and the
    // next 101, so matches differ yet can be repeated.
    ++m_matchesStarted;

    MatchOptions options;
    options.mode = m_config.mode;
    options.cols = m_config.cols;
    options.rows = m_config.rows;
    options.policy = MatchPolicy::solo;
    options.botDifficulty = m_config.difficulty;
    options.boostInventory = m_config.boostInventory;
    // Out-of-range settings are pulled to the nearest limit: 0 becomes 0.1 and 3 becomes 1.0.
    options.lavaRate = std::clamp(m_config.lavaSpeed, 0.1, 1.0);
    options.hillHoldSeconds = m_config.hillHoldSeconds;
    options.hillGraceSeconds = m_config.hillGraceSeconds;
    options.nomadTailLength = m_config.nomadTailLength;
    options.nomadKillTarget = m_config.nomadKillTarget;
    auto run = std::make_unique<SoloRun>(options, m_config.playerName, m_config.botCount, seed);
    applyColourScheme(run->game());
    // What the screen remembers about the old match goes here; with the two flags still set, the
    // new match would store neither statistics nor replay.
    m_soundCues.forget();
    m_statsRecorded = false;
    m_replaySaved = false;
    // Both timer handlers skip a match that is not running.
    run->game().running = true;

    // The painter's caches belong to one match; build the new one before the old match goes.
    m_painter = std::make_unique<HexBoardPainter>(run->game(), *m_view);
    m_run = std::move(run);

    if (m_stepTimer)
        m_stepTimer->stop();
    if (m_botTimer)
        m_botTimer->stop();
    // Without a fresh start time, the first step of a restarted match would be measured from the
    // last tick of the old one.
    m_lastTickUs = m_hooks.wallClockUs();
    m_tick = 0;

    // The timers are created once and reused by later matches, so their timeouts are not connected
    // twice.
    if (!m_stepTimer) {
        m_stepTimer = new QTimer(this);
        m_stepTimer->setTimerType(Qt::PreciseTimer);
        m_stepTimer->setInterval(kStepIntervalMs);
        connect(m_stepTimer, &QTimer::timeout, this, &GameScreen::_stepTick);
    }
    if (!m_botTimer) {
        m_botTimer = new QTimer(this);
        m_botTimer->setTimerType(Qt::PreciseTimer);
        m_botTimer->setInterval(kBotIntervalMs);
        connect(m_botTimer, &QTimer::timeout, this, &GameScreen::_botTick);
    }
    m_stepTimer->start();
    m_botTimer->start();
}

// Jumps the camera to the new start instead of letting it glide there, and leaves the display
// alone. The restart button calls _rebuild() itself; after "play again" the overlay disappears
// with the next periodic rebuild of _stepTick().
void GameScreen::_newGame()
{
    _initGameAndTimers();
    _centerCameraOnHuman();
    m_view->setOffset(m_camera);
}

// --- Timers ----------------------------------------------------------------------------------

void GameScreen::_stepTick()
{
    const std::int64_t now = m_hooks.wallClockUs();
    // Steps are whole milliseconds, so that the replay keeps a step in a byte; what is left of
    // the elapsed time goes to the next step, so the match clock keeps to the wall clock.
    const std::int64_t elapsedUs = now - m_lastTickUs;
    const auto minUs = static_cast<std::int64_t>(std::llround(kMinStep * 1e6));
    const auto maxUs = static_cast<std::int64_t>(std::llround(kMaxStep * 1e6));
    // Rounds to the nearest millisecond. If 16 667 µs lies within the limits, the step is 17 ms
    // and m_lastTickUs lands 333 µs ahead of now, so the next measured time is that much shorter
    // and the error does not add up.
    const std::int64_t stepMs = std::clamp<std::int64_t>((elapsedUs + 500) / 1000, minUs / 1000, maxUs / 1000);
    // Outside the clamp the rest is dropped, and also while paused, so resuming never produces a
    // long step.
    m_lastTickUs = elapsedUs < minUs || elapsedUs > maxUs ? now : m_lastTickUs + stepMs * 1000;

    HexaGame &g = m_run->game();
    if (g.running && !g.paused && !g.over) {
        {
            // The inner block ends the stopwatch before sounds and camera are handled, so stepNs
            // covers the match step alone.
            Stopwatch watch(m_timings.stepNs);
            m_run->step(static_cast<int>(stepMs));
        }
        _playCues();
        _followHuman();
        m_view->setOffset(m_camera);
        // Rebuilds on every kRebuildEvery-th step: with a value of 3 the counter reads 1, 2, 3,
        // and 3 > 2 rebuilds and starts over.
        if (++m_tick > kRebuildEvery - 1) {
            m_tick = 0;
            _rebuild();
        }
    } else if (g.over) {
        // The end is noticed on the tick after the deciding step. This timer stops, the results
        // are stored and _rebuild() puts up the overlay. The bot timer keeps ticking without
        // effect, since _botTick() tests the same flag.
        m_stepTimer->stop();
        _recordStats();
        _saveReplay();
        _rebuild();
    }
}

void GameScreen::_botTick()
{
    HexaGame &g = m_run->game();
    if (g.running && !g.paused && !g.over) {
        Stopwatch watch(m_timings.botsNs);
        m_run->updateBots();
    }
}

// --- Camera ----------------------------------------------------------------------------------

QPointF GameScreen::_humanPosition() const
{
    const Player *h = game().human();
    // Without a human the camera settles on the board's origin.
    return h ? h->position : QPointF();
}

void GameScreen::_centerCameraOnHuman()
{
    // Before the screen is shown its size is not final, so there is no middle to aim at yet;
    // showEvent() centres again.
    if (!isVisible())
        return;
    const QPointF p = _humanPosition();
    // m_camera is what is added to a board position to get a screen position. In a screen 800 wide
    // with the human at x = 300 it is 100, and 300 + 100 is the middle, 400.
    m_camera = QPointF(width() / 2.0 - p.x(), height() / 2.0 - p.y());
}

void GameScreen::_followHuman()
{
    const QPointF p = _humanPosition();
    const QPointF target(width() / 2.0 - p.x(), height() / 2.0 - p.y());
    // Closes a fixed share of the remaining gap per step. With a factor of 0.1, a gap of 50
    // shrinks by 5, then by 4.5, so the camera eases in rather than snapping.
    m_camera += (target - m_camera) * kCameraFollow;
}

QRectF GameScreen::_viewportRect() const
{
    // The visible part of the board, the reverse of the camera offset: an m_camera.x() of 100 puts
    // the left edge at board x = -100.
    return QRectF(-m_camera.x(), -m_camera.y(), width(), height());
}

// --- Heads-up display ------------------------------------------------------------------------

void GameScreen::_buildHud()
{
    m_players = new PlayersPanel;
    m_playersPanel = new CollapsiblePanel(QStringLiteral("hud_players_collapsed"), theme::icon::people,
                                          QStringLiteral("Players"), m_players, this);
    m_hillHud = new HillHud(this);
    // Created in all modes and merely hidden in the others, so the layout code can use m_hillHud
    // without a null check. m_pad, in contrast, is null when the pad is not configured.
    m_hillHud->setVisible(m_config.mode == GameMode::kingOfHill);

    m_minimap = new HudMiniMap;
    m_mapPanel = new CollapsiblePanel(QStringLiteral("hud_map_collapsed"), theme::icon::map, QStringLiteral("Map"),
                                      m_minimap, this);

    if (m_config.directionPad) {
        // The callbacks look up m_run when they are called, so the pad steers the new match after
        // a restart.
        m_pad = new DirectionPad([this](double angle) { m_run->steer(angle); },
                                 [this] { m_run->stop(); }, this);
    }

    m_exitButton = new HudIconButton(theme::icon::close, this);
    m_exitButton->setObjectName(QStringLiteral("exitButton"));
    m_exitButton->setToolTip(QStringLiteral("Leave"));
    m_pauseButton = new HudIconButton(theme::icon::pause, this);
    m_pauseButton->setObjectName(QStringLiteral("pauseButton"));
    m_restartButton = new HudIconButton(theme::icon::refresh, this);
    m_restartButton->setObjectName(QStringLiteral("restartButton"));
    connect(m_exitButton, &QAbstractButton::clicked, this, &GameScreen::_confirmExit);
    connect(m_pauseButton, &QAbstractButton::clicked, this, &GameScreen::_togglePause);
    connect(m_restartButton, &QAbstractButton::clicked, this, [this] {
        _newGame();
        _rebuild();
    });

    // Why and when, while the player waits to respawn: a small line at the top, over no control.
    m_respawnLine = new QLabel(this);
    m_respawnLine->setObjectName(QStringLiteral("respawnLine"));
    // Presses go through the label to the screen, so the player can steer from under it.
    m_respawnLine->setAttribute(Qt::WA_TransparentForMouseEvents);
    // The line carries player names; as plain text, a name with markup in it is shown as typed.
    m_respawnLine->setTextFormat(Qt::PlainText);
    m_respawnLine->setStyleSheet(QStringLiteral(
        "QLabel { color: #ECEFF1; background: rgba(16,18,23,0.72); border-radius: 12px; padding: 4px 14px;"
        " font-size: 14px; font-weight: 600; }"));
    m_respawnLine->hide();

    // The keys, for a player who has not met them yet: during the first match and while paused.
    m_keysHint = new QLabel(kKeysHint, this);
    m_keysHint->setObjectName(QStringLiteral("keysHint"));
    m_keysHint->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_keysHint->setTextFormat(Qt::PlainText);
    m_keysHint->setWordWrap(true);
    m_keysHint->setAlignment(Qt::AlignCenter);
    m_keysHint->setStyleSheet(QStringLiteral(
        "QLabel { color: #B0B6C0; background: rgba(16,18,23,0.72); border-radius: 12px; padding: 4px 14px;"
        " font-size: 13px; }"));
    m_keysHint->hide();
    // A missing entry counts as not seen. _rebuild() writes it once the hint has been up long
    // enough.
    m_firstMatch = !Preferences().getBool(QStringLiteral("keys_hint_seen")).value_or(false);

    m_mineButton = new MineButton(this);
    m_boostButton = new BoostButton(this);
    connect(m_mineButton, &QAbstractButton::clicked, this, &GameScreen::_placeMine);
    connect(m_boostButton, &QAbstractButton::clicked, this, &GameScreen::_useBoost);

    auto *grid = new QGridLayout(this);
    grid->setContentsMargins(kHudMargin, kHudMargin, kHudMargin, kHudMargin);
    // A small window lets the display overlap rather than forcing the window to grow.
    grid->setSizeConstraint(QLayout::SetNoConstraint);
    grid->setSpacing(0);
    // The empty middle row and column take the spare room, which pins the groups to the corners.
    // The overlay and the two top lines are outside this grid and are placed by hand.
    grid->setRowStretch(1, 1);
    grid->setColumnStretch(1, 1);

    auto *topLeft = new QVBoxLayout;
    topLeft->setSpacing(kHudSpacing);
    topLeft->addWidget(m_playersPanel, 0, Qt::AlignLeft);
    topLeft->addWidget(m_hillHud, 0, Qt::AlignLeft);
    grid->addLayout(topLeft, 0, 0, Qt::AlignTop | Qt::AlignLeft);
    grid->addWidget(m_mapPanel, 0, 2, Qt::AlignTop | Qt::AlignRight);

    auto *bottomLeft = new QVBoxLayout;
    bottomLeft->setSpacing(kHudSpacing);
    auto *smallButtons = new QHBoxLayout;
    smallButtons->setSpacing(kHudSpacing);
    smallButtons->addWidget(m_exitButton);
    smallButtons->addWidget(m_pauseButton);
    smallButtons->addWidget(m_restartButton);
    bottomLeft->addLayout(smallButtons);
    if (m_pad)
        bottomLeft->addWidget(m_pad, 0, Qt::AlignLeft);
    grid->addLayout(bottomLeft, 2, 0, Qt::AlignBottom | Qt::AlignLeft);

    auto *bottomRight = new QHBoxLayout;
    bottomRight->setSpacing(14);
    bottomRight->addWidget(m_mineButton);
    bottomRight->addWidget(m_boostButton);
    grid->addLayout(bottomRight, 2, 2, Qt::AlignBottom | Qt::AlignRight);

    // Stacking: the pad over the panels, the buttons over the pad (creation order is z-order).
    m_exitButton->raise();
    m_pauseButton->raise();
    m_restartButton->raise();
}

// The players panel shows as many rows as fit above the buttons (and the pad) in the bottom-left
// corner, so the display never covers itself however small the window.
void GameScreen::_fitHud()
{
    int bottomLeft = HudIconButton::kDiameter;
    if (m_pad)
        bottomLeft += kHudSpacing + m_pad->height();
    // What remains of the height after the margins, the bottom-left group and the panel's own
    // header and padding is shared out in whole rows: 100 pixels at 30 a row would give 3.
    int room = height() - 2 * kHudMargin - bottomLeft - kHudSpacing - CollapsiblePanel::kHeaderHeight
               - CollapsiblePanel::kPadding;
    // isVisibleTo() tells whether the display would show if the screen did, so the sum is also
    // right while the screen itself is still hidden.
    if (m_hillHud->isVisibleTo(this))
        room -= kHudSpacing + m_hillHud->sizeHint().height();
    m_players->setMaxRows(std::min(room / PlayersPanel::kRowHeight, PlayersPanel::kMaxRows));
}

// The respawn line and the keys hint, top centre; in a narrow window, under the panels they would
// otherwise cover.
void GameScreen::_placeTopLines()
{
    int top = kHudMargin;
    for (QLabel *line : {m_respawnLine, m_keysHint}) {
        if (!line->isVisibleTo(this))
            continue;
        // The width limit has to come before adjustSize(), which sizes the label within it; the
        // position is then worked out from the resulting width.
        line->setMaximumWidth(std::max(120, width() - 2 * kHudMargin));
        line->adjustSize();
        const int left = (width() - line->width()) / 2;
        const int right = left + line->width();
        for (const QWidget *panel : {static_cast<QWidget *>(m_playersPanel), static_cast<QWidget *>(m_mapPanel),
                                     static_cast<QWidget *>(m_hillHud)}) {
            const QRect g = panel->geometry();
            // QRect's right() and bottom() are the last pixels inside, while right is one past the
            // line; hence <, >= and the + 1. A panel ending at pixel 211 does not touch a line
            // starting at 212.
            if (panel->isVisibleTo(this) && g.left() < right && g.right() >= left)
                top = std::max(top, g.bottom() + 1 + kHudSpacing);
        }
        line->move(left, top);
        // The hint goes below the respawn line when both show, and top only grows, so it also
        // stays clear of the panels already passed.
        top += line->height() + kHudSpacing;
    }
}

// Reads everything afresh from the match instead of tracking what changed, so it can be called
// after any action or step. It needs a current match and the widgets of _buildHud().
void GameScreen::_rebuild()
{
    Stopwatch watch(m_timings.hudNs);
    const HexaGame &g = game();
    const Player *human = g.human();

    m_players->setTable(soloPlayersTable(g));

    if (g.mode() == GameMode::kingOfHill) {
        HillHudState hill;
        if (g.hillHolder >= 0) {
            // If no player has the holder's id, the human stands in; if there is no human either,
            // the holder fields keep their defaults.
            const Player *holder = human;
            for (const Player &p : g.players) {
                if (p.id == g.hillHolder) {
                    holder = &p;
                    break;
                }
            }
            if (holder) {
                hill.holderName = holder->name;
                hill.holderColour = QColor::fromRgba(holder->color);
                hill.isYou = holder == human;
            }
        }
        hill.holdTime = g.hillHeld;
        hill.holdTarget = g.options().hillHoldSeconds;
        // With 20 seconds of grace and 12.5 elapsed, 7.5 are left; from 20 on it stays at 0.
        hill.graceLeft = std::max(g.options().hillGraceSeconds - g.elapsed, 0.0);
        m_hillHud->setState(hill);
    }

    const QRectF viewport = _viewportRect();
    m_minimap->draw(viewport, [&g, viewport](QPainter &p, QSizeF size) { MiniMapPainter(g, viewport).paint(p, size); });
    m_pauseButton->setIcon(g.paused ? theme::icon::play : theme::icon::pause);
    m_pauseButton->setToolTip(g.paused ? QStringLiteral("Resume") : QStringLiteral("Pause"));

    if (human) {
        m_mineButton->setCounts(human->minesAvailable(), human->minesEarned);
        BoostButton::State boost;
        // Lit while a boost runs, and also when one is waiting in a match that keeps an inventory.
        // The seconds are rounded up, so 2.1 shows as 3.
        boost.lit = human->boostTime > 0 || (g.options().boostInventory && human->storedBoosts > 0);
        boost.secondsLeft = human->boostTime > 0 ? static_cast<int>(std::ceil(human->boostTime)) : 0;
        boost.stored = g.options().boostInventory ? human->storedBoosts : 0;
        m_boostButton->setState(boost);
    }

    const QString line = human ? respawnLine(g, *human) : QString();
    // Measured in match time, which stands still during a pause, so pausing does not use up the
    // hint. Clearing m_firstMatch first means this preference is written once, not on each
    // rebuild.
    if (m_firstMatch && g.elapsed >= kKeysHintSeconds) {
        m_firstMatch = false;
        Preferences().setBool(QStringLiteral("keys_hint_seen"), true);
    }
    const bool hint = !g.over && (g.paused || m_firstMatch);
    // The labels are laid out again only when the text or a visibility has to change. isHidden()
    // reads the label's own state, whereas isVisible() would be false whenever the screen is
    // hidden.
    if (line != m_respawnLine->text() || line.isEmpty() != m_respawnLine->isHidden()
        || hint == m_keysHint->isHidden()) {
        m_respawnLine->setText(line);
        m_respawnLine->setVisible(!line.isEmpty());
        m_keysHint->setVisible(hint);
        _placeTopLines();
    }

    // m_overlay doubles as the mark that this ending is already shown; without the test each
    // further rebuild would stack another overlay.
    if (g.over && !m_overlay) {
        m_overlay = new GameOverOverlay(g.mode(), humanWon(g), g.winner, soloGameOverDetails(g), this);
        m_overlay->setGeometry(rect());
        connect(m_overlay, &GameOverOverlay::playAgain, this, &GameScreen::_newGame);
        connect(m_overlay, &GameOverOverlay::menu, this, &GameScreen::_close);
        m_overlay->show();
        m_overlay->raise();
    } else if (!g.over && m_overlay) {
        m_overlay->hide();
        // Deletion waits for the event loop, while the pointer is cleared at once so that the next
        // ending creates a new overlay.
        m_overlay->deleteLater();
        m_overlay = nullptr;
    }
    update();
}

// --- Actions ---------------------------------------------------------------------------------

void GameScreen::_togglePause()
{
    game().paused = !game().paused;
    _rebuild();
}

void GameScreen::_pauseInBackground()
{
    HexaGame &g = game();
    if (!g.running || g.over)
        return;
    if (m_exitDialogOpen) {
        m_pausedBeforeDialog = true; // closing the dialog keeps the match paused
        return;
    }
    if (g.paused)
        return;
    g.paused = true;
    _rebuild();
}

void GameScreen::_placeMine()
{
    // On success the display follows at once rather than at the next periodic rebuild.
    if (m_run->placeMine())
        _rebuild();
}

void GameScreen::_useBoost()
{
    if (m_run->useBoost())
        _rebuild();
}

void GameScreen::_close()
{
    // A screen that is already hidden does not announce its closing again.
    if (isVisible())
        emit closed();
}

void GameScreen::_confirmExit()
{
    // A second request while the dialog is open has to be dropped: it would read the pause set
    // below as the player's own, and answering no would leave the match paused.
    if (m_exitDialogOpen)
        return;
    m_exitDialogOpen = true;
    m_pausedBeforeDialog = game().paused;
    game().paused = true;

    // Inside the game window, over the dimmed board; a click outside it answers no.
    LeaveGameDialog *dialog = askToLeave(this, QStringLiteral("Your progress in this match will be lost."), [this](bool leave) {
        m_exitDialogOpen = false;
        if (leave && isVisible()) {
            emit closed(); // the match stays paused until the screen is gone
            return;
        }
        // Answering no brings back the earlier pause state, which _pauseInBackground() may have
        // switched on in the meantime. The screen takes the focus back, or key presses would not
        // reach it.
        game().paused = m_pausedBeforeDialog;
        setFocus(Qt::OtherFocusReason);
        _rebuild();
    });
    // A key let go behind the dialog stops the human, so resuming does not find it still steered.
    if (DialogScrim *scrim = scrimOf(dialog))
        connect(scrim, &DialogScrim::keyReleased, this, [this](int key) {
            // removeAll() returns how many entries it removed, so letting go of a key that was not
            // steering changes nothing.
            if (m_heldKeys.removeAll(key) > 0)
                m_run->stop();
        });
}

bool GameScreen::handleBack()
{
    _confirmExit();
    return true;
}

void GameScreen::_recordStats()
{
    if (m_statsRecorded || !m_run)
        return;
    // Set before the human is looked up, so a match without one also counts as dealt with.
    m_statsRecorded = true;
    const HexaGame &g = game();
    const Player *human = g.human();
    if (!human)
        return;
    MatchRecord r;
    r.finished = g.over;
    // A match left midway is reported as neither finished nor won, with the figures reached so
    // far.
    r.won = r.finished && humanWon(g);
    r.duration = static_cast<int>(std::llround(g.elapsed));
    r.hexes = static_cast<int>(human->capturedHexes);
    r.killscore = static_cast<int>(human->killScore);
    r.kills = static_cast<int>(human->kills);
    r.difficulty = QString::fromUtf8(name(m_config.difficulty).data(),
                                     static_cast<qsizetype>(name(m_config.difficulty).size()));
    m_hooks.recordStats(r);
}

// Reached at the end of a match, on a restart and from the destructor; the flag keeps it to one
// replay per match.
void GameScreen::_saveReplay()
{
    // A match that never moved leaves nothing worth watching.
    if (m_replaySaved || !m_run || m_run->steps() == 0)
        return;
    m_replaySaved = true;
    m_hooks.saveReplay(m_run->replay(QDateTime::currentMSecsSinceEpoch()));
}

GameOverOverlay *GameScreen::gameOverOverlay() const { return m_overlay.data(); }

// Hands over the totals and zeroes them, so a call covers the time since the one before.
GameScreen::Timings GameScreen::takeTimings()
{
    Timings t = m_timings;
    m_timings = {};
    return t;
}

// --- Keyboard --------------------------------------------------------------------------------

std::optional<HexDir> GameScreen::_keyToDir(int key) const { return m_keys.directionFor(key); }

// The step's moments to the sound engine; the effects are mixed and played on the audio thread.
void GameScreen::_playCues()
{
    // The list is a member and would otherwise still hold the sounds of the step before.
    m_cues.clear();
    m_soundCues.observe(m_run->game(), m_cues);
    for (const SoundCue &c : m_cues)
        playSound(c.effect, c.strength);
}

void GameScreen::keyPressEvent(QKeyEvent *event)
{
    const int key = event->key();
    // The system's back action always leaves; the chat key means nothing in a solo match.
    const std::optional<GameAction> action = key == Qt::Key_Back ? GameAction::leave : m_keys.actionFor(key);
    if (!action || action == GameAction::chat) {
        // The base class ignores the event, which lets a parent widget have it.
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
    // Repeats are accepted but dropped, so they do not travel on to the parent, and holding a key
    // lays one mine or toggles the pause once.
    if (event->isAutoRepeat())
        return;

    if (action == GameAction::leave)
        _confirmExit();
    else if (action == GameAction::mine)
        _placeMine();
    else if (action == GameAction::boost)
        _useBoost();
    else if (action == GameAction::pause)
        _togglePause();
    else {
        if (!m_heldKeys.contains(key))
            m_heldKeys.append(key);
        // Only steering actions get this far, and _keyToDir() finds the same action for the key,
        // so the result is not empty. A new action without a direction needs a branch of its own
        // above.
        m_run->steer(*_keyToDir(key));
    }
}

void GameScreen::keyReleaseEvent(QKeyEvent *event)
{
    if (!_keyToDir(event->key())) {
        QWidget::keyReleaseEvent(event);
        return;
    }
    // While a key is held down, auto-repeat can send releases as well; they are accepted here but
    // must not stop the human.
    event->accept();
    // Releasing any direction key stops, even with another still held.
    if (!event->isAutoRepeat()) {
        m_heldKeys.removeAll(event->key());
        m_run->stop();
    }
}

// --- Pointer ---------------------------------------------------------------------------------

void GameScreen::_steerToward(QPointF q)
{
    // Directions are taken from the middle of the screen, where the camera keeps drawing the
    // human, not from its exact position.
    const QPointF v = q - QPointF(width() / 2.0, height() / 2.0);
    // Close to the middle a tiny movement would swing the angle wildly, so such a point leaves the
    // course unchanged. Since y grows downwards, a point straight below gives a quarter turn,
    // pi/2.
    if (std::hypot(v.x(), v.y()) > kDeadCentre)
        m_run->steer(std::atan2(v.y(), v.x()));
}

// These four feed the same tracker as the mouse handlers below, so both routes end in the
// callbacks set up in the constructor.
void GameScreen::pointerDown(int id, QPointF pos) { m_pointer.down(id, pos); }
void GameScreen::pointerMove(int id, QPointF pos) { m_pointer.move(id, pos); }
void GameScreen::pointerUp(int id) { m_pointer.up(id); }
void GameScreen::pointerCancel(int id) { m_pointer.cancel(id); }

void GameScreen::mousePressEvent(QMouseEvent *event) { m_pointer.mousePress(event); }
void GameScreen::mouseMoveEvent(QMouseEvent *event) { m_pointer.mouseMove(event); }
void GameScreen::mouseReleaseEvent(QMouseEvent *event) { m_pointer.mouseRelease(event); }

bool GameScreen::event(QEvent *event)
{
    // The window losing focus pauses the match; the player resumes it.
    if (event->type() == QEvent::WindowDeactivate && isVisible())
        _pauseInBackground();
    // A dialog taking over or the window losing focus ends the press without stopping.
    return m_pointer.event(event) || QWidget::event(event);
}

bool GameScreen::eventFilter(QObject *watched, QEvent *event)
{
    // Minimising the window pauses the match too (a minimised window need not lose focus first).
    if (watched == m_watchedWindow && event->type() == QEvent::WindowStateChange && isVisible()
        && m_watchedWindow->isMinimized())
        _pauseInBackground();
    // The base filter returns false, so the window still handles its own event.
    return QWidget::eventFilter(watched, event);
}

// --- Widget ----------------------------------------------------------------------------------

void GameScreen::paintEvent(QPaintEvent *)
{
    Stopwatch watch(m_timings.paintNs);
    ++m_timings.frames;
    QPainter p(this);
    m_painter->paint(p, QSizeF(size()));
}

void GameScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    _fitHud();
    // Resizing moves the middle of the screen, so the camera is set there directly instead of
    // easing over several steps.
    _centerCameraOnHuman();
    m_view->setOffset(m_camera);
    // The overlay is in no layout, so its size has to follow by hand.
    if (m_overlay)
        m_overlay->setGeometry(rect());
    _placeTopLines();
}

void GameScreen::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // The music follows the visibility of this screen, and showEvent() switches it back to the
    // match track. Without a current engine nothing happens.
    if (SoundEngine *sound = SoundEngine::current())
        sound->setMusic(MusicTrack::menu);
}

void GameScreen::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (SoundEngine *sound = SoundEngine::current())
        sound->setMusic(MusicTrack::match);
    // The top-level window is settled once the screen is shown and may be another one the next
    // time. Moving the filter keeps eventFilter() watching just the window the screen is in.
    if (window() != m_watchedWindow) {
        if (m_watchedWindow)
            m_watchedWindow->removeEventFilter(this);
        m_watchedWindow = window();
        m_watchedWindow->installEventFilter(this);
    }
    setFocus(Qt::OtherFocusReason);
    _centerCameraOnHuman();
    m_view->setOffset(m_camera);
    _rebuild();
}

} // namespace tessalor
