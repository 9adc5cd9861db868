// gallery_net <output directory>: renders the online match screen as PNG files: mid-match, with
// the chat open, asking to leave, spectating, the end cards and the player card in its alliance
// states, its report reasons and notice, and an administrator's removal question. The match is fed
// through a fake transport with fixture snapshots; the viewer is a guest (no account service is
// asked), except for the administrator, whose sign-in a canned account service on 127.0.0.1
// answers.
#include "app/hud/app_theme.h"
#include "app/net/corvalen.h"
#include "app/net/net_game.h"
#include "app/storage/preferences.h"
#include "app/match/net_game_screen.h"
#include "app/match/player_card.h"
#include "app/hud/leave_dialog.h"
#include "app/hud/players_panel.h"
#include "sim/hex_math.h"
#include "support/fake_transport.h"
#include "support/manual_frame_clock.h"
#include "gallery_shots.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <cstdio>

using namespace gallery;
using namespace tessalor;

namespace {

// Pictures the online match screen by feeding a real NetGame with messages made from fixture
// players. field supplies the cast, snapshot turns it into a board, and Scene connects a game over
// a fake transport and puts it on a screen. From then on deliver brings in server messages and
// frame moves the clock, so a scene usually delivers, steps a frame and saves. CannedService
// stands in for the account service where an administrator signs in. main gives each scene its own
// block and returns the outcome kept in g_ok.
struct Player {
    // The player's key in the snapshot's "players" object. The same string names the viewer in the
    // welcome message, the winner in a result and the row that is tapped.
    const char *key;
    int id;
    const char *name;
    // Sent as it stands and not worked out from the cells, so it needn't agree with the land
    // drawn.
    double pct;
    int kills;
    // Also decides the size of the land in snapshot, and whether the "ac" field is empty.
    bool bot;
    bool alive = true;
    // The two alliance flags are independent, which gives four states: both, only mine, only
    // theirs, or neither.
    bool allyByMe = false;
    bool allyByThem = false;
};

// Where each player of the fixture stands on the 30 × 24 board: its home cell, the land around it
// and, for some, a tail leading out of it.
struct Layout {
    int col;
    int row;
    int tail; // cells of tail going right and down from the edge of the land
};
// Twelve places, one for each player of field(), taken by position in the list. A longer list
// would start again from the first place.
constexpr Layout kLayouts[] = {{5, 5, 0},   {14, 11, 5}, {24, 5, 3},  {6, 17, 4},  {23, 17, 0}, {14, 3, 2},
                               {3, 11, 0},  {26, 11, 0}, {10, 21, 3}, {19, 21, 0}, {19, 8, 0},  {9, 9, 0}};

// Numbers the cells row by row: column 14 of row 11 is 14 + 11 * 30 = 344. The 30 has to equal the
// "cols" value sent in the snapshot.
std::int64_t cellIndex(tessalor::Hex h)
{
    const auto [col, row] = axialToOffset(h);
    return col + row * 30;
}

// Builds the whole state as JSON text. A player's position in the list, c, serves as the owner
// number of its cells and also picks its place on the board, so removing a player shifts everyone
// after it to another number and place.
QByteArray snapshot(const std::vector<Player> &players, bool hill)
{
    Json ps = Json::object();
    Json cells = Json::array();
    int c = 0;
    for (const auto &p : players) {
        const Layout &at = kLayouts[std::size_t(c) % std::size(kLayouts)];
        const Hex home = offsetToAxial(at.col, at.row);
        // A bot gets land of radius 1 around its home, a human radius 2.
        forEachInRange(home, p.bot ? 1 : 2, [&](Hex h) {
            // Without this test a cell past the right edge would take the number of a cell in the
            // next row: column 30 of row 5 gives 180, which is column 0 of row 6.
            if (inBounds(h, 30, 24))
                cells.push_back({cellIndex(h), c});
        });
        Json trail = Json::array();
        Hex head = home;
        // Steps alternate between the two directions, starting with {1, 0}. For a tail of 5 the
        // head ends at home + {3, 2}.
        for (int i = 0; i < at.tail; ++i) {
            head = head + (i % 2 ? Hex{0, 1} : Hex{1, 0});
            // The first two steps still lie on a human's land of radius 2, so they aren't part of
            // the trail. A tail of 5 thus sends 3 cells and a tail of 2 sends none, though the
            // head moves in both cases.
            if (i >= 2 && inBounds(head, 30, 24))
                trail.push_back(cellIndex(head));
        }
        // The player stands at the end of its tail. The 18 has to match the "hex" value below, or
        // the players would be drawn away from their cells.
        const Vec2 pos = hexToPixel(head, 18);
        ps[p.key] = {{"id", p.id},   {"c", c},           {"n", p.name},       {"x", pos.x},    {"y", pos.y},
                     {"a", 0.5},     {"b", 2.4},         {"pct", p.pct},      {"al", p.alive}, {"el", !p.alive},
                     {"k", p.kills}, {"tl", trail},      {"bot", p.bot},      {"ma", 1},       {"mw", 3},
                     {"ba", 2},      {"ay", p.allyByMe}, {"ab", p.allyByThem}, {"ac", p.bot ? "" : "acc"}};
        ++c;
    }
    // Columns and rows must agree with the 30 and 24 used above. Pills and mines are cell numbers
    // of the same kind: mine 250 is column 10 of row 8.
    Json j = {{"players", ps},         {"cols", 30},  {"rows", 24},           {"hex", 18},
              {"cells", cells},         {"kf", true},  {"pills", Json::array({100, 430, 610})}, {"lava", Json::array()},
              {"mines", Json::array({250})}, {"over", false}};
    // The hill is a block of four cells, columns 14 and 15 of rows 12 and 13. Without a hill these
    // keys are left out altogether.
    if (hill) {
        j["hill"] = Json::array({374, 375, 404, 405});
        j["hho"] = 2;
        j["hht"] = 21.0;
        j["hhn"] = 60.0;
    }
    return QByteArray::fromStdString(j.dump());
}

// An account service on 127.0.0.1 that hands out `answers` in order, one per request (404 once
// they run out), so a sign-in can complete without a real service.
class CannedService : public QObject {
public:
    // Answers go out by order of arrival and without regard to the path asked for, so the list has
    // to follow the order in which the account makes its requests.
    explicit CannedService(QList<QByteArray> answers) : m_answers(std::move(answers))
    {
        // With no port given the system picks a free one, which apiRoot then reads back.
        if (!m_server.listen(QHostAddress::LocalHost))
            std::fprintf(stderr, "cannot listen on 127.0.0.1\n");
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            // One signal can stand for several waiting connections, so all of them are taken.
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                socket->setParent(this);
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    // A request may arrive in pieces, so the bytes are gathered per socket until
                    // the blank line that ends the headers.
                    m_pending[socket] += socket->readAll();
                    const QByteArray &got = m_pending[socket];
                    const qsizetype end = got.indexOf("\r\n\r\n");
                    if (end < 0)
                        return;
                    const QByteArray answer = m_answers.isEmpty() ? QByteArray("{}") : m_answers.takeFirst();
                    // The bare {} marks the end of the list and turns into a 404, so it can't be
                    // used as a successful answer.
                    const int status = answer == "{}" ? 404 : 200;
                    socket->write("HTTP/1.1 " + QByteArray::number(status) + " Canned\r\nContent-Type: application/json\r\n"
                                  "Content-Length: " + QByteArray::number(answer.size()) + "\r\nConnection: close\r\n\r\n" +
                                  answer);
                    // Qt sends what is still waiting to be written before it closes the
                    // connection, so the answer isn't cut off.
                    socket->disconnectFromHost();
                    // Has to come after the last use of got, which refers to the entry removed
                    // here.
                    m_pending.remove(socket);
                });
            }
        });
    }
    QString apiRoot() const { return QStringLiteral("http://127.0.0.1:%1/api/db/tessalor").arg(m_server.serverPort()); }

