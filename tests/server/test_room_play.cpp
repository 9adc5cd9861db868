// Rooms played end to end with the game's own client classes: the account client, the room
// browser, the lobby client and the networked match, against the game server in this process and
// the account service on a thread of its own, both on 127.0.0.1.
#include "app/net/browse_client.h"
#include "app/net/corvalen.h"
#include "app/net/guest_id.h"
#include "app/net/lobby_client.h"
#include "app/net/net_game.h"
#include "app/net/test_account_server.h"
#include "accounts/service_fixture.h"
#include "server/game_server.h"

#include <QtTest>

using namespace tessalor;
using namespace std::chrono_literals;
using testing::run;

namespace {

// The account service and the game server's configuration are both given this value, so the two
// sides agree on it.
const QByteArray kServiceKey = "room-play-service-key-for-tests";

// The lobby screen's part when the room's match starts: on the notification, the connection goes
// to a new networked match that greets nobody.
struct RoomVisit {
    std::unique_ptr<LobbyClient> lobby;
    // Empty until the room starts; followStarts also reads it as the sign that the start was
    // already handled.
    std::unique_ptr<NetGame> match;
    // Holds the running connect call from the moment the start is seen until matchConnected waits
    // for it.
    std::optional<QCoro::Task<bool>> connecting;
    // Account ids handed to the match before it connects; fill this in before the room starts.
    std::set<std::string> alwaysAlly;

    // Needs lobby to be set already. The handler keeps a pointer to this RoomVisit, so the object
    // must stay where it is; the lobby is the context object, so the handler goes away with it.
    void followStarts(const QString &url)
    {
        QObject::connect(lobby.get(), &LobbyClient::changed, lobby.get(), [this, url] {
            // The changed signal also fires for ordinary room updates and may fire again after the
            // start, so a visit with a match is left alone.
            if (!lobby->started() || match)
                return;
            NetGameOptions options;
            // The open connection moves from the lobby client to the match, which is how the match
            // runs on the room's own connection. Without one there is nothing to build on.
            options.adopted = lobby->takeTransport();
            if (!options.adopted)
                return;
            match = std::make_unique<NetGame>(Json::object(), "", "", url, std::move(options));
            // Set before connect, so the list is in place when the first snapshot arrives.
            match->alwaysAllyIds = alwaysAlly;
            connecting.emplace(match->connect());
        });
    }
    // Waits up to five seconds for the start to be noticed, then runs the stored connect call to
    // its end. A timeout, a failed call and an answer of false all come back as false. The task is
    // moved out, so call this once for each start.
    bool matchConnected()
    {
        if (!QTest::qWaitFor([this] { return connecting.has_value(); }, 5000))
            return false;
        return run(std::move(*connecting)).value.value_or(false);
    }
};

// Answers null before the first snapshot and for an unknown name. The pointer leads into the
// current snapshot, so the tests look the player up again at each use instead of keeping it across
// a wait.
const HexPlayerView *playerNamed(const NetGame &game, const std::string &name)
{
    if (!game.snapshot())
        return nullptr;
    for (const auto &[key, p] : game.snapshot()->players)
        if (p.name == name)
            return &p;
    return nullptr;
}

// Finds the key under which the match holds a player, which is what report and eject take. It is
// empty when there is no snapshot or no such name.
std::string keyOf(const NetGame &game, const std::string &name)
{
    if (game.snapshot())
        for (const auto &[key, p] : game.snapshot()->players)
            if (p.name == name)
                return key;
    return {};
}

} // namespace

// Each test gets its own directory, account service and game server from init. Accounts are made
// through the service, their tokens and profile ids go into the greetings, and the server checks
// them against the same service. Client calls are coroutines finished with run, while pushed
// updates are awaited with the QTRY macros.
class TestRoomPlay : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> dir_;
    std::unique_ptr<testing::RunningService> service_;
    std::unique_ptr<GameServer> server_;
    // Numbers the settings files, so that two accounts in one test do not share a p1.ini and with
    // it a session.
    int accounts_ = 0;

    // Needs dir_. A second call names the same database file, which the moderation test uses to
    // reach the running service's store.
    accounts::AccountServiceOptions serviceOptions() const
    {
        accounts::AccountServiceOptions o;
        o.hashCost = testing::cheapHashes();
        o.serviceKey = kServiceKey;
        o.store.sqlitePath = dir_->filePath(QStringLiteral("accounts.sqlite"));
        return o;
    }
    std::unique_ptr<Account> signUp(const QString &name)
    {
        auto account = std::make_unique<Account>(service_->apiRoot(), 10000ms,
                                                 dir_->filePath(QStringLiteral("p%1.ini").arg(++accounts_)));
        run(account->registerAccount(name.toLower() + QStringLiteral("@example.org"), QStringLiteral("correct horse"), name));
        return account;
    }
    // Builds the greeting members apart from the name. The account is named when a profile is
    // loaded, so a guest's greeting claims none.
    static Json extra(const Account &a)
    {
        Json params = Json::object();
        params["boost_inventory"] = false;
        if (a.profile())
            params["account"] = a.profile()->id.toStdString();
        return params;
    }
    std::unique_ptr<LobbyClient> lobbyFor(const Account &a, const QString &name)
    {
        return std::make_unique<LobbyClient>(name, extra(a), a.token().toStdString(), server_->url());
    }

