// Frame timing of the online match screen as the player gets it: the real NetGameScreen in a real
// window, on a real WebSocket connection to a server on 127.0.0.1, with the real frame clock. The
// human steers in loops; the tool reports the frame-to-frame intervals, the frame costs and the
// processor time of the whole process (and of the server's thread, which a real player would not
// carry).
//
//     net_frames [--server scripted|reference] [--seconds 30] [--width 1920] [--height 1080]
//                [--mode conquest] [--tail 24] [--pad] [--no-hud] [--no-board] [--blit]
//
// scripted:  a server in this tool streams 20 snapshots a second of 10 players on a 60 × 45 board
//            (moving heads, growing tails, captures): a keyframe, then deltas. It follows the
//            human's inputs.
// reference: the game's own server, in process on its own thread; a league match with bots in
//            the other nine seats.
//
// Both listen on an ephemeral port of 127.0.0.1. Run it on a display (e.g. under Xvfb).

#include "frame_timing.h"

#include "app/hud/app_theme.h"
#include "app/net/corvalen.h"
#include "app/net/net_board_painter.h"
#include "app/net/net_game.h"
#include "app/storage/preferences.h"
#include "app/match/net_game_screen.h"
#include "core/protocol.h"
#include "match/rules.h"
#include "server/game_server.h"
#include "sim/hex_input.h"
#include "sim/hex_math.h"
#include "sim/hex_snapshot.h"

#include <QCommandLineParser>
#include <QCoroTask>
#include <QLinearGradient>
#include <QPainter>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>
#include <QTimer>
#include <QWebSocket>
#include <QWebSocketServer>

#include <cmath>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <numbers>
#include <random>
#include <set>

using namespace tessalor;

namespace {

// ---- The scripted server ---------------------------------------------------------------------------

// Ten markers on a 60 × 45 board: nine wander in wide curves, "me" follows the human's inputs.
// Outside its land a marker leaves a tail; back home (or once the tail is long enough) the tail
// and the cells beside it become its land.
class ScriptedMatch {
public:
    static constexpr std::int64_t kCols = 60;
    static constexpr std::int64_t kRows = 45;
    static constexpr double kHex = 18;

    struct Marker {
        std::string key;
        std::string name;
        std::int64_t id = 0;
        bool bot = true;
        Vec2 pos{};
        double heading = 0;
        double turn = 0; // rad/s
        bool moving = true;
        std::vector<std::int64_t> trail;
        std::int64_t kills = 0;
    };

    // `maxTrail`: cells of tail after which a tail is captured where it is (0: no tails at all).
    explicit ScriptedMatch(std::size_t maxTrail) : m_maxTrail(maxTrail)
    {
        m_owner.assign(static_cast<std::size_t>(kCols * kRows), -1);
        m_bounds = pixelBounds(kCols, kRows, kHex);
        std::mt19937 rng(7);
        for (int i = 0; i < 10; ++i) {
            Marker m;
            m.id = i + 1;
            m.key = i == 0 ? "me" : "p" + std::to_string(i);
            m.name = i == 0 ? "Ada" : "Bot " + std::to_string(i);
            m.bot = i != 0;
            m.moving = i != 0;
            const std::int64_t col = 6 + (i % 5) * 12;
            const std::int64_t row = 10 + (i / 5) * 24;
            m.pos = hexToPixel(offsetToAxial(col, row), kHex);
            m.heading = std::uniform_real_distribution<double>(0, 2 * std::numbers::pi)(rng);
            m.turn = std::uniform_real_distribution<double>(0.6, 1.4)(rng) * (i % 2 ? 1 : -1);
            forEachInRange(offsetToAxial(col, row), 2, [&](Hex h) { _own(h, i); });
            m_markers.push_back(std::move(m));
        }
        m_changes.clear();
    }

    void steer(double angle)
    {
        m_markers[0].heading = angle;
        m_markers[0].moving = true;
    }
    void stop() { m_markers[0].moving = false; }

    void step(double dt)
    {
        for (std::size_t i = 0; i < m_markers.size(); ++i) {
            Marker &m = m_markers[i];
            if (m.bot)
                m.heading += m.turn * dt;
            if (!m.moving)
                continue;
            Vec2 next = m.pos + Vec2{std::cos(m.heading), std::sin(m.heading)} * (kBaseSpeed * dt);
            const double minX = m_bounds.left + 0.5 * kHex, maxX = m_bounds.right - 0.5 * kHex;
            const double minY = m_bounds.top + 0.7 * kHex, maxY = m_bounds.bottom - 0.7 * kHex;
            if (m.bot && (next.x < minX || next.x > maxX || next.y < minY || next.y > maxY))
                m.heading += std::numbers::pi * 0.75; // turn away from the edge
            m.pos = {std::clamp(next.x, minX, maxX), std::clamp(next.y, minY, maxY)};

            const Hex h = pixelToHex(m.pos, kHex);
            if (!inBounds(h, kCols, kRows))
                continue;
            const std::int64_t cell = _index(h);
            const auto owner = static_cast<std::int64_t>(i);
            if (m_owner[static_cast<std::size_t>(cell)] == owner) {
                if (!m.trail.empty())
                    _capture(m, owner);
            } else if (m.trail.empty() || m.trail.back() != cell) {
                m.trail.push_back(cell);
                if (m.trail.size() >= m_maxTrail)
                    _capture(m, owner);
            }
        }
    }

