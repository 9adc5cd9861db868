/*
 * Plays a recorded match inside a widget, with a timer that turns elapsed wall time and the chosen
 * speed into whole steps of the ReplayPlayer. Buttons, slider and keys seek, step or change the
 * speed; whatever moves the match ends in _afterMove, which updates camera, players table, notice
 * and controls. The position itself lives in m_player, while m_carrySeconds holds match time that
 * has not yet filled a step. The board painter works on the player's game object, so it is rebuilt
 * after a jump and destroyed before the other members.
 */
#include "app/match/replay_screen.h"

#include "app/hud/app_theme.h"
#include "app/hud/hud_buttons.h"
#include "app/hud/plain_text.h"
#include "app/hud/players_panel.h"
#include "app/hud/players_table.h"
#include "app/paint/board_view.h"
#include "app/paint/hex_board_painter.h"
#include "app/paint/player_palette.h"

#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QSlider>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace tessalor {

namespace {

constexpr int kMargin = 12;
// Never more than this much match time in one frame at 1× (a stalled frame catches up slowly
// rather than freezing the window).
constexpr double kMaxFrameSeconds = 0.1;

// The default clock, in microseconds since its first use. The zero point does not matter, because
// callers only subtract readings; what counts is that it does not jump when the system time is
// changed.
std::int64_t steadyMicros()
{
    static QElapsedTimer clock = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return clock.nsecsElapsed() / 1000;
}

// Gives the name of a known size only when columns and rows both match. Other boards get their
// numbers, such as "40 × 30".
QString sizeLabel(const MatchOptions &o)
{
    for (HexMapSize s : kHexMapSizes) {
        const BoardSize b = boardSize(s);
        if (b.cols == o.cols && b.rows == o.rows)
            return QString::fromUtf8(label(s).data(), static_cast<qsizetype>(label(s).size()));
    }
    return QStringLiteral("%1 × %2").arg(o.cols).arg(o.rows);
}

// Below 1 the number is limited to two significant digits, so 0.25 gives "0.25×"; from 1 up the
// default format writes 2 as "2×", without decimals.
QString speedText(double speed)
{
    return speed < 1 ? QStringLiteral("%1×").arg(speed, 0, 'g', 2) : QStringLiteral("%1×").arg(speed);
}

} // namespace

// Rounds down and treats negative times as zero. 59.9 gives "0:59" and 65 gives "1:05"; from an
// hour on the minutes are padded too, so 3725 gives "1:02:05" (3725 / 60 = 62, and 62 % 60 = 2).
QString replayClock(double seconds)
{
    const auto s = static_cast<std::int64_t>(std::max(0.0, std::floor(seconds)));
    if (s >= 3600)
        return QStringLiteral("%1:%2:%3").arg(s / 3600).arg(s / 60 % 60, 2, 10, QLatin1Char('0')).arg(s % 60, 2, 10, QLatin1Char('0'));
    return QStringLiteral("%1:%2").arg(s / 60).arg(s % 60, 2, 10, QLatin1Char('0'));
}

// A match that was not won counts as lost only if a winner is recorded; without one the result
// reads "Left".
QString replayDescription(const Replay &r)
{
    const std::string_view mode = displayName(r.options.mode);
    QString result;
    if (r.summary.won)
        result = QStringLiteral("Won");
    else if (!r.summary.winner.isEmpty())
        result = QStringLiteral("Lost");
    else
        result = QStringLiteral("Left");
    // All four texts go into a single arg call, which replaces the markers in one pass, so a
    // percent marker inside one of the texts is not filled by the next.
    return QStringLiteral("%1 · %2 · %3 · %4")
        .arg(QString::fromUtf8(mode.data(), static_cast<qsizetype>(mode.size())), sizeLabel(r.options), result,
             replayClock(r.summary.seconds));
}

