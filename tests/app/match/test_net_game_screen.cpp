// The online match screen, driven by a NetGame on a fake transport whose frames the test steps by
// hand, and an account signed in against the scripted account server on 127.0.0.1.
#include "app/hud/dialog_overlay.h"
#include "app/hud/dialog_title.h"
#include "app/hud/game_over_overlay.h"
#include "app/hud/hex_button.h"
#include "app/hud/hud_minimap.h"
#include "app/hud/players_table.h"
#include "app/hud/hud_buttons.h"
#include "app/hud/leave_dialog.h"
#include "app/net/corvalen.h"
#include "app/net/net_game.h"
#include "app/storage/preferences.h"
#include "app/hud/direction_pad.h"
#include "app/match/net_game_screen.h"
#include "app/match/player_card.h"

#include "app/net/test_account_server.h"
#include "support/fake_transport.h"
#include "support/manual_frame_clock.h"

#include <QAbstractButton>
#include <QPushButton>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QtTest>

#include <numbers>

using namespace tessalor;
using testing::run;
using testing::ScriptedServer;

namespace {

// Passed to each Account that signedOut() builds, and so to those from signedIn() as well.
constexpr std::chrono::milliseconds kShortLimit{2000};

// One scripted player. The tests fill it by position, as in {"h1", 2, "Bo", 5, 3}, so the order of
// the fields is part of its use: swapping two numeric ones would still compile and quietly change
// the matches. Values left off the end mean no land, no kills and not a bot.
struct P {
    std::string key;
    std::int64_t id = 0;
    std::string name;
    double pct = 0;
    std::int64_t kills = 0;
    bool bot = false;
};

// Writes one player as the match server would. Everyone stands at 100,100 with heading 0. The
// fixed 1, 3 and 2 under "ma", "mw" and "ba" are what connectingAndErrorTexts() later reads back
// as "1/3" on the mine button and 2 stored boosts, so changing them here breaks that test.
Json playerJson(const P &p, std::int64_t color)
{
    return {{"id", p.id}, {"c", color},  {"n", p.name},     {"x", 100.0}, {"y", 100.0}, {"a", 0.0},
            {"b", 0.0},   {"pct", p.pct}, {"al", true},     {"el", false}, {"k", p.kills}, {"tl", Json::array()},
            {"bot", p.bot}, {"ma", 1},    {"mw", 3},        {"ba", 2}};
}

// Builds a whole snapshot of a 20 by 16 board without cells, pills, lava or mines. Colours are
// numbered by place in the list, from 0. Keys must differ: a second player with the same key would
// replace the first in the object and leave one row fewer than the test counts on.
QByteArray snapshotBytes(const std::vector<P> &players, std::int64_t killTarget = 0)
{
    Json ps = Json::object();
    std::int64_t c = 0;
    for (const auto &p : players)
        ps[p.key] = playerJson(p, c++);
    Json j = {{"players", ps},         {"cols", 20},        {"rows", 16},         {"hex", 18},
              {"cells", Json::array()}, {"kf", true},        {"pills", Json::array()}, {"lava", Json::array()},
              {"mines", Json::array()}, {"over", false}};
    // The target is left out altogether unless it is positive, so a match without one has no "nkt"
    // entry at all, which is the case nomadRowsByKills() compares against.
    if (killTarget > 0)
        j["nkt"] = killTarget;
    return QByteArray::fromStdString(j.dump());
}

// One screen over a match joined on a fake transport.
struct Fixture {
    // Connects a NetGame by hand and puts a screen around it. The order matters: connect() is
    // started, the welcome is fed in, and only then is the task waited for, since nothing else
    // would ever answer it. The welcome says "you" are "me", so a player list passed in should
    // hold that key.
    Fixture(Account *account, std::optional<QString> league, std::vector<P> players = {{"me", 1, "Ann", 10}},
            std::string moduleId = "", bool pad = false)
    {
        // This local t hides the member t of the same name, which is the time that frame()
        // advances. The raw pointers are taken before the moves below, because ownership goes on
        // through the options to the game and then the screen. They must not be used once the
        // screen is gone.
        auto t = std::make_unique<FakeTransport>();
        transport = t.get();
        auto c = std::make_unique<ManualFrameClock>();
        clock = c.get();
        NetGameOptions options;
        options.adopted = std::move(t);
        options.clock = std::move(c);
        auto game = std::make_unique<NetGame>(Json::object(), std::move(moduleId), "", "", std::move(options));
        auto task = game->connect();
        transport->receive(QString::fromStdString(
            Json{{"t", "welcome"}, {"you", "me"}, {"tickHz", 20}, {"tick", 1},
                 {"full", snapshotBytes(players).toBase64().toStdString()}}
                .dump()));
        QCoreApplication::processEvents();
        // qFatal rather than QVERIFY: a failed QVERIFY would merely return from the constructor,
        // and the test would carry on with a null screen.
        if (!QCoro::waitFor(std::move(task)))
            qFatal("the scripted match did not start");
        NetGameScreenHooks hooks;
        // The hook keeps this, so a Fixture has to stay where it was built. Records gather here
        // instead of going to any account, which lets statsRecordedOnce() count them.
        hooks.recordResult = [this](const NetMatchRecord &r) { records.push_back(r); };
        screen = std::make_unique<NetGameScreen>(std::move(game), account, std::move(league), pad, nullptr, hooks);
        // Tests work out positions from this size: the centre is 500,350, and the minimap's frame
        // reaches 500 to each side and 350 up and down. The first frame below is stepped so that a
        // test starts with a screen that has been updated once.
        screen->resize(1000, 700);
        screen->show();
        frame();
    }
    // Hands one server message to the match and runs the pending events, so its handling is done
    // on return. What the screen refreshes per frame still needs a frame() afterwards, as the chat
    // and end card tests do.
    void deliver(const Json &envelope)
    {
        transport->receive(QString::fromStdString(envelope.dump()));
        QCoreApplication::processEvents();
    }
    // Moves time on by a sixtieth of a second and fires one frame. Time stands still between
    // calls, so a test decides exactly how many frames pass.
    void frame()
    {
        t += 1.0 / 60;
        clock->frameAt(t);
    }
    // The inputs sent for one action.
    int inputs(HexAction action) const
    {
        int n = 0;
        for (const Json &j : sent("input")) {
            // An input travels as base64 inside a JSON envelope, so both layers are undone before
            // the action can be compared. A payload the codec rejects counts as no input instead
            // of failing the test.
            const auto input = kHexInputCodec.decode(QByteArray::fromBase64(QByteArray::fromStdString(j.value("payload", ""))));
            n += input && input->action == action ? 1 : 0;
        }
        return n;
    }
    // Picks the messages of one type out of everything sent since the match began. Nothing is
    // removed by reading, so counts add up: a test that saw one chat and expects no further one
    // compares with 1 again, not with 0.
    std::vector<Json> sent(const std::string &type) const
    {
        std::vector<Json> out;
        for (const auto &text : transport->sent) {
            const Json j = Json::parse(text.toStdString());
            if (j.value("t", "") == type)
                out.push_back(j);
        }
        return out;
    }