    // The match as a snapshot: every owned cell in a keyframe, the cells changed since the last
    // snapshot in a delta.
    std::string encode(bool keyframe)
    {
        HexSnapshotView view;
        view.mode = GameMode::conquest;
        view.cols = kCols;
        view.rows = kRows;
        view.hexSize = kHex;
        view.keyframe = keyframe;
        std::vector<std::int64_t> land(m_markers.size(), 0);
        for (std::size_t c = 0; c < m_owner.size(); ++c) {
            if (m_owner[c] >= 0) {
                ++land[static_cast<std::size_t>(m_owner[c])];
                if (keyframe)
                    view.cells.emplace_back(static_cast<std::int64_t>(c), m_owner[c]);
            }
        }
        if (!keyframe)
            for (const auto &[cell, owner] : m_changes)
                view.cells.emplace_back(cell, owner);
        m_changes.clear();
        for (std::size_t i = 0; i < m_markers.size(); ++i) {
            const Marker &m = m_markers[i];
            HexPlayerView p;
            p.id = m.id;
            p.color = static_cast<std::int64_t>(i);
            p.name = m.name;
            p.x = m.pos.x;
            p.y = m.pos.y;
            p.heading = m.heading;
            p.territoryPct = 100.0 * static_cast<double>(land[i]) / static_cast<double>(m_owner.size());
            p.alive = true;
            p.kills = m.kills;
            p.minesEarned = 1;
            p.trail = m.trail;
            p.isBot = m.bot;
            view.players.emplace_back(m.key, std::move(p));
        }
        return encodeHexSnapshot(view);
    }

private:
    std::int64_t _index(Hex h) const
    {
        const auto [col, row] = axialToOffset(h);
        return col + row * kCols;
    }
    void _own(Hex h, std::int64_t owner)
    {
        if (!inBounds(h, kCols, kRows))
            return;
        const std::int64_t cell = _index(h);
        if (m_owner[static_cast<std::size_t>(cell)] == owner)
            return;
        m_owner[static_cast<std::size_t>(cell)] = owner;
        m_changes[cell] = owner;
    }
    void _capture(Marker &m, std::int64_t owner)
    {
        for (const std::int64_t cell : m.trail) {
            const Hex h = offsetToAxial(cell % kCols, cell / kCols);
            forEachInRange(h, 1, [&](Hex n) { _own(n, owner); });
        }
        m.trail.clear();
    }

    std::size_t m_maxTrail;
    std::vector<std::int64_t> m_owner;
    std::map<std::int64_t, std::int64_t> m_changes;
    std::vector<Marker> m_markers;
    Rect2 m_bounds{};
};

// Greets every "hello" with a keyframe, then sends each greeted client a delta every 50 ms.
class ScriptedServer : public QObject {
public:
    explicit ScriptedServer(std::size_t maxTrail) : m_match(maxTrail)
    {
        m_server.listen(QHostAddress::LocalHost, 0);
        connect(&m_server, &QWebSocketServer::newConnection, this, [this] {
            while (QWebSocket *s = m_server.nextPendingConnection()) {
                s->setParent(this);
                connect(s, &QWebSocket::textMessageReceived, this, [this, s](const QString &text) { _onText(s, text); });
                connect(s, &QWebSocket::disconnected, this, [this, s] {
                    m_greeted.erase(s);
                    s->deleteLater();
                });
            }
        });
        m_tick.setTimerType(Qt::PreciseTimer);
        connect(&m_tick, &QTimer::timeout, this, &ScriptedServer::_send);
        m_tick.start(50);
        m_clock.start();
    }
    QString url() const { return QStringLiteral("ws://127.0.0.1:%1").arg(m_server.serverPort()); }

private:
    void _onText(QWebSocket *s, const QString &text)
    {
        const std::optional<Json> env = parseJsonObject(text.toStdString());
        if (!env)
            return;
        const std::string type = env->value("t", "");
        if (type == "hello") {
            _advance();
            const QByteArray full = QByteArray::fromStdString(m_match.encode(true)).toBase64();
            s->sendTextMessage(QStringLiteral(R"({"t":"welcome","you":"me","tickHz":60,"tick":%1,"full":"%2"})")
                                   .arg(m_ticks)
                                   .arg(QString::fromLatin1(full)));
            m_greeted.insert(s);
        } else if (type == "input" && env->contains("payload") && (*env)["payload"].is_string()) {
            const QByteArray bytes =
                QByteArray::fromBase64(QByteArray::fromStdString((*env)["payload"].get<std::string>()));
            if (const auto input = kHexInputCodec.decode(bytes)) {
                if (input->action == HexAction::steer)
                    m_match.steer(input->value);
                else if (input->action == HexAction::stop)
                    m_match.stop();
            }
        }
    }
    // The match runs at 60 steps a second of the wall clock, whatever the timer's jitter.
    void _advance()
    {
        const std::int64_t due = m_clock.elapsed() * 60 / 1000;
        for (; m_ticks < due; ++m_ticks)
            m_match.step(1.0 / 60);
    }
    void _send()
    {
        _advance();
        const QByteArray delta = QByteArray::fromStdString(m_match.encode(false)).toBase64();
        const QString frame = QStringLiteral(R"({"t":"snap","tick":%1,"delta":"%2"})")
                                  .arg(m_ticks)
                                  .arg(QString::fromLatin1(delta));
        for (QWebSocket *s : m_greeted)
            s->sendTextMessage(frame);
    }

