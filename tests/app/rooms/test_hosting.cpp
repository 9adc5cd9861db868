// Hosting a game inside the game: the reference game server in this process on 127.0.0.1, the
// host's multiplayer screen showing the address and who is connected, a friend who joins by that
// address (with its check), a room made on it and a match played to its end; a friend finding
// the game on the network; and the game stopping when the host leaves the screen.

#include "app/net/browse_client.h"
#include "app/net/guest_id.h"
#include "app/net/lobby_client.h"
#include "app/net/net_game.h"
#include "app/storage/app_config.h"
#include "app/storage/preferences.h"
#include "app/home/main_menu.h"
#include "app/rooms/host_dialogs.h"
#include "app/rooms/hosted_game.h"
#include "app/rooms/lobby_screen.h"
#include "app/hud/hex_button.h"
#include "app/hud/screen_parts.h"
#include "app/net/lan_discovery.h"
#include "app/rooms/multiplayer_screen.h"
#include "app/shell/navigator.h"
#include "server/game_server.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUdpSocket>
#include <QWebSocket>
#include <QtTest>

using namespace tessalor;
using namespace std::chrono_literals;

namespace {

class MatchPage : public QWidget {
    Q_OBJECT
signals:
    void closed();
};

HostInterface loopback() { return HostInterface{QHostAddress(QHostAddress::LocalHost), {}}; }

} // namespace

class TestHosting : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