    FakeTransport *transport = nullptr;
    ManualFrameClock *clock = nullptr;
    std::unique_ptr<NetGameScreen> screen;
    std::vector<NetMatchRecord> records;
    double t = 0;
};

// Makes a field in which each bot holds more land than any human, for the small numbers used here.
// With 3 humans and 12 bots, the bots hold 30 down to 19 percent and the humans 1, 2 and 3. The
// first human is "me" and has the least. Bot keys start with "b" and human keys do not, which
// playersTable() uses to tell the rows apart.
std::vector<P> crowd(int humans, int bots)
{
    std::vector<P> out;
    // Bots first in the snapshot and with more land, so the order really is by standing.
    for (int i = 0; i < bots; ++i)
        out.push_back({"b" + std::to_string(i), 100 + i, "Bot" + std::to_string(i), 30.0 - i, 0, true});
    for (int i = 0; i < humans; ++i)
        out.push_back({i == 0 ? "me" : "h" + std::to_string(i), 1 + i, "H" + std::to_string(i), 1.0 + i, 0, false});
    return out;
}

// Sends the players through the real snapshot decoder, so the table tests read the same format as
// a running match. It uses qFatal because QVERIFY returns without a value and cannot be used in a
// function that has to return one.
HexSnapshotView view(const std::vector<P> &players, std::int64_t killTarget = 0)
{
    auto s = decodeHexSnapshot(snapshotBytes(players, killTarget));
    if (!s)
        qFatal("bad test snapshot");
    return *s;
}

// Remembers where the screen put the board's origin.
struct OffsetDrawer : NetBoardDrawer {
    // Empty until the board has been painted at least once, so a test can tell "never painted"
    // from an origin of 0,0.
    std::optional<QPointF> offset;
    void paintBoard(QPainter &, const NetGame &, QPointF at, QSizeF) override { offset = at; }
    void paintMiniMap(QPainter &, const NetGame &, QSizeF, QRectF) override {}
};

} // namespace

// Qt Test runs each private slot as a test and feeds it the rows of the slot with the same name
// plus _data. The two sign-in helpers sit under plain private so that they are not taken for
// tests.
class TestNetGameScreen : public QObject {
    Q_OBJECT

private slots:
    void chatLeavesThePadAndButtonsFree_data();
    void chatLeavesThePadAndButtonsFree();
    void outOfTheMatchHasAWayBack_data();
    void outOfTheMatchHasAWayBack();
    void init();
    void cleanup();
    void playersTable_data();
    void playersTable();
    void nomadRowsByKills();
    void steeringKeysHoldAndRelease();
    void heldActionKeySendsOnce_data();
    void heldActionKeySendsOnce();
    void pressAfterALostReleaseSteers_data();
    void pressAfterALostReleaseSteers();
    void miniMapFollowsTheMarker();
    void chatEnterSendsWTypesEscapeCloses();
    void guestSeesSignInToTypeAndSendsPresets();
    void statsRecordedOnce_data();
    void statsRecordedOnce();
    void endMessages_data();
    void endMessages();
    void wonRoomMatchShowsTheGeneralVictory();
    void connectingAndErrorTexts();
    void boardLandsOnWholePixels();
    void leaveOverlay_data();
    void leaveOverlay();
    void playerCardInsideTheWindow();
    void keysLetGoBehindAnOverlay_data();
    void keysLetGoBehindAnOverlay();

private:
    std::unique_ptr<Account> signedIn();
    std::unique_ptr<Account> signedOut();

    // Holds the preferences file named below, so that path is good only while this directory
    // exists.
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_prefsFile;
    std::unique_ptr<ScriptedServer> m_server;
};

// Runs before every test and again before every data row, so no row sees the preferences or
// scripted replies of another. The default preferences path is pointed into the temporary
// directory before any account or screen is made, which keeps the tests off the user's own
// settings.
void TestNetGameScreen::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_prefsFile = m_dir->filePath(QStringLiteral("tessalor.ini"));
    Preferences::setDefaultFilePath(m_prefsFile);
    m_server = std::make_unique<ScriptedServer>();
}

// Runs after each row, also after a failed one. By then the test function has returned, so its
// account and screen, being locals, are destroyed before the server and the directory go.
void TestNetGameScreen::cleanup()
{
    m_server.reset();
    m_dir.reset();
}

// An account that has made no login. It takes the address of the current server, so it can only be
// built after init().
std::unique_ptr<Account> TestNetGameScreen::signedOut()
{
    return std::make_unique<Account>(m_server->apiRoot(), kShortLimit, m_prefsFile);
}

