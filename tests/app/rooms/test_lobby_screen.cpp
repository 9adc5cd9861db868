// The lobby screen over a room client talking to a scripted game server on 127.0.0.1: what the
// head, a member, a member of a locked room and a guest may do; the settings editor's rows and
// what they send; the knocking page; and the main menu's way through a room into its match on
// the same connection and back into the room.

#include "app/storage/app_config.h"
#include "app/hud/screen_parts.h"
#include "app/net/guest_id.h"
#include "app/net/lobby_client.h"
#include "app/net/net_game.h"
#include "app/storage/preferences.h"
#include "app/rooms/lobby_screen.h"
#include "app/home/main_menu.h"
#include "app/shell/navigator.h"

#include "support/net_match.h"
#include "support/ws_peer.h"

#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSlider>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

using namespace tessalor;
using namespace std::chrono_literals;

namespace {

// Plays the server's side of a room by hand and checks what the lobby screen and the main menu
// make of it. The free functions build server frames and sort the recorded client frames; Room
// ties a client to a scripted peer, and tests put a screen over that client or let the menu open
// its own. A test sends a frame and reads widgets by object name, or works a control and reads the
// frame that arrives. The preferences path and the server address are shared by the whole process,
// so they are set and cleared around the tests.
Json person(const std::string &id, const std::string &name, bool verified = true, bool ready = false,
            bool present = true)
{
    return {{"id", id}, {"name", name}, {"verified", verified}, {"present", present}, {"ready", ready}, {"admin", false}};
}

// The three roles tested here come from `you` alone: "p1" is the head, "p2" a verified member,
// "p3" an unverified guest. The members, the single knock and the invite-only entry stay the same
// unless `extra` replaces them.
Json roomState(const std::string &you, bool locked, Json extra = Json::object())
{
    Json state = {{"t", "lobby"},
                  {"id", "r1"},
                  {"name", "Friday"},
                  {"started", false},
                  {"members", Json::array({person("p1", "Ann"), person("p2", "Bo"), person("p3", "Cy", false)})},
                  {"knocks", Json::array({Json{{"id", "k1"}, {"name", "Dee"}}})},
                  {"listed", false},
                  {"entry", "invite"},
                  {"persistent", false},
                  {"locked", locked},
                  {"you", you}};
    // update() replaces whole top-level values and does not merge below them. Passing {{"started",
    // true}} changes that one key, while passing "settings" or "members" has to bring the complete
    // value.
    state.update(extra);
    return state;
}

std::vector<Json> framesOf(const QStringList &frames, const std::string &type)
{
    std::vector<Json> out;
    for (const QString &f : frames) {
        // With exceptions turned off, a frame that is not JSON parses to a discarded value. The
        // is_object() test then drops it, and has to come first because value() throws on anything
        // but an object.
        Json j = Json::parse(f.toStdString(), nullptr, false);
        if (j.is_object() && j.value("t", "") == type)
            out.push_back(j);
    }
    return out;
}

// A room client in room r1 of a scripted server.
struct Room {
    Room()
    {
        LobbyClientOptions options;
        options.connectLimit = 3000ms;
        options.answerLimit = 3000ms;
        // Built in the body because it needs the address of the peer, which is already listening
        // by then.
        client = std::make_unique<LobbyClient>(QStringLiteral("Ann"), Json::object(), "", peer.url(), options);
    }
    bool enter(const Json &answer)
    {
        // The join has to be started but not awaited here. Its greeting must reach the peer before
        // there is anything to answer, and waiting for the task first would block the very line
        // that sends the answer.
        auto task = client->join(QStringLiteral("r1"));
        if (!peer.waitForFrames(1))
            return false;
        send(answer);
        // Runs the event loop until the join ends and passes on its result. A "knocked" error
        // counts as success too: knockingPage() requires true for it.
        return QCoro::waitFor(std::move(task));
    }
    void send(const Json &envelope) { peer.send(QString::fromStdString(envelope.dump())); }
    // Sends a frame and waits until the client has handled it.
    bool deliver(const Json &envelope)
    {
        QSignalSpy spy(client.get(), &LobbyClient::changed);
        send(envelope);
        // wait() runs the event loop, which the socket needs to receive anything. It returns at
        // the first changed() and gives false after 3 s without one, so use this only for frames
        // that make the client report a change.
        return spy.wait(3000);
    }
    // Declared before the client so that it is built first and destroyed last: the client takes
    // its address from it and is gone before the server closes.
    WsPeer peer;
    std::unique_ptr<LobbyClient> client;
};

// Keeps the menu's order, so comparing with the expected list checks the order of the entries as
// well as which ones are there.
QStringList menuEntries(LobbyScreen &screen)
{
    QStringList out;
    for (QAction *a : screen.roomMenu()->actions())
        out << a->text();
    return out;
}

class MatchPage : public QWidget {
    Q_OBJECT
signals:
    // Emitted by the test in place of a player closing the match screen; the menu answers it by
    // joining the room again.
    void closed();
};

} // namespace

