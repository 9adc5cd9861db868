/*
 * Runs the player's view of an online match: it draws the board, lays the heads-up display and the
 * chat over it, and turns keys, pointer, pad and buttons into calls on the NetGame it owns. The
 * game's changed signal leads to _onChanged, which first settles whether an error, "Connecting…"
 * or the match is on show and only in the last case refreshes the panels, sounds, layout and
 * minimap. Painting reads the game's state directly through a replaceable drawer. Leaving goes
 * through _askLeave and _close, which record the figures before disposing of the game and then
 * emit closed().
 */
#include "app/match/net_game_screen.h"

#include "app/audio/sound_engine.h"
#include "app/paint/player_palette.h"
#include "app/storage/preferences.h"

#include "app/hud/app_theme.h"
#include "app/hud/collapsible_panel.h"
#include "app/hud/dialog_overlay.h"
#include "app/hud/direction_pad.h"
#include "app/hud/game_over_overlay.h"
#include "app/hud/hill_hud.h"
#include "app/hud/hud_buttons.h"
#include "app/hud/hud_minimap.h"
#include "app/hud/leave_dialog.h"
#include "app/hud/players_table.h"
#include "app/hud/screen_parts.h"
#include "app/net/corvalen.h"
#include "app/net/net_board_painter.h"
#include "app/net/net_game.h"
#include "app/match/player_card.h"
#include "match/game_model.h"

#include <QCoroTask>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace tessalor {

namespace {

// Gap in pixels between the window's edges and the HUD pieces; _layout measures its corners and
// columns from it.
constexpr int kMargin = 12;

} // namespace

// Looks the key up in the preset table. An unknown key comes back as its own text, so a chat line
// with such a preset still shows something.
QString presetLabel(const std::string &key)
{
    for (const auto &p : kChatPresets)
        if (key == p.key)
            return QString::fromUtf8(p.label);
    return QString::fromStdString(key);
}

// ---- Board drawer --------------------------------------------------------------------------------

namespace {

// The board and its minimap as the game draws them.
class PainterDrawer : public NetBoardDrawer {
public:
    // The board painter is built once and kept between frames, while the minimap painter is made
    // anew on each call. paintBoard takes no notice of its game argument, so a drawer serves just
    // the match it was constructed with.
    explicit PainterDrawer(const NetGame &game) : m_board(game) {}
    void paintBoard(QPainter &p, const NetGame &, QPointF offset, QSizeF size) override
    {
        // Save and restore keep the translation from leaking into whatever the caller paints next.
        p.save();
        p.translate(offset);
        m_board.paint(p, size);
        p.restore();
    }
    void paintMiniMap(QPainter &p, const NetGame &game, QSizeF size, QRectF viewport) override
    {
        tessalor::NetMiniMapPainter(game, viewport).paint(p, size);
    }

private:
    tessalor::NetBoardPainter m_board;
};

// Builds a label in a pixel-sized font. The format is fixed to plain text because player names and
// chat pass through here: left to detect the format itself, a label would render markup typed by a
// player.
QLabel *textLabel(const QString &text, int px, QColor colour, bool bold = false, QWidget *parent = nullptr)
{
    auto *l = new QLabel(parent);
    l->setTextFormat(Qt::PlainText);
    l->setText(text);
    QFont f = l->font();
    f.setPixelSize(px);
    f.setBold(bold);
    l->setFont(f);
    QPalette pal = l->palette();
    pal.setColor(QPalette::WindowText, colour);
    l->setPalette(pal);
    return l;
}

// A translucent dark box behind HUD pieces.
class HudBox : public QWidget {
public:
    explicit HudBox(QWidget *parent = nullptr, QColor fill = QColor(16, 18, 23, 215)) : QWidget(parent), m_fill(fill) {}

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(QColor(255, 255, 255, 30), 1));
        p.setBrush(m_fill);
        // The half-pixel inset centres the one-pixel outline on whole pixels and keeps it inside
        // the widget instead of half clipped at the edge.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    }
    // An ignored press travels on to the parent, where the screen would take it as steering and
    // close the chat. Accepting it here makes the box solid.
    void mousePressEvent(QMouseEvent *e) override { e->accept(); }

private:
    QColor m_fill;
};

} // namespace

// ---- The screen ------------------------------------------------------------------------------------