// Scripts all three replies before the login starts: the token with its record, the user, and a
// list holding the display name. Their order is the order in which they are to be handed out, so a
// change to the requests that login() makes needs a matching change here.
std::unique_ptr<Account> TestNetGameScreen::signedIn()
{
    auto account = signedOut();
    m_server->script(200, R"({"token":"tok","record":{"id":"u1","email":"ann@example.org"}})");
    m_server->script(200, R"({"id":"u1","email":"ann@example.org","role":"user"})");
    m_server->script(200, R"({"items":[{"id":"p1","display_name":"Ann"}]})");
    const auto out = run(account->login(QStringLiteral("ann@example.org"), QStringLiteral("pw")));
    // Checks the account's own state besides the outcome of the call. A failure stops the whole
    // run, since tests that need a signed-in user would otherwise fail later for reasons that look
    // unrelated.
    if (!out.finished || out.error || out.otherFailure || !account->signedIn())
        qFatal("signing in against the scripted server failed");
    return account;
}

void TestNetGameScreen::playersTable_data()
{
    QTest::addColumn<int>("humans");
    QTest::addColumn<int>("bots");
    QTest::addColumn<int>("humanRows");
    QTest::addColumn<int>("botRows");
    QTest::addColumn<QString>("more");
    // The table aims at ten rows and humans come first in the claim to them. Here 3 humans leave
    // room for 7 of the 12 bots, and 5 go into the text. In the next row 11 humans all stay, past
    // ten, and no bot is shown. In the last, 7 players fit and there is no text.
    QTest::newRow("3 humans, 12 bots") << 3 << 12 << 3 << 7 << "+5 more bots";
    QTest::newRow("11 humans, 4 bots") << 11 << 4 << 11 << 0 << "+4 more bots";
    QTest::newRow("2 humans, 5 bots") << 2 << 5 << 2 << 5 << "";
}

void TestNetGameScreen::playersTable()
{
    QFETCH(int, humans);
    QFETCH(int, bots);
    QFETCH(int, humanRows);
    QFETCH(int, botRows);
    QFETCH(QString, more);
    const auto players = crowd(humans, bots);
    const PlayersTable table = netPlayersTable(view(players), std::string("me"));
    int h = 0, b = 0;
    // Higher than any percentage, so the first row passes. Later rows may equal the one before but
    // not exceed it.
    double last = 1e9;
    for (const auto &row : table.rows) {
        const bool bot = row.key[0] == 'b';
        (bot ? b : h)++;
        const double pct = row.figure.chopped(1).toDouble();
        QVERIFY2(pct <= last, "rows are ordered by land");
        last = pct;
        // Only other humans can be tapped: a bot has no card to open, and neither does the
        // player's own row.
        QCOMPARE(row.tappable, !bot && row.key != "me");
        QCOMPARE(row.own, row.key == "me");
    }
    QCOMPARE(h, humanRows);
    QCOMPARE(b, botRows);
    QCOMPARE(table.moreBotsText(), more);
    if (botRows > 0) // the best bots are the ones shown
        QVERIFY(std::any_of(table.rows.begin(), table.rows.end(), [](const auto &r) { return r.key == "b0"; }));

    // The screen shows the same table.
    auto account = signedOut();
    Fixture f(account.get(), std::nullopt, players);
    QCOMPARE(f.screen->playersPanel()->table(), table);
}

void TestNetGameScreen::nomadRowsByKills()
{
    const std::vector<P> players{{"me", 1, "Ann", 40, 1}, {"h1", 2, "Bo", 5, 3}, {"b0", 3, "Bot", 50, 2, true}};
    // With a target of 10 the order follows kills, 3, 2, 1, which gives h1, b0, me. Land would
    // give b0, me, h1 with 50, 40 and 5, so the two orders cannot be confused. The kills are
    // already in the main figure here, and the separate kills text stays empty.
    const PlayersTable table = netPlayersTable(view(players, 10), std::string("me"));
    QCOMPARE(table.rows.size(), 3u);
    QCOMPARE(table.rows[0].key, std::string("h1"));
    QCOMPARE(table.rows[0].figure, QStringLiteral("☠3/10"));
    QCOMPARE(table.rows[1].figure, QStringLiteral("☠2/10"));
    QCOMPARE(table.rows[2].key, std::string("me"));
    QVERIFY(table.rows[0].kills.isEmpty());
    // Without a kill target, kills are a separate red figure after the land.
    const PlayersTable land = netPlayersTable(view(players), std::string("me"));
    QCOMPARE(land.rows[0].figure, QStringLiteral("50.0%"));
    QCOMPARE(land.rows[0].kills, QStringLiteral("☠2"));
}

// Headings are in radians with y pointing down the screen, so 5π/3 is up and to the right, 4π/3 up
// and to the left, and π/3 down and to the right. The key pressed last sets the heading, while
// letting go of a held steering key stops the marker even if another is still down.
void TestNetGameScreen::steeringKeysHoldAndRelease()
{
    auto account = signedOut();
    Fixture f(account.get(), std::nullopt);
    NetGame &g = f.screen->game();
    QTest::keyPress(f.screen.get(), Qt::Key_D);
    QVERIFY(g.moving());
    QCOMPARE(g.heading(), 0.0);
    QTest::keyRelease(f.screen.get(), Qt::Key_D);
    QVERIFY(!g.moving());

    QTest::keyPress(f.screen.get(), Qt::Key_D);
    QTest::keyPress(f.screen.get(), Qt::Key_A);
    QCOMPARE(g.heading(), std::numbers::pi);
    QVERIFY(g.moving());
    QTest::keyRelease(f.screen.get(), Qt::Key_D); // releasing either key stops
    QVERIFY(!g.moving());

    QTest::keyPress(f.screen.get(), Qt::Key_W);
    QCOMPARE(g.heading(), 5 * std::numbers::pi / 3);
    QTest::keyPress(f.screen.get(), Qt::Key_Q);
    QCOMPARE(g.heading(), 4 * std::numbers::pi / 3);
    QTest::keyPress(f.screen.get(), Qt::Key_E);
    QCOMPARE(g.heading(), std::numbers::pi / 3);

    // A click without moving sets a heading and the marker keeps going after the release.
    QTest::keyRelease(f.screen.get(), Qt::Key_E);
    QVERIFY(!g.moving());
    // The point lies 200 pixels straight above the centre at 500,350. An offset of 0,-200 gives
    // -π/2, the same direction as 3π/2 but in the range that an arctangent returns.
    QTest::mouseClick(f.screen.get(), Qt::LeftButton, {}, QPoint(500, 150));
    QVERIFY(g.moving());
    QCOMPARE(g.heading(), -std::numbers::pi / 2);
}