// A clock passed in must count microseconds, as _frame divides by 1e6; an empty function selects
// steadyMicros. The colour scheme is handed to the player as a callback, so it can be applied to a
// game object the player sets up.
ReplayScreen::ReplayScreen(Replay replay, QWidget *parent, std::function<std::int64_t()> wallClockUs)
    : QWidget(parent)
    , m_player(std::make_unique<ReplayPlayer>(std::move(replay), kChecksumEvery, [](HexaGame &g) { applyColourScheme(g); }))
    , m_view(std::make_unique<BoardView>())
    , m_clock(wallClockUs ? std::move(wallClockUs) : steadyMicros)
{
    setObjectName(QStringLiteral("replayScreen"));
    // Qt no longer clears the background, so the painter has to cover the whole widget on every
    // paint.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::StrongFocus);
    m_painter = std::make_unique<HexBoardPainter>(m_player->game(), *m_view);
    // Moving the camera is enough to get a repaint: _centerCamera sets the view's offset, and the
    // view's changed signal schedules the update.
    connect(m_view.get(), &BoardView::changed, this, qOverload<>(&QWidget::update));
    _buildControls();

    m_timer = new QTimer(this);
    m_timer->setTimerType(Qt::PreciseTimer);
    m_timer->setInterval(16);
    connect(m_timer, &QTimer::timeout, this, &ReplayScreen::_frame);
    // Read before the timer starts, so the first frame measures from here and not from an unset
    // time.
    m_lastUs = m_clock();
    m_timer->start();
    // Snaps, because there is no earlier camera position to glide from.
    _afterMove(true);
}

ReplayScreen::~ReplayScreen()
{
    // The painter reads the match: it goes first.
    m_painter.reset();
}

// Creates the overlay widgets as children of the screen. Their final places come from resizeEvent
// and _placePanel; the closing _updateControls fills in the labels that depend on the state.
void ReplayScreen::_buildControls()
{
    auto *top = new QWidget(this);
    // resizeEvent finds the bar by this name, so the two must change together.
    top->setObjectName(QStringLiteral("replayTop"));
    auto *topRow = new QHBoxLayout(top);
    topRow->setContentsMargins(kMargin, kMargin, kMargin, 0);
    auto *back = new HudIconButton(theme::icon::arrowBack, top);
    back->setObjectName(QStringLiteral("replayBack"));
    back->setToolTip(QStringLiteral("Back to the replays"));
    back->setAccessibleName(QStringLiteral("Back to the replays"));
    connect(back, &QAbstractButton::clicked, this, [this] { emit closed(); });
    topRow->addWidget(back);
    m_title = new QLabel(top);
    m_title->setObjectName(QStringLiteral("replayTitle"));
    setPlainText(m_title, QStringLiteral("Replay · ") + replayDescription(m_player->replay()));
    m_title->setStyleSheet(QStringLiteral("color: white; font-size: 15px; font-weight: 600;"));
    topRow->addWidget(m_title);
    topRow->addStretch();
    top->setGeometry(0, 0, width(), HudIconButton::kDiameter + kMargin);

    m_notice = new QLabel(this);
    m_notice->setObjectName(QStringLiteral("replayNotice"));
    m_notice->setWordWrap(true);
    m_notice->setAlignment(Qt::AlignCenter);
    m_notice->setStyleSheet(QStringLiteral("color: white; background: rgba(180, 40, 40, 200); border-radius: 8px; padding: 8px;"));
    // The hidden state doubles as a flag: _afterMove shows the notice only while it is still
    // hidden, and so only once.
    m_notice->hide();

    m_panel = new PlayersPanel(this);
    m_panel->setObjectName(QStringLiteral("replayPlayers"));

    m_controls = new QWidget(this);
    m_controls->setObjectName(QStringLiteral("replayControls"));
    m_controls->setAttribute(Qt::WA_StyledBackground);
    m_controls->setStyleSheet(QStringLiteral("#replayControls { background: rgba(16, 18, 23, 210); border-radius: 10px; }"
                                             "QLabel { color: white; }"));
    auto *row = new QHBoxLayout(m_controls);
    row->setContentsMargins(10, 6, 10, 6);
    row->setSpacing(8);
    m_playButton = new HudIconButton(theme::icon::pause, m_controls);
    m_playButton->setObjectName(QStringLiteral("replayPlay"));
    connect(m_playButton, &QAbstractButton::clicked, this, [this] { setPlaying(!m_playing); });
    row->addWidget(m_playButton);
    auto *slower = new HudIconButton(theme::icon::remove, m_controls);
    slower->setObjectName(QStringLiteral("replaySlower"));
    slower->setToolTip(QStringLiteral("Slower"));
    slower->setAccessibleName(QStringLiteral("Slower"));
    connect(slower, &QAbstractButton::clicked, this, [this] { setSpeedIndex(m_speedIndex - 1); });
    row->addWidget(slower);
    m_speedLabel = new QLabel(m_controls);
    m_speedLabel->setObjectName(QStringLiteral("replaySpeed"));
    m_speedLabel->setMinimumWidth(40);
    m_speedLabel->setAlignment(Qt::AlignCenter);
    row->addWidget(m_speedLabel);
    auto *faster = new HudIconButton(theme::icon::add, m_controls);
    faster->setObjectName(QStringLiteral("replayFaster"));
    faster->setToolTip(QStringLiteral("Faster"));
    faster->setAccessibleName(QStringLiteral("Faster"));
    connect(faster, &QAbstractButton::clicked, this, [this] { setSpeedIndex(m_speedIndex + 1); });
    row->addWidget(faster);
    m_bar = new QSlider(Qt::Horizontal, m_controls);
    m_bar->setObjectName(QStringLiteral("replayBar"));
    m_bar->setAccessibleName(QStringLiteral("Match time"));
    // One slider unit is one step of the match, not a second.
    m_bar->setRange(0, static_cast<int>(m_player->length()));
    // The page step covers kJumpSeconds of match time, like the arrow keys, but is at least 1,
    // since a page step of 0 would not move the bar.
    m_bar->setPageStep(static_cast<int>(std::max<std::int64_t>(1, m_player->stepAt(kJumpSeconds))));
    // While the handle is held _frame does not advance the match, so playback does not work
    // against the drag. Releasing it lets playback go on from the new place if it was running.
    connect(m_bar, &QSlider::sliderPressed, this, [this] { m_scrubbing = true; });
    connect(m_bar, &QSlider::sliderReleased, this, [this] { m_scrubbing = false; });
    // Covers dragging, page clicks and the slider's own keys. The comparison avoids a seek to the
    // step the match is already at.
    connect(m_bar, &QSlider::valueChanged, this, [this](int v) {
        if (v != m_player->step())
            _seekSteps(v);
    });
    row->addWidget(m_bar, 1);
    m_time = new QLabel(m_controls);
    m_time->setObjectName(QStringLiteral("replayTime"));
    row->addWidget(m_time);
    auto *prev = new HudIconButton(theme::icon::expandLess, m_controls);
    prev->setObjectName(QStringLiteral("replayPrevPlayer"));
    prev->setToolTip(QStringLiteral("Watch the previous player"));
    prev->setAccessibleName(QStringLiteral("Watch the previous player"));
    connect(prev, &QAbstractButton::clicked, this, [this] { followNext(-1); });
    row->addWidget(prev);
    m_cameraLabel = new QLabel(m_controls);
    m_cameraLabel->setObjectName(QStringLiteral("replayCamera"));
    m_cameraLabel->setMinimumWidth(110);
    row->addWidget(m_cameraLabel);
    auto *next = new HudIconButton(theme::icon::expandMore, m_controls);
    next->setObjectName(QStringLiteral("replayNextPlayer"));
    next->setToolTip(QStringLiteral("Watch the next player"));
    next->setAccessibleName(QStringLiteral("Watch the next player"));
    connect(next, &QAbstractButton::clicked, this, [this] { followNext(1); });
    row->addWidget(next);
    _updateControls();
}