private slots:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        QVERIFY(m_dir.isValid());
        Preferences::setDefaultFilePath(m_dir.filePath(QStringLiteral("prefs.ini")));
        resetGuestCacheForTests();
        localGuestId();
        // The configured server is nobody: nothing here may reach it.
        config::setGameServerHostOverride(QStringLiteral("ws://127.0.0.1:1"));
    }
    void cleanupTestCase()
    {
        config::setGameServerHostOverride({});
        Preferences::setDefaultFilePath({});
    }

    // Only this computer unless the player picks a local-network address.
    void hostingStaysOnThisComputerByDefault()
    {
        const std::vector<HostInterface> all = hostInterfaces();
        QVERIFY(!all.empty());
        QVERIFY(all.front().address.isLoopback());
        for (std::size_t i = 1; i < all.size(); ++i)
            QVERIFY(all[i].network() && all[i].address.protocol() == QAbstractSocket::IPv4Protocol);
        HostDialog dialog({loopback(), HostInterface{QHostAddress(QStringLiteral("192.168.1.20")), QStringLiteral("eth0")}});
        QVERIFY(!dialog.choice().network());
        QCOMPARE(dialog.port(), HostedGame::kDefaultPort);
        dialog.choose(1);
        QVERIFY(dialog.choice().network());
        QCOMPARE(dialog.choice().label(), QStringLiteral("Local network · eth0 · 192.168.1.20"));
    }

    void hostedGameJoinedByAddressAndPlayedToOver()
    {
        QPointer<NetGame> match;
        QPointer<MatchPage> matchPage;
        MainMenu::Routes routes = MainMenu::defaultRoutes();
        routes.netGame = [&](std::unique_ptr<NetGame> game, Account &, std::optional<QString>, bool) {
            auto *page = new MatchPage;
            match = game.release();
            match->setParent(page);
            matchPage = page;
            return page;
        };
        Navigator nav;
        nav.resize(1000, 760);
        auto *menu = new MainMenu(nullptr, routes);
        nav.push(menu);
        nav.show();

        // The host's game, with short matches.
        ServerConfig config;
        config.match.game.timeLimit = 2.5;
        config.rooms.flushMs = 20;
        HostedGame hosted(loopback(), 0, config);
        QVERIFY2(hosted.start(), qPrintable(hosted.errorString()));
        QCoro::connect(menu->online()._showOnlineScreen(hosted.url(), &hosted), menu, [] {});
        MultiplayerScreen *screen = nullptr;
        QTRY_VERIFY((screen = qobject_cast<MultiplayerScreen *>(nav.top())));
        const QString address = screen->findChild<QLabel *>(QStringLiteral("hostAddress"))->text();
        QCOMPARE(address, QStringLiteral("127.0.0.1:%1").arg(hosted.port()));
        QVERIFY(!screen->findChild<QWidget *>(QStringLiteral("unreachableBanner"))->isVisible());

        // The host makes a room from the screen.
        screen->findChild<QAbstractButton *>(QStringLiteral("newRoomButton"))->click();
        QTRY_VERIFY_WITH_TIMEOUT(qobject_cast<LobbyScreen *>(nav.top()), 8000);
        auto *lobby = qobject_cast<LobbyScreen *>(nav.top());
        // Open to anybody who has the address.
        lobby->client()->setEntry("open");
        QTRY_COMPARE_WITH_TIMEOUT(lobby->client()->entry(), std::string("open"), 5000);

        // A friend types the address the host gave them; it answers, so Join is offered.
        JoinAddressDialog join(nullptr, 10ms, 3s);
        join.show();
        QTest::keyClicks(join.field()->edit(), address);
        QTRY_VERIFY_WITH_TIMEOUT(join.joinButton()->isEnabled(), 5000);
        QCOMPARE(join.url(), hosted.url());
        const std::optional<std::string> roomId = lobby->client()->roomId();
        QVERIFY(roomId);
        LobbyClient friendInRoom(QStringLiteral("Bo"), Json{{"guest", "friend-of-the-host"}}, "", join.url());
        const bool entered = QCoro::waitFor(friendInRoom.join(QString::fromStdString(*roomId)));
        QVERIFY2(entered, qPrintable(friendInRoom.error().value_or(QStringLiteral("no error"))));

        // The host sees who is connected.
        auto *people = screen->findChild<QLabel *>(QStringLiteral("hostPeople"));
        QTRY_VERIFY_WITH_TIMEOUT(people->text().contains(QStringLiteral("Bo")), 5000);
        QVERIFY2(people->text().contains(menu->onlineName()), qPrintable(people->text()));

        // The match, to its end.
        auto *start = lobby->findChild<QPushButton *>(QStringLiteral("startButton"));
        start->click();
        QTRY_VERIFY_WITH_TIMEOUT(matchPage, 10000);
        QVERIFY(match);
        QTRY_VERIFY_WITH_TIMEOUT(match && match->status() == NetStatus::gameOver, 10000);
        match->dispose();
        friendInRoom.dispose();
    }

    // A hosted game announces itself (here on a discovery port of the test's own, to 127.0.0.1): a
    // friend's multiplayer screen lists it "On this network" and a tap there reaches its server.
    // Leaving the hosted game's screen stops the server: its players' connections close, saying
    // the server is going away.
    void foundOnTheNetworkAndStoppedWhenTheHostLeaves()
    {
        quint16 discovery = 0;
        {
            QUdpSocket probe;
            QVERIFY(probe.bind(QHostAddress::LocalHost, 0));
            discovery = probe.localPort();
        }
        LanBrowser lan(QHostAddress(QHostAddress::LocalHost), discovery);
        QVERIFY(lan.start());

        Navigator nav;
        nav.resize(1000, 760);
        auto *menu = new MainMenu(nullptr, MainMenu::defaultRoutes());
        menu->online().setDiscoveryPort(discovery);
        nav.push(menu);
        nav.show();
        QCoro::connect(menu->online()._host(loopback(), 0), menu, [] {});
        QTRY_VERIFY(menu->online().hosted());
        QTRY_VERIFY(qobject_cast<MultiplayerScreen *>(nav.top()));
        const QString url = menu->online().hosted()->url();
        QVERIFY(url.startsWith(QLatin1String("ws://127.0.0.1:")));

        // The friend's screen.
        BrowseClient browse(QStringLiteral("Bo"), "", QStringLiteral("ws://127.0.0.1:1"));
        QString joined;
        MultiplayerScreen::Params params;
        params.playerName = QStringLiteral("Bo");
        params.browse = &browse;
        params.lan = &lan;
        params.onJoinServer = [&](const QString &server) { joined = server; };
        MultiplayerScreen friendScreen(params);
        friendScreen.resize(900, 700);
        friendScreen.show();
        QWidget *row = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((row = friendScreen.findChild<QWidget *>(QStringLiteral("lanRow"))), 5000);
        QCOMPARE(row->findChild<ElidedLabel *>(QStringLiteral("rowTitle"))->text(), menu->onlineName() + "'s game");
        QTest::mouseClick(row, Qt::LeftButton, {}, row->rect().center());
        QCOMPARE(joined, url);

        QWebSocket guest;
        QSignalSpy gone(&guest, &QWebSocket::disconnected);
        guest.open(QUrl(joined));
        QTRY_COMPARE(guest.state(), QAbstractSocket::ConnectedState);
        nav.back();
        QTRY_VERIFY(!menu->online().hosted());
        QTRY_COMPARE(gone.size(), 1);
        // Told why: the server went away.
        QCOMPARE(guest.closeCode(), QWebSocketProtocol::CloseCodeGoingAway);
        browse.dispose();
    }
};

QTEST_MAIN(TestHosting)
#include "test_hosting.moc"