NetGameScreen::NetGameScreen(std::unique_ptr<NetGame> game, Account *account, std::optional<QString> league,
                             bool showPad, QWidget *parent, NetGameScreenHooks hooks)
    : QWidget(parent), m_game(std::move(game)), m_account(account), m_league(std::move(league)),
      m_showPad(showPad), m_hooks(std::move(hooks)),
      m_pointer(kDragThreshold, {.pressed =
                                     [this](QPointF pos) {
                                         setFocus(Qt::MouseFocusReason); // keys work again after a click elsewhere
                                         // Does nothing unless the chat is open. It comes before
                                         // the steer so that the new heading reaches a game that
                                         // has already left the chat.
                                         _closeChat();
                                         _steerToward(pos);
                                     },
                                 .moved = [this](QPointF pos, bool) { _steerToward(pos); },
                                 .ended =
                                     [this](bool wentUp, bool dragged) {
                                         // Only a drag that ends with a real release stops the
                                         // player. After a tap the heading stays as set, and a
                                         // press that was cancelled does not stop anything either.
                                         if (wentUp && dragged)
                                             m_game->stop();
                                     }})
{
    // The clock starts with the screen, so the recorded duration includes the time spent
    // connecting.
    m_startedAt.start();
    m_drawer = std::make_unique<PainterDrawer>(*m_game);
    setFocusPolicy(Qt::StrongFocus);
    // Qt no longer clears the widget before painting, so paintEvent has to fill the whole
    // rectangle itself in every phase.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_AcceptTouchEvents);
    setMinimumSize(480, 360);

    m_centre = textLabel(QString(), 18, QColor::fromRgba(theme::kText), false, this);
    m_centre->setAlignment(Qt::AlignCenter);
    m_centre->setWordWrap(true);
    // Out of the match (an error, a removal): the way back to the menu, under the sentence.
    m_errorMenu = new QPushButton(QStringLiteral("Back to menu"), this);
    m_errorMenu->setObjectName(QStringLiteral("errorMenuButton"));
    m_errorMenu->setCursor(Qt::PointingHandCursor);
    m_errorMenu->setStyleSheet(QStringLiteral("QPushButton { color: white; background: %1; border: none; border-radius: 18px;"
                                              " padding: 8px 22px; font-size: 14px; font-weight: 600; }")
                                   .arg(QColor::fromRgba(theme::kAccent).name()));
    connect(m_errorMenu, &QPushButton::clicked, this, &NetGameScreen::_close);
    m_errorMenu->hide();

    // Both builders must run before the first _onChanged, which touches the panels, the chat field
    // and the chat column without checking that they exist.
    _buildHud();
    _buildChat();
    connect(m_game.get(), &NetGame::changed, this, &NetGameScreen::_onChanged);
    // Called once by hand so that the screen shows the game's present state without waiting for
    // its first signal.
    _onChanged();
}

// Records a match that was neither finished nor closed through _close; after either of those the
// record call returns at once. The figures are read from the game, so this has to precede dispose,
// which gets a second call here when _close ran first.
NetGameScreen::~NetGameScreen()
{
    _recordStats();
    if (m_leaveDialog)
        m_leaveDialog->disconnect(this);
    // The child widgets are destroyed later, by the QWidget base, when this class's part is
    // already gone. Neither the dialog's answer nor the field's events may reach it then.
    if (m_chatField)
        m_chatField->removeEventFilter(this);
    m_game->dispose();
}

// Replaces the default drawer. A null one is allowed: painting then leaves the plain background
// and the minimap its backdrop.
void NetGameScreen::setBoardDrawer(std::unique_ptr<NetBoardDrawer> drawer)
{
    m_drawer = std::move(drawer);
    update();
}

// The board point shown at the middle of the window: the display position if there is one, else
// the predicted one, else the origin.
QPointF NetGameScreen::camera() const
{
    const auto &pos = m_game->displayPos() ? m_game->displayPos() : m_game->predictedPos();
    return pos ? QPointF(pos->x, pos->y) : QPointF();
}

void NetGameScreen::_buildHud()
{
    m_miniMap = new HudMiniMap;
    m_mapPanel = new CollapsiblePanel(QStringLiteral("hud_map_collapsed"), theme::icon::map, QStringLiteral("Map"),
                                      m_miniMap, this);

    m_players = new PlayersPanel;
    // The column keeps this width whatever the names in it, so the panel does not change width as
    // players come and go.
    m_players->setFixedColumnWidth(kPlayersWidth);
    // Every human is listed; the table itself keeps the bots to the rows left.
    m_players->setMaxRows(std::numeric_limits<int>::max());
    connect(m_players, &PlayersPanel::rowTapped, this, &NetGameScreen::_openPlayerCard);
    m_playersBox = new CollapsiblePanel(QStringLiteral("hud_players_collapsed"), theme::icon::people,
                                        QStringLiteral("Players"), m_players, this);

    m_hill = new HillHud(this);
    m_hill->hide();

    // The pad reports an angle while it is held and calls the second function on release; both go
    // straight to the game, past the pointer router.
    m_pad = new DirectionPad([this](double angle) { m_game->steer(angle); }, [this] { m_game->stop(); }, this);
    m_pad->hide();

    m_leave = new HudIconButton(theme::icon::close, this);
    m_leave->setObjectName(QStringLiteral("leaveButton"));
    connect(m_leave, &QAbstractButton::clicked, this, &NetGameScreen::_askLeave);

    m_mine = new MineButton(this);
    connect(m_mine, &QAbstractButton::clicked, this, [this] { m_game->placeMine(); });
    m_boost = new BoostButton(this);
    connect(m_boost, &QAbstractButton::clicked, this, [this] { m_game->useBoost(); });

    auto *banner = new HudBox(this);
    auto *bannerRow = new QHBoxLayout(banner);
    bannerRow->setContentsMargins(14, 8, 10, 8);
    bannerRow->addWidget(iconLabel(theme::icon::close, 22, QColor::fromRgba(theme::kAccent), banner));
    auto *bannerText = new QVBoxLayout;
    bannerText->setSpacing(0);
    bannerText->addWidget(textLabel(QStringLiteral("You're out"), 15, QColor::fromRgba(theme::kText), true, banner));
    bannerText->addWidget(textLabel(QStringLiteral("Watching the rest of the match"), 12,
                                    QColor::fromRgba(theme::kTextDim), false, banner));
    bannerRow->addLayout(bannerText);
    auto *bannerLeave = new QPushButton(QStringLiteral("Leave"), banner);
    bannerLeave->setObjectName(QStringLiteral("bannerLeave"));
    bannerLeave->setFlat(true);
    // Without focus of its own the button leaves the keyboard with the board, so steering keys go
    // on working after a click. The chat buttons do the same to keep the cursor in the text field.
    bannerLeave->setFocusPolicy(Qt::NoFocus);
    connect(bannerLeave, &QPushButton::clicked, this, &NetGameScreen::_askLeave);
    bannerRow->addWidget(bannerLeave);
    m_banner = banner;
    m_banner->hide();

    // Children of a window that is not shown yet would appear together with it. Hidden explicitly,
    // they wait until _showPhase first finds a match in play.
    for (QWidget *w : {static_cast<QWidget *>(m_mapPanel), static_cast<QWidget *>(m_playersBox),
                       static_cast<QWidget *>(m_leave), static_cast<QWidget *>(m_mine),
                       static_cast<QWidget *>(m_boost)})
        w->hide();
}