// Also restarts the time measurement: the leftover is dropped and m_lastUs is set to now, so the
// first frame counts only time after this call.
void ReplayScreen::setPlaying(bool playing)
{
    if (playing && m_player->atEnd())
        _seekSteps(0); // play again from the start
    m_playing = playing;
    m_carrySeconds = 0;
    m_lastUs = m_clock();
    _updateControls();
}

// Out-of-range values are clamped, so the buttons and keys can pass the index plus or minus one
// without checking. The carried time is in match seconds and stays valid when the speed changes.
void ReplayScreen::setSpeedIndex(int index)
{
    m_speedIndex = std::clamp(index, 0, static_cast<int>(kSpeeds.size()) - 1);
    _updateControls();
}

void ReplayScreen::seekSeconds(double seconds)
{
    _seekSteps(m_player->stepAt(seconds));
}

// Pauses first; otherwise the next frame would run on past the single step.
void ReplayScreen::stepOnce()
{
    setPlaying(false);
    m_player->advance(1);
    _afterMove(false);
}

// Looks in the given direction, 1 or -1, for the next player still in the match, wrapping around
// at both ends.
void ReplayScreen::followNext(int direction)
{
    const auto &players = m_player->game().players;
    if (players.empty())
        return;
    const auto n = static_cast<std::int64_t>(players.size());
    // Players who left the match for good are skipped (unless nobody else is there).
    for (std::int64_t i = 1; i <= n; ++i) {
        // The extra + n is needed because % keeps the sign in C++. With 4 players, m_followed 0
        // and direction -1, (0 - 1) % 4 is -1, and adding 4 gives player 3. At i == n the result
        // is the starting player again, which ends the search.
        const std::int64_t id = ((m_followed + direction * i) % n + n) % n;
        if (!players[static_cast<std::size_t>(id)].left || i == n) {
            m_followed = id;
            break;
        }
    }
    _centerCamera(true);
    _updateControls();
}

