// The way into online play: the rows of the Rooms tab and what a tap on them does, and the League
// tab's rows through the main menu: mode and difficulty, the module joined, the league recorded,
// the "Connecting…" dialog and its end. Servers are scripted on 127.0.0.1.

#include "app/storage/app_config.h"
#include "app/net/browse_client.h"
#include "app/net/guest_id.h"
#include "app/net/lobby_client.h"
#include "app/net/net_game.h"
#include "app/storage/preferences.h"
#include "app/home/main_menu.h"
#include "app/rooms/multiplayer_screen.h"
#include "app/shell/navigator.h"
#include "app/hud/screen_parts.h"

#include "support/net_match.h"
#include "support/ws_peer.h"

#include <QAbstractButton>
#include <QDialog>
#include <QLabel>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

using namespace tessalor;
using namespace std::chrono_literals;

namespace {

// Checks the road from the online screen's rows to a room or a match. Some tests work directly on
// roomListing() or on a MultiplayerScreen over a BrowseClient; the others start at the main menu,
// whose routes are replaced to record what it opens. The room browser greets the server first and
// a join greets it again, so these tests wait for a second "hello" before they answer. Answers are
// sent by hand, which lets a test close a screen or a window at a chosen moment of the wait.
OpenRoom room(std::string id, std::string name)
{
    OpenRoom r;
    r.room = std::move(id);
    r.name = std::move(name);
    // These four values make up the details text in roomRowTexts_data(), "captureFlag · Large · 4
    // bots · elite". Changing one means changing that text too.
    r.settings.mode = GameMode::captureFlag;
    r.settings.mapSize = HexMapSize::large;
    r.settings.bots = 4;
    r.settings.botSkill = HexBotSkill::elite;
    r.players = 2;
    r.capacity = 8;
    return r;
}

// A page standing in for the online match screen.
class MatchPage : public QWidget {
    Q_OBJECT
signals:
    void closed();
};

// Gives the frames in order of arrival, over all connections the peer has had. That is why a test
// can wait for two greetings and take back() as the newest, the one from the join.
std::vector<Json> framesOf(const QStringList &frames, const std::string &type)
{
    std::vector<Json> out;
    for (const QString &f : frames) {
        Json j = Json::parse(f.toStdString(), nullptr, false);
        if (j.is_object() && j.value("t", "") == type)
            out.push_back(j);
    }
    return out;
}

} // namespace

class TestOnlineEntry : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    int m_file = 0;