void NetGameScreen::_buildChat()
{
    m_chatLines = new QWidget(this);
    m_chatLines->setObjectName(QStringLiteral("chatLinesBox"));
    // A press on the chat lines falls through to the board and steers, since the lines lie over
    // the playing area.
    m_chatLines->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_chatLinesColumn = new QVBoxLayout(m_chatLines);
    m_chatLinesColumn->setContentsMargins(0, 0, 0, 0);
    m_chatLinesColumn->setSpacing(3);
    m_chatLines->hide();

    auto *button = new QPushButton(glyphIcon(theme::icon::chat, Qt::white), QStringLiteral("Say something   Enter"), this);
    button->setObjectName(QStringLiteral("chatButton"));
    button->setFocusPolicy(Qt::NoFocus);
    button->setStyleSheet(QStringLiteral("QPushButton{background:rgba(16,18,23,200);color:#ECEFF1;border:1px solid "
                                         "rgba(255,255,255,40);border-radius:16px;padding:6px 14px;}"));
    connect(button, &QPushButton::clicked, this, &NetGameScreen::_openChat);
    m_chatButton = button;
    m_chatButton->hide();

    auto *panel = new HudBox(this, QColor(16, 18, 23, 235));
    panel->setObjectName(QStringLiteral("chatPanel"));
    auto *col = new QVBoxLayout(panel);
    col->setContentsMargins(12, 8, 12, 10);
    col->setSpacing(6);
    auto *header = new QHBoxLayout;
    header->addWidget(iconLabel(theme::icon::pause, 16, QColor::fromRgba(theme::kGold), panel));
    header->addWidget(textLabel(QStringLiteral("Stopped while you talk"), 13, QColor::fromRgba(theme::kGold), true, panel));
    header->addStretch(1);
    auto *close = new QToolButton(panel);
    close->setObjectName(QStringLiteral("chatClose"));
    close->setIcon(glyphIcon(theme::icon::close, Qt::white));
    close->setAutoRaise(true);
    close->setFocusPolicy(Qt::NoFocus);
    connect(close, &QToolButton::clicked, this, &NetGameScreen::_closeChat);
    header->addWidget(close);
    col->addLayout(header);

    auto *chips = new QHBoxLayout;
    chips->setSpacing(6);
    for (const ChatPreset &preset : kChatPresets) {
        auto *chip = new QPushButton(QString::fromUtf8(preset.label), panel);
        chip->setFocusPolicy(Qt::NoFocus);
        chip->setStyleSheet(QStringLiteral("QPushButton{background:#252933;color:#ECEFF1;border-radius:12px;padding:4px 10px;}"
                                           "QPushButton:hover{background:#33404F;}"));
        // The lambda keeps its own copy of the key, as it runs long after this loop has ended.
        const std::string key = preset.key;
        connect(chip, &QPushButton::clicked, this, [this, key] {
            m_game->sendPreset(key);
            _closeChat();
        });
        chips->addWidget(chip);
        m_presetChips.append(chip);
    }
    chips->addStretch(1);
    col->addLayout(chips);

    auto *line = new QHBoxLayout;
    m_chatField = new QLineEdit(panel);
    m_chatField->setObjectName(QStringLiteral("chatField"));
    m_chatField->setMaxLength(200);
    // Lets eventFilter see Escape and Enter before the field handles them.
    m_chatField->installEventFilter(this);
    line->addWidget(m_chatField, 1);
    m_chatSend = new QToolButton(panel);
    m_chatSend->setObjectName(QStringLiteral("chatSend"));
    m_chatSend->setIcon(glyphIcon(theme::icon::send, QColor::fromRgba(theme::kAccent)));
    m_chatSend->setFocusPolicy(Qt::NoFocus);
    connect(m_chatSend, &QToolButton::clicked, this, &NetGameScreen::_submitChat);
    line->addWidget(m_chatSend);
    col->addLayout(line);
    auto *note = textLabel(QStringLiteral("Start with /a to say it to allies only. Closing leaves you stopped — steer when ready."),
                           11, QColor::fromRgba(theme::kTextDim), false, panel);
    note->setWordWrap(true);
    col->addWidget(note);
    m_chatPanel = panel;
    m_chatPanel->hide();
}

// Visibility also depends on the parents, so this is empty while the screen itself is hidden, even
// with a text set.
QString NetGameScreen::centreText() const { return m_centre->isVisible() ? m_centre->text() : QString(); }

QStringList NetGameScreen::chatOverlayLines() const
{
    QStringList out;
    // Finds the labels by the object name _updateChatLines gives the message part. The "[allies] "
    // tags carry no such name and are left out, as are lines _layout has dropped for lack of room.
    for (const QLabel *l : m_chatLines->findChildren<QLabel *>(QStringLiteral("chatLine")))
        out << l->text();
    return out;
}

// Title and message of the end card, or two empty strings before there is one.
std::pair<QString, QString> NetGameScreen::endTexts() const
{
    if (!m_endCard)
        return {};
    return {m_endCard->title(), m_endCard->message()};
}

