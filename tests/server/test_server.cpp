// The game server in this process on 127.0.0.1, played with the game's own client classes.
#include "app/net/io_transport.h"
#include "app/net/net_game.h"
#include "client/connection.h"
#include "server/game_server.h"
#include "sim/hex_input.h"
#include "sim/hex_snapshot.h"

#include <QCoroTask>
#include <QTcpSocket>
#include <QtTest>

#include <cmath>
#include <numbers>

using namespace tessalor;
using namespace std::chrono_literals;

namespace {

// One player: a ServerConnection over an IoTransport and what it has received.
struct Client {
    std::unique_ptr<ServerConnection> conn;
    std::optional<HexSnapshotView> last;
    int snapshots = 0;
    int keyframes = 0;
    int undecodable = 0;
    QElapsedTimer sinceSnapshot;
    qint64 longestGapMs = 0;
    QList<Json> chats;
    QList<Json> overs; // every "over" envelope, not only the first
    QString error;

    const HexPlayerView *me() const { return last && conn->myId() ? last->player(*conn->myId()) : nullptr; }
    const HexPlayerView *byId(std::int64_t id) const
    {
        if (!last)
            return nullptr;
        for (const auto &[key, p] : last->players)
            if (p.id == id)
                return &p;
        return nullptr;
    }
    void input(HexAction action, double value = 0, std::int64_t target = 0, bool flag = false)
    {
        conn->sendInput(kHexInputCodec.encode({.action = action, .value = value, .target = target, .flag = flag}));
    }
};

std::unique_ptr<IoTransport> open(const QString &url)
{
    auto result = QCoro::waitFor(IoTransport::connect(url, 5000ms));
    return std::move(result.transport);
}

std::unique_ptr<Client> join(const QString &url, const std::string &module, Json params)
{
    auto transport = open(url);
    if (!transport)
        return nullptr;
    auto c = std::make_unique<Client>();
    c->conn = std::make_unique<ServerConnection>(module, std::move(params), "", std::move(transport));
    Client *raw = c.get();
    QObject::connect(c->conn.get(), &ServerConnection::snapshot, [raw](const QByteArray &bytes) {
        if (raw->sinceSnapshot.isValid())
            raw->longestGapMs = std::max(raw->longestGapMs, raw->sinceSnapshot.elapsed());
        raw->sinceSnapshot.start();
        auto view = decodeHexSnapshot(bytes);
        if (!view) {
            ++raw->undecodable;
            return;
        }
        ++raw->snapshots;
        raw->keyframes += view->keyframe ? 1 : 0;
        raw->last = std::move(view);
    });
    QObject::connect(c->conn.get(), &ServerConnection::snapshotError, [raw](const QString &m) { raw->error = m; });
    QObject::connect(c->conn.get(), &ServerConnection::chat, [raw](const Json &e) { raw->chats.append(e); });
    QObject::connect(c->conn.get(), &ServerConnection::envelope, [raw](const Json &e) {
        if (envelopeType(e) == "over")
            raw->overs.append(e);
    });
    c->conn->start(true);
    return c;
}

Json guest(const std::string &id, const std::string &name)
{
    return Json{{"guest", id}, {"name", name}, {"boost_inventory", false}};
}

constexpr const char *kModule = "tessalor.conquest.novice";

// A connection made inside the process: what the server sends is kept, closing ends it at once.
class InProcessWire : public LinkWire {
public:
    qint64 send(const QString &text) override
    {
        sent.append(text);
        return text.size();
    }
    void close() override { _end(); }
    void abort() override { _end(); }
    void deliver(const QString &text) { emit received(text); }

    QStringList sent;
    bool ended = false;

private:
    void _end()
    {
        if (!std::exchange(ended, true))
            emit disconnected();
    }
};

} // namespace

class TestServer : public QObject {
    Q_OBJECT

    std::unique_ptr<GameServer> server_;

