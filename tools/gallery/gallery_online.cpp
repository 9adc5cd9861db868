// gallery_online <dir>: the multiplayer screen (League tab, Rooms tab with and without
// invitations) and the lobby screen (head, member of a locked room, knocking, guest, a narrow
// window), fed by a scripted game server on 127.0.0.1.

#include "app/hud/app_theme.h"
#include "app/net/browse_client.h"
#include "app/net/lobby_client.h"
#include "app/storage/preferences.h"
#include "app/rooms/lobby_screen.h"
#include "app/rooms/multiplayer_screen.h"
#include "support/ws_peer.h"
#include "gallery_shots.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <cstdio>
#include <memory>

using namespace gallery;
using namespace tessalor;
using namespace std::chrono_literals;

namespace {

// Pictures two screens by driving real network clients against a scripted WsPeer in the same
// process. The JSON builders make the frames, main picks which ones a picture needs, and the
// clients receive them over a local socket. Order matters throughout: the client connects or
// joins, the peer waits until it has heard from it, the frames go out, the event loop runs for a
// moment, and then the screen is built over the client. The saving helper shares the output folder
// and the success flag, which becomes the exit code.
void send(WsPeer &peer, const Json &j) { peer.send(QString::fromStdString(j.dump())); }

// An unknown mode or skill name falls back silently to conquest or novice, so a typo here gives a
// wrong picture instead of an error. The map name has no such fallback in this function.
Json settings(const char *mode, const char *map, int bots, const char *skill)
{
    HexSettings s;
    s.mode = gameModeByName(mode).value_or(GameMode::conquest);
    s.mapSize = hexMapSizeByName(map);
    s.bots = bots;
    s.botSkill = hexBotSkillByName(skill).value_or(HexBotSkill::novice);
    return s.toJson();
}

Json listing()
{
    Json rated = Json::array();
    int n = 3;
    // Player counts come from a fixed sequence, so every run shows the same numbers: starting at
    // 3, it gives 21, 9, 17, 4, 5 and so on. As 23 is prime and n starts nonzero, a count is never
    // 0 and stays within 1 to 22.
    for (const char *m : {"conquest", "captureFlag", "floorIsLava", "kingOfHill", "nomad"})
        for (const char *l : {"elite", "seasoned", "novice"})
            rated.push_back({{"module", std::string("tessalor.") + m + "." + l}, {"players", (n = (n * 7) % 23)}});
    // The four rooms differ on purpose: one with a friend in it, one locked that the player
    // already belongs to, one unnamed, live and full at 6 of 6, and one locked to outsiders.
    Json open = Json::array({
        {{"room", "r1"}, {"name", "Friday night"}, {"settings", settings("captureFlag", "large", 4, "elite")},
         {"players", 3}, {"capacity", 8}, {"friend", "Bo"}},
        {{"room", "r2"}, {"name", "Ann's room"}, {"settings", settings("conquest", "medium", 5, "novice")},
         {"players", 1}, {"capacity", 8}, {"member", true}, {"locked", true}},
        {{"room", "r3"}, {"name", ""}, {"settings", settings("nomad", "small", 2, "seasoned")},
         {"players", 6}, {"capacity", 6}, {"live", true}, {"by_admin", true}},
        {{"room", "r4"}, {"name", "Quiet hexes"}, {"settings", settings("floorIsLava", "huge", 9, "elite")},
         {"players", 2}, {"capacity", 4}, {"locked", true}},
    });
    return {{"t", "listing"}, {"rated", rated}, {"open", open}};
}

Json person(const std::string &id, const std::string &name, bool verified, bool ready, bool present = true)
{
    return {{"id", id}, {"name", name}, {"verified", verified}, {"present", present}, {"ready", ready}, {"admin", false}};
}

// The member list stays the same for every viewer; `you` alone decides whose eyes the lobby is
// seen through, so it must be one of p1 to p4. Dee is the one absent member.
Json room(const std::string &you, bool locked, const char *mode)
{
    return {{"t", "lobby"},
            {"id", "r1"},
            {"name", "Friday night"},
            {"started", false},
            {"members", Json::array({person("p1", "Ann", true, true), person("p2", "Bo", true, false),
                                     person("p3", "Cyrus the Wanderer", false, true), person("p4", "Dee", true, false, false)})},
            {"knocks", Json::array({Json{{"id", "k1"}, {"name", "Eli"}}})},
            {"listed", true},
            {"entry", "knock"},
            {"persistent", false},
            {"locked", locked},
            {"settings", settings(mode, "large", 4, "elite")},
            {"you", you}};
}

// Sender ids, names and verified flags repeat those in room(), so keep both in step. The last
// message carries a preset key in place of text.
void chat(WsPeer &peer)
{
    send(peer, {{"t", "chat"}, {"from", "p1"}, {"name", "Ann"}, {"verified", true}, {"text", "Ready when you are. Best of three?"}});
    send(peer, {{"t", "chat"}, {"from", "p3"}, {"name", "Cyrus the Wanderer"}, {"verified", false}, {"text", "sure, one sec"}});
    send(peer, {{"t", "chat"}, {"from", "p2"}, {"name", "Bo"}, {"verified", true}, {"preset", "gg"}});
}

// One lobby picture's worth of peer, client and screen. The screen refers to the client, and the
// client talks to the peer, so the members are declared in that order and torn down in reverse.
struct Lobby {
    WsPeer peer;
    std::unique_ptr<LobbyClient> client;
    std::unique_ptr<LobbyScreen> screen;

