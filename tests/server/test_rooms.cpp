// Rooms, browsing, signed-in players and moderation on the game server, in this process on
// 127.0.0.1, with the account service on a thread of its own. The players speak the wire messages
// over plain WebSocket connections, so every member the server sends is checked as sent.
#include "accounts/service_fixture.h"
#include "server/game_server.h"
#include "sim/chat_presets.h"
#include "sim/hex_snapshot.h"

#include <QWebSocket>
#include <QtTest>

using namespace tessalor;

namespace {

// The pool that Peer::hello names in its greetings, so players who ask for no room end up in the
// same match.
constexpr const char *kModule = "tessalor.conquest.novice";
// Goes to both the account service and the game server; start can leave it out of the server's
// configuration to test the refusal.
const QByteArray kServiceKey = "a-service-key-for-tests-only";

// One connection to the game server and everything it received.
class Peer : public QObject {
public:
    // The handlers are connected before the socket opens, so no message or disconnect can slip by.
    // Opening only begins here; call waitOpen before sending.
    explicit Peer(const QString &url)
    {
        connect(&socket, &QWebSocket::textMessageReceived, this, [this](const QString &text) {
            auto env = decodeEnvelope(text);
            // Text that does not decode as an envelope is dropped and never reaches got.
            if (env)
                got.push_back(std::move(*env));
        });
        connect(&socket, &QWebSocket::disconnected, this, [this] { closed = true; });
        socket.open(QUrl(url));
    }
    bool waitOpen() { return QTest::qWaitFor([this] { return socket.state() == QAbstractSocket::ConnectedState; }, 5000); }
    void send(const Json &env) { socket.sendTextMessage(encodeEnvelope(env)); }
    // An empty token greets as a guest. The params decide what the greeting asks for: a seat in
    // the pool, a room to make or enter, or the listings.
    void hello(const std::string &token, Json params)
    {
        Json h = makeEnvelope("hello");
        h["token"] = token;
        h["module"] = kModule;
        h["params"] = std::move(params);
        send(h);
    }
    // The first message of that type from `from` on that matches, waiting up to `ms`.
    std::optional<Json> next(const std::string &type, const std::function<bool(const Json &)> &match = {},
                             int ms = 5000)
    {
        std::optional<Json> found;
        (void)QTest::qWaitFor([&] {
            // The scan starts over from seen at each poll, so match may be called several times
            // for the same message and should have no side effects.
            for (std::size_t i = seen; i < got.size(); ++i)
                if (envelopeType(got[i]) == type && (!match || match(got[i]))) {
                    found = got[i];
                    // Moves past the match, so messages before it are given up for later calls.
                    // With lobby, chat, lobby received, asking for chat sets seen to 2 and the
                    // first lobby is no longer found. On a timeout seen stays as it was.
                    seen = i + 1;
                    return true;
                }
            return false;
        }, ms);
        return found;
    }
    // Was any message of that type received after the current position (within `ms`)?
    bool quietAbout(const std::string &type, int ms = 300)
    {
        // Sits out the whole time even when a message is there already. A message that arrived
        // after seen but before this call counts too, so callers first read up to the state they
        // mean. seen does not move.
        QTest::qWait(ms);
        for (std::size_t i = seen; i < got.size(); ++i)
            if (envelopeType(got[i]) == type)
                return false;
        return true;
    }
    // Answers nothing when no error came in time, and an empty string for an error without a msg.
    // Refusals, a knock that waits and a room that closes all reach the client as this one message
    // type.
    std::optional<std::string> errorMsg(int ms = 5000)
    {
        auto e = next("error", {}, ms);
        return e ? std::optional(e->value("msg", std::string())) : std::nullopt;
    }

    QWebSocket socket;
    // Grows for as long as the peer lives and is never trimmed, so a test can also go through the
    // full history.
    std::vector<Json> got;
    // Index of the first message that next and quietAbout still look at.
    std::size_t seen = 0;
    // Set on disconnect and not cleared again; a peer is used for a single connection.
    bool closed = false;
};

// Leaves out the guest member when no id is given, as signed-in players do. Two connections with
// the same guest id count as the same player.
Json lobbyParams(const std::string &name, const std::string &guest = {})
{
    Json p = Json::object();
    p["name"] = name;
    if (!guest.empty())
        p["guest"] = guest;
    return p;
}

// The welcome carries the whole match state as base64 in full; what does not decode comes back as
// no view.
std::optional<HexSnapshotView> fullOf(const Json &welcome)
{
    const auto bytes = QByteArray::fromBase64(QByteArray::fromStdString(welcome.value("full", std::string())));
    return decodeHexSnapshot(bytes);
}

} // namespace

// Checks the server by the messages it sends to raw connections. init brings up the account
// service, and each test then calls start with the limits it needs, signs up accounts over HTTP
// and greets through peers. Since each peer reads its messages forward from one position, the
// order of the next calls is part of each test. A wait for a certain room state often stands in
// front of another player's move, because separate connections have no order between them.
class TestRooms : public QObject {
    Q_OBJECT

    struct Account {
        // The session token, sent in greetings and HTTP requests.
        std::string token;
        // The id of the player's profile record, which rooms and matches use as the player's
        // public identity.
        std::string profileId;
    };

    std::unique_ptr<QTemporaryDir> dir_;
    std::unique_ptr<testing::RunningService> service_;
    std::unique_ptr<GameServer> server_;