    QWebSocketServer m_server{QStringLiteral("scripted"), QWebSocketServer::NonSecureMode};
    ScriptedMatch m_match;
    std::set<QWebSocket *> m_greeted;
    QTimer m_tick;
    QElapsedTimer m_clock;
    std::int64_t m_ticks = 0;
};

// A server on a thread of its own, so its work stays off the screen's thread (as it is on a
// player's machine, where the server is elsewhere). `make` runs on that thread and returns the
// server (owned there) and its address.
class ServerThread : public QThread {
public:
    using Make = std::function<std::pair<std::unique_ptr<QObject>, QString>()>;
    explicit ServerThread(Make make) : m_make(std::move(make)) {}
    ~ServerThread() override
    {
        quit();
        wait();
    }
    // Starts the thread and waits until the server listens; its address (empty on failure).
    QString startServer()
    {
        std::future<QString> url = m_url.get_future();
        start();
        return url.get();
    }
    pthread_t handle() const { return m_handle; }

protected:
    void run() override
    {
        m_handle = pthread_self();
        auto [server, url] = m_make();
        m_url.set_value(url);
        exec();
        server.reset();
    }

private:
    Make m_make;
    std::promise<QString> m_url;
    pthread_t m_handle{};
};

// The painting baseline: instead of the board, one picture of the whole window copied each frame.
class BlitDrawer : public NetBoardDrawer {
public:
    explicit BlitDrawer(QSize size, qreal dpr) : m_frame((QSizeF(size) * dpr).toSize(), QImage::Format_RGB32)
    {
        m_frame.setDevicePixelRatio(dpr);
        QPainter p(&m_frame);
        QLinearGradient g(0, 0, size.width(), size.height());
        g.setColorAt(0, QColor(20, 24, 32));
        g.setColorAt(1, QColor(60, 40, 90));
        p.fillRect(QRect(QPoint(), size), g);
    }
    void paintBoard(QPainter &p, const NetGame &, QPointF, QSizeF) override { p.drawImage(0, 0, m_frame); }
    void paintMiniMap(QPainter &p, const NetGame &game, QSizeF size, QRectF viewport) override
    {
        NetMiniMapPainter(game, viewport).paint(p, size);
    }

private:
    QImage m_frame;
};

} // namespace

