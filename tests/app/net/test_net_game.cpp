/*
 * Exercises the client side of a network match by feeding NetGame server messages and hand-driven
 * frames, then comparing its state and the messages it sent. The tests that call connect() run
 * against a local WebSocket peer, a closed port or a substitute opener; the rest join through
 * Match, whose transport is handed to the game ready-made. From there snap() and deliver() bring
 * in what the server says, steer() and frame() advance the local prediction, and inputs() and
 * sent() show what went out. A join with a first snapshot has to come before any of that. Each
 * test builds its own game, so the cached guest id is the one thing a test must reset by hand.
 */
#include "app/net/guest_id.h"
#include "app/net/net_game.h"
#include "app/storage/preferences.h"
#include "sim/hex_math.h"

#include "support/net_match.h"
#include "support/ws_peer.h"

#include <QCoroTask>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>
#include <numbers>

using namespace tessalor;
using namespace std::chrono_literals;
using namespace netmatch;

namespace {

// The local player as the server would describe it. Tests rely on these values: key "me" is
// matched against winner_id, "Ann" against a winner's name, and colour 2 marks the cells counted
// as own.
PlayerSpec me(Vec2 pos, std::vector<std::int64_t> trail = {}, double boost = 0)
{
    return {.key = "me", .id = 1, .color = 2, .name = "Ann", .pos = pos, .boost = boost, .trail = std::move(trail)};
}

QString text(const Vec2 &v) { return QString::fromStdString(toText(v)); }

} // namespace

// Qt Test runs each private slot as a test, and a slot whose name ends in _data fills the table
// for its namesake, which then runs once per row. Column names and types must match the QFETCH
// lines exactly, or the row aborts at run time.
class TestNetGame : public QObject {
    Q_OBJECT

private slots:
    // ---- Connecting ----------------------------------------------------------------------------

    void helloCarriesGuestAndParams()
    {
        QTemporaryDir dir;
        Preferences store(dir.filePath(QStringLiteral("prefs.ini")));
        // Without this reset, an id cached earlier in the process could be returned instead of one
        // read through this test's own store.
        resetGuestCacheForTests();
        // Asked for before the game exists, because the game is given no store: the id in its
        // hello can be compared only with one already settled here.
        const QString guest = localGuestId(&store);

        WsPeer peer;
        NetGameOptions options;
        options.clock = std::make_unique<ManualFrameClock>();
        NetGame game({{"name", "Ann"}, {"boost_inventory", true}}, "tessalor.conquest.novice", "", peer.url(),
                     std::move(options));
        // The task must not be awaited yet. It completes with success only once a first snapshot
        // arrives, and the peer sends that further down, after the hello has been inspected.
        auto task = game.connect();
        QVERIFY(peer.waitForFrames(1));
        const Json hello = Json::parse(peer.received.first().toStdString());
        QCOMPARE(hello["t"], "hello");
        QCOMPARE(hello["module"], "tessalor.conquest.novice");
        // The game adds the guest id to the caller's own parameters. The whole object is compared,
        // so an extra or a lost key fails as well.
        const Json params = {{"guest", guest.toStdString()}, {"name", "Ann"}, {"boost_inventory", true}};
        QCOMPARE(hello["params"], params);

        // The welcome names the player's key in the snapshot and carries a full snapshot as
        // base64; together they let connect() finish and myName() find "Ann".
        peer.send(QString::fromStdString(
            Json{{"t", "welcome"}, {"you", "me"}, {"tickHz", 20}, {"full", b64(snapshotBytes({{me(centre(3, 3))}}))}}.dump()));
        QVERIFY(QCoro::waitFor(std::move(task)));
        QCOMPARE(game.status(), NetStatus::playing);
        QCOMPARE(game.myName(), std::optional<std::string>("Ann"));
        // Drops the id tied to the temporary store, so that later tests do not inherit it.
        resetGuestCacheForTests();
    }

    void adoptedTransportSaysNoHello()
    {
        Match m;
        QVERIFY(m.join({{me(centre(3, 3))}}));
        // An empty list here means the handshake belongs to whoever opened the transport; the game
        // only learns its id from the welcome.
        QVERIFY(m.sent("hello").empty());
        QCOMPARE(m.game->myId(), std::optional<std::string>("me"));
    }