    // Needs dir_. The report test calls it again to open the same database and make an
    // administrator there.
    accounts::AccountServiceOptions serviceOptions() const
    {
        accounts::AccountServiceOptions o;
        o.hashCost = testing::cheapHashes();
        o.serviceKey = kServiceKey;
        o.store.sqlitePath = dir_->filePath(QStringLiteral("accounts.sqlite"));
        return o;
    }
    QString apiRoot() const { return service_->apiRoot(); }
    // Sends one HTTP request to the account service, with target given relative to the API root.
    // An empty token sends the request without a session.
    testing::RawAnswer api(const QByteArray &method, const QByteArray &target, const QByteArray &body = {},
                           const std::string &token = {})
    {
        return testing::rawRequest(service_->port(), method, "/api/db/tessalor" + target, body,
                                   QByteArray::fromStdString(token));
    }
    Account signUp(const std::string &name)
    {
        Json credentials = Json::object();
        credentials["email"] = name + "@example.org";
        credentials["password"] = "correct horse";
        const Json auth = Json::parse(api("POST", "/auth/register", QByteArray::fromStdString(credentials.dump())).body.toStdString(), nullptr, false);
        Account a;
        a.token = auth.value("token", std::string());
        std::string shown = name;
        // toupper is undefined for negative values, which a plain char can hold, hence the cast.
        shown[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(shown[0])));
        const Json profile = Json::parse(api("POST", "/collections/profiles/records",
                                             QByteArray::fromStdString(Json{{"display_name", shown}}.dump()), a.token)
                                             .body.toStdString(),
                                         nullptr, false);
        a.profileId = profile.value("id", std::string());
        return a;
    }
    // Sends one list of the profile, such as friends or blocked, and leaves the others out of the
    // body. When the QCOMPARE fails it returns from here alone, so the test is marked failed but
    // its next lines still run.
    void relate(const Account &a, const char *list, const std::vector<std::string> &ids)
    {
        Json body = Json::object();
        body[list] = ids;
        QCOMPARE(api("PATCH", QByteArray("/collections/profiles/records/") + a.profileId.c_str(),
                     QByteArray::fromStdString(body.dump()), a.token)
                     .status,
                 200);
    }

    // Listings pushed quickly, rooms nobody is in closed after half a second.
    static RoomConfig quickRooms()
    {
        RoomConfig rooms;
        // Short intervals keep the waits for pushed listings short.
        rooms.flushMs = 20;
        rooms.poolPollMs = 100;
        rooms.lingerMs = 500;
        return rooms;
    }
    // Starts the server for one test and replaces an earlier one. The default limit of 600 keeps
    // matches from ending by time under tests that are not about the end. Without accounts the
    // server gets neither the service's address nor the key.
    GameServer &start(double timeLimit = 600, bool withAccounts = true, const RoomConfig &rooms = quickRooms())
    {
        ServerConfig config;
        config.rooms = rooms;
        config.port = 0;
        config.match.game.timeLimit = timeLimit;
        if (withAccounts) {
            config.accounts.apiRoot = apiRoot();
            config.accounts.serviceKey = kServiceKey;
        }
        server_ = std::make_unique<GameServer>(config);
        // QVERIFY returns without a value and so cannot stand in a function that returns a
        // reference; a server that does not listen ends the whole run instead.
        if (!server_->listen())
            qFatal("server did not start: %s", qPrintable(server_->errorString()));
        return *server_;
    }
    // Answers null when the connection is not open within five seconds.
    std::unique_ptr<Peer> peer()
    {
        auto p = std::make_unique<Peer>(server_->url());
        if (!p->waitOpen())
            return nullptr;
        return p;
    }
    // A room made by `owner` (already greeted with "lobby_create"); answers its first state.
    Json create(Peer &owner, const std::string &token, Json params, const Json &settings = Json::object())
    {
        // params is the function's own copy, so the caller's object stays free of these members
        // and can be used for another greeting.
        params["lobby_create"] = true;
        params["lobby_name"] = "Test room";
        params["settings"] = settings;
        owner.hello(token, params);
        // When the room is refused this waits out the five seconds and answers a null Json. The
        // error stays unread, so errorMsg can still pick it up afterwards.
        return owner.next("lobby").value_or(Json());
    }