int main(int argc, char *argv[])
{
    frames::TimingApp app(argc, argv);
    theme::apply(app);

    QCommandLineParser args;
    args.addHelpOption();
    args.addOption({QStringLiteral("server"), QStringLiteral("scripted or reference."), QStringLiteral("kind"),
                    QStringLiteral("scripted")});
    args.addOption({QStringLiteral("seconds"), QStringLiteral("Seconds to measure."), QStringLiteral("s"), QStringLiteral("30")});
    args.addOption({QStringLiteral("width"), QStringLiteral("Window width."), QStringLiteral("px"), QStringLiteral("1920")});
    args.addOption({QStringLiteral("height"), QStringLiteral("Window height."), QStringLiteral("px"), QStringLiteral("1080")});
    args.addOption({QStringLiteral("mode"), QStringLiteral("Mode of the reference server's match (conquest, nomad, …)."),
                    QStringLiteral("mode"), QStringLiteral("conquest")});
    args.addOption({QStringLiteral("pad"), QStringLiteral("Show the direction pad.")});
    args.addOption({QStringLiteral("tail"), QStringLiteral("Scripted server: cells of tail before it is captured (0: none)."),
                    QStringLiteral("cells"), QStringLiteral("24")});
    args.addOption({QStringLiteral("no-hud"), QStringLiteral("Hide the heads-up display (to see what it costs).")});
    args.addOption({QStringLiteral("no-board"), QStringLiteral("Leave the board unpainted (to see what it costs).")});
    args.addOption({QStringLiteral("blit"), QStringLiteral("Baseline: one full-window picture copied in place of the board.")});
    args.process(app);

    QStandardPaths::setTestModeEnabled(true);
    QTemporaryDir prefsDir;
    Preferences::setDefaultFilePath(prefsDir.filePath(QStringLiteral("prefs.ini")));
    const bool reference = args.value(QStringLiteral("server")) == QLatin1String("reference");
    const double seconds = args.value(QStringLiteral("seconds")).toDouble();
    QTextStream out(stdout);
    QTextStream err(stderr);

    const auto maxTrail = static_cast<std::size_t>(std::max(0, args.value(QStringLiteral("tail")).toInt()));
    ServerThread server([reference, maxTrail]() -> std::pair<std::unique_ptr<QObject>, QString> {
        if (!reference) {
            auto s = std::make_unique<ScriptedServer>(maxTrail);
            QString url = s->url();
            return {std::move(s), url};
        }
        ServerConfig config;
        config.address = QHostAddress(QHostAddress::LocalHost);
        config.port = 0;
        auto s = std::make_unique<GameServer>(config);
        if (!s->listen())
            return {nullptr, QString()};
        QString url = s->url();
        return {std::move(s), url};
    });
    const QString url = server.startServer();
    if (url.isEmpty()) {
        err << "net_frames: the server could not listen\n";
        return 1;
    }
    app.watchThread(server.handle());

    const std::string module = "tessalor." + args.value(QStringLiteral("mode")).toStdString() + ".elite";
    auto game = std::make_unique<NetGame>(Json{{"name", "Ada"}}, reference ? module : std::string(), std::string(), url);
    NetGame *model = game.get();
    if (!QCoro::waitFor(model->connect())) {
        err << "net_frames: no match: " << model->error().value_or(QString()) << "\n";
        model->dispose();
        return 1;
    }

    // A guest on a closed local port: the screen records nothing and asks no service.
    Account account(QStringLiteral("http://127.0.0.1:9/api"));
    NetGameScreen screen(std::move(game), &account, std::nullopt, args.isSet(QStringLiteral("pad")));
    screen.resize(args.value(QStringLiteral("width")).toInt(), args.value(QStringLiteral("height")).toInt());
    screen.show();
    if (args.isSet(QStringLiteral("no-hud"))) {
        for (QWidget *w : screen.findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly))
            w->setVisible(false);
    }
    if (args.isSet(QStringLiteral("no-board")))
        screen.setBoardDrawer(nullptr);
    else if (args.isSet(QStringLiteral("blit")))
        screen.setBoardDrawer(std::make_unique<BlitDrawer>(screen.size(), screen.devicePixelRatioF()));
    QObject::connect(&screen, &NetGameScreen::closed, &app, &QApplication::quit);
    app.setWindow(&screen);

    // The human turns every 1.5 s, so it keeps leaving its land, closing loops and moving the camera.
    QTimer steer;
    int turn = 0;
    QObject::connect(&steer, &QTimer::timeout, &screen,
                     [&] { screen.game().steer(std::remainder(++turn * 1.9, 2 * std::numbers::pi)); });
    steer.start(1500);
    screen.game().steer(0);

    frames::runMeasured(app, seconds);

    out.setRealNumberNotation(QTextStream::FixedNotation);
    out.setRealNumberPrecision(2);
    const NetGame &g = screen.game();
    out << (reference ? "reference server, module " + QString::fromStdString(module) : QStringLiteral("scripted server"))
        << (reference ? QString() : QStringLiteral(", tails up to %1 cells").arg(maxTrail))
        << (args.isSet(QStringLiteral("blit")) ? ", board replaced by a full-window blit" : "") << ", window "
        << screen.width() << "x" << screen.height() << ", platform " << QApplication::platformName()
        << "\n";
    app.report(out);
    frames::reportBlitBaseline(out, screen);
    out << "server thread " << app.watchedThreadCpuPercent() << " % of one core (so the game's own share is "
        << app.processCpuPercent() - app.watchedThreadCpuPercent() << " %)\n";
    out << "main thread share %: whole frames " << app.framesShare() << ", all timer events " << app.timersShare()
        << ", other events (the socket's among them) " << app.otherEventsShare() << "\n";
    const HexSnapshotView *s = g.snapshot() ? &*g.snapshot() : nullptr;
    out << "players " << (s ? s->players.size() : 0) << ", status " << toText(g.status()) << ", own land "
        << g.myHexes() << " cells, eliminated " << (g.eliminated() ? "yes" : "no") << "\n";
    steer.stop();
    screen.game().dispose();
    return 0;
}