void TestNetGameScreen::heldActionKeySendsOnce_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("action");
    QTest::newRow("1 lays a mine") << int(Qt::Key_1) << int(HexAction::placeMine);
    QTest::newRow("2 fires a boost") << int(Qt::Key_2) << int(HexAction::useBoost);
}

// A held key repeats; the action goes out once per press, not once per repeat.
void TestNetGameScreen::heldActionKeySendsOnce()
{
    QFETCH(int, key);
    QFETCH(int, action);
    auto account = signedOut();
    Fixture f(account.get(), std::nullopt);
    // The event is built by hand because QTest::keyPress() has no way to set the auto-repeat flag,
    // the last argument here.
    const auto press = [&](bool repeat) {
        QKeyEvent e(QEvent::KeyPress, key, Qt::NoModifier, QString(), repeat);
        QApplication::sendEvent(f.screen.get(), &e);
    };
    press(false);
    for (int i = 0; i < 10; ++i)
        press(true);
    // One press and ten repeats must leave a single input. The count runs on over the whole match,
    // so the second press further down makes it 2.
    QCOMPARE(f.inputs(HexAction(action)), 1);
    QTest::keyRelease(f.screen.get(), Qt::Key(key));
    press(false); // a new press is a new action
    QCOMPARE(f.inputs(HexAction(action)), 2);
}

void TestNetGameScreen::pressAfterALostReleaseSteers_data()
{
    QTest::addColumn<bool>("dragged");
    QTest::newRow("lost after a click") << false;
    QTest::newRow("lost after a drag") << true;
}

// The button went up where the screen never heard it (over another window, say): the next press
// is a press of its own and steers, and its release is followed as usual.
void TestNetGameScreen::pressAfterALostReleaseSteers()
{
    QFETCH(bool, dragged);
    auto account = signedOut();
    Fixture f(account.get(), std::nullopt);
    NetGame &g = f.screen->game();
    const QPoint centre(500, 350);
    QTest::mousePress(f.screen.get(), Qt::LeftButton, {}, centre + QPoint(200, 0));
    // The move makes the first press a drag, the other state that a lost release can leave behind.
    // Both rows must then accept the next press in the same way.
    if (dragged)
        QTest::mouseMove(f.screen.get(), centre + QPoint(200, 100));
    QVERIFY(g.moving());
    // No release. The next press, left of the marker, steers west.
    QTest::mousePress(f.screen.get(), Qt::LeftButton, {}, centre - QPoint(200, 0));
    QVERIFY(g.moving());
    QCOMPARE(g.heading(), std::numbers::pi);
    // A drag from there and its release stop, as any drag does.
    QTest::mouseMove(f.screen.get(), centre + QPoint(-200, -100));
    QTest::mouseRelease(f.screen.get(), Qt::LeftButton, {}, centre + QPoint(-200, -100));
    QVERIFY(!g.moving());
}

// The minimap is drawn again as the match moves, framing the window around the own marker.
void TestNetGameScreen::miniMapFollowsTheMarker()
{
    auto account = signedOut();
    Fixture f(account.get(), std::nullopt);
    HudMiniMap *map = f.screen->miniMap();
    const int before = map->drawings();
    f.frame();
    QVERIFY(map->drawings() > before);
    const auto pos = f.screen->game().predictedPos();
    QVERIFY(pos);
    // The frame is the window's size in board units, centred on the marker. For a marker at
    // 100,100 it starts at -400,-250, so it may well reach past the board's edge.
    QCOMPARE(map->viewport(), QRectF(pos->x - 500, pos->y - 350, 1000, 700));
}

void TestNetGameScreen::chatEnterSendsWTypesEscapeCloses()
{
    auto account = signedIn();
    Fixture f(account.get(), std::nullopt);
    NetGame &g = f.screen->game();
    QTest::keyClick(f.screen.get(), Qt::Key_Return);
    QVERIFY(g.chatting());
    QVERIFY(f.screen->chatPanel()->isVisible());
    QVERIFY(f.screen->chatField()->isEnabled());
    QCOMPARE(f.screen->chatField()->placeholderText(), QStringLiteral("Say something"));

    // Kept so the test can show that W, which would otherwise turn the marker to 5π/3, changed
    // neither the heading nor the movement.
    const double heading = g.heading();
    QTest::keyClick(f.screen.get(), Qt::Key_W); // at the board: ignored while chatting
    QTest::keyClicks(f.screen->chatField(), QStringLiteral("w"));
    // One "w", not two: the key sent to the board just before must not end up in the field either.
    QCOMPARE(f.screen->chatField()->text(), QStringLiteral("w"));
    QVERIFY(!g.moving());
    QCOMPARE(g.heading(), heading);
    QTest::keyClicks(f.screen->chatField(), QStringLiteral("ell met"));
    QTest::keyClick(f.screen->chatField(), Qt::Key_Return);
    QVERIFY(!g.chatting());
    const auto chats = f.sent("chat");
    QCOMPARE(chats.size(), 1u);
    QCOMPARE(chats[0].value("text", ""), std::string("well met"));
    QVERIFY(f.screen->chatField()->text().isEmpty());

    // Escape closes without sending, whether the field or the board has the key.
    QTest::keyClick(f.screen.get(), Qt::Key_Enter);
    QVERIFY(g.chatting());
    QTest::keyClicks(f.screen->chatField(), QStringLiteral("never mind"));
    QTest::keyClick(f.screen->chatField(), Qt::Key_Escape);
    QVERIFY(!g.chatting());
    // Escape on the board normally asks about leaving. With the chat open it must be used up by
    // closing the chat, or one key press would do both.
    QVERIFY(!f.screen->leaveDialogOpen());
    QCOMPARE(f.sent("chat").size(), 1u);

    // Lines arrive in the overlay with preset labels and the allies mark.
    f.deliver({{"t", "chat"}, {"name", "Bo"}, {"preset", "gg"}});
    f.deliver({{"t", "chat"}, {"name", "Cy"}, {"text", "left side"}, {"scope", "allies"}});
    f.frame();
    const QStringList lines = f.screen->chatOverlayLines();
    QVERIFY2(lines.contains(QStringLiteral("Bo: Good game")), qPrintable(lines.join('|')));
    QVERIFY(lines.contains(QStringLiteral("Cy: left side")));
    // On screen in the frame that brought them, not a frame later.
    for (const QLabel *l : f.screen->findChildren<QLabel *>(QStringLiteral("chatLine")))
        QVERIFY2(!l->visibleRegion().isEmpty(), qPrintable(l->text()));
}