private:
    QTcpServer m_server;
    QList<QByteArray> m_answers;
    QHash<QTcpSocket *, QByteArray> m_pending;
};

// One connected match on a screen. The screen owns the game, which was handed the transport and
// the clock; the two plain pointers are only for driving them and are valid while the game lives.
struct Scene {
    Scene(Account &account, const std::vector<Player> &players, std::string moduleId, bool hill = false, bool pad = false)
    {
        auto t = std::make_unique<FakeTransport>();
        // The pointer is kept before ownership moves into the options, since the unique_ptr is
        // empty afterwards. The clock is treated the same way.
        transport = t.get();
        auto c = std::make_unique<ManualFrameClock>();
        clock = c.get();
        NetGameOptions options;
        options.adopted = std::move(t);
        options.clock = std::move(c);
        auto game = std::make_unique<NetGame>(Json::object(), std::move(moduleId), "", "", std::move(options));
        // The task is started but not yet awaited: connecting finishes with the welcome message,
        // which this same thread delivers next. Waiting first would block for good.
        auto task = game->connect();
        // "you" makes the player with the key "me" the viewer, and the board travels as base64 of
        // the snapshot's JSON text.
        deliver({{"t", "welcome"}, {"you", "me"}, {"tickHz", 20}, {"tick", 1},
                 {"full", snapshot(players, hill).toBase64().toStdString()}});
        QCoro::waitFor(std::move(task));
        screen = std::make_unique<NetGameScreen>(std::move(game), &account, std::nullopt, pad);
        screen->resize(1100, 720);
        screen->show();
        frame();
    }
    // Hands one server message to the game as text, then runs pending events so that whatever it
    // set off is done before the caller goes on.
    void deliver(const Json &e)
    {
        transport->receive(QString::fromStdString(e.dump()));
        QCoreApplication::processEvents();
    }
    // Moves the match on by a sixtieth of a second. Time passes for the game's clock only through
    // this call, so each picture shows the same moment on every run.
    void frame()
    {
        t += 1.0 / 60;
        clock->frameAt(t);
    }
    FakeTransport *transport = nullptr;
    ManualFrameClock *clock = nullptr;
    std::unique_ptr<NetGameScreen> screen;
    double t = 0;
};

