#pragma once
// The ways into online play: the multiplayer screen over a room browser, league matches behind a
// "Connecting…" dialog, rooms with their lobby, the hand-over of a room's connection to its
// match, and the error dialog they share. The main menu owns one for the run; what the entry
// needs to know of the player (name, the league chosen, a new room's settings, the boost and
// direction-pad settings) it asks through Player, and the screens it opens come in through
// Routes, so tests can stand in for them.

#include "app/net/corvalen.h"
#include "app/net/lan_discovery.h"
#include "app/net/net_game.h"
#include "app/rooms/hosted_game.h"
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

// "play.example.org" or "127.0.0.1:7470": the host (and port, when it names one) of a server URL.
QString serverHostOf(const QString &url);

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

    // Dialogs open over `host` and pages are pushed on the navigator `host` is in. A child of
    // `host`; its owner may delete it earlier.
    OnlineEntry(QWidget *host, Account &account, Routes routes, Player player);
    ~OnlineEntry() override;

    bool available() const { return bool(m_routes.online); }
    // The game server of this run: `url` (from the command line) instead of the configured one,
    // or the configured one again without it. A server other than the configured one is joined
    // as a guest: the session token goes to the configured server only.
    void setServer(std::optional<QString> url) { m_server = std::move(url); }
    QString serverUrl() const;
    // The port games on the network announce themselves on (tests take one of their own).
    void setDiscoveryPort(quint16 port) { m_discoveryPort = port; }
    // Counts the multiplayer screens that have closed: an answer that arrives after its screen
    // closed is dropped.
    int session() const { return m_session; }

    // The game this player hosts now, if any.
    HostedGame *hosted() const { return m_hosted; }

    // Opens the room browser and the multiplayer screen on `url` (this run's server without it);
    // completes when the screen has closed. `hosted`: the game this player hosts there.
    QCoro::Task<> _showOnlineScreen(std::optional<QString> url = {}, HostedGame *hosted = nullptr);
    // "Host a game": the dialog, then the hosted game's multiplayer screen until it closes.
    void _offerHosting();
    QCoro::Task<> _host(HostInterface where, quint16 port);
    // "Join by address": the dialog, then the multiplayer screen on that server.
    void _offerJoinByAddress();
    // A league match (or a running room's match with `openRoomId`) behind a "Connecting…" dialog.
    QCoro::Task<> _connectOnline(QString url, QString name, std::optional<QString> openRoomId = {});
    // The error dialog of online play: title, message, the server it was about (from `url`,
    // when given) and "OK".
    void _showConnectError(const QString &message, const QString &title, const QString &url = {});
    // Creates a room (no joinId) or joins one, and shows its lobby until it closes.
    QCoro::Task<> _openLobby(QString url, QString name, std::optional<QString> joinId = {});
    // The lobby's onStart: the room's connection goes on as the match's.
    QCoro::Task<> _enterLobbyMatch(QPointer<LobbyClient> client, QString url);

signals:
    void hostingChanged();

private:
    void _push(QWidget *page, std::function<void()> onClosed = {});
    std::string _tokenFor(const QString &url) const;

    // False from the start of the entry's destruction: a wait that ends because the entry goes
    // touches nothing of it.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    // What the online visits wait on (their page-closed watches, the room clients). Deleted
    // first thing in the destructor, while the entry is still whole, so those waits end there.
    QObject *m_visits = new QObject(this);
    QPointer<QWidget> m_host;
    Account &m_account;
    Routes m_routes;
    Player m_player;
    std::optional<QString> m_server;
    QPointer<HostedGame> m_hosted;
    quint16 m_discoveryPort = kLanDiscoveryPort;
    int m_session = 0;
};

} // namespace tessalor