void NetGameScreen::_onChanged()
{
    // Past this point a snapshot and a predicted position exist, and the update methods below rely
    // on that. While closing, changes are ignored because the game is being disposed of.
    if (m_closing || !_showPhase())
        return;
    // True on the first frame of play and again after each return from the connecting or error
    // display, which hid the children. It forces the chat parts to refresh even though their
    // content is unchanged.
    const bool entering = !m_shownPlaying;
    m_shownPlaying = true;
    _updatePlayers();
    _updateHill();
    _updateActions();
    _updateChatPanel(entering);
    _updateChatLines(entering);
    _playCues();
    // Runs on every change while the match is over; _showEndCard makes the card on the first call
    // and returns early on the later ones.
    if (m_game->status() == NetStatus::gameOver)
        _showEndCard();
    _layout(); // geometry that did not change costs nothing; panels resize as they fold
    _updateMiniMap();
    update(); // the board moves every frame
}

// This frame's moments to the sound engine; the effects are mixed and played on the audio thread.
void NetGameScreen::_playCues()
{
    const NetGame &g = *m_game;
    // With 3 lines seen and 5 in the list now, the total grows by 2. When the length stays the
    // same but the last line differs, it grows by 1.
    const auto &lines = g.chatLines();
    // The model keeps the latest lines only: a line is new when the list grew or its last line
    // changed.
    if (lines.size() > m_chatSeen)
        m_chatReceived += lines.size() - m_chatSeen;
    else if (!lines.empty() && m_chatLast && !(lines.back() == *m_chatLast))
        ++m_chatReceived;
    m_chatSeen = lines.size();
    m_chatLast = lines.empty() ? std::nullopt : std::optional<ChatLine>(lines.back());

    OnlineLook look;
    if (const HexPlayerView *me = g.self()) {
        look.alive = me->alive;
        // A negative holder means that nobody has the hill, so it is ruled out before the ids are
        // compared.
        look.holdsHill = g.snapshot() && g.snapshot()->hillHolder >= 0 && g.snapshot()->hillHolder == me->id;
    }
    look.kills = g.myKills();
    look.hexes = g.myHexes();
    // The running total goes out instead of the list's length, which stops growing once the model
    // starts dropping old lines.
    look.chatLines = m_chatReceived;
    look.over = g.status() == NetStatus::gameOver;
    look.won = look.over && g.iWon();
    std::vector<SoundCue> cues;
    m_soundCues.observe(look, cues);
    for (const SoundCue &c : cues)
        playSound(c.effect, c.strength);
}