    GameServer &start(double timeLimit = 600, std::int64_t maxBacklogBytes = LinkLimits{}.maxBacklogBytes)
    {
        ServerConfig config;
        config.port = 0; // ephemeral
        config.match.game.timeLimit = timeLimit;
        config.limits.maxBacklogBytes = maxBacklogBytes;
        server_ = std::make_unique<GameServer>(config);
        if (!server_->listen())
            qFatal("server did not start: %s", qPrintable(server_->errorString()));
        return *server_;
    }

private slots:
    void cleanup() { server_.reset(); }

    void joinsAsGuestAndGetsSnapshots()
    {
        GameServer &s = start();
        QVERIFY(s.url().startsWith(QStringLiteral("ws://127.0.0.1:")));
        auto a = join(s.url(), kModule, guest("g_alpha", "  Ann\a "));
        QVERIFY(a);
        QTRY_VERIFY_WITH_TIMEOUT(a->snapshots >= 5, 5000);
        QCOMPARE(a->undecodable, 0);
        QCOMPARE(a->conn->tickHz(), 60.0);
        QVERIFY(a->conn->tick() > 0);
        QCOMPARE(a->keyframes, 1); // the welcome; deltas after it
        const HexSnapshotView &v = *a->last;
        QCOMPARE(v.cols, 60);
        QCOMPARE(v.rows, 45);
        QCOMPARE(v.hexSize, 18.0);
        QCOMPARE(v.mode, GameMode::conquest);
        QCOMPARE(v.players.size(), 10u); // bots fill the match
        const HexPlayerView *me = a->me();
        QVERIFY(me);
        QCOMPARE(me->name, std::string("Ann"));
        QVERIFY(!me->isBot);
        QVERIFY(me->alive);
        QCOMPARE(std::count_if(v.players.begin(), v.players.end(), [](const auto &p) { return p.second.isBot; }), 9);
        // Colours are unique, so owner codes tell players apart.
        std::set<std::int64_t> colors;
        for (const auto &[key, p] : v.players)
            colors.insert(p.color);
        QCOMPARE(colors.size(), 10u);
    }

    void refusesUnknownModules_data()
    {
        QTest::addColumn<QString>("module");
        QTest::newRow("unknown mode") << "tessalor.chess.novice";
        QTest::newRow("unknown skill") << "tessalor.conquest.master";
        QTest::newRow("no skill") << "tessalor.conquest";
        QTest::newRow("other game") << "other.conquest.novice";
        QTest::newRow("case differs") << "tessalor.Conquest.novice";
        QTest::newRow("empty") << "";
    }
    void refusesUnknownModules()
    {
        QFETCH(QString, module);
        GameServer &s = start();
        auto a = join(s.url(), module.toStdString(), guest("g_a", "A"));
        QVERIFY(a);
        QTRY_COMPARE_WITH_TIMEOUT(a->error, QStringLiteral("unknown module"), 5000);
        QCOMPARE(a->snapshots, 0);
    }

    void sanitizesNames_data()
    {
        QTest::addColumn<QString>("given");
        QTest::addColumn<QString>("expected");
        QTest::newRow("trimmed") << "  Ann  " << "Ann";
        QTest::newRow("controls removed") << QString(QStringLiteral("A") + QChar(0) + QStringLiteral("n") + QChar(0x1b)
                                                       + QStringLiteral("n") + QChar(0x7f) + QChar(0x200e))
                                          << "Ann";
        QTest::newRow("24 characters kept") << QString(24, QLatin1Char('x')) << QString(24, QLatin1Char('x'));
        QTest::newRow("cut at 24") << QString(30, QLatin1Char('y')) << QString(24, QLatin1Char('y'));
        QTest::newRow("emoji counts once") << QString::fromUtf8("\xF0\x9F\x94\xA5").repeated(25)
                                         << QString::fromUtf8("\xF0\x9F\x94\xA5").repeated(24);
        QTest::newRow("inner spaces kept") << "Ann  Lee" << "Ann  Lee";
    }
    void sanitizesNames()
    {
        QFETCH(QString, given);
        QFETCH(QString, expected);
        QCOMPARE(sanitizePlayerName(given), expected);
    }