// A guest can open the chat but not type in it, which leaves the presets. A click on a chip sends
// its short key, "gg" for "Good game", and not the label, and it closes the chat just as sending a
// typed line does.
void TestNetGameScreen::guestSeesSignInToTypeAndSendsPresets()
{
    auto account = signedOut();
    Fixture f(account.get(), std::nullopt);
    QTest::keyClick(f.screen.get(), Qt::Key_Return);
    QVERIFY(f.screen->game().chatting());
    QVERIFY(!f.screen->chatField()->isEnabled());
    QCOMPARE(f.screen->chatField()->placeholderText(), QStringLiteral("Sign in to type"));
    QCOMPARE(f.screen->presetChips().size(), 6);
    QCOMPARE(f.screen->presetChips()[0]->text(), QStringLiteral("Good game"));
    QTest::mouseClick(f.screen->presetChips()[0], Qt::LeftButton);
    QVERIFY(!f.screen->game().chatting());
    const auto chats = f.sent("chat");
    QCOMPARE(chats.size(), 1u);
    QCOMPARE(chats[0].value("preset", ""), std::string("gg"));
}

void TestNetGameScreen::statsRecordedOnce_data()
{
    QTest::addColumn<bool>("signIn");
    QTest::addColumn<QString>("league");
    QTest::addColumn<int>("records");
    // A record needs both a signed-in account and a league, so each of the two rows after this one
    // takes away one of them.
    QTest::newRow("signed in, league") << true << "novice" << 1;
    QTest::newRow("signed in, room match") << true << "" << 0;
    QTest::newRow("guest, league") << false << "novice" << 0;
}

void TestNetGameScreen::statsRecordedOnce()
{
    QFETCH(bool, signIn);
    QFETCH(QString, league);
    QFETCH(int, records);
    auto account = signIn ? signedIn() : signedOut();
    Fixture f(account.get(), league.isEmpty() ? std::nullopt : std::optional<QString>(league));
    f.deliver({{"t", "over"}, {"result", {{"winner_id", "me"}, {"winner", "Ann"}}}});
    // The match stays over in every one of these frames, so a screen that recorded per frame would
    // leave five records instead of one.
    for (int i = 0; i < 5; ++i)
        f.frame();
    QVERIFY(f.screen->endCard());
    // This holds in all the rows, also where no record is expected. It tells that the screen has
    // dealt with the result, not that a record was handed to the hook.
    QVERIFY(f.screen->statsRecorded());
    f.screen.reset(); // closing afterwards records nothing more
    QCOMPARE(int(f.records.size()), records);
    if (records > 0) {
        QVERIFY(f.records[0].completed);
        QVERIFY(f.records[0].won);
        QCOMPARE(f.records[0].league, league);
    }
}

void TestNetGameScreen::endMessages_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<bool>("won");
    QTest::addColumn<QString>("winner");
    QTest::addColumn<QString>("message");
    QTest::newRow("nomad won") << "nomad" << true << "" << "No land, no mercy — you out-hunted them all!";
    QTest::newRow("hill lost") << "kingOfHill" << false << "Bo" << "Bo held the crown and took the throne.";
    QTest::newRow("conquest lost") << "conquest" << false << "Bo" << "Bo conquered the arena.";
    QTest::newRow("unknown lost") << "" << false << "Bo" << "Bo was the last one standing.";
    QTest::newRow("nobody") << "floorIsLava" << false << "" << "No one made it out — the arena stands empty.";
}

void TestNetGameScreen::endMessages()
{
    QFETCH(QString, mode);
    QFETCH(bool, won);
    QFETCH(QString, winner);
    QFETCH(QString, message);
    const std::optional<QString> w = winner.isEmpty() ? std::nullopt : std::optional<QString>(winner);
    QCOMPARE(victoryMessage(gameModeByName(mode.toStdString()), won, w), message);
    // The card says the same and has a title to match: somebody else won, or nobody did.
    const GameOverOverlay card(gameModeByName(mode.toStdString()), won, w);
    QCOMPARE(card.message(), message);
    // A win is looked at first, so the nomad row, which has no winner's name, still gets
    // "Victory!". Only a match not won is split by whether there is a winner.
    QCOMPARE(card.title(), won ? QStringLiteral("Victory!") : w ? QStringLiteral("Defeat") : QStringLiteral("Game Over"));
    QVERIFY(!card.findChild<QWidget *>(QStringLiteral("playAgainButton")));
    QVERIFY(!card.findChild<QWidget *>(QStringLiteral("gameOverDuration")));
}