private slots:
    // The server is not started here, because the tests differ in time limit, room limits and use
    // of accounts.
    void init()
    {
        dir_ = std::make_unique<QTemporaryDir>();
        service_ = std::make_unique<testing::RunningService>(serviceOptions());
        QVERIFY2(service_->ok(), qPrintable(service_->error()));
    }
    void cleanup()
    {
        // The server goes before the service it calls. The directory stays until the next init
        // replaces it, when nothing has the database open any more.
        server_.reset();
        service_.reset();
    }

    // Crosses the token sent with the profile claimed. A session may leave the profile out but may
    // not name another's, and a claim without a session is not refused but ignored.
    void helloIsCheckedAgainstTheSession_data()
    {
        QTest::addColumn<QString>("token");   // "own", "bad" or "none"
        QTest::addColumn<QString>("account"); // "own", "other" or "none"
        QTest::addColumn<QString>("outcome"); // "verified", "guest" or an error
        QTest::newRow("own session, own profile") << "own" << "own" << "verified";
        QTest::newRow("own session, no profile named") << "own" << "none" << "verified";
        QTest::newRow("own session, someone else's profile") << "own" << "other" << "auth failed";
        QTest::newRow("not a session") << "bad" << "own" << "auth failed";
        QTest::newRow("no token claims a profile") << "none" << "other" << "guest";
    }
    void helloIsCheckedAgainstTheSession()
    {
        QFETCH(QString, token);
        QFETCH(QString, account);
        QFETCH(QString, outcome);
        const Account ann = signUp("ann");
        const Account bea = signUp("bea");
        start();
        auto a = peer();
        QVERIFY(a);
        Json params = lobbyParams("Ann", "guest-ann");
        if (account == QLatin1String("own"))
            params["account"] = ann.profileId;
        else if (account == QLatin1String("other"))
            params["account"] = bea.profileId;
        // The bad token is Ann's own with its first character replaced, so it has the right length
        // and shape and fails just because no such session exists.
        const std::string sent = token == QLatin1String("own") ? ann.token : token == QLatin1String("bad") ? "x" + ann.token.substr(1) : "";
        a->hello(sent, params);
        if (outcome != QLatin1String("verified") && outcome != QLatin1String("guest")) {
            QCOMPARE(a->errorMsg(), std::optional<std::string>(outcome.toStdString()));
            // A refused greeting also ends the connection, after the reason was sent.
            QTRY_VERIFY_WITH_TIMEOUT(a->closed, 5000);
            return;
        }
        // Seated in a match: verified players show their profile to others, guests show none.
        const auto welcome = a->next("welcome");
        QVERIFY(welcome);
        const auto view = fullOf(*welcome);
        QVERIFY(view);
        // The welcome names the player's own key in you; the view is searched with that.
        const HexPlayerView *me = view->player(welcome->value("you", std::string()));
        QVERIFY(me);
        // In the last row the guest claimed Bea's profile, and the empty id shows that the claim
        // did not stick.
        QCOMPARE(me->accountId, outcome == QLatin1String("verified") ? ann.profileId : std::string());
    }

    void aSessionIsCheckedWithoutHoldingUpOthers()
    {
        // An account service that takes the connection and never answers: the signed-in player
        // is refused within the time limit, and a guest greeting meanwhile is served at once.
        QTcpServer silent;
        // The system completes connections to a listening socket, so the game server's request
        // goes out and then waits for an answer that does not come.
        QVERIFY(silent.listen(QHostAddress::LocalHost, 0));
        ServerConfig config;
        config.port = 0;
        config.accounts.apiRoot = QStringLiteral("http://127.0.0.1:%1/api/db/tessalor").arg(silent.serverPort());
        // Well below the 3000 ms allowed for Ann's refusal further down.
        config.accounts.timeoutMs = 400;
        server_ = std::make_unique<GameServer>(config);
        QVERIFY(server_->listen());
        auto signedIn = peer();
        auto guest = peer();
        signedIn->hello("some-token", lobbyParams("Ann"));
        guest->hello("", lobbyParams("Bob", "guest-bob"));
        QVERIFY(guest->next("welcome", {}, 2000));
        // Bob has his welcome while Ann's connection is still open, so her pending check did not
        // hold up his greeting.
        QVERIFY(!signedIn->closed);
        QCOMPARE(signedIn->errorMsg(3000), std::optional<std::string>("auth failed"));
    }

    void roomEntryRules()
    {
        const Account ann = signUp("ann");
        start();
        auto a = peer();
        Json owner = lobbyParams("Ann");
        owner["account"] = ann.profileId;
        // Each setting here has a later use: 99 bots must come back as 9, three players is the
        // limit that Di runs into, and nomad shows that a valid value is kept.
        Json state = create(*a, ann.token, owner, Json{{"bots", 99}, {"max_players", 3}, {"mode", "nomad"}});
        QCOMPARE(state.value("name", std::string()), std::string("Test room"));
        QCOMPARE(state["you"], Json(ann.profileId));
        // A new room starts invite-only and unlisted without being asked to.
        QCOMPARE(state["entry"], Json("invite"));
        QCOMPARE(state["listed"], Json(false));
        QCOMPARE(state["settings"]["bots"], Json(9)); // sanitised
        QCOMPARE(state["settings"]["mode"], Json("nomad"));
        QCOMPARE(state["members"].size(), 1u);
        QCOMPARE(state["members"][0]["verified"], Json(true));
        QCOMPARE(state["members"][0]["present"], Json(true));
        const std::string room = state["id"].get<std::string>();

        // Invite only: a stranger is turned away; an unknown room is gone.
        auto b = peer();
        Json bob = lobbyParams("Bob", "guest-bob");
        bob["lobby"] = room;
        b->hello("", bob);
        QCOMPARE(b->errorMsg(), std::optional<std::string>("invite only"));
        auto lost = peer();
        Json nowhere = lobbyParams("Bob", "guest-bob");
        nowhere["lobby"] = "nosuchroom";
        lost->hello("", nowhere);
        QCOMPARE(lost->errorMsg(), std::optional<std::string>("lobby not found"));

        // Knock: Bob waits, Ann sees the knock and lets him in.
        a->send(Json{{"t", "settings"}, {"settings", Json{{"entry", "knock"}}}});
        // Bob greets on another connection, so the change must be known to be in force before he
        // does.
        QVERIFY(a->next("lobby", [](const Json &l) { return l["entry"] == "knock"; }));
        // The refused connection is of no more use; Bob knocks on a new one with the same
        // greeting.
        b = peer();
        b->hello("", bob);
        // The answer has the form of an error, yet this connection stays open: the room's state
        // arrives on it once Ann lets him in.
        QCOMPARE(b->errorMsg(), std::optional<std::string>("knocked"));
        const auto knocked = a->next("lobby", [](const Json &l) { return l["knocks"].size() == 1; });
        QVERIFY(knocked);
        QCOMPARE((*knocked)["knocks"][0]["name"], Json("Bob"));
        const std::string bobId = (*knocked)["knocks"][0]["id"].get<std::string>();
        QVERIFY(bobId != "guest-bob"); // a guest's id is never shown to others
        a->send(Json{{"t", "invite"}, {"player", bobId}, {"name", "Bob"}});
        const auto inside = b->next("lobby");
        QVERIFY(inside);
        // The id shown to Ann with the knock is the one Bob keeps as a member.
        QCOMPARE((*inside)["you"], Json(bobId));
        QCOMPARE((*inside)["members"].size(), 2u);
        QCOMPARE((*inside)["members"][0]["id"], Json(ann.profileId)); // the head first
        QCOMPARE((*inside)["members"][1]["verified"], Json(false));
        // Being let in also takes the knock off the list.
        QCOMPARE((*inside)["knocks"].size(), 0u);

        // Open; full at three.
        a->send(Json{{"t", "settings"}, {"settings", Json{{"entry", "open"}}}});
        auto c = peer();
        c->hello("", [&] { Json p = lobbyParams("Cy", "guest-cy"); p["lobby"] = room; return p; }());
        QVERIFY(c->next("lobby", [](const Json &l) { return l["members"].size() == 3; }));
        auto d = peer();
        d->hello("", [&] { Json p = lobbyParams("Di", "guest-di"); p["lobby"] = room; return p; }());
        // Ann, Bob and Cy fill the three places given at the start, so even an open room turns Di
        // away.
        QCOMPARE(d->errorMsg(), std::optional<std::string>("room full"));

        // The same guest joining again on a new connection takes over the older one.
        auto c2 = peer();
        c2->hello("", [&] { Json p = lobbyParams("Cy", "guest-cy"); p["lobby"] = room; return p; }());
        QVERIFY(c2->next("lobby"));
        // The guest id decides who somebody is, not the connection. The counts further down agree:
        // after Bob's kick two members are left, so Cy was not added a second time.
        QCOMPARE(c->errorMsg(), std::optional<std::string>("taken over"));

        // Kicks go down the list only; leaving says "left"; the head closes the room.
        b->send(Json{{"t", "kick"}, {"player", ann.profileId}});
        // The list runs Ann, Bob, Cy, so both of these kicks point upwards and must do nothing.
        c2->send(Json{{"t", "kick"}, {"player", bobId}});
        QVERIFY(b->quietAbout("error"));
        // Ann stands above Bob, so the same request works from her.
        a->send(Json{{"t", "kick"}, {"player", bobId}});
        QCOMPARE(b->errorMsg(), std::optional<std::string>("kicked"));
        QVERIFY(a->next("lobby", [](const Json &l) { return l["members"].size() == 2; }));
        c2->send(Json{{"t", "leave"}});
        QCOMPARE(c2->errorMsg(), std::optional<std::string>("left"));
        QVERIFY(a->next("lobby", [](const Json &l) { return l["members"].size() == 1; }));
        a->send(Json{{"t", "close"}});
        QCOMPARE(a->errorMsg(), std::optional<std::string>("room closed"));
        auto late = peer();
        // The greeting that got Bob in as far as a knock now finds no room under that id.
        late->hello("", bob);
        QCOMPARE(late->errorMsg(), std::optional<std::string>("lobby not found"));
    }

    // Follows one room through its rules for changes: at first every member may change settings,
    // then the head locks them, and last the founder keeps the room. Ann is signed in and Bob is a
    // guest, which decides the last step.
    void settingsLockAndKeeping()
    {
        const Account ann = signUp("ann");
        start();
        auto a = peer();
        Json owner = lobbyParams("Ann");
        owner["account"] = ann.profileId;
        const Json state = create(*a, ann.token, owner);
        const std::string room = state["id"].get<std::string>();
        a->send(Json{{"t", "settings"}, {"settings", Json{{"entry", "open"}}}});
        auto b = peer();
        b->hello("", [&] { Json p = lobbyParams("Bob", "guest-bob"); p["lobby"] = room; return p; }());
        QVERIFY(b->next("lobby"));

        // Unlocked: anyone changes settings and the name; wrong types and ranges are cleaned.
        b->send(Json{{"t", "settings"}, {"settings", Json{{"bots", -4}, {"map_size", "huge"}, {"lava_rate", "x"}}}});
        QVERIFY(a->next("lobby", [](const Json &l) {
            return l["settings"]["bots"] == 0 && l["settings"]["map_size"] == "huge" && l["settings"]["lava_rate"] == 1.0;
        }));
        // The spaces around the name are trimmed and the control character in the middle is
        // removed, which leaves Bob's.
        b->send(Json{{"t", "settings"}, {"settings", Json{{"room_name", "  Bob\u0007's  "}}}});
        QVERIFY(a->next("lobby", [](const Json &l) { return l["name"] == "Bob's"; }));
        // Only the head locks; locked, only the head changes settings.
        b->send(Json{{"t", "settings"}, {"settings", Json{{"locked", true}}}});
        a->send(Json{{"t", "settings"}, {"settings", Json{{"locked", true}}}});
        QVERIFY(a->next("lobby", [](const Json &l) { return l["locked"] == true; }));
        b->send(Json{{"t", "settings"}, {"settings", Json{{"bots", 7}}}});
        a->send(Json{{"t", "settings"}, {"settings", Json{{"bots", 3}}}});
        // bots stood at 0, so this finds the first state with another number. Had Bob's 7 been
        // taken before Ann's 3, the state with 7 would be found here and the next comparison would
        // fail.
        const auto after = a->next("lobby", [](const Json &l) { return l["settings"]["bots"] != 0; });
        QVERIFY(after);
        QCOMPARE((*after)["settings"]["bots"], Json(3));
        // Keeping: a guest cannot, the verified founder can.
        QVERIFY(b->next("lobby", [](const Json &l) { return l["settings"]["bots"] == 3; }));
        b->send(Json{{"t", "settings"}, {"settings", Json{{"persist", true}}}});
        // Bob has just read up to the state with 3 bots, so a lobby message seen from here on
        // could only come from his own request.
        QVERIFY(b->quietAbout("lobby"));
        a->send(Json{{"t", "settings"}, {"settings", Json{{"persist", true}}}});
        QVERIFY(a->next("lobby", [](const Json &l) { return l["persistent"] == true; }));
        // A kept room outlives everybody leaving (the linger time here is half a second).
        a->socket.close();
        b->socket.close();
        // Longer than the 500 ms linger time of quickRooms, so a room that was not kept would be
        // gone by now.
        QTest::qWait(900);
        QCOMPARE(server_->rooms().roomCount(), 1u);
    }

    // Lowers two limits far enough to reach them with a few connections: rooms one player may have
    // open, and knocks that wait on one room.
    void roomsAndKnocksAreBounded()
    {
        RoomConfig limits = quickRooms();
        limits.lingerMs = 60'000; // the first room stays while the test runs
        limits.maxFounded = 2;
        limits.maxKnocks = 1;
        start(600, true, limits);
        // One player makes two rooms; the third is refused while those are open.
        std::vector<std::unique_ptr<Peer>> owners;
        std::string room;
        for (int i = 0; i < 2; ++i) {
            owners.push_back(peer());
            // Both rooms are made under the same guest id, so they count for one founder. After
            // the loop room holds the id of the second, which the knocks below use.
            room = create(*owners.back(), "", lobbyParams("Ann", "guest-ann")).value("id", std::string());
            QVERIFY(!room.empty());
        }
        auto third = peer();
        // A new connection does not get around the limit, because the guest id is the same.
        QVERIFY(create(*third, "", lobbyParams("Ann", "guest-ann")).is_null());
        QCOMPARE(third->errorMsg(), std::optional<std::string>("too many rooms"));
        // One knock waits at a time; the next knocker finds the room full.
        owners.back()->send(Json{{"t", "settings"}, {"settings", Json{{"entry", "knock"}}}});
        // The knockers greet on their own connections, so the room must be known to take knocks
        // first.
        QVERIFY(owners.back()->next("lobby", [](const Json &l) { return l["entry"] == "knock"; }));
        auto b = peer();
        b->hello("", [&] { Json p = lobbyParams("Bob", "guest-bob"); p["lobby"] = room; return p; }());
        QCOMPARE(b->errorMsg(), std::optional<std::string>("knocked"));
        auto c = peer();
        c->hello("", [&] { Json p = lobbyParams("Cy", "guest-cy"); p["lobby"] = room; return p; }());
        // The room itself has just one member. The same text is used when the list of knocks is
        // full as when the places are taken.
        QCOMPARE(c->errorMsg(), std::optional<std::string>("room full"));
    }

    // The counterpart to keeping a room: a guest's room, with persist never set, must be gone once
    // the linger time of 500 ms has passed.
    void anUnkeptRoomClosesAfterEverybodyLeft()
    {
        start();
        auto a = peer();
        const Json state = create(*a, "", lobbyParams("Ann", "guest-ann"));
        QCOMPARE(state["members"][0]["verified"], Json(false));
        QCOMPARE(server_->rooms().roomCount(), 1u);
        a->socket.close();
        QTRY_COMPARE_WITH_TIMEOUT(server_->rooms().roomCount(), 0u, 3000);
    }

    // One room holds a head who blocked one of its members, a guest and a signed-in player, so
    // each rule of the chat has somebody to show it. Typed text needs a verified sender and is
    // held back by a block; presets pass in both cases.
    void chatVerifiedPresetsAndBlocks()
    {
        const Account ann = signUp("ann");
        const Account cy = signUp("cy");
        // Stored before anybody connects, so it already stands when Ann greets the server.
        relate(ann, "blocked", {cy.profileId});
        start();
        auto a = peer();
        Json owner = lobbyParams("Ann");
        owner["account"] = ann.profileId;
        const std::string room = create(*a, ann.token, owner)["id"].get<std::string>();
        a->send(Json{{"t", "settings"}, {"settings", Json{{"entry", "open"}}}});
        auto b = peer();
        b->hello("", [&] { Json p = lobbyParams("Bob", "guest-bob"); p["lobby"] = room; return p; }());
        auto c = peer();
        Json cyParams = lobbyParams("Cy");
        cyParams["account"] = cy.profileId;
        cyParams["lobby"] = room;
        c->hello(cy.token, cyParams);
        // Chat goes to those who are in the room, so both others must have arrived before the
        // first line is sent.
        QVERIFY(a->next("lobby", [](const Json &l) { return l["members"].size() == 3; }));

        // A guest's typed line goes nowhere; a preset (any of those the chat offers, the last
        // one here) goes to everybody.
        b->send(Json{{"t", "chat"}, {"text", "buy gold"}});
        b->send(Json{{"t", "chat"}, {"preset", std::string(kChatPresetKeys.back())}});
        // Bob sent both lines on one connection. Had the typed one been passed on, it would arrive
        // first and this would find it in place of the preset.
        const auto hi = a->next("chat");
        QVERIFY(hi);
        QCOMPARE((*hi)["preset"], Json(std::string(kChatPresetKeys.back())));
        QCOMPARE((*hi)["verified"], Json(false));
        QVERIFY(!hi->contains("text"));
        // Cy types: Bob reads it marked verified; Ann, who blocked Cy, does not get it.
        c->send(Json{{"t", "chat"}, {"text", "hello there"}});
        // The filter skips Bob's own preset, which went to everybody, Bob included.
        const auto line = b->next("chat", [](const Json &l) { return l.contains("text"); });
        QVERIFY(line);
        QCOMPARE((*line)["text"], Json("hello there"));
        QCOMPARE((*line)["verified"], Json(true));
        QCOMPARE((*line)["name"], Json("Cy"));
        // Bob has the line by now, so Ann's copy would be due within this wait.
        QVERIFY(a->quietAbout("chat"));
        // Presets are not free text: Ann still gets Cy's.
        c->send(Json{{"t", "chat"}, {"preset", "gg"}});
        QVERIFY(a->next("chat", [](const Json &l) { return l["preset"] == "gg"; }));
    }

    // A verified player is shown under the profile's name, whatever the greeting said.
    void verifiedPlayersPlayUnderTheirProfilesName()
    {
        const Account ann = signUp("ann");
        start();
        auto a = peer();
        // The greeting asks for a name that is not the profile's, so the two can be told apart in
        // the match.
        Json params = lobbyParams("Moderator");
        params["account"] = ann.profileId;
        a->hello(ann.token, params);
        const auto welcome = a->next("welcome");
        QVERIFY(welcome);
        const auto view = fullOf(*welcome);
        QVERIFY(view);
        // players holds pairs of key and player; the welcome's you gives the key to look for.
        const auto me = std::find_if(view->players.begin(), view->players.end(),
                                     [&](const auto &p) { return p.first == (*welcome)["you"].get<std::string>(); });
        QVERIFY(me != view->players.end());
        // signUp stored the display name with a capital.
        QCOMPARE(me->second.name, std::string("Ann"));
    }

    // Presence and private rooms only between mutual friends, never across a block; and an
    // invitation from a blocked player never arrives.
    void privacyNeedsMutualFriendsAndNoBlock_data()
    {
        // sees is the expected answer for both the room listing and the list of friends online;
        // the invitations at the end behave the same in every row.
        QTest::addColumn<QString>("relation");
        QTest::addColumn<bool>("sees");
        QTest::newRow("mutual friends") << "mutual" << true;
        QTest::newRow("one-way friend") << "one-way" << false;
        QTest::newRow("friends, but blocked by the room's head") << "blocked" << false;
    }
    void privacyNeedsMutualFriendsAndNoBlock()
    {
        QFETCH(QString, relation);
        QFETCH(bool, sees);
        const Account ann = signUp("ann");
        const Account cy = signUp("cy");
        relate(cy, "friends", {ann.profileId});
        // Cy has Ann as a friend in every row, and this adds the other direction. The blocked row
        // gets it too, so there the block alone makes the difference.
        if (relation != QLatin1String("one-way"))
            relate(ann, "friends", {cy.profileId});
        if (relation == QLatin1String("blocked"))
            relate(ann, "blocked", {cy.profileId});
        start();
        auto a = peer();
        Json owner = lobbyParams("Ann");
        owner["account"] = ann.profileId;
        const std::string room = create(*a, ann.token, owner)["id"].get<std::string>();
        auto cyBrowse = peer();
        Json browse = lobbyParams("Cy");
        browse["account"] = cy.profileId;
        browse["browse"] = true;
        cyBrowse->hello(cy.token, browse);
        // Cy sees Ann's invite-only room only as her mutual friend.
        const auto first = cyBrowse->next("listing");
        QVERIFY(first);
        // Ann left the room invite-only and unlisted, so friendship is the one way it can appear
        // here.
        QCOMPARE((*first)["open"].size(), sees ? 1u : 0u);
        // Cy's own lobby connection lists Ann as online only then.
        auto c = peer();
        Json cyLobby = lobbyParams("Cy");
        cyLobby["account"] = cy.profileId;
        // Friends online are asked for from inside a room, so Cy needs one of his own; being in
        // Ann's would change what is tested.
        cyLobby["lobby_create"] = true;
        c->hello(cy.token, cyLobby);
        QVERIFY(c->next("lobby"));
        c->send(Json{{"t", "browse"}});
        // Listings also come without this member, so the filter waits for the one that answers the
        // request.
        const auto friends = c->next("listing", [](const Json &l) { return l.contains("friends_online"); });
        QVERIFY(friends);
        QCOMPARE((*friends)["friends_online"].size(), sees ? 1u : 0u);
        // An invitation reaches Cy; once Cy blocked Ann (and came back), hers do not.
        a->send(Json{{"t", "invite"}, {"player", cy.profileId}, {"name", "Cy"}});
        // This holds in all three rows, even where Ann herself blocked Cy: the receiver's own
        // block is what stops an invitation.
        QVERIFY(cyBrowse->next("invited"));
        relate(cy, "blocked", {ann.profileId});
        auto blocker = peer();
        blocker->hello(cy.token, browse);
        // Waits until the new browse connection is being served. Otherwise the silence below could
        // just mean that the invitation came too early for it.
        QVERIFY(blocker->next("listing"));
        a->send(Json{{"t", "invite"}, {"player", cy.profileId}, {"name", "Cy"}});
        QVERIFY(blocker->quietAbout("invited", 500));
    }

    // Follows one browser, Cy, while others act: a pool fills, a friend opens a room, an
    // invitation comes and he goes in. A stranger browses alongside to show what stays hidden.
    void browsingListsInvitesAndFriends()
    {
        const Account ann = signUp("ann");
        const Account cy = signUp("cy");
        relate(cy, "friends", {ann.profileId});
        relate(ann, "friends", {cy.profileId});
        start();
        // Cy browses: every pool is listed, none with players, and no rooms.
        auto cyBrowse = peer();
        Json browse = lobbyParams("Cy");
        browse["account"] = cy.profileId;
        browse["browse"] = true;
        cyBrowse->hello(cy.token, browse);
        auto first = cyBrowse->next("listing");
        QVERIFY(first);
        QCOMPARE((*first)["rated"].size(), 18u);
        QCOMPARE((*first)["open"].size(), 0u);

        // A guest joins a pool: the count is pushed.
        auto pool = peer();
        pool->hello("", lobbyParams("Pat", "guest-pat"));
        // Looks for the pool that Pat's greeting named. A listing without it answers false, so the
        // wait goes on.
        QVERIFY(cyBrowse->next("listing", [](const Json &l) {
            for (const Json &p : l["rated"])
                if (p["module"] == kModule)
                    return p["players"] == 1;
            return false;
        }));

        // Ann makes an invite-only room: Cy sees it because a friend is in it; a stranger does not.
        auto a = peer();
        Json owner = lobbyParams("Ann");
        owner["account"] = ann.profileId;
        const std::string room = create(*a, ann.token, owner)["id"].get<std::string>();
        auto stranger = peer();
        stranger->hello("", [] { Json p = lobbyParams("Sam", "guest-sam"); p["browse"] = true; return p; }());
        // The stranger must already be browsing when the room's listing goes out to Cy.
        QVERIFY(stranger->next("listing"));
        const auto listed = cyBrowse->next("listing", [](const Json &l) { return l["open"].size() == 1; });
        QVERIFY(listed);
        const Json &r = (*listed)["open"][0];
        QCOMPARE(r["room"], Json(room));
        QCOMPARE(r["name"], Json("Test room"));
        QCOMPARE(r["players"], Json(1));
        // The capacity when the settings do not name one.
        QCOMPARE(r["capacity"], Json(8));
        // In a listing this says that the room cannot simply be entered. It is not the lock on
        // settings, which Ann has not set.
        QCOMPARE(r["locked"], Json(true));
        QCOMPARE(r["live"], Json(false));
        QCOMPARE(r["member"], Json(false));
        // Carries the name of the friend inside, which explains to Cy why an unlisted room shows
        // up.
        QCOMPARE(r["friend"], Json("Ann"));
        QCOMPARE(r["by_admin"], Json(false));
        QVERIFY(r["settings"].is_object());

        // Friends online reach Ann's lobby connection when she asks.
        a->send(Json{{"t", "browse"}});
        const auto friends = a->next("listing", [](const Json &l) { return l.contains("friends_online"); });
        QVERIFY(friends);
        QCOMPARE((*friends)["friends_online"].size(), 1u);
        // Cy counts as online through the browse connection alone; he has not entered a room yet.
        QCOMPARE((*friends)["friends_online"][0]["id"], Json(cy.profileId));
        QCOMPARE((*friends)["friends_online"][0]["name"], Json("Cy"));

        // Invited: Cy's browse connection is told, and Cy may come in.
        a->send(Json{{"t", "invite"}, {"player", cy.profileId}, {"name", "Cy"}});
        const auto invited = cyBrowse->next("invited");
        QVERIFY(invited);
        QCOMPARE((*invited)["room"], Json(room));
        QCOMPARE((*invited)["from"], Json("Ann"));
        auto c = peer();
        Json enter = lobbyParams("Cy");
        enter["account"] = cy.profileId;
        enter["lobby"] = room;
        c->hello(cy.token, enter);
        QVERIFY(c->next("lobby"));
        // The listing follows Cy's own entry as well: the room is now marked as his, and two
        // players are counted.
        const auto mine = cyBrowse->next("listing", [](const Json &l) { return l["open"].size() == 1 && l["open"][0]["member"] == true; });
        QVERIFY(mine);
        QCOMPARE((*mine)["open"][0]["players"], Json(2));
        // The stranger's listing never held the room.
        for (std::size_t i = 0; i < stranger->got.size(); ++i)
            if (envelopeType(stranger->got[i]) == "listing")
                QCOMPARE(stranger->got[i]["open"].size(), 0u);
    }

    // Takes a room through a whole round: readiness, start, match, end and return. Messages for
    // room and match arrive on one connection, so next looks for a type and passes over the other
    // kind.
    void aRoomPlaysItsMatchOnTheSameConnections()
    {
        // The short time limit ends the match by itself, so over can be awaited.
        start(1.5);
        auto a = peer();
        const Json state = create(*a, "", lobbyParams("Ann", "guest-ann"), Json{{"bots", 1}, {"map_size", "small"}});
        const std::string room = state["id"].get<std::string>();
        a->send(Json{{"t", "settings"}, {"settings", Json{{"entry", "open"}, {"listed", true}}}});
        auto b = peer();
        b->hello("", [&] { Json p = lobbyParams("Bob", "guest-bob"); p["lobby"] = room; return p; }());
        QVERIFY(b->next("lobby"));

        // Not everybody ready: a plain start does nothing; the head may force it.
        a->send(Json{{"t", "ready"}, {"ready", true}});
        // Ann made the room and is first in the list, so index 0 is her entry.
        QVERIFY(b->next("lobby", [](const Json &l) { return l["members"][0]["ready"] == true; }));
        b->send(Json{{"t", "start"}});
        // Bob is not the head and has not said he is ready, so his request must not start
        // anything.
        QVERIFY(a->quietAbout("welcome"));
        b->send(Json{{"t", "ready"}, {"ready", true}});
        QVERIFY(a->next("lobby", [](const Json &l) { return l["members"].size() == 2 && l["members"][1]["ready"] == true; }));
        // The same request from the same player works now that both are ready, so starting is not
        // kept to the head.
        b->send(Json{{"t", "start"}});
        QVERIFY(a->next("lobby", [](const Json &l) { return l["started"] == true; }));
        const auto welcome = a->next("welcome");
        QVERIFY(welcome);
        QVERIFY(b->next("welcome"));
        const auto view = fullOf(*welcome);
        QVERIFY(view);
        QCOMPARE(view->cols, 40); // small
        // Counted before Lou comes in.
        QCOMPARE(view->players.size(), 3u); // two people and one bot

        // While it plays, someone new can drop in through "open_room".
        auto late = peer();
        // open_room leads straight into the running match with a welcome, whereas lobby would ask
        // for a place in the room.
        late->hello("", [&] { Json p = lobbyParams("Lou", "guest-lou"); p["open_room"] = room; return p; }());
        QVERIFY(late->next("welcome"));

        // Snapshots until "over" on the same connection; then back to the room on a new one.
        QVERIFY(a->next("snap"));
        QVERIFY(a->next("over", {}, 8000));
        auto again = peer();
        // The same guest id brings Ann back to her old place at the top of the list, although the
        // connection is new.
        again->hello("", [&] { Json p = lobbyParams("Ann", "guest-ann"); p["lobby"] = room; return p; }());
        const auto back = again->next("lobby");
        QVERIFY(back);
        QCOMPARE((*back)["started"], Json(false));
        // Readiness does not carry over from the last round, so a new match needs everybody to
        // agree again.
        QCOMPARE((*back)["members"][0]["ready"], Json(false));
        QCOMPARE((*back)["members"][0]["present"], Json(true));
        QCOMPARE((*back)["id"], Json(room));
    }

    // Uses a pool match with a signed-in player, a guest and an administrator. The report is
    // followed from the game server into the account service, where it is read back over HTTP, and
    // the same removal request is then sent by two players with different rights.
    void reportsAndAdminRemoval()
    {
        const Account ann = signUp("ann");
        const Account mod = signUp("mod");
        QString error;
        // Done before Mod greets, so the server finds the right in place when it checks the
        // session.
        QVERIFY2(accounts::AccountService::setAdministrator(serviceOptions().store, QStringLiteral("mod@example.org"),
                                                            true, &error),
                 qPrintable(error));
        start();
        auto a = peer();
        Json annParams = lobbyParams("Ann");
        annParams["account"] = ann.profileId;
        a->hello(ann.token, annParams);
        auto b = peer();
        b->hello("", lobbyParams("Bob", "guest-bob"));
        auto m = peer();
        Json modParams = lobbyParams("Mod");
        modParams["account"] = mod.profileId;
        m->hello(mod.token, modParams);
        const auto aw = a->next("welcome");
        const auto bw = b->next("welcome");
        QVERIFY(aw && bw && m->next("welcome"));
        // Players are addressed in a match by the key from their welcome, not by the profile id.
        const std::string annKey = (*aw)["you"].get<std::string>();
        const std::string bobKey = (*bw)["you"].get<std::string>();

        // Ann types, Bob reports her: the record carries the names, reason, module and the chat.
        a->send(Json{{"t", "chat"}, {"text", "you are all terrible"}});
        // Once Bob has the line the server has handled it, so his report can carry it as context.
        QVERIFY(b->next("chat"));
        b->send(Json{{"t", "report"}, {"player", annKey}, {"reason", "abuse"}});
        const auto ok = b->next("report");
        QVERIFY(ok);
        QCOMPARE((*ok)["ok"], Json(true));
        // Nobody can report a bot or themselves.
        a->send(Json{{"t", "report"}, {"player", annKey}, {"reason", "spam"}});
        // A refused report is still answered, with ok set to false.
        QCOMPARE(a->next("report").value_or(Json())["ok"], Json(false));

        const testing::RawAnswer list = api("GET", "/collections/reports/records?perPage=50", {}, mod.token);
        QCOMPARE(list.status, 200);
        const Json reports = Json::parse(list.body.toStdString())["items"];
        // One record, so Ann's refused report about herself was not stored.
        QCOMPARE(reports.size(), 1u);
        const Json &r = reports[0];
        // The record names Ann by her profile id, although the request carried her key in the
        // match.
        QCOMPARE(r["about"], Json(ann.profileId));
        QCOMPARE(r["by_name"], Json("Bob"));
        QCOMPARE(r["about_name"], Json("Ann"));
        QCOMPARE(r["reason"], Json("abuse"));
        QCOMPARE(r["module"], Json(kModule));
        QCOMPARE(r["context"], Json::array({"Ann: you are all terrible"}));
        QVERIFY(r["at"].is_string() && !r["at"].get<std::string>().empty());

        // Removal: refused for a player, done for the administrator.
        a->send(Json{{"t", "kick"}, {"player", bobKey}});
        // The server does not answer the refused request, so the test watches Bob's connection for
        // a while instead.
        QVERIFY(b->quietAbout("error"));
        m->send(Json{{"t", "kick"}, {"player", bobKey}});
        QCOMPARE(b->errorMsg(), std::optional<std::string>("removed"));
        QTRY_VERIFY_WITH_TIMEOUT(b->closed, 3000);
        const auto after = a->next("snap", [&](const Json &s) {
            const auto v = decodeHexSnapshot(QByteArray::fromBase64(QByteArray::fromStdString(s["delta"].get<std::string>())));
            // Bob may be missing from a snapshot, have been taken over by a bot or be dead; each
            // of these means that he no longer plays.
            return v && (!v->player(bobKey) || v->player(bobKey)->isBot || !v->player(bobKey)->alive);
        });
        QVERIFY(after);
    }

    // The game server reports a verified player's pool match to the service once; a guest's, or
    // the player's own writes, count for nothing.
    void aPoolMatchIsRecordedOnceByTheServer()
    {
        const Account ann = signUp("ann");
        start(1.0);
        auto a = peer();
        auto g = peer();
        Json params = lobbyParams("Ann");
        params["account"] = ann.profileId;
        a->hello(ann.token, params);
        g->hello("", lobbyParams("Gus", "guest-gus"));
        QVERIFY(a->next("welcome"));
        QVERIFY(g->next("welcome"));
        QVERIFY(a->next("over", {}, 8000));
        // The filter contains spaces, quotes and an equals sign, so it is percent-encoded to fit
        // into the query.
        const QByteArray mine = "/collections/stats/records?filter=" +
                                QUrl::toPercentEncoding(QString::fromStdString("player = \"" + ann.profileId + "\""));
        // Asks the service anew at each call and answers an empty list when the reply has no
        // items, so the wait below can simply try again.
        auto rows = [&] {
            const Json list = Json::parse(api("GET", mine).body.toStdString(), nullptr, false);
            return list.is_object() && list.contains("items") ? list["items"] : Json::array();
        };
        // The result reaches the service some time after the players hear that the match is over.
        QTRY_COMPARE_WITH_TIMEOUT(rows().size(), std::size_t(1), 5000);
        // Leaving afterwards adds nothing: the result went out when the match ended.
        a.reset();
        // Time for a second record, should leaving cause one; the count after it must still be 1.
        QTest::qWait(500);
        const Json row = rows()[0];
        QCOMPARE(rows().size(), std::size_t(1));
        QCOMPARE(row["games"], Json(1));
        QCOMPARE(row["league"], Json("novice"));
        // The limit was 1.0, so the length of the match leaves room for rounding and a late end
        // but not for another unit.
        QVERIFY(row["duration"].get<int>() <= 2);
        // Only Ann's row: a guest has nothing to be kept under.
        const Json all = Json::parse(api("GET", "/collections/stats/records").body.toStdString(), nullptr, false);
        // Read without the player filter, so a row kept for Gus would show up here.
        QCOMPARE(all["items"].size(), std::size_t(1));
        // Her own client cannot change it.
        QCOMPARE(api("PATCH", "/collections/stats/records/" + QByteArray::fromStdString(row["id"].get<std::string>()),
                     R"({"wins":1,"games":2})", ann.token)
                     .status,
                 403);
        // The refused request asked for 2 games, so an unchanged 1 shows that nothing was written.
        QCOMPARE(rows()[0]["games"], Json(1));
    }

    // The service is running, but the server is told neither its address nor the key. Guests can
    // still play, and a report gets an answer of false instead of silence.
    void reportsFailWithoutTheServiceCredential()
    {
        start(600, false);
        auto a = peer();
        auto b = peer();
        a->hello("", lobbyParams("Ann", "guest-ann"));
        b->hello("", lobbyParams("Bob", "guest-bob"));
        const auto aw = a->next("welcome");
        QVERIFY(aw && b->next("welcome"));
        b->send(Json{{"t", "report"}, {"player", (*aw)["you"]}, {"reason", "cheating"}});
        QCOMPARE(b->next("report").value_or(Json())["ok"], Json(false));
    }
};

QTEST_MAIN(TestRooms)
#include "test_rooms.moc"