    void drawsANameWhenEmpty()
    {
        for (const QString &empty : {QString(), QStringLiteral("   "), QString(QChar(1)) + QChar(2)})
            QVERIFY(QRegularExpression(QStringLiteral("^Player \\d{4}$")).match(sanitizePlayerName(empty)).hasMatch());
    }

    void steeringTurnsTheMarkerAndCaptures()
    {
        GameServer &s = start();
        auto a = join(s.url(), kModule, guest("g_alpha", "Ann"));
        QTRY_VERIFY_WITH_TIMEOUT(a->me(), 5000);
        // A new player waits where it spawned until it steers.
        const HexPlayerView before = *a->me();
        QTest::qWait(200);
        QCOMPARE(a->me()->x, before.x);
        QCOMPARE(a->me()->y, before.y);
        const double startPct = a->me()->territoryPct;

        // Head for the board's centre, so the loop below stays on the board.
        const double heading = std::atan2(405.0 - before.y, 940.0 - before.x);
        a->input(HexAction::steer, heading);
        QTRY_VERIFY_WITH_TIMEOUT(std::abs(a->me()->heading - heading) < 1e-9, 2000);
        const HexPlayerView moved = *a->me();
        QTest::qWait(300);
        const HexPlayerView later = *a->me();
        // It moves along the new heading at 200 px/s.
        const double dx = later.x - moved.x;
        const double dy = later.y - moved.y;
        QVERIFY(std::hypot(dx, dy) > 30);
        QVERIFY(std::abs(std::remainder(std::atan2(dy, dx) - heading, 2 * std::numbers::pi)) < 0.05);
        QVERIFY(!later.trail.empty()); // outside its land it lays a tail

        // Round a triangle back home: the tail and what it encloses become land.
        a->input(HexAction::steer, heading + 2 * std::numbers::pi / 3);
        QTest::qWait(450);
        // Then straight for the spawn cell.
        for (int i = 0; i < 30 && a->me()->territoryPct <= startPct; ++i) {
            a->input(HexAction::steer, std::atan2(before.y - a->me()->y, before.x - a->me()->x));
            QTest::qWait(100);
        }
        QVERIFY(a->me()->territoryPct > startPct + 0.1); // at least three more cells
        QVERIFY(a->me()->trail.empty());
        QVERIFY(a->me()->alive);
        QCOMPARE(a->undecodable, 0);
    }

    void twoPlayersMeetChatAndAlly()
    {
        GameServer &s = start();
        auto a = join(s.url(), kModule, guest("g_alpha", "Ann"));
        auto b = join(s.url(), kModule, guest("g_beta", "Bob"));
        QTRY_VERIFY_WITH_TIMEOUT(a->me() && b->me(), 5000);
        QCOMPARE(s.pool().matchCount(), 1);
        const std::int64_t aId = a->me()->id;
        const std::int64_t bId = b->me()->id;
        QVERIFY(aId != bId);
        // Each sees the other as a person; the two people took two bots' seats.
        QTRY_VERIFY_WITH_TIMEOUT(a->byId(bId) && !a->byId(bId)->isBot && b->byId(aId) && !b->byId(aId)->isBot, 2000);
        QCOMPARE(a->last->players.size(), 10u);
        QCOMPARE(a->byId(bId)->name, std::string("Bob"));

        // Guests chat in ready-made phrases: typed text and unknown keys go nowhere; a preset
        // reaches everybody with the sender's name; "allies" only allies.
        a->conn->say(std::nullopt, std::string("hello all"), std::nullopt);
        a->conn->say(std::string("<b>made up</b>"), std::nullopt, std::nullopt);
        a->conn->say(std::string("hi"), std::nullopt, std::nullopt);
        QTRY_COMPARE_WITH_TIMEOUT(b->chats.size(), 1, 2000);
        const auto line = ChatLine::fromJson(b->chats.front());
        QVERIFY(line);
        QCOMPARE(line->name, std::string("Ann"));
        QCOMPARE(line->preset, std::optional<std::string>("hi"));
        QVERIFY(!line->text);
        QVERIFY(!line->verified);
        a->conn->say(std::string("sorry"), std::nullopt, std::string("allies"));
        QTRY_COMPARE_WITH_TIMEOUT(a->chats.size(), 2, 2000); // the sender sees its own lines
        QTest::qWait(200);
        QCOMPARE(b->chats.size(), 1);

        // Ally: a asks, b sees the ask; b accepts, both see the alliance.
        a->input(HexAction::setAlly, 0, bId, true);
        QTRY_VERIFY_WITH_TIMEOUT(b->byId(aId)->allyByThem && !b->byId(aId)->allyByMe, 2000);
        QVERIFY(a->byId(bId)->allyByMe && !a->byId(bId)->allyByThem);
        b->input(HexAction::setAlly, 0, aId, true);
        QTRY_VERIFY_WITH_TIMEOUT(b->byId(aId)->allyByMe && a->byId(bId)->allyByThem, 2000);
        a->conn->say(std::string("gg"), std::nullopt, std::string("allies"));
        QTRY_COMPARE_WITH_TIMEOUT(b->chats.size(), 2, 2000);
        QCOMPARE(ChatLine::fromJson(b->chats.back())->preset, std::optional<std::string>("gg"));
        // Withdrawing ends it.
        a->input(HexAction::setAlly, 0, bId, false);
        QTRY_VERIFY_WITH_TIMEOUT(!b->byId(aId)->allyByThem, 2000);
    }