    void refusedConnection()
    {
        QTcpServer probe; // a port that was free a moment ago and has nobody listening now
        QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
        const quint16 port = probe.serverPort();
        // Closing the probe is what makes the refusal certain to be local and quick: the port
        // number stays valid but nothing accepts on it.
        probe.close();

        NetGameOptions options;
        options.clock = std::make_unique<ManualFrameClock>();
        NetGame game(Json::object(), "tessalor.conquest.novice", "", QStringLiteral("ws://127.0.0.1:%1").arg(port),
                     std::move(options));
        QVERIFY(!QCoro::waitFor(game.connect()));
        QCOMPARE(game.status(), NetStatus::error);
        QCOMPARE(game.errorTitle(), std::optional<QString>(QStringLiteral("Connection failed")));
        QCOMPARE(game.error(), std::optional<QString>(QStringLiteral("Connection refused — is the server running?")));
    }

    // Failures no test may provoke for real (a name lookup would leave the machine) come from a
    // stand-in opener that reports what the socket would; Qt's own text must not reach the player.
    void socketFailuresInThePlayersWords_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("timedOut");
        QTest::addColumn<QString>("expected");
        QTest::newRow("host not found") << int(QAbstractSocket::HostNotFoundError) << false
                                        << QStringLiteral("Host not found — check the address.");
        QTest::newRow("refused") << int(QAbstractSocket::ConnectionRefusedError) << false
                                 << QStringLiteral("Connection refused — is the server running?");
        // The kind says nothing useful in this row, so the timedOut flag alone must lead to the
        // time-out message. The next row reaches the same message through the kind alone.
        QTest::newRow("time limit") << int(QAbstractSocket::UnknownSocketError) << true
                                    << QStringLiteral("The host did not respond (timed out).");
        QTest::newRow("socket timeout") << int(QAbstractSocket::SocketTimeoutError) << false
                                        << QStringLiteral("The host did not respond (timed out).");
        QTest::newRow("tls") << int(QAbstractSocket::SslHandshakeFailedError) << false
                             << QStringLiteral("Could not reach the server.");
        QTest::newRow("network down") << int(QAbstractSocket::NetworkError) << false
                                      << QStringLiteral("Could not reach the server.");
    }
    void socketFailuresInThePlayersWords()
    {
        QFETCH(int, kind);
        QFETCH(bool, timedOut);
        QFETCH(QString, expected);
        NetGameOptions options;
        options.clock = std::make_unique<ManualFrameClock>();
        // Captured values live in the closure, not in the coroutine frame, so the closure must
        // outlast the body. That holds here because the body has no co_await and runs straight to
        // its co_return.
        options.open = [kind, timedOut](QString, std::chrono::milliseconds) -> QCoro::Task<IoTransport::ConnectResult> {
            IoTransport::ConnectResult r;
            // The text deliberately mentions a refusal and a failed lookup. If the message were
            // picked by searching this text instead of errorKind, the tls and network rows would
            // report the wrong cause.
            r.error = QStringLiteral("Qt's own words: refused, Failed host lookup");
            r.errorKind = static_cast<QAbstractSocket::SocketError>(kind);
            r.timedOut = timedOut;
            co_return r;
        };
        NetGame game(Json::object(), "m", "", QStringLiteral("ws://game.example"), std::move(options));
        QVERIFY(!QCoro::waitFor(game.connect()));
        QCOMPARE(game.status(), NetStatus::error);
        QCOMPARE(game.errorTitle(), std::optional<QString>(QStringLiteral("Connection failed")));
        QCOMPARE(game.error(), std::optional<QString>(expected));
    }

    void firstSnapshotAfterTheLimit()
    {
        WsPeer peer;
        NetGameOptions options;
        options.clock = std::make_unique<ManualFrameClock>();
        options.firstSnapshotLimit = 300ms;
        NetGame game(Json::object(), "tessalor.conquest.novice", "", peer.url(), std::move(options));
        QElapsedTimer waited;
        waited.start();
        QVERIFY(!QCoro::waitFor(game.connect()));
        // The lower bound is 90 % of the 300 ms limit, which leaves room for an early timer yet
        // still catches a connect() that gives up at once.
        QVERIFY2(waited.elapsed() >= 270, // timers may fire up to 5 % early
                 qPrintable(QString::number(waited.elapsed()) + game.error().value_or(QString())));
        QCOMPARE(game.status(), NetStatus::error);
        QCOMPARE(game.error(), std::optional<QString>(QStringLiteral("No response from the server.")));

        // The late snapshot is applied but does not turn the failure into a match.
        peer.send(QString::fromStdString(
            Json{{"t", "welcome"}, {"you", "me"}, {"tickHz", 20}, {"full", b64(snapshotBytes({{me(centre(3, 3))}}))}}.dump()));
        // Running the event loop until the snapshot shows up proves that it was applied; only then
        // does the status check below mean that the error outlasted it.
        QVERIFY(QTest::qWaitFor([&] { return game.snapshot().has_value(); }));
        QCOMPARE(game.status(), NetStatus::error);
    }

    void serverErrors_data()
    {
        QTest::addColumn<QString>("msg");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("message");
        QTest::newRow("room not found") << "room not found" << "Room not found"
                                        << "That room code doesn't exist. Check it and try again.";
        // The phrase sits in the middle of a longer text, so the server's message is searched for
        // known phrases rather than compared whole.
        QTest::newRow("room full anywhere") << "sorry: the room full now" << "Room full" << "That room is full.";
        QTest::newRow("removed") << "removed by admin" << "Removed" << "You were removed from that match by an admin.";
        QTest::newRow("taken over") << "session taken over" << "Playing elsewhere"
                                    << "You joined this game in another window, so this one let go of it.";
        QTest::newRow("auth") << "bad auth token" << "Sign-in rejected" << "Sign-in was rejected by the server.";
        QTest::newRow("unknown module") << "unknown module x" << "Mode unavailable"
                                        << "That game isn't offered any more. Update the app for the current list.";
        QTest::newRow("empty") << "" << "Disconnected" << "The server closed the connection.";
        // Text that matches no known phrase is passed on to the player unchanged under a general
        // title, whereas the empty text above gets a message of its own.
        QTest::newRow("unknown") << "the moon is down" << "Couldn't join" << "the moon is down";
    }
    void serverErrors()
    {
        QFETCH(QString, msg);
        QFETCH(QString, title);
        QFETCH(QString, message);
        Match m;
        QVERIFY(m.join({{me(centre(3, 3))}}));
        // Attached after the join, so the signals sent while joining are not counted and the final
        // check concerns the error alone.
        QSignalSpy changed(m.game.get(), &NetGame::changed);
        m.deliver({{"t", "error"}, {"msg", msg.toStdString()}});
        QCOMPARE(m.game->status(), NetStatus::error);
        QCOMPARE(m.game->errorTitle(), std::optional<QString>(title));
        QCOMPARE(m.game->error(), std::optional<QString>(message));
        QVERIFY(!changed.isEmpty());
    }

    void resultEndsTheMatchEvenAfterAnError()
    {
        Match m;
        QVERIFY(m.join({{me(centre(3, 3))}}));
        m.deliver({{"t", "error"}, {"msg", "x"}});
        // A result outranks an earlier error: the status moves from error to gameOver, and the
        // winner is still read from the message.
        m.deliver({{"t", "over"}, {"result", {{"winner_id", "me"}}}});
        QCOMPARE(m.game->status(), NetStatus::gameOver);
        QVERIFY(m.game->iWon());
    }

    void iWon_data()
    {
        QTest::addColumn<QString>("result");
        QTest::addColumn<bool>("won");
        // A null QString means that no "over" message is delivered at all, unlike the last row,
        // which delivers an empty result.
        QTest::newRow("no result") << QString() << false;
        QTest::newRow("my id") << R"({"winner_id":"me","winner":"Bob"})" << true;
        QTest::newRow("other id") << R"({"winner_id":"p7","winner":"Ann"})" << false;
        // A winner_id that is present decides the matter even when empty, so the matching name
        // does not help. The name counts only when the id is absent, as in the next row.
        QTest::newRow("empty id, my name") << R"({"winner_id":"","winner":"Ann"})" << false;
        QTest::newRow("name only") << R"({"winner":"Ann"})" << true;
        QTest::newRow("other name") << R"({"winner":"Bob"})" << false;
        QTest::newRow("nothing") << R"({})" << false;
    }
    void iWon()
    {
        QFETCH(QString, result);
        QFETCH(bool, won);
        Match m;
        QVERIFY(m.join({{me(centre(3, 3))}}));
        if (!result.isNull())
            m.deliver({{"t", "over"}, {"result", Json::parse(result.toStdString())}});
        QCOMPARE(m.game->iWon(), won);
    }

    // ---- Snapshots -----------------------------------------------------------------------------

    void ownershipMerges()
    {
        Match m;
        QVERIFY(m.join({{me(centre(3, 3))}, {{0, 1}, {1, 2}, {2, -1}, {3, 2}}}));
        QCOMPARE(m.game->ownerOf(0), 1);
        QCOMPARE(m.game->ownerOf(2), -1);
        // Own cells are those holding colour 2, so cells 1 and 3 count; cell 0 belongs to colour 1
        // and cell 2 to nobody, shown as -1.
        QCOMPARE(m.game->myHexes(), 2);
        // The false marks a delta, which touches only the cells it lists: 1 becomes unowned and 2
        // becomes own, while 0 and 3 keep the owners from the join.
        m.snap({{me(centre(3, 3))}, {{1, -1}, {2, 2}, {500, 2}}, false});
        QCOMPARE(m.game->ownerOf(0), 1);
        QCOMPARE(m.game->ownerOf(1), -1);
        QCOMPARE(m.game->ownerOf(2), 2);
        QCOMPARE(m.game->ownerOf(3), 2);
        // A keyframe replaces the whole map. Only cell 5 is listed, so every other cell falls back
        // to -1, including 0, 2 and 3, which had owners a moment ago.
        m.snap({{me(centre(3, 3))}, {{5, 2}}, true});
        for (std::int64_t i = 0; i < 10; ++i)
            QCOMPARE(m.game->ownerOf(i), i == 5 ? 2 : -1);
        QCOMPARE(m.game->myHexes(), 1);
    }

    void undecodableSnapshotIsDropped()
    {
        Match m;
        QVERIFY(m.join({{me(centre(3, 3))}, {{0, 2}}}));
        // The payload is bare JSON in base64 rather than the output of snapshotBytes. It must
        // leave both the owner map and the player list as they were.
        m.deliver({{"t", "snap"}, {"tick", 5}, {"delta", b64("{\"players\":{}}")}});
        QCOMPARE(m.game->ownerOf(0), 2);
        QVERIFY(m.game->self() != nullptr);
    }

    void alliancesAskedOncePerPlayer()
    {
        Match m;
        // Set before the join because the first snapshot already triggers the requests.
        m.game->alwaysAllyIds = {"acc-friend", "acc-taken"};
        const std::vector<PlayerSpec> players{
            me(centre(3, 3)),
            {.key = "f", .id = 7, .color = 3, .name = "Friend", .pos = centre(5, 5), .account = "acc-friend"},
            {.key = "s", .id = 8, .color = 4, .name = "Stranger", .pos = centre(6, 6), .account = "acc-other"},
            {.key = "a", .id = 9, .color = 5, .name = "Asked", .pos = centre(7, 6), .account = "acc-taken", .allyByMe = true},
            {.key = "b", .id = 10, .color = 6, .name = "Bot", .pos = centre(8, 6)},
        };
        QVERIFY(m.join({players}));
        m.snap({players, {}, false}); // the friend still has not answered
        // Only id 7 qualifies: the stranger's account is not on the list, id 9 is already allied
        // by me, and the bot has no account. The second snapshot shows the friend still unallied,
        // so a repeat would appear here as a second entry.
        const std::vector<Json> expected{Json::array({4, 0.0, 7, true})};
        QCOMPARE(m.inputs(), expected);
    }

    void respawnResetsThePrediction()
    {
        Match m;
        QVERIFY(m.join({{me(centre(3, 3))}}));
        m.game->steer(0.5);
        m.frame(0.05);
        PlayerSpec dead = me(centre(3, 3));
        // Death must drop the steering state, since the later check expects the player to stand
        // still after coming back without a new stop command.
        dead.alive = false;
        m.snap({{dead}});
        m.frame(0.02);
        QVERIFY(near(m.predicted(), centre(3, 3)));
        m.snap({{me(centre(8, 6))}}); // back on the board elsewhere
        // Read before any further frame, so the jump has to happen while the snapshot is applied.
        // The drawn position must jump too instead of gliding across the board.
        QVERIFY(near(m.predicted(), centre(8, 6)));
        QVERIFY(near(*m.game->displayPos(), centre(8, 6)));
        QVERIFY(!m.game->moving());
    }

    void eliminationIsSeenOnce()
    {
        Match m;
        QVERIFY(m.join({{me(centre(3, 3))}}));
        m.game->steer(0);
        PlayerSpec out = me(centre(3, 3));
        out.alive = false;
        out.eliminated = true;
        // Attached after steer(), so the single signal counted below comes from the snapshot that
        // brings the elimination.
        QSignalSpy changed(m.game.get(), &NetGame::changed);
        m.snap({{out}});
        QVERIFY(m.game->eliminated());
        QVERIFY(!m.game->moving());
        QCOMPARE(changed.size(), 1);
        // The same state again must stay silent: the signal marks the change to eliminated, not
        // each snapshot that repeats it.
        m.snap({{out}});
        QCOMPARE(changed.size(), 1);
    }

    // ---- Prediction ----------------------------------------------------------------------------

    void ownMotion_data()
    {
        QTest::addColumn<double>("boost");
        QTest::addColumn<QList<double>>("frames");
        QTest::addColumn<double>("dx");
        // Six frames of 1/60 s make 0.1 s, which at 200 px/s gives the 20 px expected below, the
        // same as two frames of 0.05 s. The result must not depend on the frame rate.
        const QList<double> sixty(6, 1.0 / 60);
        QTest::newRow("60 Hz, 0.1 s") << 0.0 << sixty << 20.0;
        QTest::newRow("20 Hz, 0.1 s") << 0.0 << QList<double>{0.05, 0.05} << 20.0;
        // Boost doubles the speed to 400 px/s, so 0.1 s covers 40 px.
        QTest::newRow("boosting") << 3.0 << sixty << 40.0;
        // One frame counts for at most 0.05 s, so a stall of 0.2 s moves the player 200 × 0.05 =
        // 10 px rather than 40.
        QTest::newRow("a stalled 0.2 s frame") << 0.0 << QList<double>{0.2} << 10.0;
    }
    void ownMotion()
    {
        QFETCH(double, boost);
        QFETCH(QList<double>, frames);
        QFETCH(double, dx);
        Match m;
        const Vec2 start = centre(5, 4);
        QVERIFY(m.join({{me(start, {}, boost)}}));
        m.game->steer(0);
        // The server's position stays at the start throughout. The prediction may still run up to
        // 40 px ahead, since that is inside the moving dead zone of 6u, or 108 px at the default u
        // of 18.
        for (double dt : frames)
            m.frame(dt);
        QVERIFY2(near(m.predicted(), start + Vec2{dx, 0}, 1e-9), qPrintable(text(m.predicted())));
        QCOMPARE(m.game->positions().at("me"), m.predicted());
    }

    // At u = 6: the snap is 240 px away, the dead zone 36 px, and gain 8 on 30 px stays under the
    // 300 px/s cap.
    void reconciliation_data()
    {
        QTest::addColumn<bool>("moving");
        QTest::addColumn<double>("offsetU");
        QTest::addColumn<double>("expectedDy"); // after one 0.02 s frame, towards the server
        QTest::addColumn<bool>("snaps");
        // 41u is 246 px, just past the 240 px snap distance, so the whole gap closes in one frame
        // whether or not the player is moving.
        QTest::newRow("41u snaps, moving") << true << 41.0 << 246.0 << true;
        QTest::newRow("41u snaps, stopped") << false << 41.0 << 246.0 << true;
        // 39u is 234 px, just short of the snap. Gain 8 would ask for 1872 px/s, so the 300 px/s
        // cap applies and one frame of 0.02 s covers 6 px.
        QTest::newRow("39u pulled at the cap, stopped") << false << 39.0 << 6.0 << false;
        // 30 px lies inside the 36 px dead zone, which applies only while moving; the next row
        // closes the same gap when stopped, by 30 × 8 × 0.02 = 4.8 px.
        QTest::newRow("5u moving is left alone") << true << 5.0 << 0.0 << false;
        QTest::newRow("5u stopped closes at gain 8") << false << 5.0 << 30 * 8 * 0.02 << false;
        // Beyond the dead zone the full 60 px counts, not just the excess: 60 × 3 = 180 px/s, or
        // 3.6 px in the frame.
        QTest::newRow("10u moving pulled at gain 3") << true << 10.0 << 60 * 3 * 0.02 << false;
        QTest::newRow("10u stopped capped at 300 px/s") << false << 10.0 << 300 * 0.02 << false;
    }
    void reconciliation()
    {
        QFETCH(bool, moving);
        QFETCH(double, offsetU);
        QFETCH(double, expectedDy);
        QFETCH(bool, snaps);
        const double u = 6;
        const Vec2 start = centre(20, 20, u);
        Match m;
        // A board of 60 by 60 leaves room for the 246 px offset; on a small one the clamp at the
        // edge would distort the result.
        SnapSpec s{{me(start)}, {}, true, 60, 60, u};
        QVERIFY(m.join(s));
        if (moving)
            m.game->steer(0);
        // The server is ahead by exactly the frame's own step, so the error is offsetU × u across.
        const double step = moving ? 200 * 0.02 : 0;
        s.players[0].pos = start + Vec2{step, offsetU * u};
        s.keyframe = false;
        m.snap(s);
        m.frame(0.02);
        const Vec2 expected = start + Vec2{step, expectedDy};
        QVERIFY2(near(m.predicted(), snaps ? s.players[0].pos : expected, 1e-9), qPrintable(text(m.predicted())));
        if (snaps)
            QVERIFY(near(*m.game->displayPos(), s.players[0].pos));
    }

    void clampedToTheBoard()
    {
        Match m;
        SnapSpec s{{me(centre(0, 0))}, {}, true, 4, 3, 18};
        QVERIFY(m.join(s));
        m.game->steer(std::numbers::pi); // into the left wall
        // Twenty frames of 0.016 s are 0.32 s, or 64 px at normal speed, more than enough to reach
        // the wall from the first column. The limit is checked on each frame, so even a brief
        // overshoot fails.
        for (int i = 0; i < 20; ++i) {
            m.frame(0.016);
            const Rect2 b = *m.game->bounds();
            QVERIFY(m.predicted().x >= b.left + 9 - 1e-9);
        }
        // The margin differs by axis: with u = 18 it is 0.5u = 9 px at the sides and 0.7u = 12.6
        // px at the top and bottom. The y axis points down, so 1000 ends up at the bottom edge.
        QVERIFY(near(m.game->_clampToBounds({-1000, 1000}), Vec2{m.game->bounds()->left + 9, m.game->bounds()->bottom - 12.6}));
    }

    void othersAreSmoothed()
    {
        Match m;
        PlayerSpec other{.key = "o", .id = 2, .color = 5, .name = "Bob", .pos = centre(5, 5)};
        PlayerSpec gone{.key = "g", .id = 3, .color = 6, .name = "Cy", .pos = centre(7, 7)};
        QVERIFY(m.join({{me(centre(1, 1)), other, gone}}));
        other.pos = centre(5, 5) + Vec2{36, 0}; // 2u: eased in at 18/s
        // Although this is a delta, its player list is complete: "g" is left out and must vanish,
        // unlike unlisted cells, which keep their owner.
        m.snap({{me(centre(1, 1)), other}, {}, false});
        m.frame(0.02);
        // One frame covers 18 × 0.02 = 0.36 of the 36 px gap, which is 12.96 px.
        QVERIFY(near(m.game->positions().at("o"), centre(5, 5) + Vec2{36 * 18 * 0.02, 0}));
        QVERIFY(!m.game->positions().contains("g"));
        // The drawn position is still at 12.96 px, so the gap is about 187 px, well over the limit
        // of 4u = 72 px.
        other.pos = centre(5, 5) + Vec2{200, 0}; // more than 4u away: taken at once
        m.snap({{me(centre(1, 1)), other}, {}, false});
        m.frame(0.02);
        QVERIFY(near(m.game->positions().at("o"), other.pos));
    }

    void localTailGrowsOncePerCell()
    {
        Match m;
        // The board is 12 columns wide and a cell's index is column + row × 12, so the single own
        // cell is 2 + 24 = 26, the one the walk starts from.
        SnapSpec s{{me(centre(2, 2))}, {{2 + 2 * 12, 2}}};
        QVERIFY(m.join(s));
        QVERIFY(walkTo(m, s, centre(3, 2)));
        QVERIFY(walkTo(m, s, centre(3, 2) + Vec2{6, 2}));
        QVERIFY(walkTo(m, s, centre(3, 2) - Vec2{6, 2}));
        // Two more moves inside the same cell add nothing: a cell is recorded on entry, not on
        // each frame spent there.
        QCOMPARE(m.game->localTrail(), (std::vector<std::int64_t>{3 + 24}));
        QVERIFY(walkTo(m, s, centre(4, 2)));
        QVERIFY(walkTo(m, s, centre(3, 2)));
        // Coming back to a cell after leaving it records it again, so the tail is a path and may
        // hold duplicates.
        QCOMPARE(m.game->localTrail(), (std::vector<std::int64_t>{3 + 24, 4 + 24, 3 + 24}));
    }

    // Own land (colour 2) is a cup open at the top: row 2 holds columns 2 and 6, rows 3 and 4 hold
    // columns 2 and 6, row 5 holds columns 2 … 6. A tail along row 2 from column 2 to 6 closes it.
    void predictedCapture_data()
    {
        QTest::addColumn<bool>("confirmedBySnapshot");
        QTest::newRow("cleared when the server tail empties") << true;
        QTest::newRow("cleared 1.5 s later") << false;
    }
    void predictedCapture()
    {
        QFETCH(bool, confirmedBySnapshot);
        const auto idx = [](std::int64_t col, std::int64_t row) { return col + row * 12; };
        std::vector<std::pair<std::int64_t, std::int64_t>> land;
        for (std::int64_t row : {2, 3, 4})
            for (std::int64_t col : {2, 6})
                land.emplace_back(idx(col, row), 2);
        for (std::int64_t col = 2; col <= 6; ++col)
            land.emplace_back(idx(col, 5), 2);
        land.emplace_back(idx(9, 8), 4); // somebody else's

        Match m;
        SnapSpec s{{me(centre(2, 2))}, land};
        QVERIFY(m.join(s));
        const std::int64_t before = m.game->myHexes();
        std::vector<std::int64_t> serverTrail;
        for (std::int64_t col = 3; col <= 5; ++col) {
            serverTrail.push_back(idx(col, 2));
            // The server's tail grows along with the walk, so that clearing it later is a real
            // change from filled to empty, which is what confirms the capture.
            s.players[0].trail = serverTrail;
            QVERIFY(walkTo(m, s, centre(col, 2)));
        }
        QCOMPARE(m.game->localTrail(), (std::vector<std::int64_t>{idx(3, 2), idx(4, 2), idx(5, 2)}));
        QVERIFY(m.game->predictedOwners().empty());
        s.players[0].pos = centre(6, 2); // home; the server still shows the tail
        m.snap(s);
        // The local player still has to get home through ordinary frames after the snapshot. The
        // limit of 100 frames, one second in all, turns a capture that never happens into a failed
        // comparison instead of an endless loop.
        for (int i = 0; i < 100 && m.game->predictedOwners().empty(); ++i)
            m.frame(0.01);
        const double capturedAt = m.game->lastFrameTime();

        std::unordered_map<std::int64_t, std::int64_t> expected;
        // Nine cells: the tail in row 2, columns 3 to 5, plus the six enclosed cells in rows 3 and
        // 4. The cup's own walls are not listed, as they already belong to the player.
        for (std::int64_t row : {2, 3, 4})
            for (std::int64_t col = 3; col <= 5; ++col)
                expected[idx(col, row)] = 2;
        QCOMPARE(m.game->predictedOwners(), expected);
        QVERIFY(m.game->localTrail().empty());
        // The count stays at the 11 cells of the cup, six in the walls and five in the bottom row,
        // because it follows the server's map only.
        QCOMPARE(m.game->myHexes(), before); // predicted cells are not counted

        if (confirmedBySnapshot) {
            s.players[0].trail.clear();
            m.snap(s);
            QVERIFY(m.game->predictedOwners().empty());
            return;
        }
        // Steps of 0.05 s stop between 1.45 and 1.5 s after the capture, so the prediction must
        // still be there. Two more frames pass 1.5 s in any case. No snapshot is sent meanwhile,
        // which leaves time as the only cause.
        while (m.t < capturedAt + 1.45)
            m.frame(0.05);
        QVERIFY(!m.game->predictedOwners().empty());
        m.frame(0.05);
        m.frame(0.05);
        QVERIFY(m.game->predictedOwners().empty());
    }

    // ---- Commands ------------------------------------------------------------------------------

    void steerWhileChattingIsIgnored()
    {
        Match m;
        QVERIFY(m.join({{me(centre(3, 3))}}));
        m.game->steer(1.0);
        QVERIFY(m.game->moving());
        m.game->openChat();
        QVERIFY(m.game->chatting());
        QVERIFY(!m.game->moving());
        // Must neither send anything nor be kept for later: after the chat closes the player is
        // still stopped and the heading is still 1.0.
        m.game->steer(2.0);
        m.game->closeChat();
        QVERIFY(!m.game->moving());
        QCOMPARE(m.game->heading(), 1.0);
        // Code 0 carries a heading and code 1 is the stop that opening the chat sends. Closing it
        // sends nothing.
        const std::vector<Json> expected{Json::array({0, 1.0}), Json::array({1, 0.0})};
        QCOMPARE(m.inputs(), expected);
    }

    void say_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("sent"); // the envelope as JSON, or empty for nothing
        QTest::newRow("allies, two spaces, capital A") << "/A  word" << R"({"t":"chat","text":"word","scope":"allies"})";
        QTest::newRow("allies after a tab") << " /a\tgo left " << R"({"t":"chat","text":"go left","scope":"allies"})";
        // The ally prefix needs white space after it; without that the whole text goes to
        // everyone.
        QTest::newRow("no space after /a") << "/aword" << R"({"t":"chat","text":"/aword"})";
        QTest::newRow("/a alone") << "/a" << R"({"t":"chat","text":"/a"})";
        // The text is trimmed first, which leaves a bare /a with no message behind it, so it is
        // sent as ordinary text.
        QTest::newRow("/a and spaces only") << "/a   " << R"({"t":"chat","text":"/a"})";
        QTest::newRow("everyone") << "  hello there " << R"({"t":"chat","text":"hello there"})";
        QTest::newRow("spaces only") << "   " << QString();
        QTest::newRow("bidi override and zero width removed")
            << "a\u202Eb\u200Bc" << R"({"t":"chat","text":"abc"})";
        QTest::newRow("nothing that draws") << "\u200B\u202E" << QString();
        // Unlike /a followed by spaces, trimming leaves the zero-width character in place, so this
        // counts as an ally message. Its text is empty once invisible characters are removed, and
        // nothing is sent.
        QTest::newRow("allies, nothing that draws") << "/a \u200B" << QString();
        // Each of these characters takes two UTF-16 units in a QString, so a limit counted in
        // units would keep only 100 of them. Counting code points also prevents a cut through the
        // middle of a pair.
        QTest::newRow("cut at 200 code points")
            << QString::fromUtf8("\xF0\x9F\x94\xA5").repeated(201)
            << QString(R"({"t":"chat","text":"%1"})").arg(QString::fromUtf8("\xF0\x9F\x94\xA5").repeated(200));
    }
    void say()
    {
        QFETCH(QString, typed);
        QFETCH(QString, sent);
        Match m;
        QVERIFY(m.join({{me(centre(3, 3))}}));
        m.game->say(typed);
        const auto chats = m.sent("chat");
        if (sent.isEmpty()) {
            QVERIFY(chats.empty());
            return;
        }
        QCOMPARE(chats.size(), std::size_t(1));
        QCOMPARE(chats.front(), Json::parse(sent.toStdString()));
    }

    void presetsAndAdminCommands()
    {
        Match m;
        QVERIFY(m.join({{me(centre(3, 3))}}));
        m.game->sendPreset("gg");
        m.game->eject("p9");
        m.game->useBoost();
        m.game->placeMine();
        m.game->setAlly(12, false);
        QCOMPARE(m.sent("chat").front(), (Json{{"t", "chat"}, {"preset", "gg"}}));
        QCOMPARE(m.sent("kick").front(), (Json{{"t", "kick"}, {"player", "p9"}}));
        // Boost and mine carry a filler 0.0 as their value; the ally command adds the player's
        // number and the wanted state. Chat and kick travel as envelopes of their own and so do
        // not appear here.
        const std::vector<Json> expected{Json::array({2, 0.0}), Json::array({3, 0.0}), Json::array({4, 0.0, 12, false})};
        QCOMPARE(m.inputs(), expected);
    }

    void chatKeepsTheLastSixtyLines()
    {
        Match m;
        QVERIFY(m.join({{me(centre(3, 3))}}));
        for (int i = 1; i <= 61; ++i)
            m.deliver({{"t", "chat"}, {"name", "Bob"}, {"text", "line " + std::to_string(i)}});
        QCOMPARE(m.game->chatLines().size(), std::size_t(60));
        QCOMPARE(m.game->chatLines().front().text, std::optional<std::string>("line 2"));
        QCOMPARE(m.game->chatLines().back().text, std::optional<std::string>("line 61"));
    }

    void report_data()
    {
        QTest::addColumn<QString>("answer"); // empty: the server never answers
        QTest::addColumn<bool>("expected");
        QTest::newRow("ok") << R"({"t":"report","ok":true})" << true;
        // Only a boolean true counts as accepted; the string "yes" must not pass as one.
        QTest::newRow("refused") << R"({"t":"report","ok":"yes"})" << false;
        QTest::newRow("no answer in time") << QString() << false;
    }
    void report()
    {
        QFETCH(QString, answer);
        QFETCH(bool, expected);
        // The short limit is for the row without an answer, which has to wait it out in full.
        Match m(200ms);
        QVERIFY(m.join({{me(centre(3, 3))}}));
        // The request goes out as soon as report() is called, before the task is awaited. The
        // answer may therefore arrive first, and the task must still pick it up.
        auto task = m.game->report("p4", "cheating");
        QCOMPARE(m.sent("report").front(), (Json{{"t", "report"}, {"player", "p4"}, {"reason", "cheating"}}));
        if (!answer.isEmpty())
            m.transport->receive(answer);
        QCOMPARE(QCoro::waitFor(std::move(task)), expected);
    }

    void disposeLeavesNothingBehind()
    {
        Match m;
        QVERIFY(m.join({{me(centre(3, 3))}}));
        QObject listener;
        int heard = 0;
        QObject::connect(m.game.get(), &NetGame::changed, &listener, [&heard] { ++heard; });
        QVERIFY(m.clock->isRunning());
        m.game->dispose();
        QVERIFY(!m.clock->isRunning());
        QVERIFY(m.game->connection() == nullptr);
        // Emitting the signal by hand shows that dispose() cut the listeners off: with a
        // connection left in place, heard would become 1.
        emit m.game->changed();
        QCOMPARE(heard, 0);
        QVERIFY(m.transport->hasEnded());
        // Commands after the end send nothing and do not fail.
        const auto sentBefore = m.transport->sent.size();
        m.game->steer(1);
        m.game->say(QStringLiteral("hi"));
        QCOMPARE(m.transport->sent.size(), sentBefore);
        // A second dispose() must be harmless, and a report afterwards has to finish with false
        // instead of waiting for an answer that cannot come.
        m.game->dispose();
        QVERIFY(!QCoro::waitFor(m.game->report("p4", "x"))); // the transport is gone from here on
    }
};

// Provides main() with a QCoreApplication, which supplies the event loop for sockets and timers
// without needing a display. The moc include that follows is required because the Q_OBJECT class
// is defined in a source file.
QTEST_GUILESS_MAIN(TestNetGame)
#include "test_net_game.moc"
