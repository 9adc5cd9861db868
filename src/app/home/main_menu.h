#pragma once
// The home screen: the solo-match settings (kept in the preferences store), who is playing (a
// guest with a drawn name, or the signed-in account), and the ways into a solo match, online
// play, the leaderboard, the settings and sign-in. It is the bottom page of the navigator for
// the whole run and owns the run's one Account.
//
// Screens that the menu opens come in through Routes, so tests can stand in for them; a route
// left empty means the screen is not available yet and its button stays disabled.

// game_screen.h keeps a QPointer to its overlay, which needs the full type.
#include "app/hud/game_over_overlay.h"
#include "app/net/corvalen.h"
#include "app/net/net_game.h"
#include "app/match/game_screen.h"
#include "app/rooms/multiplayer_screen.h"
#include "app/rooms/online_entry.h"
#include "app/shell/navigator.h"
#include "match/game_model.h"

#include <QCoroTask>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QAbstractButton;
class QButtonGroup;
class QFrame;
class QLabel;
class QScrollArea;
class QDialog;
class QSlider;
class QToolButton;
class QVariantAnimation;
class QVBoxLayout;

namespace tessalor {

class HexButton;
class LobbyClient;
class MenuBackground;
class NetGame;
class PlayerAvatar;

// How the menu shows a mode.
struct MenuMode {
    GameMode mode;
    const char *label;
    char16_t icon;
    const char *description;
};
const std::array<MenuMode, 6> &menuModes();
const MenuMode &menuMode(GameMode mode);

// The value whose name is exactly `name`, or none.
std::optional<GameMode> modeByName(const QString &name);
std::optional<BotDifficulty> difficultyByName(const QString &name);

// The name a solo match gives the player: the account's name when signed in; otherwise the
// menu's name (trimmed) when it has one, else the guest name, else "Player".
QString soloPlayerName(bool signedIn, const QString &accountName, const QString &menuName, const QString &guestName);
// The name on the guest card: the menu's name (trimmed), else the guest name, else "Player".
QString guestCardName(const QString &menuName, const QString &guestName);

class MainMenu : public QWidget, public BackHandler {
    Q_OBJECT

public:
    static constexpr int kWideMinWidth = 760;
    static constexpr int kWideMinHeight = 560;
    static constexpr int kPanelAnimationMs = 220;

    struct Routes {
        // The solo match screen for the chosen settings.
        std::function<QWidget *(const GameScreenConfig &)> solo;
        // The multiplayer screen, over the room browser the menu opened and with the menu's actions.
        std::function<QWidget *(MultiplayerScreen::Params)> online;
        // The online match screen for a connected match; `league` is set for rated matches.
        std::function<QWidget *(std::unique_ptr<NetGame>, Account &, std::optional<QString> league, bool pad)>
            netGame;
        // The lobby screen of a room the player is in; `onStart` runs when its match starts.
        std::function<QWidget *(LobbyClient &, std::function<void()> onStart)> lobby;
        // The leaderboard, with the signed-in player's name when there is one.
        std::function<QWidget *(Account &, std::optional<QString>)> leaderboard;
        // The settings screen.
        std::function<QWidget *(Account &, bool boostInventory, bool directionPad)> settings;
        // Shows the sign-in dialog (modal).
        std::function<void(QWidget *parent, Account &)> signIn;
        // The list of the last solo matches' replays.
        std::function<QWidget *()> replays;
    };
    static Routes defaultRoutes();

    // The menu creates the run's Account (or takes `account`, for tests and tools) and starts
    // restoring its session.
    explicit MainMenu(QWidget *parent = nullptr, Routes routes = defaultRoutes(),
                      std::unique_ptr<Account> account = {});
    ~MainMenu() override;

    // --- state ---------------------------------------------------------------------------
    int botCount() const { return m_botCount; }
    GameMode mode() const { return m_mode; }
    double hillHoldSeconds() const { return m_hillHoldSeconds; }
    double hillGraceSeconds() const { return m_hillGraceSeconds; }
    double nomadTailLength() const { return m_nomadTailLength; }
    double nomadKillTarget() const { return m_nomadKillTarget; }
    BotDifficulty difficulty() const { return m_difficulty; }
    double lavaSpeed() const { return m_lavaSpeed; }
    int mapSize() const { return m_mapSize; }
    bool boostInventory() const { return m_boostInventory; }
    bool directionPad() const { return m_directionPad; }
    bool soloOpen() const { return m_soloOpen; }
    QString menuName() const { return m_menuName; }
    Account &account() const { return *m_account; }
    // Counts the multiplayer screens that have closed.
    int onlineSession() const { return m_online->session(); }
    bool wideLayout() const { return m_wide; }