    void aShortMatchEndsOnce()
    {
        GameServer &s = start(1.5);
        auto a = join(s.url(), kModule, guest("g_alpha", "Ann"));
        QTRY_VERIFY_WITH_TIMEOUT(a->conn->result(), 6000);
        const Json &result = *a->conn->result();
        QVERIFY(result["winner"].is_string());
        QVERIFY(result["winner_id"].is_string());
        // The named winner is a player of the match.
        QVERIFY(a->last->player(result["winner_id"].get<std::string>()));
        QCOMPARE(a->last->player(result["winner_id"].get<std::string>())->name, result["winner"].get<std::string>());
        QTest::qWait(300);
        QCOMPARE(a->overs.size(), 1);
        QVERIFY(!a->conn->hasEnded()); // the connection stays open until the client leaves
        // A newcomer to the module gets a fresh match, not the finished one.
        auto b = join(s.url(), kModule, guest("g_beta", "Bob"));
        QTRY_VERIFY_WITH_TIMEOUT(b->me(), 5000);
        QCOMPARE(s.pool().matchCount(), 2);
        QVERIFY(b->overs.isEmpty());
    }

    void aDroppedPlayerKeepsTheSeatThroughTheGraceTime()
    {
        GameServer &s = start();
        auto a = join(s.url(), kModule, guest("g_alpha", "Ann"));
        auto watcher = join(s.url(), kModule, guest("g_watch", "Wat"));
        QTRY_VERIFY_WITH_TIMEOUT(a->me() && watcher->me(), 5000);
        const std::int64_t id = a->me()->id;
        a->input(HexAction::steer, 0.5);
        QTRY_VERIFY_WITH_TIMEOUT(watcher->byId(id)->heading == 0.5, 2000);
        a->conn->close();
        a.reset();
        // The marker stops where it is and stays a person's.
        QTest::qWait(300);
        const HexPlayerView stopped = *watcher->byId(id);
        QTest::qWait(300);
        QCOMPARE(watcher->byId(id)->x, stopped.x);
        QVERIFY(!stopped.isBot);
        // Coming back with the same guest id takes the seat again.
        auto again = join(s.url(), kModule, guest("g_alpha", "Ann"));
        QTRY_VERIFY_WITH_TIMEOUT(again->me(), 5000);
        QCOMPARE(again->me()->id, id);
        QCOMPARE(s.pool().matchCount(), 1);
    }

