#pragma once
// The online match screen: the board of a networked match under a camera on the own marker, the
// heads-up display (players, map, hill status, mine and boost buttons, leave button), the match
// chat, the spectator banner and the end card. It owns its NetGame from the moment it opens and
// disposes of it when it goes.
//
// The model notifies once per display frame; the screen then updates only the parts whose
// content changed (every HUD control keeps its picture between frames), so a frame costs the
// board's paint and a few comparisons.
//
// Names and chat lines come from other players and are always shown as plain text.

#include "app/shell/navigator.h"
#include "app/hud/game_over_overlay.h"
#include "app/hud/leave_dialog.h"
#include "app/hud/pointer_router.h"
#include "app/audio/online_sound_cues.h"
#include "app/input/key_bindings.h"
#include "client/connection.h"
#include "sim/chat_presets.h"

#include <QColor>
#include <QElapsedTimer>
#include <QPixmap>
#include <QPointF>
#include <QPointer>
#include <QSizeF>
#include <QString>
#include <QWidget>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class QAbstractButton;
class QLabel;
class QPushButton;
class QLineEdit;
class QPainter;
class QToolButton;
class QVBoxLayout;

namespace tessalor {

class Account;
class BoostButton;
class CollapsiblePanel;
class DialogScrim;
class DirectionPad;
class HillHud;
class HudIconButton;
class HudMiniMap;
class MineButton;
class NetGame;
class PlayersPanel;
struct HexSnapshotView;

// Draws the networked board (or its minimap) for the screen. The board is drawn with its origin
// at `offset` in a `size` window; the minimap fits the whole board into `size` and frames
// `viewport` (board pixels).
class NetBoardDrawer {
public:
    virtual ~NetBoardDrawer() = default;
    virtual void paintBoard(QPainter &p, const NetGame &game, QPointF offset, QSizeF size) = 0;
    virtual void paintMiniMap(QPainter &p, const NetGame &game, QSizeF size, QRectF viewport) = 0;
};

// The chat's ready-made phrases: key sent, label shown.
struct ChatPreset {
    const char *key;
    const char *label;
};
inline constexpr std::array<ChatPreset, 6> kChatPresets{{{"gg", "Good game"},
                                                          {"hi", "Hello"},
                                                          {"sorry", "Sorry"},
                                                          {"help", "Help!"},
                                                          {"ally", "Ally?"},
                                                          {"nice", "Nice one"}}};
// The same keys, in the same order, as the servers pass on.
static_assert([] {
    for (std::size_t i = 0; i < kChatPresets.size(); ++i)
        if (std::string_view(kChatPresets[i].key) != kChatPresetKeys[i])
            return false;
    return kChatPresets.size() == kChatPresetKeys.size();
}());
// The label of a preset key; the key itself when unknown.
QString presetLabel(const std::string &key);

// ---- The screen ------------------------------------------------------------------------------------

// One match's figures as they go to the league statistics.
struct NetMatchRecord {
    bool completed = false;
    bool won = false;
    std::int64_t duration = 0; // whole seconds, fraction dropped
    std::int64_t hexes = 0;
    std::int64_t killScore = 0;
    std::int64_t kills = 0;
    QString league;
};

struct NetGameScreenHooks {
    // Where a match's figures go; Account::recordResult by default.
    std::function<void(const NetMatchRecord &)> recordResult;
    // Opens the player card for a tapped row (another human); the real card by default.
    std::function<void(const std::string &key)> openPlayerCard;
};

class NetGameScreen : public QWidget, public BackHandler {
    Q_OBJECT
public:
    static constexpr double kDragThreshold = 18; // px
    static constexpr double kDeadCentre = 2;     // px
    static constexpr int kMousePointer = PointerRouter::kMousePointer;
    static constexpr int kPlayersWidth = 190; // px, names cut to fit

    // `league`: the league the result counts for; none for a room's match, which records nothing.
    NetGameScreen(std::unique_ptr<NetGame> game, Account *account, std::optional<QString> league, bool showPad,
                  QWidget *parent = nullptr, NetGameScreenHooks hooks = {});
    ~NetGameScreen() override;

    // Plugs in the board's painter; until then the board is the plain background.
    void setBoardDrawer(std::unique_ptr<NetBoardDrawer> drawer);

    NetGame &game() { return *m_game; }
    QPointF camera() const;
    bool statsRecorded() const { return m_statsRecorded; }
    bool leaveDialogOpen() const { return m_leaveDialog != nullptr; }
    LeaveGameDialog *leaveDialog() const { return m_leaveDialog; }