class TestLobbyScreen : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    // Numbers the preference files. init() runs before each data row as well as each plain test,
    // so the five rows of enablement() use five different files.
    int m_file = 0;

private slots:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        QVERIFY(m_dir.isValid());
    }
    void init()
    {
        // A new file name for each run keeps settings written by one test, such as the elite bots
        // of newRoomSettings(), out of the next.
        Preferences::setDefaultFilePath(m_dir.filePath(QStringLiteral("prefs%1.ini").arg(++m_file)));
        resetGuestCacheForTests();
    }
    // Qt Test calls this after a failed check too, where the test function has already returned
    // early. Without it the next test could inherit the address of a peer that no longer exists.
    void cleanup() { config::setGameServerHostOverride({}); }
    void cleanupTestCase() { Preferences::setDefaultFilePath({}); }

    // Locking the room changes the rights of the member but not those of the head: p2 loses
    // "Rename room" and the settings controls, p1 keeps both. The last column counts remove
    // buttons over the whole screen, 2 for the head, 1 for the member and 0 for the guest.
    void enablement_data()
    {
        QTest::addColumn<QString>("you");
        QTest::addColumn<bool>("locked");
        QTest::addColumn<bool>("lockEnabled");
        QTest::addColumn<QString>("keepTip");
        QTest::addColumn<QStringList>("menu");
        QTest::addColumn<bool>("canEdit");
        QTest::addColumn<QString>("chatHint");
        QTest::addColumn<QString>("start");
        QTest::addColumn<int>("removable");

        const QString rename = QStringLiteral("Rename room"), leave = QStringLiteral("Leave room"),
                      close = QStringLiteral("Close room");
        QTest::newRow("head") << "p1" << false << true << "Gone shortly after the last person leaves"
                              << QStringList{rename, leave, close} << true << "Message" << "Start anyway" << 2;
        QTest::newRow("head, locked") << "p1" << true << true << "Gone shortly after the last person leaves"
                                      << QStringList{rename, leave, close} << true << "Message" << "Start anyway" << 2;
        QTest::newRow("member") << "p2" << false << false << "Only the room's founder can keep it"
                                << QStringList{rename, leave} << true << "Message" << "Waiting" << 1;
        QTest::newRow("member, locked") << "p2" << true << false << "Only the room's founder can keep it"
                                        << QStringList{leave} << false << "Message" << "Waiting" << 1;
        QTest::newRow("guest") << "p3" << false << false << "Sign in to keep a room" << QStringList{rename, leave}
                               << true << "Sign in to chat" << "Waiting" << 0;
    }
    void enablement()
    {
        QFETCH(QString, you);
        QFETCH(bool, locked);
        Room room;
        QVERIFY(room.enter(roomState(you.toStdString(), locked)));
        LobbyScreen screen(*room.client, {});
        screen.resize(900, 700);
        screen.show();

        QFETCH(bool, lockEnabled);
        QCOMPARE(screen.findChild<QAbstractButton *>(QStringLiteral("lockSwitch"))->isEnabled(), lockEnabled);
        // The switch shows the room's state to everybody, even where the line above finds it
        // disabled. In "member, locked" it is checked but cannot be used.
        QCOMPARE(screen.findChild<QAbstractButton *>(QStringLiteral("lockSwitch"))->isChecked(), locked);
        auto *keep = screen.findChild<QAbstractButton *>(QStringLiteral("keepSwitch"));
        QFETCH(QString, keepTip);
        QCOMPARE(keep->toolTip(), keepTip);
        QCOMPARE(keep->isEnabled(), you == QStringLiteral("p1"));
        QTEST(menuEntries(screen), "menu");

        QFETCH(bool, canEdit);
        QCOMPARE(screen.findChild<QComboBox *>(QStringLiteral("modeBox"))->isEnabled(), canEdit);
        QCOMPARE(screen.findChild<QSlider *>(QStringLiteral("mapSlider"))->isEnabled(), canEdit);
        QCOMPARE(screen.findChild<QWidget *>(QStringLiteral("botsStepper"))->findChild<QToolButton *>(QStringLiteral("plus"))->isEnabled(), canEdit);
        // isVisible() also needs every parent to be shown, which is why the screen is shown before
        // these checks. The line appears in one row only, "member, locked".
        QCOMPARE(screen.findChild<QWidget *>(QStringLiteral("lockedLine"))->isVisible(), !canEdit);

        auto *input = screen.findChild<QLineEdit *>(QStringLiteral("chatInput"));
        QTEST(input->placeholderText(), "chatHint");
        QCOMPARE(input->isEnabled(), you != QStringLiteral("p3"));
        // Everybody can mark themselves ready, guests included.
        QVERIFY(screen.findChild<QPushButton *>(QStringLiteral("readyButton"))->isEnabled());
        QTEST(screen.findChild<QPushButton *>(QStringLiteral("startButton"))->text(), "start");
        // The cast matters: QTEST compares with the column's exact type, which is int, while
        // size() returns qsizetype.
        QTEST(int(screen.findChildren<QToolButton *>(QStringLiteral("removeButton")).size()), "removable");
        // Nobody sees a remove button on their own row.
        for (QWidget *row : screen.findChildren<QWidget *>(QStringLiteral("memberRow")))
            if (row->property("memberId").toString() == you)
                QVERIFY(!row->findChild<QToolButton *>(QStringLiteral("removeButton")));
        // roomState() marks all three people present, and its one knock is enough for the badge,
        // which the guest sees as well.
        QCOMPARE(screen.findChild<QLabel *>(QStringLiteral("hereCount"))->text(), QStringLiteral("3 here"));
        QVERIFY(screen.findChild<QLabel *>(QStringLiteral("knockBadge"))->isVisible());
    }

    // Rows follow the mode; each control sends a copy of the settings with its one value changed.
    void settingsEditor()
    {
        Room room;
        QVERIFY(room.enter(roomState("p1", false)));
        LobbyScreen screen(*room.client, {});
        screen.resize(900, 800);
        screen.show();
        auto visible = [&](const char *slider) {
            // isVisibleTo() asks whether the slider would show if the screen did, so the answer
            // depends on the editor's own hiding of rows and not on the window's state.
            return screen.findChild<QSlider *>(QString::fromLatin1(slider))->isVisibleTo(&screen);
        };
        QVERIFY(!visible("lavaSlider") && !visible("holdSlider") && !visible("graceSlider"));
        // The screen asks for the online friends as it opens.
        QTRY_COMPARE(framesOf(room.peer.received, "browse").size(), std::size_t(1));

        auto *mode = screen.findChild<QComboBox *>(QStringLiteral("modeBox"));
        QCOMPARE(mode->itemText(2), QStringLiteral("capture the flag"));
        // Taken after the "browse" frame has arrived, because a late one would be counted as a
        // settings frame. With just the greeting and "browse" received, this is 2, and the waits
        // below are for 3, 4 and 5 frames.
        const qsizetype before = room.peer.received.size();
        mode->setCurrentIndex(int(GameMode::floorIsLava));
        // setCurrentIndex() does not emit activated(), which Qt keeps for choices made by the
        // user, so the test emits it. The index doubles as the GameMode value.
        emit mode->activated(int(GameMode::floorIsLava));
        // Checked before the event loop runs again, so the row has to appear at the choice itself
        // and not at an answer from the server.
        QVERIFY(visible("lavaSlider") && !visible("holdSlider"));
        QVERIFY(room.peer.waitForFrames(before + 1));
        Json sent = Json::parse(room.peer.received.last().toStdString());
        QCOMPARE(sent["settings"]["mode"].get<std::string>(), std::string("floorIsLava"));
        QCOMPARE(sent["settings"]["bots"], room.client->settings().bots);

        auto *plus = screen.findChild<QWidget *>(QStringLiteral("botsStepper"))->findChild<QToolButton *>(QStringLiteral("plus"));
        // Read before the click, so that the comparison below is with the number from before the
        // change.
        const std::int64_t bots = room.client->settings().bots;
        plus->click();
        QVERIFY(room.peer.waitForFrames(before + 2));
        sent = Json::parse(room.peer.received.last().toStdString());
        QCOMPARE(sent["settings"]["bots"].get<std::int64_t>(), bots + 1);
        // The peer has not confirmed the mode, yet the second frame still carries it. Edits build
        // on one another on the client's side; starting from the last server state would undo the
        // first change.
        QCOMPARE(sent["settings"]["mode"].get<std::string>(), std::string("floorIsLava"));

        // The server's word wins: king of the hill shows hold and grace.
        Json settings = room.client->settings().toJson();
        // Starts from the client's full settings and changes two values, since roomState()
        // replaces "settings" as a whole.
        settings["mode"] = "kingOfHill";
        settings["bots"] = 9;
        QVERIFY(room.deliver(roomState("p1", false, {{"settings", settings}})));
        QVERIFY(!visible("lavaSlider") && visible("holdSlider") && visible("graceSlider"));
        QVERIFY(!plus->isEnabled()); // 9 is the most bots
        QCOMPARE(mode->currentIndex(), int(GameMode::kingOfHill));

        // "anyone" lists the room, which also opens an invite-only room to knocks.
        auto *anyone = screen.findChild<QWidget *>(QStringLiteral("visibleSegments"))->findChildren<QToolButton *>().at(1);
        anyone->click();
        QVERIFY(room.peer.waitForFrames(before + 3));
        // The comparison is exact: this control sends its two keys alone, unlike the editor's
        // controls, which send the other settings along. The room's entry was "invite", so it
        // moves to "knock".
        QCOMPARE(Json::parse(room.peer.received.last().toStdString())["settings"],
                 Json({{"listed", true}, {"entry", "knock"}}));
    }

    void knockingPage()
    {
        Room room;
        // The server's answer is an error frame, but the client stays usable and waits, which lets
        // the same client and screen receive the room state further down.
        QVERIFY(room.enter(Json{{"t", "error"}, {"msg", "knocked"}}));
        LobbyScreen screen(*room.client, {});
        screen.resize(600, 500);
        screen.show();
        QVERIFY(screen.findChild<QWidget *>(QStringLiteral("knockPage"))->isVisible());
        QVERIFY(!screen.findChild<QWidget *>(QStringLiteral("lobbyBottomBar"))->isVisible());
        QVERIFY(!screen.findChild<QWidget *>(QStringLiteral("lockSwitch"))->isVisible());
        QVERIFY(!screen.findChild<QWidget *>(QStringLiteral("roomMenuButton"))->isVisible());
        // Let in: the room state clears the knocking page.
        QVERIFY(room.deliver(roomState("p2", false)));
        QVERIFY(screen.findChild<QWidget *>(QStringLiteral("roomPage"))->isVisible());
        QVERIFY(screen.findChild<QWidget *>(QStringLiteral("lobbyBottomBar"))->isVisible());
    }

    // Through the menu: a room's start hands its connection to the match, which goes on without a
    // second "hello"; after the match the room is joined again on a new connection.
    void matchOnTheRoomsConnection()
    {
        WsPeer peer;
        config::setGameServerHostOverride(peer.url());
        int matchScreens = 0;
        // Starts with a value the route would not pass here, so that finding nullopt later proves
        // the route was called and wrote it.
        std::optional<QString> league = QStringLiteral("unset");
        QPointer<MatchPage> matchPage;
        NetGame *match = nullptr;
        MainMenu::Routes routes = MainMenu::defaultRoutes();
        routes.netGame = [&](std::unique_ptr<NetGame> game, Account &, std::optional<QString> l, bool) {
            ++matchScreens;
            league = l;
            auto *page = new MatchPage;
            match = game.release();
            // The page takes over the match released from the unique_ptr, so the raw pointer is
            // good for as long as the page lives.
            match->setParent(page);
            matchPage = page;
            return page;
        };
        Navigator nav;
        nav.resize(900, 700);
        auto *menu = new MainMenu(nullptr, routes);
        nav.push(menu);
        nav.show();

        // The third argument names a room to join; newRoomSettings() leaves it out and gets a new
        // room. The callback is empty because the test follows the result through the navigator
        // and the peer.
        QCoro::connect(menu->online()._openLobby(peer.url(), QStringLiteral("Ann"), QStringLiteral("r1")), menu, [] {});
        QVERIFY(peer.waitForFrames(1));
        // Kept only to be compared: the same pointer after the start means the connection was
        // handed on, a different one after the match means a new connection.
        QWebSocket *first = peer.client();
        peer.send(QString::fromStdString(roomState("p1", false).dump()));
        QTRY_VERIFY(qobject_cast<LobbyScreen *>(nav.top()));
        auto *lobby = qobject_cast<LobbyScreen *>(nav.top());

        // The start, then the match's own welcome on the same connection.
        peer.send(QString::fromStdString(roomState("p1", false, {{"started", true}}).dump()));
        QTRY_VERIFY(lobby->entered());
        // The key "me" appears both in the snapshot and as "you" in the welcome. The snapshot
        // travels as base64 because the frame is JSON text.
        netmatch::PlayerSpec me{.key = "me", .id = 1, .name = "Ann", .pos = netmatch::centre(3, 3)};
        peer.send(QString::fromStdString(Json{{"t", "welcome"}, {"you", "me"}, {"tickHz", 20}, {"tick", 1},
                                              {"full", netmatch::b64(netmatch::snapshotBytes({{me}}))}}
                                             .dump()));
        QTRY_COMPARE(matchScreens, 1);
        QCOMPARE(league, std::nullopt); // room matches are not recorded
        QCOMPARE(peer.client(), first);
        QCOMPARE(framesOf(peer.received, "hello").size(), std::size_t(1));
        QCOMPARE(match->myId(), std::optional<std::string>("me"));
        // The match speaks on the room's connection.
        match->stop();
        QTRY_VERIFY(!framesOf(peer.received, "input").empty());

        // After the match the room is joined again, on a new connection.
        emit matchPage->closed();
        QTRY_COMPARE(framesOf(peer.received, "hello").size(), std::size_t(2));
        QVERIFY(peer.client() != first);
        QCOMPARE(framesOf(peer.received, "hello").back()["params"]["lobby"].get<std::string>(), std::string("r1"));
        peer.send(QString::fromStdString(roomState("p1", false).dump()));
        // entered() turns true when the start arrives and goes back to false once the rejoined
        // room has answered. The next line shows that the same lobby screen is used again, not a
        // new one.
        QTRY_VERIFY(!lobby->entered());
        QCOMPARE(nav.top(), lobby);

        // Leaving: the server's answer closes the lobby and the menu says why.
        peer.send(QString::fromStdString(Json{{"t", "error"}, {"msg", "left"}}.dump()));
        QDialog *dialog = nullptr;
        // The search is repeated on each try, so the pointer is set by the time the check passes.
        QTRY_VERIFY((dialog = nav.findChild<QDialog *>(QStringLiteral("connectErrorDialog"))));
        QCOMPARE(nav.top(), menu);
        QCOMPARE(dialog->findChild<QLabel *>(QStringLiteral("connectErrorMessage"))->text(),
                 QStringLiteral("You left that room."));
    }

    // A new room takes the menu's skill, map size and bots, and the player's name.
    void newRoomSettings()
    {
        // Written before the menu is built, so the values are in place whenever it reads them.
        // They come out as "elite" to HexBotSkill::elite, 2 to HexMapSize::large and 4 to four
        // bots; conquest and 8 players are not set here and are the defaults.
        Preferences prefs;
        prefs.setString(QStringLiteral("bot_difficulty"), QStringLiteral("elite"));
        prefs.setInt(QStringLiteral("map_size"), 2);
        prefs.setInt(QStringLiteral("bots"), 4);
        WsPeer peer;
        // Declared after the peer, so it is destroyed first. The peer sends no answer, and the
        // test ends with the room still being asked for.
        MainMenu menu(nullptr, MainMenu::defaultRoutes());
        QCoro::connect(menu.online()._openLobby(peer.url(), QStringLiteral("Ann")), &menu, [] {});
        QVERIFY(peer.waitForFrames(1));
        const Json params = Json::parse(peer.received.first().toStdString())["params"];
        QCOMPARE(params["lobby_name"].get<std::string>(), std::string("Ann's room"));
        QVERIFY(params["lobby_create"].get<bool>());
        const HexSettings s = HexSettings::fromJson(params["settings"]);
        QCOMPARE(s.mode, GameMode::conquest);
        QCOMPARE(s.botSkill, HexBotSkill::elite);
        QCOMPARE(s.mapSize, HexMapSize::large);
        QCOMPARE(s.bots, 4);
        QCOMPARE(s.maxPlayers, 8);
        QCOMPARE(params["boost_inventory"].get<bool>(), menu.boostInventory());
    }
};

QTEST_MAIN(TestLobbyScreen)
#include "test_lobby_screen.moc"
