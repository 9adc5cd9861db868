#pragma once
// The ways into online play: the multiplayer screen over a room browser, league matches behind a
// "Connecting…" dialog, rooms with their lobby, the hand-over of a room's connection to its
// match, and the error dialog they share. The main menu owns one for the run; what the entry
// needs to know of the player (name, the league chosen, a new room's settings, the boost and
// direction-pad settings) it asks through Player, and the screens it opens come in through
// Routes, so tests can stand in for them.

#include "app/net/corvalen.h"
#include "app/net/net_game.h"
#include "app/rooms/multiplayer_screen.h"
#include "match/game_model.h"
#include "sim/hex_settings.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace tessalor {

class LobbyClient;

class OnlineEntry : public QObject {
    Q_OBJECT

public:
    static constexpr const char *kLeagueBlurb = "10 players, bots fill spare seats · 60x45";

    struct Routes {
        // The multiplayer screen, over the room browser the entry opened and with its actions.
        std::function<QWidget *(MultiplayerScreen::Params)> online;
        // The online match screen for a connected match; `league` is set for rated matches.
        std::function<QWidget *(std::unique_ptr<NetGame>, Account &, std::optional<QString> league, bool pad)>
            netGame;
        // The lobby screen of a room the player is in; `onStart` runs when its match starts.
        std::function<QWidget *(LobbyClient &, std::function<void()> onStart)> lobby;
    };

    // What the entry asks of whoever plays.
    struct Player {
        std::function<QString()> name;                              // the name online
        std::function<HexSettings()> roomSettings;                  // a room created now
        std::function<bool()> boostInventory;
        std::function<bool()> directionPad;
        std::function<std::pair<GameMode, BotDifficulty>()> league; // what a match joins with
        std::function<void(GameMode, BotDifficulty)> chooseLeague;  // a league row was tapped
    };

    // Dialogs open over `host` and pages are pushed on the navigator `host` is in.
    OnlineEntry(QWidget *host, Account &account, Routes routes, Player player);
    ~OnlineEntry() override;

    bool available() const { return bool(m_routes.online); }
    // Counts the multiplayer screens that have closed: an answer that arrives after its screen
    // closed is dropped.
    int session() const { return m_session; }

    // Opens the room browser and the multiplayer screen; completes when the screen has closed.
    QCoro::Task<> _showOnlineScreen();
    // A league match (or a running room's match with `openRoomId`) behind a "Connecting…" dialog.
    QCoro::Task<> _connectOnline(QString url, QString name, std::optional<QString> openRoomId = {});
    // The error dialog of online play: title, message and "OK".
    void _showConnectError(const QString &message, const QString &title);
    // Creates a room (no joinId) or joins one, and shows its lobby until it closes.
    QCoro::Task<> _openLobby(QString url, QString name, std::optional<QString> joinId = {});
    // The lobby's onStart: the room's connection goes on as the match's.
    QCoro::Task<> _enterLobbyMatch(QPointer<LobbyClient> client, QString url);

private:
    void _push(QWidget *page, std::function<void()> onClosed = {});

    QPointer<QWidget> m_host;
    Account &m_account;
    Routes m_routes;
    Player m_player;
    int m_session = 0;
};

} // namespace tessalor
