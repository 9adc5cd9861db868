#pragma once
// An online match for tests: a NetGame on an adopted fake transport with a frame clock stepped by
// hand, and snapshots built from plain descriptions.

#include "app/net/net_game.h"
#include "sim/hex_math.h"

#include "support/fake_transport.h"
#include "support/manual_frame_clock.h"

#include <QCoroTask>
#include <QCoreApplication>

#include <chrono>
#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace netmatch {

using namespace tessalor;
using namespace std::chrono_literals;

struct PlayerSpec {
    std::string key;
    std::int64_t id = 0;
    std::int64_t color = 0;
    std::string name;
    Vec2 pos{};
    bool alive = true;
    bool eliminated = false;
    double boost = 0;
    std::vector<std::int64_t> trail{};
    std::string account{};
    bool allyByMe = false;
    double pct = 0;
    std::optional<std::int64_t> flag{};
};

inline Json playerJson(const PlayerSpec &p)
{
    Json j = {{"id", p.id},       {"c", p.color},   {"n", p.name},   {"x", p.pos.x},       {"y", p.pos.y},
              {"a", 0.0},         {"b", p.boost},   {"pct", p.pct},  {"al", p.alive},      {"el", p.eliminated},
              {"k", 0},           {"tl", p.trail},  {"ac", p.account}, {"ay", p.allyByMe}};
    if (p.flag)
        j["fl"] = *p.flag;
    return j;
}

struct SnapSpec {
    std::vector<PlayerSpec> players;
    std::vector<std::pair<std::int64_t, std::int64_t>> cells{};
    bool keyframe = true;
    std::int64_t cols = 12;
    std::int64_t rows = 10;
    double hex = 18;
    std::vector<std::int64_t> pills{};
    std::vector<std::int64_t> lava{};
    std::vector<std::int64_t> mines{};
    std::vector<std::int64_t> hill{};
    int mode = 0;
    std::vector<std::pair<std::int64_t, double>> explosions{}; // cell, percent
};

inline QByteArray snapshotBytes(const SnapSpec &s)
{
    Json players = Json::object();
    for (const auto &p : s.players)
        players[p.key] = playerJson(p);
    Json cells = Json::array();
    for (const auto &[i, c] : s.cells)
        cells.push_back({i, c});
    Json j = {{"players", players}, {"cols", s.cols},   {"rows", s.rows},   {"hex", s.hex},
              {"cells", cells},     {"kf", s.keyframe}, {"pills", s.pills}, {"lava", s.lava},
              {"mines", s.mines},   {"hill", s.hill},   {"mode", s.mode},   {"over", false}};
    Json expl = Json::array();
    for (const auto &[cell, pct] : s.explosions)
        expl.push_back({cell, pct});
    j["expl"] = expl;
    return QByteArray::fromStdString(j.dump());
}

inline std::string b64(const QByteArray &bytes) { return bytes.toBase64().toStdString(); }

inline Vec2 centre(std::int64_t col, std::int64_t row, double u = 18) { return hexToPixel(offsetToAxial(col, row), u); }

// A match on an adopted fake transport, with frames stepped by hand.
struct Match {
    explicit Match(std::chrono::milliseconds reportLimit = 8000ms)
    {
        auto t = std::make_unique<FakeTransport>();
        transport = t.get();
        auto c = std::make_unique<ManualFrameClock>();
        clock = c.get();
        NetGameOptions options;
        options.adopted = std::move(t);
        options.clock = std::move(c);
        options.reportLimit = reportLimit;
        game = std::make_unique<NetGame>(Json::object(), "", "", "", std::move(options));
    }