// The cast of the scenes. Order matters, since it sets each player's number and place, and h4 is
// later removed by its index, 5. The humans h1 to h4 cover the four alliance states, and Heath is
// already out.
std::vector<Player> field(bool meAlive = true)
{
    return {{"b0", 10, "Bramble", 18.4, 2, true},
            {"me", 1, "Ann", 12.1, 1, false, meAlive},
            {"h1", 2, "Corvin the Unyielding Wanderer", 9.7, 0, false, true, true, true},
            {"h2", 3, "Dara", 7.2, 3, false, true, false, true},
            {"h3", 4, "Eli", 5.0, 0, false, true, true, false},
            {"h4", 5, "Fenn", 3.3, 0, false},
            {"b1", 11, "Gorse", 6.6, 0, true},
            {"b2", 12, "Heath", 4.1, 0, true, false},
            {"b3", 13, "Ivy", 2.2, 0, true},
            {"b4", 14, "Juniper", 1.9, 0, true},
            {"b5", 15, "Kestrel", 1.5, 0, true},
            {"b6", 16, "Larch", 1.1, 0, true}};
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: gallery_net <output directory>\n");
        return 2;
    }
    QApplication app(argc, argv);
    theme::apply(app);
    g_out = QDir(QString::fromLocal8Bit(argv[1]));
    if (!g_out.mkpath(QStringLiteral("."))) {
        std::fprintf(stderr, "cannot create %s\n", argv[1]);
        return 1;
    }
    QTemporaryDir prefs;
    Preferences::setDefaultFilePath(prefs.filePath(QStringLiteral("tessalor.ini")));
    // A guest: the account root is a loopback address nobody answers on, and nothing is asked.
    Account account(QStringLiteral("http://127.0.0.1:9/api/db/tessalor"), std::chrono::milliseconds(500),
                    prefs.filePath(QStringLiteral("tessalor.ini")));

    {
        // The pad on, long lines in the chat: they wrap beside the pad, clear of it and the buttons.
        Scene s(account, field(), "tessalor.conquest", false, true);
        s.deliver({{"t", "chat"}, {"name", "Dara"}, {"preset", "ally"}});
        s.deliver({{"t", "chat"}, {"name", "Corvin the Unyielding Wanderer"},
                   {"text", "left flank is open, go round by the lava and meet me at the far corner before the bots get there"}});
        s.frame();
        save(*s.screen, QStringLiteral("net_pad_long_chat"));
        s.screen->resize(480, 400);
        s.frame();
        save(*s.screen, QStringLiteral("net_pad_long_chat_small"));
        // The pair gives the title first, while _fail takes the message first. This is the scene's
        // last step because the match has ended with it.
        const auto [title, message] = NetGame::serverErrorText(QStringLiteral("removed"));
        s.screen->game()._fail(message, title);
        s.screen->resize(1100, 720);
        s.frame();
        save(*s.screen, QStringLiteral("net_removed"));
    }
    {
        Scene s(account, field(), "tessalor.kingOfHill", true);
        s.deliver({{"t", "chat"}, {"name", "Dara"}, {"preset", "ally"}});
        s.deliver({{"t", "chat"}, {"name", "Corvin the Unyielding Wanderer"}, {"text", "left flank is open"}, {"scope", "allies"}});
        // Carries tags in the text, so the picture shows how the chat treats markup typed by a
        // player.
        s.deliver({{"t", "chat"}, {"name", "Eli"}, {"text", "<b>not bold</b>"}});
        s.frame();
        save(*s.screen, QStringLiteral("net_mid_match"));
        s.screen->_openChat();
        s.frame();
        save(*s.screen, QStringLiteral("net_chat_open"));
        s.screen->_closeChat();
        s.screen->_askLeave();
        save(*s.screen, QStringLiteral("net_leave_overlay"));
        // Closes the question and lets the events run, so that it doesn't cover the card opened
        // next.
        s.screen->leaveDialog()->reject();
        wait(20);
        // The card as the tap on a row opens it: over the match, inside the window.
        emit s.screen->playersPanel()->rowTapped("h2");
        save(*s.screen, QStringLiteral("net_player_card_over_match"));
        if (auto *open = s.screen->findChild<PlayerCard *>())
            open->reject();
        wait(20);
        for (const char *key : {"h1", "h2", "h3", "h4"}) {
            // The screen is the card's parent, but the card is a local that goes out of scope
            // first, so it isn't deleted twice.
            PlayerCard card(account, s.screen->game(), key, s.screen.get());
            card.show();
            save(card, QStringLiteral("net_player_card_") + QString::fromUtf8(key));
        }
        // The player leaves while the card is open.
        PlayerCard card(account, s.screen->game(), "h4", s.screen.get());
        card.show();
        auto players = field();
        // Index 5 is h4, the player whose card is open. The snapshot built from the shorter list
        // no longer contains that key, which is how the game learns that the player has left.
        players.erase(players.begin() + 5);
        s.deliver({{"t", "snap"}, {"tick", 2}, {"delta", snapshot(players, true).toBase64().toStdString()}});
        s.frame();
        save(card, QStringLiteral("net_player_card_left"));
    }
    {
        // Reporting from the card over the match: the reasons over the card, then the notice.
        Scene s(account, field(), "tessalor.conquest");
        emit s.screen->playersPanel()->rowTapped("h3");
        auto *card = s.screen->findChild<PlayerCard *>();
        // The steps below need the card, so the program stops here with a failure instead of using
        // a null pointer.
        if (!card) {
            std::fprintf(stderr, "the player card did not open\n");
            return 1;
        }
        card->reportButton()->click();
        save(*s.screen, QStringLiteral("net_report_reasons"));
        if (auto *reason = s.screen->findChild<QPushButton *>(QStringLiteral("reason_spam")))
            reason->click();
        // Plays the server's confirmation of the report, which has to come after a reason is
        // chosen; the notice in the next picture follows from it.
        s.deliver({{"t", "report"}, {"ok", true}});
        save(*s.screen, QStringLiteral("net_report_filed"));
    }
    {
        // An administrator removing a player: the question over the card, inside the window.
        CannedService service({R"({"id":"u1","email":"ann@example.org","role":"admin"})",
                               R"({"items":[{"id":"p1","display_name":"Ann","friends":[]}]})"});
        // Uses a preferences file of its own, so the administrator's sign-in is kept apart from
        // the guest account used by the other scenes.
        Account admin(service.apiRoot(), std::chrono::milliseconds(2000), prefs.filePath(QStringLiteral("admin.ini")));
        QCoro::waitFor(admin.completeOAuth(QStringLiteral("tok"), std::nullopt, std::nullopt));
        // Without the administrator's role the picture would show an ordinary card, so a failed
        // sign-in ends the run.
        if (!admin.isAdmin()) {
            std::fprintf(stderr, "the administrator did not sign in\n");
            return 1;
        }
        Scene s(admin, field(), "tessalor.conquest");
        emit s.screen->playersPanel()->rowTapped("h2");
        wait(100);
        save(*s.screen, QStringLiteral("net_player_card_admin"));
        if (auto *card = s.screen->findChild<PlayerCard *>(); card && card->ejectButton())
            card->ejectButton()->click();
        save(*s.screen, QStringLiteral("net_eject_question"));
    }
    {
        // The viewer is sent as no longer alive while the match goes on, which puts the screen
        // into spectating.
        Scene s(account, field(false), "tessalor.conquest");
        s.frame();
        save(*s.screen, QStringLiteral("net_spectating"));
    }
    struct End {
        const char *name;
        const char *module;
        Json result;
    };
    // The viewer wins, another player wins, and a result without any winner; the first has no
    // module name, as in a room.
    const End ends[] = {
        {"net_end_victory_room", "", {{"winner_id", "me"}, {"winner", "Ann"}}},
        {"net_end_defeat_flag", "tessalor.captureFlag", {{"winner_id", "h2"}, {"winner", "Dara"}}},
        {"net_end_empty", "tessalor.floorIsLava", Json::object()},
    };
    // Each ending gets a fresh scene, because the message delivered here finishes the match.
    for (const End &e : ends) {
        Scene s(account, field(), e.module);
        s.deliver({{"t", "over"}, {"result", e.result}});
        s.frame();
        save(*s.screen, QString::fromUtf8(e.name));
    }
    return g_ok ? 0 : 1;
}