    // The settings a solo match would start with now.
    GameScreenConfig soloConfig() const;

    // --- actions (the controls call these) ------------------------------------------------
    void setSoloOpen(bool open);
    void _loadPrefs();
    void _startSolo();
    void _rerollName();
    void _openSettings();
    void _onAccountChanged();

    // --- online play ------------------------------------------------------------------------
    static constexpr const char *kLeagueBlurb = OnlineEntry::kLeagueBlurb;
    // The name the player goes by online: the menu's name (trimmed), else the guest name, else
    // "Player".
    QString onlineName() const;
    // The settings a room created now starts with.
    HexSettings newRoomSettings() const;
    // The ways into online play, with this menu's player.
    OnlineEntry &online() const { return *m_online; }
    // Makes `url` this run's game server and opens the multiplayer screen on it once the menu is
    // on screen (the command line's --connect).
    void openOnlineOn(const QString &url);

    // The back action closes the solo panel when it is open; otherwise it asks "Quit Tessalor?"
    // and leaves the game only when the player confirms.
    bool handleBack() override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void _build();
    QWidget *_buildBranding();
    QWidget *_buildHowToPlay();
    QWidget *_buildAccountCard();
    QWidget *_buildActions();
    QWidget *_buildSoloPanel();
    QWidget *_slider(const QString &name, char16_t icon, QRgb color, const QString &title, double min,
                     double max, int divisions, double *value, const QString &key,
                     std::function<QString(double)> text);
    void _relayout();
    void _refresh();
    void _refreshAccountCard();
    void _refreshModeExtras();
    void _animatePanel();
    void _setBots(int count);
    void _setMode(GameMode mode);
    void _setDifficulty(BotDifficulty difficulty);
    void _push(QWidget *page, std::function<void()> onClosed = {});

    bool _savePref(const QString &key, const QString &value);
    bool _savePrefDouble(const QString &key, double value);
    bool _savePrefInt(const QString &key, int value);
    bool _savePrefBool(const QString &key, bool value);
    void _saveFailed();

    Routes m_routes;
    std::unique_ptr<Account> m_account;
    std::unique_ptr<OnlineEntry> m_online; // a child too, deleted first thing in the destructor

    int m_botCount = 7;
    GameMode m_mode = GameMode::conquest;
    double m_hillHoldSeconds = 60;
    double m_hillGraceSeconds = 15;
    double m_nomadTailLength = 10;
    double m_nomadKillTarget = 10;
    BotDifficulty m_difficulty = BotDifficulty::novice;
    double m_lavaSpeed = 0.5;
    int m_mapSize = 1;
    bool m_boostInventory = true;
    bool m_directionPad = false;
    bool m_soloOpen = false;
    QString m_menuName;
    QString m_guestName; // the cached guest name
    bool m_wide = false;
    bool m_built = false;

    MenuBackground *m_background = nullptr;
    QScrollArea *m_scroll = nullptr;
    QWidget *m_content = nullptr;
    QToolButton *m_settingsButton = nullptr;
    QWidget *m_branding = nullptr;
    QWidget *m_howTo = nullptr;
    QFrame *m_accountCard = nullptr;
    QWidget *m_actions = nullptr;
    std::vector<QWidget *> m_hosts; // the columns of the current layout

    // Solo panel.
    QWidget *m_panelClip = nullptr;
    QWidget *m_panel = nullptr;
    QVariantAnimation *m_panelAnimation = nullptr;
    QLabel *m_botsValue = nullptr;
    QLabel *m_mapValue = nullptr;
    QSlider *m_mapSlider = nullptr;
    QLabel *m_modeValue = nullptr;
    QLabel *m_modeIcon = nullptr;
    QLabel *m_modeDescription = nullptr;
    QPointer<QDialog> m_quitDialog;
    QButtonGroup *m_modeChips = nullptr;
    QWidget *m_hillExtras = nullptr;
    QWidget *m_nomadExtras = nullptr;
    QWidget *m_lavaExtras = nullptr;
    QLabel *m_leagueIcon = nullptr;
    QButtonGroup *m_league = nullptr;
    std::vector<std::function<void()>> m_sliderRefreshers;

    HexButton *m_soloButton = nullptr;
    HexButton *m_onlineButton = nullptr;
    HexButton *m_leaderboardButton = nullptr;
    HexButton *m_replaysButton = nullptr;

    // Account card.
    QWidget *m_cardPicture = nullptr;
    QLabel *m_cardTitle = nullptr;
    QLabel *m_cardSubtitle = nullptr;
    QToolButton *m_rerollButton = nullptr;
    QAbstractButton *m_cardButton = nullptr;
};

} // namespace tessalor