    // Connects and answers with a welcome carrying `first`; connect()'s answer.
    bool join(const SnapSpec &first, const std::string &you = "me")
    {
        auto task = game->connect();
        deliver({{"t", "welcome"}, {"you", you}, {"tickHz", 20}, {"tick", 1}, {"full", b64(snapshotBytes(first))}});
        return QCoro::waitFor(std::move(task));
    }
    void deliver(const Json &envelope)
    {
        transport->receive(QString::fromStdString(envelope.dump()));
        QCoreApplication::processEvents(); // the connection publishes from the event loop
    }
    void snap(const SnapSpec &s) { deliver({{"t", "snap"}, {"tick", ++tick}, {"delta", b64(snapshotBytes(s))}}); }
    void frame(double dt)
    {
        t += dt;
        clock->frameAt(t);
    }
    // The envelopes of type `type` sent so far.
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
    std::vector<Json> inputs() const
    {
        std::vector<Json> out;
        for (const auto &e : sent("input"))
            out.push_back(Json::parse(QByteArray::fromBase64(QByteArray::fromStdString(e["payload"].get<std::string>())).toStdString()));
        return out;
    }
    Vec2 predicted() const { return game->predictedPos().value_or(Vec2{-1, -1}); }

    FakeTransport *transport = nullptr;
    ManualFrameClock *clock = nullptr;
    std::unique_ptr<NetGame> game;
    double t = 0;
    std::int64_t tick = 1;
};


inline bool near(Vec2 a, Vec2 b, double eps = 1e-6) { return std::abs(a.x - b.x) < eps && std::abs(a.y - b.y) < eps; }

// Walks the own marker to `target` through the cells between: the server's position moves there
// and the stopped marker settles onto it (gain 8, at most 300 px/s). False if it never arrives.
inline bool walkTo(Match &m, SnapSpec &s, Vec2 target)
{
    s.players[0].pos = target;
    s.keyframe = false;
    s.cells.clear();
    m.snap(s);
    for (int i = 0; i < 400 && !near(m.predicted(), target, 0.01); ++i)
        m.frame(0.01);
    return near(m.predicted(), target, 0.01);
}

// A busy match on the 60 × 45 board at u = 18: ten players (the own one, "me", has colour 2 and
// comes first) whose land fills the board in bands of six columns, each with a tail of twelve
// cells; the own marker has walked six cells out of its land, and a pocket of 16 cells of colour
// 5 inside the own band is shown as the predicted capture.
inline void playBusyMatch(Match &m, SnapSpec &s)
{
    s = SnapSpec{};
    s.cols = 60;
    s.rows = 45;
    for (std::int64_t row = 0; row < s.rows; ++row)
        for (std::int64_t col = 0; col < s.cols; ++col) {
            const bool pocket = col >= 13 && col <= 16 && row >= 20 && row <= 23;
            s.cells.emplace_back(col + row * s.cols, pocket ? 5 : col / 6);
        }
    static const char *kNames[] = {"Ada", "Bo", "Ann", "Dee", "Eli", "Fay", "Gus", "Hal", "Ivy", "Jo"};
    s.players.push_back({.key = "me", .id = 1, .color = 2, .name = "Ann", .pos = centre(17, 5), .pct = 10});
    for (std::int64_t b = 0; b < 10; ++b) {
        if (b == 2)
            continue;
        const std::int64_t c0 = b * 6;
        const std::int64_t r0 = 8 + b * 3;
        std::vector<std::int64_t> trail;
        for (std::int64_t r = r0; r < r0 + 6; ++r)
            trail.push_back(c0 + r * s.cols);
        for (std::int64_t c = c0; c < c0 + 6; ++c)
            trail.push_back(c + (r0 + 6) * s.cols);
        s.players.push_back({.key = "p" + std::to_string(b), .id = 10 + b, .color = b, .name = kNames[b],
                             .pos = centre(c0 + 5, r0 + 7), .trail = trail, .pct = 10});
    }
    m.join(s);
    for (std::int64_t col = 18; col <= 23; ++col)
        walkTo(m, s, centre(col, 5));
    m.game->_predictCapture(2);
}

} // namespace netmatch