    Lobby(const Json &answer, bool withChat, QSize size)
    {
        client = std::make_unique<LobbyClient>(QStringLiteral("Ann"), Json::object(), "", peer.url());
        auto task = client->join(QStringLiteral("r1"));
        // The answer may go out only after the join request has arrived; the task is still pending
        // here and is finished below.
        peer.waitForFrames(1);
        send(peer, answer);
        QCoro::waitFor(std::move(task));
        send(peer, {{"t", "listing"}, {"friends_online", Json::array({Json{{"id", "f1"}, {"name", "Fay"}}})}});
        if (withChat)
            chat(peer);
        // Lets the friends list and the chat reach the client before the screen is built from it.
        wait(150);
        screen = std::make_unique<LobbyScreen>(*client, [] {});
        screen->resize(size);
        screen->show();
    }
    // The screen goes first because it holds a reference to the client; the client is then
    // disposed while the peer still exists.
    ~Lobby() { screen.reset(); client->dispose(); }
};

} // namespace

int main(int argc, char **argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: gallery_online <output directory>\n");
        return 2;
    }
    QApplication app(argc, argv);
    theme::apply(app);
    g_out = QDir(QString::fromLocal8Bit(argv[1]));
    if (!g_out.mkpath(QStringLiteral("."))) {
        std::fprintf(stderr, "cannot create %s\n", argv[1]);
        return 1;
    }
    // Preferences go to a temporary folder that is deleted on exit, so the user's own settings
    // neither affect the pictures nor change.
    QTemporaryDir prefs;
    Preferences::setDefaultFilePath(prefs.filePath(QStringLiteral("tessalor.ini")));

    // Both passes get a fresh peer and client, so no invitation or listing carries over from one
    // to the other.
    for (bool invited : {false, true}) {
        WsPeer peer;
        BrowseClient browse(QStringLiteral("Ann"), "", peer.url());
        QCoro::waitFor(browse.open());
        peer.waitForClient();
        send(peer, listing());
        // The invitations name r1 and r3, which must exist in listing().
        if (invited) {
            send(peer, {{"t", "invited"}, {"room", "r1"}, {"from", "Cy"}});
            send(peer, {{"t", "invited"}, {"room", "r3"}, {"from", "Dee"}});
        }
        wait(150);
        MultiplayerScreen::Params params;
        params.playerName = QStringLiteral("Ann");
        params.signedIn = invited;
        params.browse = &browse;
        params.leagueBlurb = QStringLiteral("10 players, bots fill spare seats · 60x45");
        MultiplayerScreen screen(params);
        screen.resize(960, 720);
        screen.show();
        // The League tab is saved in the first pass only; the second pass adds a narrow picture of
        // the Rooms tab instead.
        if (!invited)
            save(screen, QStringLiteral("online_league"));
        screen.showTab(1);
        save(screen, invited ? QStringLiteral("online_rooms_invited") : QStringLiteral("online_rooms"));
        if (invited) {
            screen.resize(420, 640);
            save(screen, QStringLiteral("online_rooms_narrow"));
        }
        browse.dispose();
    }

    {
        Lobby l(room("p1", false, "kingOfHill"), true, QSize(1000, 760));
        save(*l.screen, QStringLiteral("lobby_head"));
        l.screen->setRosterOpen(false);
        save(*l.screen, QStringLiteral("lobby_head_folded"));
    }
    {
        Lobby l(room("p2", true, "floorIsLava"), true, QSize(1000, 760));
        save(*l.screen, QStringLiteral("lobby_member_locked"));
    }
    {
        // p3 is the unverified member, which makes this the guest's view.
        Lobby l(room("p3", false, "nomad"), false, QSize(1000, 760));
        save(*l.screen, QStringLiteral("lobby_guest"));
    }
    {
        // The join is answered with an error frame instead of a lobby, so the screen has no room
        // state from the peer to show.
        Lobby l(Json{{"t", "error"}, {"msg", "knocked"}}, false, QSize(800, 600));
        save(*l.screen, QStringLiteral("lobby_knocking"));
    }
    {
        Lobby l(room("p1", false, "conquest"), true, QSize(400, 700));
        save(*l.screen, QStringLiteral("lobby_narrow"));
    }
    return g_ok ? 0 : 1;
}