// The error or "Connecting…" alone in the middle, or the display of a match in play: true then.
bool NetGameScreen::_showPhase()
{
    const NetGame &g = *m_game;
    Phase phase = Phase::playing;
    // An error is tested first, so it replaces the board even when the last snapshot and position
    // are still there.
    if (g.status() == NetStatus::error)
        phase = Phase::error;
    else if (!g.predictedPos() || !g.snapshot())
        phase = Phase::connecting;

    // The widgets are shown only on the change into play. The pad, hill, banner, chat button and
    // chat panel are missing from the list because their own update methods decide on them each
    // time.
    if (phase == Phase::playing) {
        if (m_phase != Phase::playing) {
            m_centre->hide();
            m_errorMenu->hide();
            for (QWidget *w : {static_cast<QWidget *>(m_mapPanel), static_cast<QWidget *>(m_playersBox),
                               static_cast<QWidget *>(m_leave), static_cast<QWidget *>(m_mine),
                               static_cast<QWidget *>(m_boost), m_chatLines})
                w->show();
        }
        m_phase = Phase::playing;
        return true;
    }
    const QString text = phase == Phase::error
                             ? g.errorTitle().value_or(QStringLiteral("Disconnected")) + QStringLiteral("\n") +
                                   g.error().value_or(QString())
                             : QStringLiteral("Connecting…");
    // Skipped while phase and text are unchanged, so repeated signals do not hide and raise the
    // same widgets again.
    if (m_phase != phase || m_centre->text() != text) {
        m_centre->setText(text);
        m_centre->show();
        m_centre->raise();
        // Hides the direct children without naming them, so a HUD piece added later is covered
        // too. The sentence itself and dialogs stay.
        for (QWidget *w : findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
            if (w != m_centre && !qobject_cast<QDialog *>(w))
                w->hide();
        // The button comes back only after the loop above has hidden it. It is placed from here
        // because _onChanged returns before its own _layout call when no match is on show.
        if (phase == Phase::error) {
            m_errorMenu->show();
            m_errorMenu->raise();
            _layout();
        }
        m_phase = phase;
        // Makes the next frame of play count as entering.
        m_shownPlaying = false;
        update();
    }
    return false;
}

// Dereferences the snapshot unchecked, which holds because _onChanged calls it only after
// _showPhase has returned true.
void NetGameScreen::_updatePlayers() { m_players->setTable(netPlayersTable(*m_game->snapshot(), m_game->myId())); }

void NetGameScreen::_updateHill()
{
    const NetGame &g = *m_game;
    // A match without hill cells has no hill to report on, so the panel stays hidden.
    if (g.hillCells().empty()) {
        m_hill->hide();
        return;
    }
    const HexSnapshotView &s = *g.snapshot();
    HillHudState hill;
    for (const auto &[key, p] : s.players) {
        // The holder is matched by numeric id, whereas "you" is decided by the player's key in the
        // map. With no holder the loop finds nobody and the name stays empty.
        if (s.hillHolder >= 0 && p.id == s.hillHolder) {
            hill.holderName = QString::fromStdString(p.name);
            hill.holderColour = QColor::fromRgba(displayColour(p.color));
            hill.isYou = g.myId() && *g.myId() == key;
            break;
        }
    }
    hill.holdTime = s.hillHeld;
    hill.holdTarget = s.hillHoldSeconds;
    hill.graceLeft = s.hillGraceLeft;
    m_hill->setState(hill); // repaints only on a change
    m_hill->show();
}

// The boost and mine buttons, the pad and the spectator banner.
void NetGameScreen::_updateActions()
{
    const NetGame &g = *m_game;
    const HexPlayerView *self = g.self();
    const double boostTime = self ? self->boostTime : 0;
    const std::int64_t stored = self ? self->storedBoosts : 0;
    // The seconds are rounded up: 2.1 s left shows 3 and 0.2 s shows 1, so the count reaches 0
    // only when the boost has ended. Without a player of one's own everything counts as zero.
    m_boost->setState({.lit = boostTime > 0 || stored > 0,
                       .secondsLeft = boostTime > 0 ? static_cast<int>(std::ceil(boostTime)) : 0,
                       .stored = stored});
    m_mine->setCounts(self ? self->minesAvailable : 0, self ? self->minesEarned : 0);
    // The pad gives way while the chat is open, and _layout then hands its room to the leave
    // button and the chat.
    m_pad->setVisible(m_showPad && !g.chatting());
    // The banner is for those watching on; at the end of the match the end card takes its place.
    m_banner->setVisible(g.eliminated() && g.status() != NetStatus::gameOver);
}

void NetGameScreen::_updateChatPanel(bool entering)
{
    const bool chatting = m_game->chatting();
    // Everything below, the signed-in check included, runs only when the chat opens or closes or
    // the display enters play.
    if (chatting == m_lastChatting && !entering)
        return;
    m_chatPanel->setVisible(chatting);
    m_chatButton->setVisible(!chatting);
    const bool signedIn = m_account && m_account->signedIn();
    // Typing needs an account, but the preset chips stay enabled for players who are not signed
    // in.
    m_chatField->setEnabled(signedIn);
    m_chatSend->setEnabled(signedIn);
    m_chatField->setPlaceholderText(signedIn ? QStringLiteral("Say something") : QStringLiteral("Sign in to type"));
    m_lastChatting = chatting;
}

// The last four chat lines over the board, rebuilt only when they changed.
void NetGameScreen::_updateChatLines(bool entering)
{
    const auto &lines = m_game->chatLines();
    // Six lines start at index 2, three at 0. The test comes first because the sizes are unsigned
    // and 3 - 4 would wrap round to a huge index.
    const std::size_t from = lines.size() > 4 ? lines.size() - 4 : 0;
    std::vector<ChatLine> lastFour(lines.begin() + static_cast<std::ptrdiff_t>(from), lines.end());
    if (lastFour == m_shownChat && !entering)
        return;
    m_shownChat = std::move(lastFour);
    clearLayout(m_chatLinesColumn);
    for (const ChatLine &l : m_shownChat) {
        auto *box = new HudBox(m_chatLines, QColor::fromRgba(theme::kChatLine));
        auto *row = new QHBoxLayout(box);
        row->setContentsMargins(8, 3, 8, 3);
        row->setSpacing(0);
        if (l.scope == "allies")
            row->addWidget(textLabel(QStringLiteral("[allies] "), 12, QColor::fromRgba(theme::kBoosterGreen), true, box));
        // A preset line shows the label for its key; any other shows its text, or nothing if it
        // has none.
        const QString message = l.preset ? presetLabel(*l.preset) : QString::fromStdString(l.text.value_or(""));
        auto *text = textLabel(QString::fromStdString(l.name) + QStringLiteral(": ") + message, 12,
                               QColor::fromRgba(theme::kText), false, box);
        text->setObjectName(QStringLiteral("chatLine"));
        text->setWordWrap(true); // a long line wraps; none of it is cut
        row->addWidget(text, 1);
        m_chatLinesColumn->addWidget(box);
        box->show(); // counted in the column's height now, not once the event loop shows it
    }
}

void NetGameScreen::_updateMiniMap()
{
    const auto &pos = m_game->predictedPos();
    if (!pos)
        return;
    // The part of the board in view, one board unit to a pixel: in an 800 by 600 window with the
    // player at (1000, 500) it starts at (600, 200). The callback copies it, so it does not depend
    // on this call's locals.
    const QRectF viewport(pos->x - width() / 2.0, pos->y - height() / 2.0, width(), height());
    m_miniMap->draw(viewport, [this, viewport](QPainter &p, QSizeF size) {
        p.fillRect(QRectF(QPointF(), size), QColor::fromRgba(theme::kMapBackdrop));
        if (m_drawer)
            m_drawer->paintMiniMap(p, *m_game, size, viewport);
    });
}

// Places every piece by hand from the window's size and the pieces' size hints. The right order
// matters at the lower left, where each piece starts from the room the one before has left.
void NetGameScreen::_layout()
{
    const int W = width();
    const int H = height();
    m_centre->setGeometry(rect().adjusted(24, 0, -24, 0));
    if (m_errorMenu->isVisible()) {
        const QSize b = m_errorMenu->sizeHint();
        // A negative height means the label has no width-dependent height and counts as 0. In a
        // window 600 high, a 44-pixel text puts the button at 300 + 22 + 24 = 346.
        const int textHeight = m_centre->heightForWidth(m_centre->width());
        m_errorMenu->setGeometry((width() - b.width()) / 2, height() / 2 + std::max(textHeight, 0) / 2 + 24, b.width(),
                                 b.height());
    }

    const QSize mapSize = m_mapPanel->sizeHint();
    m_mapPanel->setGeometry(W - kMargin - mapSize.width(), kMargin, mapSize.width(), mapSize.height());
    const QSize playersSize = m_playersBox->sizeHint();
    m_playersBox->setGeometry(kMargin, kMargin, playersSize.width(), playersSize.height());
    const QSize hillSize = m_hill->sizeHint();
    m_hill->setGeometry(kMargin, kMargin + playersSize.height() + 8, hillSize.width(), hillSize.height());

    int bottom = H - kMargin;
    int leftColumnRight = kMargin + HudIconButton::kDiameter; // the pad and the leave button
    // A visible pad takes the corner and pushes the leave button up. With a height of 600 and a
    // 150-pixel pad, bottom goes from 588 to 430 and the pad sits at 438.
    if (m_pad->isVisible()) {
        const QSize padSize = m_pad->sizeHint();
        m_pad->setGeometry(kMargin, bottom - padSize.height(), padSize.width(), padSize.height());
        bottom -= padSize.height() + 8;
        leftColumnRight = std::max(leftColumnRight, kMargin + padSize.width());
    }
    m_leave->setGeometry(kMargin, bottom - HudIconButton::kDiameter, HudIconButton::kDiameter, HudIconButton::kDiameter);
    const int leftColumnTop = bottom - HudIconButton::kDiameter;

    const int d = HudActionButton::kDiameter;
    m_boost->setGeometry(W - kMargin - d, H - kMargin - d, d, d);
    // The boost button has the corner; the mine button stands to its left with a 12-pixel gap,
    // hence two diameters.
    m_mine->setGeometry(W - kMargin - 2 * d - 12, H - kMargin - d, d, d);

    const QSize bannerSize = m_banner->sizeHint();
    m_banner->setGeometry((W - bannerSize.width()) / 2, kMargin, bannerSize.width(), bannerSize.height());

    // The chat sits beside the leave button and the pad, clear of the boost and mine buttons
    // (they stay in reach while typing). Where that leaves it too narrow, it goes above the pad
    // and the leave button instead, the whole width.
    const bool chatting = m_game->chatting();
    static constexpr int kChatMinWidth = 150;
    int chatLeft = leftColumnRight + 10;
    // Ends the chat 12 pixels left of the mine button: 24 covers that gap and the one between the
    // two round buttons.
    int chatRight = W - kMargin - 2 * d - 24;
    int y = H - kMargin;
    if (chatRight - chatLeft < kChatMinWidth) {
        chatLeft = kMargin;
        chatRight = W - kMargin;
        y = leftColumnTop - 8;
    }
    // Never below the minimum, even where the full width of the window would be less.
    const int chatWidth = std::max(kChatMinWidth, chatRight - chatLeft);
    if (chatting) {
        // A layout without width-dependent height reports -1, and the size hint stands in for it.
        const int h = m_chatPanel->heightForWidth(chatWidth) > 0 ? m_chatPanel->heightForWidth(chatWidth)
                                                                 : m_chatPanel->sizeHint().height();
        m_chatPanel->setGeometry(chatLeft, y - h, chatWidth, h);
        // From here y is the bottom edge for the chat lines, 6 pixels above whichever of panel or
        // button is showing.
        y -= h + 6;
    } else {
        const QSize b = m_chatButton->sizeHint();
        m_chatButton->setGeometry(chatLeft, y - b.height(), std::min(b.width(), chatWidth), b.height());
        y -= b.height() + 6;
    }
    const int linesWidth = std::min(chatWidth, 420);
    // The lines wrap within their width; the oldest go when they would rise past a third of the
    // window.
    m_chatLines->setFixedWidth(linesWidth);
    int linesHeight = m_chatLines->layout()->heightForWidth(linesWidth);
    if (linesHeight < 0)
        linesHeight = m_chatLines->sizeHint().height();
    // The last box is kept however tall it is, so the newest line stays on screen. m_shownChat
    // still holds the removed lines, so they do not come back on the next frame, only when the
    // chat is rebuilt.
    while (linesHeight > H / 3 && m_chatLinesColumn->count() > 1) {
        QLayoutItem *oldest = m_chatLinesColumn->takeAt(0);
        // Deleting a layout item leaves its widget alive, so both are deleted, the widget first
        // while the item can still name it.
        delete oldest->widget();
        delete oldest;
        linesHeight = m_chatLines->layout()->heightForWidth(linesWidth);
    }
    m_chatLines->setGeometry(chatLeft, y - linesHeight, linesWidth, linesHeight);
    // Arranges the boxes now instead of at the next event-loop turn, so that they are painted at
    // their new places in this frame.
    m_chatLines->layout()->activate();
    if (m_endCard)
        m_endCard->setGeometry(rect());
}

void NetGameScreen::_showEndCard()
{
    // Comes before the check for an existing card because _recordStats guards itself and records
    // just once.
    _recordStats();
    if (m_endCard)
        return;
    const NetGame &g = *m_game;
    std::optional<QString> winner;
    // The result may be absent or of another shape. Each step is checked because reading a
    // non-string as a string would throw; the winner then simply stays unnamed.
    if (g.result() && g.result()->is_object()) {
        const auto it = g.result()->find("winner");
        if (it != g.result()->end() && it->is_string())
            winner = QString::fromStdString(it->get<std::string>());
    }
    // The mode named by the match's module ("tessalor.captureFlag"); a room's match names none.
    const QStringList parts = QString::fromStdString(g.moduleId()).split(QLatin1Char('.'));
    // "tessalor.captureFlag" splits into two parts and the second is looked up. An id without a
    // dot gives one part and therefore no mode.
    const std::optional<GameMode> mode = parts.size() >= 2 ? gameModeByName(parts[1].toStdString()) : std::nullopt;

    m_endCard = new GameOverOverlay(mode, g.iWon(), winner, {}, this);
    m_endCard->setObjectName(QStringLiteral("endCard"));
    connect(m_endCard, &GameOverOverlay::menu, this, &NetGameScreen::_close);
    m_endCard->setGeometry(rect());
    m_endCard->show();
    m_endCard->raise();
}

void NetGameScreen::_recordStats()
{
    if (m_statsRecorded)
        return;
    // Set before the checks below, so the first call settles the matter even if nothing can be
    // sent: signing in later does not record this match.
    m_statsRecorded = true;
    if (!m_account || !m_account->signedIn() || !m_league)
        return;
    NetMatchRecord r;
    // A match left early still sends its time, cells and kills, but counts as neither completed
    // nor won.
    r.completed = m_game->status() == NetStatus::gameOver;
    r.won = r.completed && m_game->iWon();
    // Integer division drops the fraction: 59,900 ms becomes 59 s.
    r.duration = m_startedAt.elapsed() / 1000;
    r.hexes = m_game->myHexes();
    r.killScore = m_game->myKillScore();
    r.kills = m_game->myKills();
    r.league = *m_league;
    // A hook takes the place of the account call; it gets the record under the same conditions.
    if (m_hooks.recordResult) {
        m_hooks.recordResult(r);
        return;
    }
    // The account outlives the screen (it belongs to the menu); the call never fails.
    QCoro::connect(m_account->recordResult(r.completed, r.duration, r.hexes, r.killScore, r.kills, r.league, r.won),
                   m_account.data(), [] {});
}

// The flag goes up first, so a second request does nothing and changes signalled during dispose
// are ignored. The figures must be recorded before dispose, and closed() comes last so that a
// receiver may delete the screen: no member is touched after it.
void NetGameScreen::_close()
{
    if (m_closing)
        return;
    m_closing = true;
    _recordStats();
    m_game->dispose();
    emit closed();
}

void NetGameScreen::_askLeave()
{
    // One dialog at a time: the key, both leave buttons and the back action all end up here.
    if (m_leaveDialog)
        return;
    // Nothing to disconnect from once the match is over for this player: straight back.
    if (m_game->status() == NetStatus::error || m_game->status() == NetStatus::gameOver) {
        _close();
        return;
    }
    m_leaveDialog = askToLeave(this, QStringLiteral("You will disconnect from the match."), [this](bool leave) {
        // Cleared before acting on the answer, so that the player can ask to leave again after
        // choosing to stay.
        m_leaveDialog = nullptr;
        if (leave) {
            _close();
            return;
        }
        // The keys go back where they were: to the chat field mid-sentence, else to the board.
        (m_game->chatting() ? static_cast<QWidget *>(m_chatField) : this)->setFocus(Qt::OtherFocusReason);
    });
    _releaseKeysBehind(scrimOf(m_leaveDialog));
}

void NetGameScreen::_releaseKeysBehind(DialogScrim *scrim)
{
    if (!scrim)
        return;
    // With a dialog over the board, key-ups go to its scrim and not to keyReleaseEvent. Hold a
    // steering key, open the dialog and let go: the key is found in the held list and the player
    // stops. Keys that were not pressed on the board are not in the list and have no effect.
    connect(scrim, &DialogScrim::keyReleased, this, [this](int key) {
        if (m_heldKeys.removeAll(key) > 0 && !m_game->chatting())
            m_game->stop();
    });
}

bool NetGameScreen::handleBack()
{
    _askLeave();
    // The back action counts as handled in every case, whether it opened the dialog, found it open
    // or closed the screen.
    return true;
}

void NetGameScreen::_openChat()
{
    m_game->openChat();
    // Refreshes at once instead of waiting for a signal, so the panel is already showing when the
    // field is given the focus.
    _onChanged();
    QPointer<NetGameScreen> self(this);
    // The focus moves on the next event-loop turn, once the key or click that opened the chat has
    // been dealt with. By then the chat may be closed again or the screen closing, so both are
    // checked anew.
    QTimer::singleShot(0, this, [self] {
        if (self && !self->m_closing && self->m_game->chatting())
            self->m_chatField->setFocus(Qt::OtherFocusReason);
    });
}

void NetGameScreen::_closeChat()
{
    // Makes the call harmless when no chat is open, which pointer presses on the board rely on.
    if (!m_game->chatting())
        return;
    m_game->closeChat();
    // Done before the refresh hides the panel: hiding a focused field would make Qt pass the focus
    // to some other widget, and the steering keys would miss the board.
    setFocus(Qt::OtherFocusReason);
    _onChanged();
}

void NetGameScreen::_submitChat()
{
    const QString text = m_chatField->text();
    // An empty or all-blank text sends nothing and leaves the chat open. Otherwise the text goes
    // out as typed, untrimmed. The field is cleared only after sending, so a draft survives
    // closing the chat with Escape.
    if (text.trimmed().isEmpty() || !m_chatField->isEnabled())
        return;
    m_game->say(text);
    m_chatField->clear();
    _closeChat();
}

void NetGameScreen::_openPlayerCard(const std::string &key)
{
    // A hook replaces the card altogether and works without an account.
    if (m_hooks.openPlayerCard) {
        m_hooks.openPlayerCard(key);
        return;
    }
    if (!m_account)
        return;
    // Over the match inside its window, as the leave confirmation is: a tap outside closes it.
    auto *card = new PlayerCard(*m_account, *m_game, key);
    DialogScrim *scrim = openInWindow(card, this);
    // Ties the overlay's life to the screen's, so a card left open does not outlast the match it
    // shows.
    connect(this, &QObject::destroyed, scrim, &QObject::deleteLater);
    connect(card, &QDialog::finished, this, [this] { setFocus(Qt::OtherFocusReason); });
    _releaseKeysBehind(scrim);
}

bool NetGameScreen::eventFilter(QObject *watched, QEvent *event)
{
    // The field keeps Escape and Enter to itself: an Enter that reached the board after sending
    // would open the chat again.
    if (watched == m_chatField && event->type() == QEvent::KeyPress) {
        // Returning true swallows the key. Both the main Enter key and the one on the number pad
        // send.
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Escape) {
            _closeChat();
            return true;
        }
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            _submitChat();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void NetGameScreen::keyPressEvent(QKeyEvent *event)
{
    const int key = event->key();
    // Key presses arrive here during a chat when the field does not have the focus, for instance
    // when it is disabled for a player who is not signed in. Escape still closes the chat then,
    // and no other key plays the game.
    if (m_game->chatting()) {
        if (key == Qt::Key_Escape)
            _closeChat();
        return;
    }
    // An online match does not pause: that key means nothing here.
    const std::optional<GameAction> action = m_keys.actionFor(key);
    if (!action || action == GameAction::pause) {
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
    // A held key repeats: every action here is one press, one action (one mine, one boost).
    if (event->isAutoRepeat())
        return;
    if (action == GameAction::leave) {
        _askLeave();
    } else if (action == GameAction::chat) {
        _openChat();
    } else if (action == GameAction::mine) {
        m_game->placeMine();
    } else if (action == GameAction::boost) {
        m_game->useBoost();
    } else {
        // Remembered so that a release behind a dialog can still stop the player; see
        // _releaseKeysBehind.
        if (!m_heldKeys.contains(key))
            m_heldKeys.append(key);
        // The dereference relies on every action not handled above being a direction. A new kind
        // of GameAction needs its own branch before this one.
        m_game->steer(angleOf(*directionOf(*action)));
    }
}

void NetGameScreen::keyReleaseEvent(QKeyEvent *event)
{
    // Forgets the key even while chatting, when the release does not stop anything. Auto-repeat
    // releases are skipped, because the key is still physically down.
    if (!event->isAutoRepeat())
        m_heldKeys.removeAll(event->key());
    if (!event->isAutoRepeat() && !m_game->chatting() && m_keys.directionFor(event->key()))
        m_game->stop();
    else
        QWidget::keyReleaseEvent(event);
}

void NetGameScreen::pointerDown(int id, QPointF pos) { m_pointer.down(id, pos); }
void NetGameScreen::pointerMove(int id, QPointF pos) { m_pointer.move(id, pos); }
void NetGameScreen::pointerUp(int id) { m_pointer.up(id); }
void NetGameScreen::pointerCancel(int id) { m_pointer.cancel(id); }

// Steers along the line from the window's centre, where the player is drawn, to the pointer. In an
// 800 by 600 window a press at (400, 400) gives (0, 100) and the angle π/2, straight down, as y
// grows downwards. Very close to the centre the direction would be erratic, so the heading stays
// as it was.
void NetGameScreen::_steerToward(QPointF pos)
{
    const QPointF v = pos - QPointF(width() / 2.0, height() / 2.0);
    if (std::hypot(v.x(), v.y()) > kDeadCentre)
        m_game->steer(std::atan2(v.y(), v.x()));
}

void NetGameScreen::mousePressEvent(QMouseEvent *event) { m_pointer.mousePress(event); }
void NetGameScreen::mouseMoveEvent(QMouseEvent *event) { m_pointer.mouseMove(event); }
void NetGameScreen::mouseReleaseEvent(QMouseEvent *event) { m_pointer.mouseRelease(event); }

bool NetGameScreen::event(QEvent *event)
{
    // Touch steers like the mouse; a dialog taking over or the window losing focus ends the press
    // without stopping.
    return m_pointer.event(event) || QWidget::event(event);
}

void NetGameScreen::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), QColor::fromRgba(theme::kBackground));
    // Without a match in play only the background is painted; the sentence and the menu button are
    // child widgets and draw themselves.
    if (m_phase != Phase::playing || !m_drawer)
        return;
    // The camera lands on whole device pixels: the painter keeps the board's cells and tails
    // between frames only under such a translation, and redraws all of them otherwise.
    const QPointF exact = QPointF(width() / 2.0, height() / 2.0) - camera();
    // Rounding is done in device pixels and then converted back: at a ratio of 1.5 an offset of
    // 100.5 is 150.75 device pixels, which rounds to 151 and gives about 100.67.
    const qreal dpr = devicePixelRatioF();
    const QPointF offset(std::round(exact.x() * dpr) / dpr, std::round(exact.y() * dpr) / dpr);
    p.setClipRect(rect());
    m_drawer->paintBoard(p, *m_game, offset, QSizeF(size()));
}

void NetGameScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    _layout();
}

void NetGameScreen::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // The menu's music returns whenever the screen is hidden, not only on leaving. There may be no
    // sound engine, in which case nothing happens.
    if (SoundEngine *sound = SoundEngine::current())
        sound->setMusic(MusicTrack::menu);
}

void NetGameScreen::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (SoundEngine *sound = SoundEngine::current())
        sound->setMusic(MusicTrack::match);
    setFocus(Qt::OtherFocusReason);
    // Repeated here because _layout asks whether the pad and the menu button are visible, and
    // children of a hidden screen answer no.
    _layout();
}

} // namespace tessalor