void TestNetGameScreen::wonRoomMatchShowsTheGeneralVictory()
{
    auto account = signedOut();
    Fixture f(account.get(), std::nullopt, {{"me", 1, "Ann", 10}}, "");
    f.deliver({{"t", "over"}, {"result", {{"winner_id", "me"}, {"winner", "Ann"}}}});
    f.frame();
    QCOMPARE(f.screen->endTexts(),
             std::make_pair(QStringLiteral("Victory!"), QStringLiteral("You out-conquered every rival and own the map!")));

    // A lost league match in a named mode: the winner's line of that mode.
    Fixture lost(account.get(), std::nullopt, {{"me", 1, "Ann", 10}, {"h1", 2, "Bo", 20}}, "tessalor.captureFlag");
    lost.deliver({{"t", "over"}, {"result", {{"winner_id", "h1"}, {"winner", "Bo"}}}});
    lost.frame();
    QCOMPARE(lost.screen->endTexts(),
             std::make_pair(QStringLiteral("Defeat"), QStringLiteral("Bo captured the last flag and claimed the arena.")));
}

void TestNetGameScreen::connectingAndErrorTexts()
{
    auto account = signedOut();
    Fixture f(account.get(), std::nullopt);
    QVERIFY(f.screen->centreText().isEmpty());
    QVERIFY(f.screen->mineButton()->isVisible());
    QCOMPARE(f.screen->mineButton()->countText(), QStringLiteral("1/3"));
    QCOMPARE(f.screen->boostButton()->state().stored, 2);
    // The message comes first and the title second, while the screen shows the title on the line
    // above the message.
    f.screen->game()._fail(QStringLiteral("The server went away."), QStringLiteral("Disconnected"));
    QCOMPARE(f.screen->centreText(), QStringLiteral("Disconnected\nThe server went away."));
    QVERIFY(!f.screen->mineButton()->isVisible());
}

void TestNetGameScreen::chatLeavesThePadAndButtonsFree_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<bool>("chatting");
    // Five sizes, each with the chat closed and open, make ten rows. The size goes into the row's
    // name so that a failure says which window was too tight.
    for (const QSize size : {QSize(480, 400), QSize(640, 480), QSize(800, 600), QSize(1000, 700), QSize(1920, 1080)})
        for (const bool chatting : {false, true})
            QTest::addRow("%dx%d%s", size.width(), size.height(), chatting ? " chatting" : "") << size << chatting;
}

// With the pad on, neither the chat's pill, its field nor its lines (long ones wrap) lie over the
// pad, the leave button or the boost and mine buttons, at any window size the game allows.
void TestNetGameScreen::chatLeavesThePadAndButtonsFree()
{
    QFETCH(QSize, size);
    QFETCH(bool, chatting);
    Fixture f(nullptr, std::nullopt, {{"me", 1, "Ann", 10}, {"h1", 2, "Bo", 20}}, "", true);
    f.screen->resize(size);
    const QString longLine = QStringLiteral("a rather long message that goes on and on well past any width the lines have ").repeated(3);
    for (int i = 0; i < 4; ++i)
        f.deliver({{"t", "chat"}, {"name", "Bo"}, {"text", longLine.toStdString()}});
    if (chatting)
        f.screen->game().openChat();
    // The lines and an opened chat are laid out in this frame, so positions are read only after
    // it.
    f.frame();
    QVERIFY(f.screen->directionPad()->isVisible() == !chatting);
    // geometry() is relative to a widget's parent. Comparing these rectangles with each other and
    // with the screen's rect() works only as long as all these widgets sit directly on the screen.
    std::vector<QRect> keepFree{f.screen->mineButton()->geometry(), f.screen->boostButton()->geometry(),
                                f.screen->findChild<QAbstractButton *>(QStringLiteral("leaveButton"))->geometry()};
    // While chatting the pad is hidden, as checked above, so its place is free for the chat to
    // use.
    if (!chatting)
        keepFree.push_back(f.screen->directionPad()->geometry());
    std::vector<QRect> chat{f.screen->findChild<QWidget *>(QStringLiteral("chatLinesBox"))->geometry()};
    chat.push_back(chatting ? f.screen->chatPanel()->geometry() : f.screen->chatButton()->geometry());
    for (const QRect &c : chat) {
        QVERIFY(f.screen->rect().contains(c));
        for (const QRect &k : keepFree)
            QVERIFY2(!c.intersects(k), qPrintable(QStringLiteral("chat %1,%2 %3x%4 over %5,%6 %7x%8")
                                                      .arg(c.x()).arg(c.y()).arg(c.width()).arg(c.height())
                                                      .arg(k.x()).arg(k.y()).arg(k.width()).arg(k.height())));
    }
    // Nothing of a long line is cut: it wraps inside the lines' box.
    const auto lines = f.screen->findChildren<QLabel *>(QStringLiteral("chatLine"));
    // Without this the loop below would pass on an empty list and prove nothing.
    QVERIFY(!lines.isEmpty());
    for (const QLabel *l : lines) {
        QVERIFY(l->wordWrap());
        // heightForWidth() is the height the wrapped text needs at the label's present width, so a
        // lower label would cut off its last lines.
        QVERIFY(l->height() >= l->heightForWidth(l->width()));
    }
}

// Removed by an administrator (or out of the match for any reason): a way back to the menu under
// the sentence, and the back key leaves at once, with no question about disconnecting.
void TestNetGameScreen::outOfTheMatchHasAWayBack_data()
{
    QTest::addColumn<bool>("byKey");
    QTest::newRow("button") << false;
    QTest::newRow("escape") << true;
}

