#pragma once
// The way into online play: two tabs over one room-browser connection. "League" lists the rated
// pools, one row per league and mode; "Rooms" lists the rooms the server shows this player, with
// invitations and friends called out. A row is one tap target; what it does is decided by
// whoever opened the screen, through the actions it hands in.
//
// Under the tabs, "Host a game" and "Join by address" lead to another server. When the server
// does not answer, a banner at the top says so with its host name ("Retry", "Host a game",
// "Join by address") and the League tab lists no pools; pool counts show only from a listing.
// On a game hosted by this player the screen shows the address to give friends (with a copy
// button) and who is connected.
//
// Room names, inviters and friends come from other players and are shown as plain text.

#include "app/net/browse_client.h"
#include "app/net/lan_discovery.h"
#include "sim/hex_settings.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <array>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

class QLabel;
class QStackedWidget;
class QTabBar;
class QTimer;
class QVBoxLayout;

namespace tessalor {

// One row of either tab.
struct GameListing {
    QString title;
    QString subtitle;
    char16_t icon = 0;
    std::int64_t players = 0;
    std::optional<std::int64_t> capacity{}; // the count "players/capacity" shows only with it
    std::optional<QString> badge{};         // small amber label
    bool knock = false;                     // "Knock" instead of the arrow
    std::function<void()> onTap{};
};

// A league of the League tab: its id (a bot skill's name), label and icon.
struct OnlineLeague {
    HexBotSkill skill;
    const char *id;
    const char *label;
    char16_t icon;
};
// Elite, seasoned, novice: the order the League tab lists them.
const std::array<OnlineLeague, 3> &onlineLeagues();
// The modes a league offers, in the order of its rows (elimination is not rated).
const std::array<GameMode, 5> &leagueModes();

// Symbols of the room rows.
namespace roomIcon {
inline constexpr char16_t door = 0xeb4f;      // meeting_room
inline constexpr char16_t padlock = 0xe897;   // lock
inline constexpr char16_t globe = 0xe80b;     // public
inline constexpr char16_t group = 0xe7ef;     // group
} // namespace roomIcon

// "captureFlag · Large · 4 bots · elite"
QString roomDetails(const HexSettings &s);

// The row of room `r`. A tap clears the room's invitation and then joins its lobby (waiting room),
// joins its match (running, with space or as a member) or does nothing more (running and full).
GameListing roomListing(const OpenRoom &r, const std::map<std::string, std::string> &invites,
                        std::function<void(const std::string &)> clearInvite,
                        std::function<void(const std::string &)> onJoinOpen,
                        std::function<void(const std::string &)> onJoinRoom);

// What the screen shows of a game this player hosts.
struct HostingView {
    QString address;                     // what friends type: "192.168.1.20:7470"
    QString reach;                       // "This computer only" / "Local network (eth0)"
    std::function<QStringList()> people; // who is connected now
};

class MultiplayerScreen : public QWidget {
    Q_OBJECT

public:
    struct Params {
        QString playerName;
        bool signedIn = false;
        BrowseClient *browse = nullptr; // owned by whoever opened the screen
        QString leagueBlurb;
        std::function<void(GameMode, HexBotSkill)> onPlay;
        std::function<void()> onCreateRoom;
        std::function<void(const std::string &)> onJoinOpen;
        std::function<void(const std::string &)> onJoinRoom;
        QString serverHost;                      // "play.tessalor.game": named when it does not answer
        std::function<BrowseClient *()> onRetry; // a new browser for the same server
        std::function<void()> onHost;
        std::function<void()> onJoinAddress;
        std::optional<HostingView> hosting;
        LanBrowser *lan = nullptr;                         // games on this network; owned by the opener
        bool lanWide = false;                              // it listens on the local network, not only here
        std::function<void()> onSearchNetwork;             // the player asks to look on the network
        std::function<void(const QString &url)> onJoinServer; // a game found on the network
    };

    explicit MultiplayerScreen(Params params, QWidget *parent = nullptr);
    ~MultiplayerScreen() override;

    // 0 League, 1 Rooms.
    void showTab(int index);
    int tab() const;
    // The browser gave up without reaching the server.
    bool unreachable() const;
    // Follows another browser (after "Retry"); the old one is its owner's to dispose.
    void setBrowse(BrowseClient *browse);

signals:
    void closed();

private:
    void _rebuildRooms();
    void _follow();
    void _refreshHosting();
    QWidget *_buildBanner();
    QWidget *_buildHosting();
    void _rebuildLan();
    QWidget *_row(const GameListing &listing, QWidget *parent);

    Params m_params;
    QPointer<BrowseClient> m_browse;
    QTabBar *m_tabs = nullptr;
    QStackedWidget *m_pages = nullptr;
    std::vector<QLabel *> m_leagueCounts;
    QVBoxLayout *m_roomList = nullptr;
    bool m_rebuildQueued = false;
    QWidget *m_banner = nullptr;
    QWidget *m_leaguePools = nullptr;
    QLabel *m_hostPeople = nullptr;
    QTimer *m_hostRefresh = nullptr;
    QPointer<LanBrowser> m_lan;
    QVBoxLayout *m_lanList = nullptr;
    QWidget *m_lanSearch = nullptr;
};

} // namespace tessalor