    // What is on screen, for tests and the gallery.
    QString centreText() const;            // error or "Connecting…", empty while playing
    PlayersPanel *playersPanel() const { return m_players; }
    HudMiniMap *miniMap() const { return m_miniMap; }
    HillHud *hillHud() const { return m_hill; }
    MineButton *mineButton() const { return m_mine; }
    BoostButton *boostButton() const { return m_boost; }
    DirectionPad *directionPad() const { return m_pad; }
    QWidget *spectatorBanner() const { return m_banner; }
    QWidget *chatPanel() const { return m_chatPanel; }
    QLineEdit *chatField() const { return m_chatField; }
    QWidget *chatButton() const { return m_chatButton; }
    GameOverOverlay *endCard() const { return m_endCard; }
    QStringList chatOverlayLines() const;
    QList<QAbstractButton *> presetChips() const { return m_presetChips; }
    // Title and message of the end card ("Victory!", "You out-conquered …").
    std::pair<QString, QString> endTexts() const;

    // Pointer layer (mouse feeds these; positions in screen pixels).
    void pointerDown(int id, QPointF pos);
    void pointerMove(int id, QPointF pos);
    void pointerUp(int id);
    void pointerCancel(int id);

    void _askLeave();
    void _openChat();
    void _closeChat();
    void _recordStats();

    bool handleBack() override;

signals:
    // The player left (or the match is over and they chose "Menu"); whoever pushed the screen
    // pops and deletes it.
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
    void _playCues();
    void _buildHud();
    void _buildChat();
    void _onChanged();
    // One part of the display each, brought up to date with the match; each touches only what changed.
    bool _showPhase();
    void _updatePlayers();
    void _updateHill();
    void _updateActions();
    void _updateChatPanel(bool entering);
    void _updateChatLines(bool entering);
    void _updateMiniMap();
    void _layout();
    void _steerToward(QPointF pos);
    void _submitChat();
    void _showEndCard();
    void _close();
    void _openPlayerCard(const std::string &key);
    // A steering key held when an overlay opened is let go behind it: its key-up still stops.
    void _releaseKeysBehind(DialogScrim *scrim);

    std::unique_ptr<NetGame> m_game;
    QPointer<Account> m_account;
    std::optional<QString> m_league;
    bool m_showPad = false;
    NetGameScreenHooks m_hooks;
    std::unique_ptr<NetBoardDrawer> m_drawer;
    QElapsedTimer m_startedAt;
    bool m_statsRecorded = false;
    bool m_closing = false;

    PointerRouter m_pointer;
    // Steering keys whose press the board took and whose key-up it has not seen yet.
    QList<int> m_heldKeys;
    KeyBindings m_keys = KeyBindings::stored(); // the player's keys, read when the screen opens
    OnlineSoundCues m_soundCues;      // what the player hears of each frame
    std::size_t m_chatReceived = 0;   // chat lines received, counted past the model's window
    std::size_t m_chatSeen = 0;
    std::optional<ChatLine> m_chatLast;

    // Last state shown, so a frame touches only what changed.
    enum class Phase { error, connecting, playing };
    std::optional<Phase> m_phase;
    bool m_shownPlaying = false; // the match's display is up (the phase was shown as playing)
    bool m_lastChatting = false;
    std::vector<ChatLine> m_shownChat;

    QLabel *m_centre = nullptr;
    QPushButton *m_errorMenu = nullptr;
    CollapsiblePanel *m_mapPanel = nullptr;
    HudMiniMap *m_miniMap = nullptr;
    CollapsiblePanel *m_playersBox = nullptr;
    PlayersPanel *m_players = nullptr;
    HillHud *m_hill = nullptr;
    DirectionPad *m_pad = nullptr;
    HudIconButton *m_leave = nullptr;
    MineButton *m_mine = nullptr;
    BoostButton *m_boost = nullptr;
    QWidget *m_banner = nullptr;
    QWidget *m_chatLines = nullptr;
    QVBoxLayout *m_chatLinesColumn = nullptr;
    QWidget *m_chatButton = nullptr;
    QWidget *m_chatPanel = nullptr;
    QLineEdit *m_chatField = nullptr;
    QToolButton *m_chatSend = nullptr;
    QList<QAbstractButton *> m_presetChips;
    QPointer<GameOverOverlay> m_endCard;
    QPointer<LeaveGameDialog> m_leaveDialog;
};

} // namespace tessalor