private slots:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        QVERIFY(m_dir.isValid());
    }
    void init()
    {
        // Each data row gets its own file, prefs1.ini, prefs2.ini and so on, so a mode or
        // difficulty chosen in one run does not reach the next.
        Preferences::setDefaultFilePath(m_dir.filePath(QStringLiteral("prefs%1.ini").arg(++m_file)));
        resetGuestCacheForTests();
    }
    // Runs after failed tests as well, so an address set by one test does not outlive its peer.
    void cleanup() { config::setGameServerHostOverride({}); }
    void cleanupTestCase() { Preferences::setDefaultFilePath({}); }

    // The first six columns are the input and the other six the expected row. They are chosen so
    // that rules compete, for example an invitation against a friend inside, or membership against
    // the lock.
    void roomRowTexts_data()
    {
        QTest::addColumn<QString>("friendName");
        QTest::addColumn<bool>("byAdmin");
        QTest::addColumn<bool>("locked");
        QTest::addColumn<bool>("member");
        QTest::addColumn<bool>("invited");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("subtitle");
        QTest::addColumn<QString>("badge");
        QTest::addColumn<int>("icon");
        QTest::addColumn<bool>("knock");

        const QString details = QStringLiteral("captureFlag · Large · 4 bots · elite");
        // The invitation wins twice: its sender is named instead of the friend inside, and the
        // badge says "Invited" although the room is also marked as an admin's.
        QTest::newRow("invited, friend inside, by an admin")
            << "Bo" << true << false << false << true << "Friday" << "Friday" << "Cy invited you · " + details
            << "Invited" << int(roomIcon::group) << false;
        QTest::newRow("friend inside") << "Bo" << false << false << false << false << "Friday" << "Friday"
                                       << "Bo is here · " + details << "" << int(roomIcon::group) << false;
        // An empty name becomes "Open game". Being locked to a non-member gives both the padlock
        // and the knock, and without an invitation the "Admin" badge appears.
        QTest::newRow("unnamed, locked, by an admin") << "" << true << true << false << false << "" << "Open game"
                                                      << details << "Admin" << int(roomIcon::padlock) << true;
        // Membership outweighs the lock, so there is no padlock and no knock. The door icon also
        // comes before the group icon that the friend inside would otherwise give.
        QTest::newRow("own locked room") << "Bo" << false << true << true << false << "Mine" << "Mine"
                                         << "Bo is here · " + details << "" << int(roomIcon::door) << false;
        QTest::newRow("open to anyone") << "" << false << false << false << false << "Lobby" << "Lobby" << details
                                        << "" << int(roomIcon::globe) << false;
    }
    void roomRowTexts()
    {
        QFETCH(QString, friendName);
        QFETCH(bool, byAdmin);
        QFETCH(bool, locked);
        QFETCH(bool, member);
        QFETCH(bool, invited);
        QFETCH(QString, name);
        OpenRoom r = room("r1", name.toStdString());
        // With no friend the field is left unset, which is not the same as setting an empty name.
        if (!friendName.isEmpty())
            r.friendName = friendName.toStdString();
        r.byAdmin = byAdmin;
        r.locked = locked;
        r.member = member;
        std::map<std::string, std::string> invites;
        if (invited)
            invites["r1"] = "Cy";
        // An invitation to another room is present in every row. The rows without one of their own
        // would fail if the listing looked at more than its own room's id.
        invites["elsewhere"] = "Dee";

        const GameListing l = roomListing(r, invites, {}, {}, {});
        QTEST(l.title, "title");
        QTEST(l.subtitle, "subtitle");
        // A row without a badge compares as an empty string, which is what the table holds for it.
        QTEST(l.badge.value_or(QString()), "badge");
        QTEST(int(l.icon), "icon");
        QTEST(l.knock, "knock");
        QCOMPARE(l.players, 2);
        QCOMPARE(l.capacity, std::optional<std::int64_t>(8));
    }

    // A tap on a listed room always clears its invitation, then enters its lobby, joins its
    // running match, or (running, full, not a member) does nothing more.
    void roomTap_data()
    {
        // The capacity is 8 in every row, so 8 players means full. That stops a tap only when the
        // match is running and the player is not a member: the "waiting" row is full as well and
        // still leads to the lobby.
        QTest::addColumn<bool>("live");
        QTest::addColumn<int>("players");
        QTest::addColumn<bool>("member");
        QTest::addColumn<bool>("locked");
        QTest::addColumn<QString>("expected");
        QTest::newRow("waiting") << false << 8 << false << false << "lobby";
        QTest::newRow("waiting, locked: knock") << false << 2 << false << true << "lobby";
        QTest::newRow("running with room") << true << 7 << false << false << "match";
        QTest::newRow("running, full, member") << true << 8 << true << false << "match";
        QTest::newRow("running, full") << true << 8 << false << false << "";
    }
    void roomTap()
    {
        QFETCH(bool, live);
        QFETCH(int, players);
        QFETCH(bool, member);
        QFETCH(bool, locked);
        QFETCH(QString, expected);

        WsPeer peer;
        BrowseClientOptions options;
        options.connectLimit = 3000ms;
        BrowseClient browse(QStringLiteral("Ann"), "", peer.url(), options);
        QCoro::waitFor(browse.open());
        QVERIFY(peer.waitForClient());
        Json r = {{"room", "r9"}, {"name", "Friday"}, {"players", players}, {"capacity", 8},
                  {"live", live}, {"member", member}, {"locked", locked}};
        QSignalSpy changed(&browse, &BrowseClient::changed);
        peer.send(QString::fromStdString(Json{{"t", "listing"}, {"rated", Json::array()}, {"open", {r}}}.dump()));
        peer.send(QString::fromStdString(Json{{"t", "invited"}, {"room", "r9"}, {"from", "Cy"}}.dump()));
        // The invitation is sent after the listing and the connection keeps the order, so once it
        // is here the listing has arrived too.
        QTRY_COMPARE(browse.invites().size(), std::size_t(1));

        // The callbacks append instead of assigning, so a tap that led to two places, or to one
        // place twice, would show up as a longer text.
        QString happened;
        MultiplayerScreen::Params params;
        params.playerName = QStringLiteral("Ann");
        params.browse = &browse;
        params.onJoinOpen = [&](const std::string &id) { happened += QStringLiteral("match:") + QString::fromStdString(id); };
        params.onJoinRoom = [&](const std::string &id) { happened += QStringLiteral("lobby:") + QString::fromStdString(id); };
        params.onPlay = [&](GameMode, HexBotSkill) { happened += QStringLiteral("play"); };
        MultiplayerScreen screen(params);
        screen.resize(800, 600);
        screen.show();
        screen.showTab(1);
        QWidget *row = nullptr;
        QTRY_VERIFY((row = screen.findChild<QWidget *>(QStringLiteral("roomRow"))));
        // The label exists only where a tap means knocking: in a locked room the player does not
        // belong to. Elsewhere it is missing, not hidden.
        QCOMPARE(row->findChild<QLabel *>(QStringLiteral("knockLabel")) != nullptr, locked && !member);
        QCOMPARE(row->findChild<QLabel *>(QStringLiteral("badgeLabel"))->text(), QStringLiteral("Invited"));
        QCOMPARE(row->findChild<QLabel *>(QStringLiteral("roomCount"))->text(), QStringLiteral("%1/8").arg(players));

        QTest::mouseClick(row, Qt::LeftButton, {}, row->rect().center());
        // mouseClick() delivers the event before it returns, so the invitation has to be cleared
        // within the tap itself. In the "running, full" row this is the tap's only effect.
        QVERIFY(browse.invites().empty());
        // The id is part of the expected text: "match" becomes "match:r9", while an empty
        // expectation has to stay empty.
        QCOMPARE(happened, expected.isEmpty() ? QString() : expected + QStringLiteral(":r9"));
        // The row is rebuilt without its invitation.
        QTRY_VERIFY(!screen.findChild<QLabel *>(QStringLiteral("badgeLabel")));
        browse.dispose();
    }

    void roomsTabEmptyStates()
    {
        BrowseClientOptions options;
        options.connectLimit = 3000ms;
        // Nothing listens on this port once the server is gone: the browser gives up, loaded.
        quint16 port = 0;
        {
            WsPeer closed;
            // The peer picks a port that is free and gives it up at the end of the block, leaving
            // an address where a connection is refused.
            port = closed.port();
        }
        BrowseClient browse(QStringLiteral("Ann"), "", QStringLiteral("ws://127.0.0.1:%1").arg(port), options);
        MultiplayerScreen::Params params;
        params.playerName = QStringLiteral("Ann");
        params.browse = &browse;
        MultiplayerScreen screen(params);
        // Has to be read before open(): until the browser has finished trying, the tab says that
        // it is looking and not that there are no rooms.
        QCOMPARE(screen.findChild<QLabel *>(QStringLiteral("roomsEmpty"))->text(), QStringLiteral("Looking…"));
        QCoro::waitFor(browse.open());
        QTRY_COMPARE(screen.findChild<QLabel *>(QStringLiteral("roomsEmpty"))->text(),
                     QStringLiteral("No rooms right now. Make one with New room and it appears here."));
        // The league rows do not depend on a listing; all 15 are there although no server was
        // reached.
        QCOMPARE(screen.findChildren<QWidget *>(QStringLiteral("leagueRow")).size(), 15);
        QCOMPARE(screen.findChild<ElidedLabel *>(QStringLiteral("playingAs"))->text(),
                 QStringLiteral("Playing as Ann · guest"));
    }

    // The row "Floor is Lava · Seasoned" through the menu: mode and difficulty, the module in the
    // greeting, the "Connecting…" dialog, and then the match screen with the league "seasoned" —
    // or the error dialog, or nothing when the screen was closed while connecting.
    // The window closes while the menu waits on an online visit: the room browser or the room's
    // client goes with the menu there and then, whatever it was waiting for.
    void menuGoingEndsItsOnlineVisit_data()
    {
        // Each row stops one step later than the one before: the browser alone, then a room asked
        // for but not answered, then a lobby open on the screen.
        QTest::addColumn<QString>("at");
        QTest::newRow("multiplayer screen") << "screen";
        QTest::newRow("room not answered yet") << "answer";
        QTest::newRow("lobby open") << "lobby";
    }
    void menuGoingEndsItsOnlineVisit()
    {
        QFETCH(QString, at);
        WsPeer peer;
        config::setGameServerHostOverride(peer.url());
        // A QPointer turns null when its object is deleted, which is how the end of the test can
        // tell that the browser is really gone.
        QPointer<BrowseClient> browse;
        std::function<void()> createRoom;
        bool lobbyShown = false;
        MainMenu::Routes routes = MainMenu::defaultRoutes();
        // The default route is copied into the capture before the assignment replaces it. Calling
        // routes.online inside the lambda would call the lambda itself without end. The wrapper
        // notes the browser and the room callback before it moves the parameters on.
        routes.online = [&, online = routes.online](MultiplayerScreen::Params params) {
            browse = params.browse;
            createRoom = params.onCreateRoom;
            return online(std::move(params));
        };
        routes.lobby = [&](LobbyClient &, std::function<void()>) {
            lobbyShown = true;
            return new MatchPage;
        };
        // Held by pointer so that the test can destroy the window in the middle of the visit.
        auto nav = std::make_unique<Navigator>();
        nav->resize(900, 700);
        auto *menu = new MainMenu(nullptr, routes);
        nav->push(menu);
        nav->show();
        menu->findChild<QAbstractButton *>(QStringLiteral("onlineButton"))->click();
        QVERIFY(peer.waitForFrames(1)); // the browser's hello
        QVERIFY(browse);
        QPointer<LobbyClient> lobby;
        if (at != QStringLiteral("screen")) {
            // Calls what the screen was given for making a room, without going through its button.
            // The peer then stays silent, which is the state the "answer" row wants.
            createRoom();
            QTRY_COMPARE(framesOf(peer.received, "hello").size(), std::size_t(2));
            // Found among the menu's children: the room's client belongs to the menu and not to a
            // screen.
            lobby = menu->findChild<LobbyClient *>();
            QVERIFY(lobby);
        }
        if (at == QStringLiteral("lobby")) {
            const Json me = {{"id", "p1"}, {"name", "Ann"}, {"verified", false},
                             {"present", true}, {"ready", false}, {"admin", false}};
            peer.send(QString::fromStdString(Json{{"t", "lobby"}, {"id", "r1"}, {"name", "Friday"},
                                                  {"started", false}, {"members", Json::array({me})},
                                                  {"knocks", Json::array()}, {"listed", false},
                                                  {"entry", "invite"}, {"persistent", false}, {"you", "p1"}}
                                                 .dump()));
            QTRY_VERIFY(lobbyShown);
        }
        nav.reset();
        // No event loop runs between the reset and these checks, so both objects must be deleted
        // directly; a deleteLater() would still be pending. In the "screen" row no room client was
        // made, and the browser is the one that counts.
        QVERIFY(!browse);
        QVERIFY(!lobby);
    }

    void leagueRow_data()
    {
        QTest::addColumn<QString>("outcome");
        QTest::newRow("connects") << "connects";
        QTest::newRow("refused") << "refused";
        QTest::newRow("screen closed meanwhile") << "closed";
    }
    void leagueRow()
    {
        QFETCH(QString, outcome);
        WsPeer peer;
        config::setGameServerHostOverride(peer.url());

        std::optional<QString> league;
        int matchScreens = 0;
        MainMenu::Routes routes = MainMenu::defaultRoutes();
        routes.netGame = [&](std::unique_ptr<NetGame> game, Account &, std::optional<QString> l, bool) {
            ++matchScreens;
            league = l;
            // This test needs only the fact that a match arrived. The match is ended here and then
            // deleted with the unique_ptr when the route returns.
            game->dispose();
            return new MatchPage;
        };
        Navigator nav;
        nav.resize(900, 700);
        auto *menu = new MainMenu(nullptr, routes);
        nav.push(menu);
        nav.show();
        menu->findChild<QAbstractButton *>(QStringLiteral("onlineButton"))->click();
        auto *screen = qobject_cast<MultiplayerScreen *>(nav.top());
        QVERIFY(screen);
        QVERIFY(peer.waitForFrames(1)); // the browser's hello
        QWidget *row = nullptr;
        for (QWidget *w : screen->findChildren<QWidget *>(QStringLiteral("leagueRow")))
            if (w->property("module").toString() == QStringLiteral("tessalor.floorIsLava.seasoned"))
                row = w;
        QVERIFY(row);
        QTest::mouseClick(row, Qt::LeftButton, {}, row->rect().center());
        // Mode, difficulty and dialog are checked straight after the click, with no waiting: they
        // have to be in place before the server has said anything.
        QCOMPARE(menu->mode(), GameMode::floorIsLava);
        QCOMPARE(menu->difficulty(), BotDifficulty::seasoned);
        QVERIFY(nav.findChild<QDialog *>(QStringLiteral("connectingDialog")));

        // The first greeting was the room browser's; the second is the join, and the answer must
        // not be sent before it is there.
        QTRY_COMPARE(framesOf(peer.received, "hello").size(), std::size_t(2));
        const Json hello = framesOf(peer.received, "hello").back();
        QCOMPARE(hello["module"].get<std::string>(), std::string("tessalor.floorIsLava.seasoned"));
        QCOMPARE(hello["params"]["name"].get<std::string>(), menu->onlineName().toStdString());
        // A guest's greeting leaves the account out altogether, and a league join names a module
        // and not an open room.
        QVERIFY(!hello["params"].contains("account"));
        QVERIFY(!hello["params"].contains("open_room"));

        // Going back comes before the answer on purpose. This outcome still receives a full
        // welcome below, so the menu has to drop a match that did connect.
        if (outcome == QStringLiteral("closed"))
            nav.back(); // the multiplayer screen goes; the answer comes afterwards
        if (outcome == QStringLiteral("refused")) {
            peer.send(QString::fromStdString(Json{{"t", "error"}, {"msg", "unknown module"}}.dump()));
        } else {
            netmatch::PlayerSpec me{.key = "me", .id = 1, .name = "Ann", .pos = netmatch::centre(3, 3)};
            peer.send(QString::fromStdString(Json{{"t", "welcome"}, {"you", "me"}, {"tickHz", 20}, {"tick", 1},
                                                  {"full", netmatch::b64(netmatch::snapshotBytes({{me}}))}}
                                                 .dump()));
        }
        // Common to all three outcomes: the dialog ends on success, on refusal and when its screen
        // has gone.
        QTRY_VERIFY(!nav.findChild<QDialog *>(QStringLiteral("connectingDialog")));
        if (outcome == QStringLiteral("connects")) {
            QTRY_COMPARE(matchScreens, 1);
            QCOMPARE(league, std::optional<QString>(QStringLiteral("seasoned")));
            QVERIFY(!nav.findChild<QDialog *>(QStringLiteral("connectErrorDialog")));
        } else if (outcome == QStringLiteral("refused")) {
            QDialog *error = nullptr;
            QTRY_VERIFY((error = nav.findChild<QDialog *>(QStringLiteral("connectErrorDialog"))));
            QCOMPARE(matchScreens, 0);
            QVERIFY(!error->findChild<QLabel *>(QStringLiteral("connectErrorMessage"))->text().isEmpty());
            // The dialog names the server it tried.
            QCOMPARE(error->findChild<QLabel *>(QStringLiteral("connectErrorHost"))->text(),
                     QStringLiteral("Server: 127.0.0.1:%1").arg(peer.port()));
        } else {
            // Something that must not happen cannot be polled for. The wait runs the event loop
            // for 200 ms, giving the late welcome time to open a match screen or an error dialog
            // if the menu still acted on it.
            QTest::qWait(200);
            QCOMPARE(matchScreens, 0);
            QVERIFY(!nav.findChild<QDialog *>(QStringLiteral("connectErrorDialog")));
            QCOMPARE(menu->onlineSession(), 1);
        }
    }

    // --connect: the multiplayer screen opens by itself on that server, and what it starts there
    // goes there too; the configured server is not asked.
    void connectOpensTheScreenOnThatServer()
    {
        // Both servers are up, so a connection to the wrong one would succeed and be recorded
        // instead of failing unseen.
        WsPeer configured;
        config::setGameServerHostOverride(configured.url());
        WsPeer chosen;
        Navigator nav;
        nav.resize(900, 700);
        auto *menu = new MainMenu(nullptr, MainMenu::defaultRoutes());
        nav.push(menu);
        // Called before the window is shown; the screen may come up later, which is why the test
        // polls for it.
        menu->openOnlineOn(chosen.url());
        nav.show();
        QTRY_VERIFY(qobject_cast<MultiplayerScreen *>(nav.top()));
        QVERIFY(chosen.waitForFrames(1));
        QCOMPARE(framesOf(chosen.received, "hello").size(), std::size_t(1));

        auto *screen = qobject_cast<MultiplayerScreen *>(nav.top());
        // value(0) gives a null pointer for an empty list where at(0) would assert, so missing
        // rows end in an ordinary failed check.
        QWidget *row = screen->findChildren<QWidget *>(QStringLiteral("leagueRow")).value(0);
        QVERIFY(row);
        QTest::mouseClick(row, Qt::LeftButton, {}, row->rect().center());
        QTRY_COMPARE(framesOf(chosen.received, "hello").size(), std::size_t(2));
        // Checked after the browser and the join have both reached the chosen server. Neither a
        // frame nor a bare connection may have gone to the configured one.
        QVERIFY(configured.received.isEmpty());
        QVERIFY(!configured.client());
    }

    // The configured server does not answer: the banner says so with its host name and no pool is
    // listed; "Retry" tries again and, once the server is there, the pools come back.
    void unreachableDefaultBanner()
    {
        quint16 port = 0;
        {
            WsPeer gone;
            port = gone.port();
        }
        // Given as host and port without a scheme; the banner is expected to show the same text.
        config::setGameServerHostOverride(QStringLiteral("127.0.0.1:%1").arg(port));
        Navigator nav;
        nav.resize(900, 700);
        auto *menu = new MainMenu(nullptr, MainMenu::defaultRoutes());
        nav.push(menu);
        nav.show();
        menu->findChild<QAbstractButton *>(QStringLiteral("onlineButton"))->click();
        auto *screen = qobject_cast<MultiplayerScreen *>(nav.top());
        QVERIFY(screen);
        // The banner exists from the start and is merely shown and hidden, so this one pointer
        // serves before and after the retry. The long limit below leaves time for the connection
        // attempt to fail.
        auto *banner = screen->findChild<QWidget *>(QStringLiteral("unreachableBanner"));
        QTRY_VERIFY_WITH_TIMEOUT(banner->isVisible(), 10000);
        QCOMPARE(banner->findChild<QLabel *>(QStringLiteral("bannerText"))->text(),
                 QStringLiteral("Can't reach 127.0.0.1:%1").arg(port));
        QVERIFY(!screen->findChild<QWidget *>(QStringLiteral("leaguePools"))->isVisible());
        for (const char *name : {"retryButton", "bannerHostButton", "bannerJoinButton"})
            QVERIFY2(banner->findChild<QAbstractButton *>(QString::fromLatin1(name))->isVisible(), name);

        // The server comes up on that port; "Retry" finds it.
        QWebSocketServer server(QStringLiteral("back"), QWebSocketServer::NonSecureMode);
        QVERIFY(server.listen(QHostAddress::LocalHost, port));
        banner->findChild<QAbstractButton *>(QStringLiteral("retryButton"))->click();
        QTRY_VERIFY_WITH_TIMEOUT(server.hasPendingConnections(), 5000);
        // This server sends no frame, so the connection alone must be enough to hide the banner
        // and bring the pools back.
        QTRY_VERIFY(!banner->isVisible());
        QVERIFY(screen->findChild<QWidget *>(QStringLiteral("leaguePools"))->isVisible());
        // No listing yet: no pool says anybody is playing.
        for (QLabel *count : screen->findChildren<QLabel *>(QStringLiteral("poolCount")))
            QVERIFY(count->text().isEmpty());
    }
};

QTEST_MAIN(TestOnlineEntry)
#include "test_online_entry.moc"
