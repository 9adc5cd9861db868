// A room through the game's own screens against the game server in this process on 127.0.0.1:
// the menu makes a room, the lobby screen marks the player ready and starts, the match goes on
// over the room's connection, the room is joined again after it, and leaving closes the lobby
// with the menu's word for it.

#include "app/storage/app_config.h"
#include "app/net/guest_id.h"
#include "app/net/lobby_client.h"
#include "app/net/net_game.h"
#include "app/storage/preferences.h"
#include "app/rooms/lobby_screen.h"
#include "app/home/main_menu.h"
#include "app/shell/navigator.h"
#include "server/game_server.h"

#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

using namespace tessalor;
using namespace std::chrono_literals;

namespace {

class MatchPage : public QWidget {
    Q_OBJECT
signals:
    void closed();
};

} // namespace

class TestLobbyE2e : public QObject {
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
    }
    void cleanupTestCase()
    {
        config::setGameServerHostOverride({});
        Preferences::setDefaultFilePath({});
    }

    void aRoomThroughTheScreens()
    {
        ServerConfig serverConfig;
        serverConfig.port = 0;
        serverConfig.match.game.timeLimit = 2.5;
        serverConfig.rooms.flushMs = 20;
        GameServer server(serverConfig);
        QVERIFY2(server.listen(), qPrintable(server.errorString()));
        config::setGameServerHostOverride(server.url());

        QPointer<MatchPage> matchPage;
        QPointer<NetGame> match;
        MainMenu::Routes routes = MainMenu::defaultRoutes();
        routes.netGame = [&](std::unique_ptr<NetGame> game, Account &, std::optional<QString> league, bool) {
            auto *page = new MatchPage;
            page->setProperty("league", league.value_or(QStringLiteral("none")));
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

        QCoro::connect(menu->online()._openLobby(server.url(), QStringLiteral("Ann")), menu, [] {});
        QTRY_VERIFY_WITH_TIMEOUT(qobject_cast<LobbyScreen *>(nav.top()), 8000);
        auto *lobby = qobject_cast<LobbyScreen *>(nav.top());
        QCOMPARE(lobby->findChild<QLabel *>(QStringLiteral("lobbyTitle"))->text(), QStringLiteral("Ann's room"));
        auto *ready = lobby->findChild<QPushButton *>(QStringLiteral("readyButton"));
        auto *start = lobby->findChild<QPushButton *>(QStringLiteral("startButton"));
        QCOMPARE(start->text(), QStringLiteral("Start anyway"));
        ready->click();
        QTRY_COMPARE_WITH_TIMEOUT(ready->text(), QStringLiteral("Ready"), 5000);
        QCOMPARE(start->text(), QStringLiteral("Start"));

        start->click();
        QTRY_VERIFY_WITH_TIMEOUT(matchPage, 10000);
        QCOMPARE(matchPage->property("league").toString(), QStringLiteral("none"));
        QVERIFY(match && match->snapshot());
        QVERIFY(match->myId());
        // The match speaks over the room's connection; its moves are the server's to answer.
        match->steer(0.5);
        QTRY_VERIFY_WITH_TIMEOUT(match && match->status() == NetStatus::gameOver, 10000);

        // Back in the room after the match; the match screen lets its match go as it closes.
        match->dispose();
        emit matchPage->closed();
        QTRY_VERIFY_WITH_TIMEOUT(nav.top() == lobby && !lobby->entered(), 8000);
        QTRY_COMPARE_WITH_TIMEOUT(start->text(), QStringLiteral("Start anyway"), 8000);

        // Leaving: the server's answer closes the lobby, and the menu says so.
        lobby->openLeaveDialog();
        auto *leave = nav.findChild<QPushButton *>(QStringLiteral("leaveRoomButton"));
        QVERIFY(leave);
        leave->click();
        QDialog *dialog = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((dialog = nav.findChild<QDialog *>(QStringLiteral("connectErrorDialog"))), 8000);
        QCOMPARE(nav.top(), menu);
        QCOMPARE(dialog->findChild<QLabel *>(QStringLiteral("connectErrorMessage"))->text(),
                 QStringLiteral("You left that room."));
    }
};

QTEST_MAIN(TestLobbyE2e)
#include "test_lobby_e2e.moc"