// Goes to an absolute step. A short move forward, up to kChecksumEvery steps, keeps the painter
// and lets the camera glide; going back or further ahead counts as a jump.
void ReplayScreen::_seekSteps(std::int64_t steps)
{
    const std::int64_t from = m_player->step();
    m_player->seek(steps);
    // The leftover belongs to the old position and would push the match past the requested step.
    m_carrySeconds = 0;
    // A seek back put an earlier copy of the match in place: the painter's layers belong to the
    // match as it was, so it starts afresh.
    const bool jumped = m_player->step() < from || m_player->step() - from > kChecksumEvery;
    // Replaced before _afterMove, so later painting already uses the new painter.
    if (jumped)
        m_painter = std::make_unique<HexBoardPainter>(m_player->game(), *m_view);
    _afterMove(jumped);
}

void ReplayScreen::_frame()
{
    const std::int64_t now = m_clock();
    // A stall of 2 s counts as 0.1 s; at a speed of 2 the match then moves on by 0.2 s, not 4 s.
    const double wall = std::min(static_cast<double>(now - m_lastUs) / 1e6, kMaxFrameSeconds);
    // Stored even while paused or scrubbing, so that this time is not made up for afterwards.
    m_lastUs = now;
    if (!m_playing || m_scrubbing)
        return;
    m_carrySeconds += wall * speed();
    const double target = m_player->seconds() + m_carrySeconds;
    const std::int64_t to = m_player->stepAt(target);
    // Until the target reaches a new step the whole carry is kept, and short frames add up. Once
    // it does, only the part beyond that step stays, so rounding to whole steps does not slow the
    // playback down over time.
    if (to > m_player->step()) {
        m_carrySeconds = target - m_player->secondsAt(to);
        m_player->advance(to - m_player->step());
    }
    // Stops at the end, so the button offers Play again, and pressing it makes setPlaying start
    // over.
    if (m_player->atEnd()) {
        m_playing = false;
        m_carrySeconds = 0;
    }
    // Runs even when no step was taken, because the camera closes in on the player frame by frame.
    _afterMove(false);
}

// Common end of every move. jumped makes the camera snap instead of glide.
void ReplayScreen::_afterMove(bool jumped)
{
    _centerCamera(jumped);
    const HexaGame &g = m_player->game();
    m_panel->setTable(soloPlayersTable(g));
    _placePanel();
    // isHidden is used rather than isVisible because a child also counts as not visible while its
    // parent is not shown, as during construction. divergedAt is dereferenced only after
    // diverged() has said yes.
    if (m_player->diverged() && m_notice->isHidden()) {
        setPlainText(m_notice, QStringLiteral("This replay no longer plays as it was recorded (from %1): the match rules have changed since.")
                                   .arg(replayClock(m_player->secondsAt(*m_player->divergedAt()))));
        m_notice->show();
        // Lays out the notice that has just appeared. resizeEvent does not use its argument, so
        // null is allowed here, and it has to stay that way.
        resizeEvent(nullptr);
    }
    _updateControls();
}

void ReplayScreen::_updateControls()
{
    if (!m_bar)
        return;
    m_playButton->setIcon(m_playing ? theme::icon::pause : theme::icon::play);
    const QString playText = m_playing ? QStringLiteral("Pause") : QStringLiteral("Play");
    m_playButton->setToolTip(playText);
    m_playButton->setAccessibleName(playText);
    m_speedLabel->setText(speedText(speed()));
    // A held handle is left alone, or it would slip from under the pointer. The blocker keeps this
    // update from reaching the valueChanged handler, which is meant for moves by the user.
    if (!m_bar->isSliderDown()) {
        const QSignalBlocker quiet(m_bar);
        m_bar->setValue(static_cast<int>(m_player->step()));
    }
    m_time->setText(replayClock(m_player->seconds()) + QStringLiteral(" / ") + replayClock(m_player->secondsAt(m_player->length())));
    const auto &players = m_player->game().players;
    if (m_followed >= 0 && m_followed < static_cast<std::int64_t>(players.size()))
        setPlainText(m_cameraLabel, players[static_cast<std::size_t>(m_followed)].name);
}