void TestNetGameScreen::outOfTheMatchHasAWayBack()
{
    QFETCH(bool, byKey);
    auto account = signedOut();
    Fixture f(account.get(), std::nullopt);
    const auto [title, message] = NetGame::serverErrorText(QStringLiteral("removed"));
    // serverErrorText() gives the title first, but _fail() takes the message first, hence the
    // swapped order.
    f.screen->game()._fail(message, title);
    QVERIFY(f.screen->centreText().startsWith(QStringLiteral("Removed")));
    auto *back = f.screen->findChild<QPushButton *>(QStringLiteral("errorMenuButton"));
    QVERIFY(back && back->isVisible());
    QVERIFY(back->geometry().top() > f.screen->height() / 2); // under the centred sentence
    // The spy has to be in place before the key or the click, since it counts only signals sent
    // after it was made.
    QSignalSpy closed(f.screen.get(), &NetGameScreen::closed);
    if (byKey)
        QTest::keyClick(f.screen.get(), Qt::Key_Escape);
    else
        back->click();
    QVERIFY(!f.screen->leaveDialogOpen());
    QCOMPARE(closed.count(), 1);
}

// The board painter keeps its cells and tails only under a translation by whole device pixels;
// a window of odd size puts the exact centre on half pixels.
void TestNetGameScreen::boardLandsOnWholePixels()
{
    Fixture f(nullptr, std::nullopt);
    auto drawer = std::make_unique<OffsetDrawer>();
    OffsetDrawer *d = drawer.get();
    f.screen->setBoardDrawer(std::move(drawer));
    f.screen->resize(1001, 701);
    f.frame();
    // grab() paints the widget right away, so the drawer has its origin without waiting for the
    // window system.
    f.screen->grab();
    QVERIFY(d->offset);
    // Half of 1001 by 701 is 500.5,350.5. With a camera at 100,100 the exact origin would be
    // 400.5,250.5, and both 400 and 401 would do for x: the checks ask for a whole number at most
    // half a pixel away, not for one way of rounding.
    const QPointF exact = QPointF(500.5, 350.5) - f.screen->camera();
    QCOMPARE(d->offset->x(), std::round(d->offset->x()));
    QCOMPARE(d->offset->y(), std::round(d->offset->y()));
    QVERIFY(std::abs(d->offset->x() - exact.x()) <= 0.5);
    QVERIFY(std::abs(d->offset->y() - exact.y()) <= 0.5);
}

void TestNetGameScreen::leaveOverlay_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("chatting");
    for (const char *how : {"close button", "escape", "click outside", "leave"})
        QTest::addRow("%s", how) << QString::fromLatin1(how) << false;
    QTest::newRow("click outside, typing") << QStringLiteral("click outside") << true;
}

// "Leave game?" sits inside the match window over the dimmed board; answering no puts everything
// back as it was (the chat and whoever had the keys), "Leave" closes the screen.
void TestNetGameScreen::leaveOverlay()
{
    QFETCH(QString, how);
    QFETCH(bool, chatting);
    auto account = signedIn();
    Fixture f(account.get(), std::nullopt);
    if (chatting) {
        f.screen->_openChat();
        // Focus may arrive only once events have run, and it has to be in the field before the
        // dialog opens, since the end of the test expects it back there.
        QTRY_VERIFY(f.screen->chatField()->hasFocus());
        // With the chat open Escape would only close the chat, so this row asks through the button
        // instead. The button is looked up before the dialog exists, which has a button of the
        // same object name.
        QTest::mouseClick(f.screen->findChild<QAbstractButton *>(QStringLiteral("leaveButton")), Qt::LeftButton);
    } else {
        QTest::keyClick(f.screen.get(), Qt::Key_Escape);
    }
    QVERIFY(f.screen->leaveDialogOpen());
    QVERIFY(f.screen->handleBack()); // the back action asks too, but no second overlay
    QCOMPARE(f.screen->findChildren<LeaveGameDialog *>().size(), 1);
    LeaveGameDialog *dialog = f.screen->leaveDialog();
    QVERIFY(!dialog->isWindow());
    QCOMPARE(dialog->window(), f.screen.get());
    QCOMPARE(dialog->findChild<DialogTitle *>()->text(), QStringLiteral("Leave game?"));
    QCOMPARE(dialog->findChild<QLabel *>(QStringLiteral("leaveMessage"))->text(),
             QStringLiteral("You will disconnect from the match."));
    auto *scrim = qobject_cast<QWidget *>(dialog->parent());
    QVERIFY(scrim && scrim->isVisible());
    QCOMPARE(scrim->geometry(), f.screen->rect());

    QSignalSpy closed(f.screen.get(), &NetGameScreen::closed);
    if (how == QLatin1String("close button")) {
        dialog->findChild<DialogCloseButton *>()->click();
    } else if (how == QLatin1String("escape")) {
        QTest::keyClick(dialog, Qt::Key_Escape);
    } else if (how == QLatin1String("leave")) {
        // The search starts at the dialog because the screen's own leave button is also called
        // "leaveButton".
        dialog->findChild<QAbstractButton *>(QStringLiteral("leaveButton"))->click();
    } else {
        const QPoint outside(4, 4);
        // Makes sure that the point really misses the dialog. The scrim covers the whole screen,
        // so its coordinates and the screen's are the same.
        QVERIFY(!dialog->geometry().contains(outside));
        QTest::mouseClick(scrim, Qt::LeftButton, {}, outside);
    }
    QVERIFY(!f.screen->leaveDialogOpen());
    // The dialog counts as closed at once, but the object may go only when the event loop runs, so
    // its removal is waited for.
    QTRY_VERIFY(!f.screen->findChild<LeaveGameDialog *>());
    if (how == QLatin1String("leave")) {
        QCOMPARE(closed.count(), 1);
        return;
    }
    QCOMPARE(closed.count(), 0);
    QCOMPARE(f.screen->game().chatting(), chatting);
    // The cast gives both branches a common type. With the chat open before, the field must have
    // the focus again, and otherwise the screen itself.
    QTRY_VERIFY((chatting ? static_cast<QWidget *>(f.screen->chatField()) : f.screen.get())->hasFocus());
    // The match goes on: the board takes the keys again.
    if (!chatting) {
        QTest::keyClick(f.screen.get(), Qt::Key_Escape);
        QVERIFY(f.screen->leaveDialogOpen());
    }
}