private slots:
    void initTestCase()
    {
        // Test mode comes first so that the guest id made below is stored under Qt's test
        // locations and not among the user's own files. The cache is cleared in between, or an id
        // from before could be kept.
        QStandardPaths::setTestModeEnabled(true);
        resetGuestCacheForTests();
        localGuestId(); // the guest of these tests has an id, as the game makes one at start
    }
    // The order matters: the service needs the directory for its database, and the server needs
    // the address of a running service.
    void init()
    {
        dir_ = std::make_unique<QTemporaryDir>();
        service_ = std::make_unique<testing::RunningService>(serviceOptions());
        QVERIFY2(service_->ok(), qPrintable(service_->error()));
        ServerConfig config;
        // Port 0 lets the system pick a free port; the clients get the real one through
        // server_->url().
        config.port = 0;
        config.match.game.timeLimit = 2.5; // a room's match ends by its time limit here
        config.rooms.flushMs = 20;
        config.accounts.apiRoot = service_->apiRoot();
        config.accounts.serviceKey = kServiceKey;
        server_ = std::make_unique<GameServer>(config);
        QVERIFY(server_->listen());
    }
    // Takes things down in the reverse order of init: first the server that calls the service,
    // then the service that has its database in the directory.
    void cleanup()
    {
        server_.reset();
        service_.reset();
        dir_.reset();
    }

    void aRoomFromItsMakingToTheRejoin()
    {
        auto annAccount = signUp(QStringLiteral("Ann"));
        auto cyAccount = signUp(QStringLiteral("Cy"));
        QVERIFY(annAccount->profile() && cyAccount->profile());
        const QString annId = annAccount->profile()->id;
        const QString cyId = cyAccount->profile()->id;
        // Friends both ways: only then does one see the other's private room.
        QVERIFY(!run(cyAccount->addFriend(annId)).error);
        QVERIFY(!run(annAccount->addFriend(cyId)).error);
        QVERIFY(!run(annAccount->setAlwaysAlly(cyId, true)).error);
        Account guestAccount(service_->apiRoot(), 10000ms, dir_->filePath(QStringLiteral("guest.ini")));

        // Cy browses; Ann makes a room, and Cy's listing shows it with Ann in it.
        BrowseClient cyBrowse(QStringLiteral("Cy"), cyAccount->token().toStdString(), server_->url());
        run(cyBrowse.open());
        // The browser must hold its first full listing before Ann makes a room, so that the room
        // arrives as a later change.
        QTRY_VERIFY_WITH_TIMEOUT(cyBrowse.loaded() && cyBrowse.ratedPools().size() == 18, 5000);
        RoomVisit ann;
        ann.lobby = lobbyFor(*annAccount, QStringLiteral("Ann"));
        ann.alwaysAlly = {cyId.toStdString()};
        ann.followStarts(server_->url());
        HexSettings settings = kDefaultHexSettings;
        settings = settings.copyWith({.mapSize = HexMapSize::small, .bots = 1});
        QVERIFY(run(ann.lobby->create(settings, QStringLiteral("Ann's room"))).value.value_or(false));
        const std::string room = ann.lobby->roomId().value_or("");
        QVERIFY(!room.empty());
        QVERIFY(ann.lobby->amHead());
        QVERIFY(ann.lobby->me() && ann.lobby->me()->verified);
        // The listing is pushed some time after create has returned, so this has to wait.
        QTRY_VERIFY_WITH_TIMEOUT(cyBrowse.openRooms().size() == 1, 5000);
        QCOMPARE(cyBrowse.openRooms()[0].room, room);
        QCOMPARE(cyBrowse.openRooms()[0].name, std::string("Ann's room"));
        QCOMPARE(cyBrowse.openRooms()[0].friendName, std::optional<std::string>("Ann"));
        QCOMPARE(cyBrowse.openRooms()[0].settings.mapSize, HexMapSize::small);

        // Invited: Cy's browser hears of it and Cy comes in.
        ann.lobby->invite(cyId.toStdString(), QStringLiteral("Cy"));
        // Invitations are kept by room id, with the inviter's name as the value.
        QTRY_COMPARE_WITH_TIMEOUT(cyBrowse.invites().size(), std::size_t(1), 5000);
        QCOMPARE(cyBrowse.invites().at(room), std::string("Ann"));
        RoomVisit cy;
        cy.lobby = lobbyFor(*cyAccount, QStringLiteral("Cy"));
        cy.followStarts(server_->url());
        QVERIFY(run(cy.lobby->join(QString::fromStdString(room))).value.value_or(false));
        QCOMPARE(cy.lobby->members().size(), std::size_t(2));
        QVERIFY(!cy.lobby->amHead());
        QTRY_VERIFY_WITH_TIMEOUT(cyBrowse.openRooms().size() == 1 && cyBrowse.openRooms()[0].member, 5000);

        // A guest knocks on the room, now open to knocks, and Ann lets him in.
        ann.lobby->setEntry("knock");
        QTRY_COMPARE_WITH_TIMEOUT(ann.lobby->entry(), std::string("knock"), 5000);
        RoomVisit bob;
        // An empty token and an account without a profile make Bob a guest.
        bob.lobby = std::make_unique<LobbyClient>(QStringLiteral("Bob"), extra(guestAccount), "", server_->url());
        bob.followStarts(server_->url());
        QVERIFY(run(bob.lobby->join(QString::fromStdString(room))).value.value_or(false));
        // join succeeds for a knock as well, so knocking() is what tells waiting outside from
        // being a member.
        QVERIFY(bob.lobby->knocking());
        QTRY_COMPARE_WITH_TIMEOUT(ann.lobby->knocks().size(), std::size_t(1), 5000);
        QCOMPARE(ann.lobby->knocks()[0].name, std::string("Bob"));
        // A knock is answered with an ordinary invitation to the id the knock carries.
        ann.lobby->invite(ann.lobby->knocks()[0].id, QStringLiteral("Bob"));
        QTRY_VERIFY_WITH_TIMEOUT(!bob.lobby->knocking() && bob.lobby->members().size() == 3, 5000);
        QVERIFY(bob.lobby->me() && !bob.lobby->me()->verified);

        // Chat: Cy's line reaches everybody marked verified; the guest's typed line reaches nobody.
        bob.lobby->say(QStringLiteral("buy gold"));
        cy.lobby->say(QStringLiteral("hello room"));
        QTRY_COMPARE_WITH_TIMEOUT(bob.lobby->chat().size(), std::size_t(1), 5000);
        QCOMPARE(bob.lobby->chat()[0].text, std::optional<std::string>("hello room"));
        QVERIFY(bob.lobby->chat()[0].verified);
        QTRY_COMPARE_WITH_TIMEOUT(ann.lobby->chat().size(), std::size_t(1), 5000);
        // Bob's and Cy's lines travel on different connections and may arrive in either order, so
        // the refused line gets another 200 ms to show up before the count is taken as final.
        QTest::qWait(200);
        QCOMPARE(ann.lobby->chat().size(), std::size_t(1));

        // Ready, start: every room connection carries the match from here.
        for (RoomVisit *v : {&ann, &cy, &bob})
            v->lobby->setReady(true);
        // Readiness goes through the server, so Ann can start once the others' changes have come
        // back to her.
        QTRY_VERIFY_WITH_TIMEOUT(ann.lobby->canStart(), 5000);
        ann.lobby->start();
        for (RoomVisit *v : {&ann, &cy, &bob})
            QVERIFY(v->matchConnected());
        // The small map is 40 columns wide, which shows that the room's settings reached the
        // match.
        QCOMPARE(ann.match->snapshot()->cols, 40);
        QCOMPARE(ann.match->snapshot()->players.size(), std::size_t(4)); // three people and a bot

        // Always-ally: Ann's match asks Cy for an alliance as soon as it sees him.
        QTRY_VERIFY_WITH_TIMEOUT(playerNamed(*cy.match, "Ann") && playerNamed(*cy.match, "Ann")->allyByThem, 5000);
        QVERIFY(playerNamed(*ann.match, "Cy")->accountId == cyId.toStdString());
        QVERIFY(playerNamed(*ann.match, "Bob")->accountId.empty());

        // In the match the guest's phrases go through, his typed text does not.
        bob.match->say(QStringLiteral("typed"));
        bob.match->sendPreset("gg");
        // Bob sent the typed line first on this same connection, so it would be here by the time
        // the preset arrives. The count of one below therefore needs no extra wait.
        QTRY_VERIFY_WITH_TIMEOUT(!ann.match->chatLines().empty(), 5000);
        QCOMPARE(ann.match->chatLines().back().preset, std::optional<std::string>("gg"));
        QCOMPARE(ann.match->chatLines().size(), std::size_t(1));

        // Played to the end on the same connections; then everybody joins the room again.
        for (RoomVisit *v : {&ann, &cy, &bob})
            QTRY_VERIFY_WITH_TIMEOUT(v->match->result().has_value(), 10000);
        for (RoomVisit *v : {&ann, &cy, &bob}) {
            v->match->dispose();
            v->match.reset();
            // A stored match makes followStarts ignore a start, and a stored task would be taken
            // by matchConnected, so both are cleared along with the old match.
            v->connecting.reset();
        }
        QVERIFY(run(ann.lobby->join(QString::fromStdString(room))).value.value_or(false));
        QVERIFY(!ann.lobby->started());
        QVERIFY(run(cy.lobby->join(QString::fromStdString(room))).value.value_or(false));
        // Three members remain although Bob has not come back: leaving for the match does not cost
        // a place in the room. The second member counts as present again after rejoining.
        QTRY_VERIFY_WITH_TIMEOUT(ann.lobby->members().size() == 3 && ann.lobby->members()[1].present, 5000);
        QCOMPARE(ann.lobby->members()[0].name, std::string("Ann"));
        QVERIFY(ann.lobby->amHead());

        for (RoomVisit *v : {&ann, &cy, &bob})
            v->lobby->dispose();
        cyBrowse.dispose();
    }

    void aReportReachesTheAdministratorAndRemovalEndsTheMatch()
    {
        auto annAccount = signUp(QStringLiteral("Ann"));
        auto modAccount = signUp(QStringLiteral("Mod"));
        QString error;
        QVERIFY2(accounts::AccountService::setAdministrator(serviceOptions().store, QStringLiteral("mod@example.org"),
                                                            true, &error),
                 qPrintable(error));
        // The flag was written straight to the database, so Mod's client has to load its profile
        // again before isAdmin can be true.
        run(modAccount->restore());
        QVERIFY(modAccount->isAdmin());

        // Prepares a player for one and the same pool, so all three meet in one match. A guest id
        // goes along when there is no token, and connecting is left to the caller.
        const auto enter = [&](const Account &a, const QString &name) {
            Json params = extra(a);
            params["name"] = name.toStdString();
            if (a.token().isEmpty())
                params["guest"] = cachedGuestId().value_or(QString()).toStdString();
            auto game = std::make_unique<NetGame>(params, "tessalor.conquest.novice", a.token().toStdString(),
                                                  server_->url());
            return game;
        };
        Account guestAccount(service_->apiRoot(), 10000ms, dir_->filePath(QStringLiteral("guest.ini")));
        auto ann = enter(*annAccount, QStringLiteral("Ann"));
        auto bob = enter(guestAccount, QStringLiteral("Bob"));
        auto mod = enter(*modAccount, QStringLiteral("Mod"));
        for (NetGame *g : {ann.get(), bob.get(), mod.get()})
            QVERIFY(run(g->connect()).value.value_or(false));
        QTRY_VERIFY_WITH_TIMEOUT(playerNamed(*bob, "Ann") && playerNamed(*mod, "Bob"), 5000);

        ann->say(QStringLiteral("nobody here can play"));
        // The report's context is expected to hold Ann's line, so that line must have gone through
        // the server before Bob reports her.
        QTRY_VERIFY_WITH_TIMEOUT(!bob->chatLines().empty(), 5000);
        QVERIFY(run(bob->report(keyOf(*bob, "Ann"), "abuse")).value.value_or(false));

        const auto reports = run(modAccount->reports(true));
        QVERIFY(reports.value);
        QCOMPARE(reports.value->size(), 1);
        const PlayerReport &r = reports.value->front();
        QCOMPARE(r.byName, QStringLiteral("Bob"));
        QCOMPARE(r.aboutName, QStringLiteral("Ann"));
        QCOMPARE(r.reason, QStringLiteral("abuse"));
        QCOMPARE(r.module, std::optional<QString>(QStringLiteral("tessalor.conquest.novice")));
        QCOMPARE(r.context, QStringList{QStringLiteral("Ann: nobody here can play")});
        QVERIFY(r.at.has_value());

        // Ann's removal request changes nothing; the administrator's removes Bob.
        ann->eject(keyOf(*ann, "Bob"));
        // A refused removal sends Bob nothing to wait for, so the test gives it 300 ms and then
        // looks for an error.
        QTest::qWait(300);
        QVERIFY(!bob->error());
        mod->eject(keyOf(*mod, "Bob"));
        QTRY_COMPARE_WITH_TIMEOUT(bob->errorTitle(), std::optional<QString>(QStringLiteral("Removed")), 5000);
        QCOMPARE(bob->error(), std::optional<QString>(QStringLiteral("You were removed from that match by an admin.")));
        for (NetGame *g : {ann.get(), bob.get(), mod.get()})
            g->dispose();
    }
};

QTEST_GUILESS_MAIN(TestRoomPlay)
#include "test_room_play.moc"