    void hostileClientLeavesTheMatchRunning()
    {
        GameServer &s = start();
        auto good = join(s.url(), kModule, guest("g_good", "Good"));
        auto bad = join(s.url(), kModule, guest("g_bad", "Bad"));
        QTRY_VERIFY_WITH_TIMEOUT(good->me() && bad->me(), 5000);
        const std::int64_t badId = bad->me()->id;
        // Reach under the connection for frames the real client would never send.
        auto raw = open(s.url());
        QVERIFY(raw);
        raw->send(QStringLiteral(R"({"t":"hello","module":"tessalor.conquest.novice","params":{"guest":"g_raw"}})"));
        QTest::qWait(200);
        const QStringList junk = {
            QStringLiteral("not json"), QStringLiteral("[1,2]"), QStringLiteral("{}"), QStringLiteral(R"({"t":5})"),
            QStringLiteral(R"({"t":"input"})"), QStringLiteral(R"({"t":"input","payload":"%%%"})"),
            QStringLiteral(R"({"t":"input","payload":"WzksMV0="})"), // [9,1]: no such action
            QStringLiteral(R"({"t":"input","payload":"WzQsMC4wLDk5OTksdHJ1ZV0="})"), // ally with nobody
            QStringLiteral(R"({"t":"ack","tick":-1e300})"), QStringLiteral(R"({"t":"chat","text":{"x":1}})"),
            QStringLiteral(R"({"t":"hello","module":"tessalor.nomad.elite"})"), QString(200, QLatin1Char('[')),
        };
        good->sinceSnapshot.start();
        good->longestGapMs = 0;
        const int snapshotsBefore = good->snapshots;
        for (int round = 0; round < 20; ++round)
            for (const QString &frame : junk)
                raw->send(frame);
        // A flood of steering from a player who is otherwise real.
        for (int i = 0; i < 3000; ++i)
            bad->input(HexAction::steer, (i % 2) ? 1.0 : 2.0);
        // An oversized message ends only the connection that sent it.
        raw->send(QStringLiteral("{\"t\":\"chat\",\"text\":\"") + QString(100000, QLatin1Char('x')) + QStringLiteral("\"}"));
        QTRY_VERIFY_WITH_TIMEOUT(!raw->isOpen(), 5000);

        // Meanwhile the other player keeps getting its snapshots and steering.
        good->input(HexAction::steer, 1.25);
        QTRY_VERIFY_WITH_TIMEOUT(std::abs(good->me()->heading - 1.25) < 1e-9, 3000);
        QTest::qWait(1000);
        QVERIFY(good->snapshots - snapshotsBefore >= 10);
        QCOMPARE(good->undecodable, 0);
        QVERIFY(good->error.isEmpty());
        QVERIFY(!good->conn->hasEnded());
        // The flooder's own steering was rate-limited, not its connection ended.
        QVERIFY(!bad->conn->hasEnded());
        QVERIFY(good->byId(badId));
        // And the server still takes newcomers.
        auto late = join(s.url(), kModule, guest("g_late", "Late"));
        QTRY_VERIFY_WITH_TIMEOUT(late->me(), 5000);
    }

    void aClientThatStopsReadingIsDropped()
    {
        GameServer &s = start(600, 64 * 1024);
        auto good = join(s.url(), kModule, guest("g_good", "Good"));
        QTRY_VERIFY_WITH_TIMEOUT(good->me(), 5000);
        // A hand-made WebSocket client that joins and then never reads again.
        QTcpSocket stalled;
        stalled.setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, 2048);
        stalled.setReadBufferSize(1024);
        stalled.connectToHost(QHostAddress::LocalHost, s.port());
        QVERIFY(stalled.waitForConnected(5000));
        stalled.write(QStringLiteral("GET / HTTP/1.1\r\nHost: 127.0.0.1:%1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                                     "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n")
                          .arg(s.port())
                          .toLatin1());
        const QByteArray hello = R"({"t":"hello","module":"tessalor.conquest.novice","params":{"guest":"g_stalled"}})";
        QByteArray frame;
        frame.append(char(0x81)).append(char(0x80 | hello.size())).append(4, '\0').append(hello); // mask of zeros
        QVERIFY(hello.size() < 126);
        stalled.write(frame);
        QTRY_COMPARE_WITH_TIMEOUT(s.connections(), 2, 5000);
        // Its output piles up until the server gives up on it; the other player plays on.
        QTRY_COMPARE_WITH_TIMEOUT(s.connections(), 1, 30000);
        QVERIFY(!good->conn->hasEnded());
        const int before = good->snapshots;
        QTRY_VERIFY_WITH_TIMEOUT(good->snapshots > before + 5, 3000);
    }