// Tapping another human's row opens their card over the match inside the window; a tap outside
// it closes it and the board has the keys again.
void TestNetGameScreen::playerCardInsideTheWindow()
{
    auto account = signedOut();
    Fixture f(account.get(), std::nullopt, {{"me", 1, "Ann", 10}, {"h1", 2, "Bo", 20}});
    PlayersPanel *panel = f.screen->playersPanel();
    QCOMPARE(panel->table().rows.front().key, std::string("h1"));
    // Rows are ordered by land, so Bo with 20 is above Ann with 10. Half a row's height down
    // therefore hits h1, checked just before, and not the player's own row, which cannot be
    // tapped.
    QTest::mouseClick(panel, Qt::LeftButton, {}, QPoint(40, PlayersPanel::kRowHeight / 2));
    auto *card = f.screen->findChild<PlayerCard *>();
    QVERIFY(card);
    QVERIFY(card->isVisible());
    QVERIFY(!card->isWindow());
    QCOMPARE(card->window(), f.screen.get());
    auto *scrim = qobject_cast<QWidget *>(card->parent());
    QVERIFY(scrim);
    const QPoint outside(4, f.screen->height() - 4);
    QVERIFY(!card->geometry().contains(outside));
    QTest::mouseClick(scrim, Qt::LeftButton, {}, outside);
    QTRY_VERIFY(!f.screen->findChild<PlayerCard *>());
    QTRY_VERIFY(f.screen->hasFocus());
}

void TestNetGameScreen::keysLetGoBehindAnOverlay_data()
{
    QTest::addColumn<QString>("overlay");
    for (const char *overlay : {"leave", "player card", "report over the card"})
        QTest::addRow("%s", overlay) << QString::fromLatin1(overlay);
}

// An overlay takes the keys while it is up, key-ups included: a steering key held when it opened
// and let go over it still stops the marker, and keys pressed over it never steer.
void TestNetGameScreen::keysLetGoBehindAnOverlay()
{
    QFETCH(QString, overlay);
    auto account = signedOut();
    Fixture f(account.get(), std::nullopt, {{"me", 1, "Ann", 10}, {"h1", 2, "Bo", 20}});
    NetGame &g = f.screen->game();
    QTest::keyPress(f.screen.get(), Qt::Key_D);
    // The later key decides, so the heading is now π. That value is compared again below to show
    // that W did not steer.
    QTest::keyPress(f.screen.get(), Qt::Key_A); // two held: letting go of either stops
    QVERIFY(g.moving());

    if (overlay == QLatin1String("leave")) {
        QTest::mouseClick(f.screen->findChild<QAbstractButton *>(QStringLiteral("leaveButton")), Qt::LeftButton);
        QVERIFY(f.screen->leaveDialogOpen());
    } else {
        QTest::mouseClick(f.screen->playersPanel(), Qt::LeftButton, {}, QPoint(40, PlayersPanel::kRowHeight / 2));
        auto *card = f.screen->findChild<PlayerCard *>();
        QVERIFY(card);
        if (overlay == QLatin1String("report over the card")) {
            QTest::mouseClick(card->reportButton(), Qt::LeftButton);
            QVERIFY(f.screen->findChild<QDialog *>(QStringLiteral("reportDialog")));
        }
    }
    // QTest sends keys straight to the widget it is given, so they must go to whichever one holds
    // the focus, as real keys would. If that were still the screen, the test would not exercise
    // the overlay at all.
    QWidget *keys = f.screen->focusWidget();
    QVERIFY(keys && keys != f.screen.get());
    QVERIFY(g.moving()); // the match goes on under the overlay

    QTest::keyPress(keys, Qt::Key_W); // pressed over the overlay: not a steer
    QVERIFY(g.moving());
    QCOMPARE(g.heading(), std::numbers::pi);
    QTest::keyRelease(keys, Qt::Key_W); // nor is its key-up a stop
    QVERIFY(g.moving());
    // D was pressed on the board before the overlay opened, so its key-up counts, and it stops the
    // marker although A is still held.
    QTest::keyRelease(keys, Qt::Key_D);
    QVERIFY(!g.moving());

    // Once stopped, the other key's late key-up changes nothing, and neither does a key pressed
    // over the overlay that was held on when it went and repeats on the board.
    QTest::keyPress(keys, Qt::Key_S);
    QTest::keyRelease(keys, Qt::Key_A);
    QVERIFY(!g.moving());
    // In the report case the report was opened over the card, so every scrim found is closed, and
    // the test then waits until none is left and the board has the focus.
    for (DialogScrim *scrim : f.screen->findChildren<DialogScrim *>())
        scrim->dialog()->reject();
    QTRY_VERIFY(!f.screen->findChild<DialogScrim *>());
    QTRY_VERIFY(f.screen->hasFocus());
    // S went down over the overlay, so the board never saw a first press. A repeat alone must not
    // start the marker, while the fresh press of D after it must.
    QKeyEvent repeat(QEvent::KeyPress, Qt::Key_S, Qt::NoModifier, QString(), true);
    QApplication::sendEvent(f.screen.get(), &repeat);
    QVERIFY(!g.moving());
    QTest::keyPress(f.screen.get(), Qt::Key_D); // the board steers again
    QVERIFY(g.moving());
}

// Supplies main() with an application object and runs the class's slots. The .moc include after it
// is needed because the Q_OBJECT class is defined in a source file and not in a header.
QTEST_MAIN(TestNetGameScreen)
#include "test_net_game_screen.moc"