// The offset puts the followed player in the middle: in an 800 × 600 widget a player at (1000,
// 500) needs (-600, -200). A glide covers a quarter of the remaining way per call, so a distance
// of 100 shrinks to 75 and then 56.25. An index outside the player list leaves the camera where it
// is.
void ReplayScreen::_centerCamera(bool snap)
{
    const auto &players = m_player->game().players;
    if (m_followed < 0 || m_followed >= static_cast<std::int64_t>(players.size()))
        return;
    const QPointF p = players[static_cast<std::size_t>(m_followed)].position;
    const QPointF target(width() / 2.0 - p.x(), height() / 2.0 - p.y());
    // The camera glides after the player as in a match, and jumps after a seek or a switch.
    m_camera = snap ? target : m_camera + (target - m_camera) * 0.25;
    m_view->setOffset(m_camera);
}

// Keeps the panel at the right edge. Its size hint can change with the table, so _afterMove calls
// this after setting a new one.
void ReplayScreen::_placePanel()
{
    const QSize panel = m_panel->sizeHint();
    m_panel->setGeometry(width() - panel.width() - kMargin, HudIconButton::kDiameter + 2 * kMargin, panel.width(),
                         panel.height());
}

void ReplayScreen::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    m_painter->paint(p, QSizeF(size()));
}

void ReplayScreen::resizeEvent(QResizeEvent *)
{
    if (auto *top = findChild<QWidget *>(QStringLiteral("replayTop")))
        top->setGeometry(0, 0, width(), HudIconButton::kDiameter + kMargin);
    // The bar stops growing at 900: a width of 1000 gives a 900 wide bar at x = 50, a width of 600
    // gives 576 at x = 12.
    const int barWidth = std::min(width() - 2 * kMargin, 900);
    const int barHeight = HudIconButton::kDiameter + 12;
    m_controls->setGeometry((width() - barWidth) / 2, height() - barHeight - kMargin, barWidth, barHeight);
    // Leaves three bar heights free for the controls above and below, and keeps at least one row
    // in a very low window.
    m_panel->setMaxRows(std::max(1, (height() - 3 * barHeight) / PlayersPanel::kRowHeight));
    _placePanel();
    if (m_notice->isVisible()) {
        const int w = std::min(width() - 2 * kMargin, 560);
        // The width has to be fixed first, because the text wraps and adjustSize derives the
        // height from it.
        m_notice->setFixedWidth(w);
        m_notice->adjustSize();
        m_notice->move((width() - w) / 2, HudIconButton::kDiameter + 2 * kMargin);
    }
    // Snaps, so the followed player stays centred while the window is being resized instead of
    // drifting back.
    _centerCamera(true);
}

// Receives the keys that a focused child has not used itself; a focused slider, for instance,
// handles the arrow keys on its own.
void ReplayScreen::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Space:
        setPlaying(!m_playing);
        break;
    case Qt::Key_Period:
        stepOnce();
        break;
    case Qt::Key_Left:
        seekSeconds(m_player->seconds() - kJumpSeconds);
        break;
    case Qt::Key_Right:
        seekSeconds(m_player->seconds() + kJumpSeconds);
        break;
    case Qt::Key_Minus:
        setSpeedIndex(m_speedIndex - 1);
        break;
    // Both keys speed up, so on layouts where plus is Shift and the equals key, Shift is not
    // needed.
    case Qt::Key_Plus:
    case Qt::Key_Equal:
        setSpeedIndex(m_speedIndex + 1);
        break;
    case Qt::Key_BracketLeft:
        followNext(-1);
        break;
    case Qt::Key_BracketRight:
        followNext(1);
        break;
    default:
        // The base class ignores the event, which lets it travel on to the parent; the return
        // skips the accept below for that reason.
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
}

// Reports the back action as handled in every case. The screen does not close itself: like the
// back button, it only emits closed and leaves the rest to the receiver.
bool ReplayScreen::handleBack()
{
    emit closed();
    return true;
}

} // namespace tessalor