    // The game's own online match model against the server: it connects, its merged ownership
    // (keyframe plus every delta) agrees with the server's land counts, and it sees the end.
    void theOnlineMatchModelPlaysAMatch()
    {
        GameServer &s = start(3.0);
        NetGame game(guest("g_net", "Nettie"), kModule, "", s.url());
        QVERIFY(QCoro::waitFor(game.connect()));
        QCOMPARE(game.status(), NetStatus::playing);
        QVERIFY(game.self());
        QCOMPARE(*game.myName(), std::string("Nettie"));
        game.steer(0.25);
        QTRY_VERIFY_WITH_TIMEOUT(game.self()->heading == 0.25, 2000);
        QTest::qWait(1000);
        // Every player's land as the model merged it equals the share the server reports.
        const HexSnapshotView &v = *game.snapshot();
        for (const auto &[key, p] : v.players) {
            std::int64_t cells = 0;
            for (std::int64_t i = 0; i < v.cols * v.rows; ++i)
                cells += game.ownerOf(i) == p.color ? 1 : 0;
            QVERIFY2(std::abs(static_cast<double>(cells) * 100.0 / static_cast<double>(v.cols * v.rows) - p.territoryPct) < 0.01,
                     key.c_str());
        }
        QTRY_COMPARE_WITH_TIMEOUT(game.status(), NetStatus::gameOver, 5000);
        QVERIFY(game.result() && (*game.result())["winner"].is_string());
    }

    // Connections handed to the server in process are treated as accepted ones: one that never
    // says "hello" is closed once the limit has passed, one that did is seated and stays.
    void aSilentConnectionIsClosed()
    {
        ServerConfig config;
        config.helloTimeoutMs = 300;
        GameServer s(config); // not listening
        auto *silent = new InProcessWire;
        auto *greeting = new InProcessWire;
        const QPointer<InProcessWire> silentAlive(silent);
        const QPointer<InProcessWire> greetingAlive(greeting);
        s.accept(silent);
        s.accept(greeting);
        greeting->deliver(QString::fromStdString(
            Json{{"t", "hello"}, {"module", kModule}, {"params", guest("g_in", "Inside")}}.dump()));
        QCOMPARE(s.connections(), 2);
        QTRY_VERIFY_WITH_TIMEOUT(!silentAlive, 5000);
        QCOMPARE(s.connections(), 1);
        QTRY_VERIFY_WITH_TIMEOUT(greeting->sent.size() >= 2, 5000); // welcome, then snapshots
        QVERIFY(greeting->sent.first().contains(QStringLiteral(R"("t":"welcome")")));
        QTest::qWait(500);
        QVERIFY(greetingAlive && !greeting->ended);
    }

    void answersPing()
    {
        GameServer &s = start();
        auto raw = open(s.url());
        QVERIFY(raw);
        auto sub = raw->messages();
        QStringList got;
        connect(sub.get(), &MessageSubscription::message, this, [&got](const QString &m) { got.append(m); });
        raw->send(QStringLiteral(R"({"t":"ping","ts":1234.5})"));
        QTRY_COMPARE_WITH_TIMEOUT(got.size(), 1, 3000);
        const auto env = decodeEnvelope(got.front());
        QVERIFY(env);
        QCOMPARE(envelopeType(*env), std::optional<std::string>("pong"));
        QCOMPARE((*env)["ts"].get<double>(), 1234.5);
    }
};

QTEST_GUILESS_MAIN(TestServer)
#include "test_server.moc"
