// The room client against a scripted game server on 127.0.0.1: entering, the room state, chat,
// refusals, the operations' envelopes, time limits and the hand-over of the connection to a match.

#include "app/net/guest_id.h"
#include "app/net/lobby_client.h"
#include "app/net/net_game.h"
#include "app/storage/preferences.h"

#include "support/fake_transport.h"
#include "support/manual_frame_clock.h"
#include "support/ws_peer.h"

#include <QCoroTask>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>
#include <map>

using namespace tessalor;
using namespace std::chrono_literals;

namespace {

// By default a person is present, not ready, a guest and no administrator. The client tells these
// cases apart, so a row about rights or readiness has to set the flag it means.
Json person(const std::string &id, const std::string &name, bool present = true, bool ready = false,
            bool verified = false, bool admin = false)
{
    return {{"id", id},           {"name", name},   {"verified", verified},
            {"present", present}, {"ready", ready}, {"admin", admin}};
}

// A room state; `extra` members are added or replace the defaults.
Json roomState(Json members, Json extra = Json::object())
{
    // "you" names p1, so a state whose first member is p1 makes the client the head of the room.
    Json state = {{"t", "lobby"},
                  {"id", "r1"},
                  {"name", "Friday"},
                  {"started", false},
                  {"members", std::move(members)},
                  {"knocks", Json::array()},
                  {"listed", false},
                  {"entry", "invite"},
                  {"persistent", false},
                  {"you", "p1"}};
    // A key already there keeps its place and takes the new value, so {"entry":"open"} replaces
    // "invite"; an unknown key such as "locked" is appended.
    state.update(extra);
    return state;
}

// Ann comes first and is also "you", so she is the head; Bo is an ordinary member.
Json defaultRoom() { return roomState(Json::array({person("p1", "Ann"), person("p2", "Bo")})); }

// A client and the server it talks to, with the time limits scaled down.
constexpr auto kAnswerLimit = 3000ms;

// One client with its own server end. Frames pass only while the event loop runs, so a test starts
// an operation, waits for the frame it causes, answers, and then waits for the effect. The
// greeting is always the first frame on record, which is why the frame of a later operation is
// waited for as number two.
struct Room {
    // `address`, when given, is the server address the client is told; it reaches this peer all
    // the same.
    explicit Room(QString name = QStringLiteral("Ann"), Json extra = Json::object(), std::string token = "",
                  std::chrono::milliseconds answerLimit = kAnswerLimit, std::optional<QString> address = {})
    {
        LobbyClientOptions options;
        options.connectLimit = 3000ms;
        options.answerLimit = answerLimit;
        if (address)
            options.open = [url = peer.url()](QString, std::chrono::milliseconds limit) {
                // The address the client hands over is ignored and the peer's is dialled instead.
                // The client still judges the address it was told, so rules about foreign hosts
                // can be tried without leaving this computer.
                return IoTransport::connect(url, limit);
            };
        client = std::make_unique<LobbyClient>(std::move(name), std::move(extra), std::move(token),
                                               address.value_or(peer.url()), std::move(options));
    }

    void send(const Json &envelope) { peer.send(QString::fromStdString(envelope.dump())); }

    // Joins "r1" and answers the greeting with `answer`; join()'s outcome.
    bool joinWith(const Json &answer)
    {
        // The peer keeps every frame it has received, and the wait is for a total. On a second
        // join one greeting is already there, so waiting for a plain 1 would return before the new
        // greeting arrived.
        const qsizetype before = peer.received.size();
        auto task = client->join(QStringLiteral("r1"));
        if (!peer.waitForFrames(before + 1))
            return false;
        // The answer goes out only after the greeting is in, when the new connection is known to
        // be up.
        send(answer);
        // Runs the event loop until the join is settled by the answer, by a lost connection or by
        // the time limit.
        return QCoro::waitFor(std::move(task));
    }

    // Sends one frame and waits for the notification it causes.
    bool deliver(const Json &envelope)
    {
        // The spy has to exist before the frame is sent, so that the notification cannot slip by.
        // The result is false when five seconds pass without one.
        QSignalSpy spy(client.get(), &LobbyClient::changed);
        send(envelope);
        return spy.wait(5000);
    }

    // The frames the server received, parsed.
    std::vector<Json> received() const
    {
        std::vector<Json> out;
        for (const QString &text : peer.received)
            out.push_back(Json::parse(text.toStdString()));
        return out;
    }

    // Declared before the client because members are destroyed in reverse order: the client goes
    // first, while the server end still exists. The constructor also needs the peer's URL to build
    // the client.
    WsPeer peer;
    std::unique_ptr<LobbyClient> client;
};

} // namespace

class TestLobbyClient : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    // A guest id left in the process-wide cache would appear as "guest" in the greetings of later
    // tests.
    void cleanup() { resetGuestCacheForTests(); }

    // ---- Entering ------------------------------------------------------------------------------

    // The greeting's parameters in their order: name, guest, the entry's own, the call's own; a
    // later member of the same name replaces the earlier one where it stood.
    void greeting_data()
    {
        QTest::addColumn<bool>("create");
        QTest::addColumn<QString>("token");
        QTest::addColumn<bool>("guestCached");
        QTest::addColumn<QString>("extra");
        QTest::addColumn<QString>("params");
        const HexSettings s = kDefaultHexSettings;
        QTest::newRow("guest joins") << false << "" << true << R"({"boost_inventory":true})"
                                     << R"({"name":"Ann","guest":"GUEST","boost_inventory":true,"lobby":"r1"})";
        // Entering does not make an id: with an empty cache the "guest" parameter is simply left
        // out.
        QTest::newRow("guest without a cached id") << false << "" << false << "{}" << R"({"name":"Ann","lobby":"r1"})";
        QTest::newRow("signed in, never a guest") << false << "tok" << true << "{}" << R"({"name":"Ann","lobby":"r1"})";
        // Worked through: "name" starts as Ann and becomes Other in first place, "lobby":"x" and
        // "account" follow, and then the join's own r1 replaces x where it stands. The order stays
        // name, lobby, account.
        QTest::newRow("later members replace earlier ones")
            << false << "" << false << R"({"name":"Other","lobby":"x","account":"acc1"})"
            << R"({"name":"Other","lobby":"r1","account":"acc1"})";
        // The expected settings come from the same toJson() as the client's, so a change to the
        // defaults does not break this row.
        QTest::newRow("create") << true << "tok" << false << "{}"
                                << QString::fromStdString(
                                       Json{{"name", "Ann"}, {"lobby_create", true}, {"lobby_name", "Friday"},
                                            {"settings", s.copyWith({.mode = GameMode::nomad}).toJson()}}
                                           .dump());
    }
    void greeting()
    {
        QFETCH(bool, create);
        QFETCH(QString, token);
        QFETCH(bool, guestCached);
        QFETCH(QString, extra);
        QFETCH(QString, params);
        QTemporaryDir dir;
        Preferences store(dir.filePath(QStringLiteral("prefs.ini")));
        resetGuestCacheForTests();
        // This call is what fills the cache. It reads a store in a temporary directory, so the id
        // is new on each run and is known only here.
        const QString guest = guestCached ? localGuestId(&store) : QString();

        Room room(QStringLiteral("Ann"), Json::parse(extra.toStdString()), token.toStdString());
        auto task = create ? room.client->create(kDefaultHexSettings.copyWith({.mode = GameMode::nomad}),
                                                 QStringLiteral("Friday"))
                           : room.client->join(QStringLiteral("r1"));
        QVERIFY(room.peer.waitForFrames(1));
        room.send(defaultRoom());
        QVERIFY(QCoro::waitFor(std::move(task)));

        const Json hello = room.received().front();
        const Json expected = {{"t", "hello"},
                               {"token", token.toStdString()},
                               {"module", "tessalor.conquest.novice"},
                               {"params", Json::parse(params.replace(QStringLiteral("GUEST"), guest).toStdString())}};
        // Comparing the dumped text checks the order of the members as well as their values, and a
        // mismatch prints both envelopes in full.
        QCOMPARE(QString::fromStdString(hello.dump()), QString::fromStdString(expected.dump()));
    }

    // The session token goes only over wss or to this computer; a plain address elsewhere is
    // greeted without it, as a guest.
    void tokenOnlyWhereItMayTravel_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("sent");
        QTest::newRow("encrypted") << "wss://rooms.example.org" << true;
        QTest::newRow("this computer") << "ws://127.0.0.1:7470" << true;
        QTest::newRow("plain, elsewhere") << "ws://rooms.example.org:7470" << false;
        // A private address does not count as this computer, so even on the local network the
        // token is held back.
        QTest::newRow("plain, local network") << "ws://192.168.1.5:7470" << false;
    }
    void tokenOnlyWhereItMayTravel()
    {
        QFETCH(QString, address);
        QFETCH(bool, sent);
        Room room(QStringLiteral("Ann"), Json::object(), "tok", kAnswerLimit, address);
        auto task = room.client->join(QStringLiteral("r1"));
        QVERIFY(room.peer.waitForFrames(1));
        room.send(defaultRoom());
        QVERIFY(QCoro::waitFor(std::move(task)));
        // When the token is withheld the member is still sent, with empty text.
        QCOMPARE(room.received().front()["token"], Json(sent ? "tok" : ""));
    }

    void enteredRoomState()
    {
        Room room;
        Json state = defaultRoom();
        // Knocks come in several shapes: an object with id and name, a bare text id, a number and
        // an object without a name. The number becomes the id "7", and a missing name becomes
        // "Someone".
        state["knocks"] = Json::array({{{"id", "k1"}, {"name", "Cy"}}, "k2", 7, {{"id", "k3"}}});
        state["settings"] = kDefaultHexSettings.copyWith({.mode = GameMode::kingOfHill, .bots = 3}).toJson();
        state["listed"] = true;
        state["entry"] = "knock";
        state["persistent"] = true;
        QVERIFY(room.joinWith(state));
        QCOMPARE(room.client->roomId(), std::optional<std::string>("r1"));
        QCOMPARE(room.client->roomName(), "Friday");
        QCOMPARE(room.client->members().size(), 2u);
        // The extra parentheses keep the commas inside the braces from being read as further macro
        // arguments.
        QCOMPARE(room.client->members()[1], (LobbyPerson{"p2", "Bo", false, true, false, false}));
        const std::vector<Knock> knocks{{"k1", "Cy"}, {"k2", "Someone"}, {"7", "Someone"}, {"k3", "Someone"}};
        QVERIFY(room.client->knocks() == knocks);
        QCOMPARE(room.client->settings(), kDefaultHexSettings.copyWith({.mode = GameMode::kingOfHill, .bots = 3}));
        QVERIFY(room.client->listed());
        QCOMPARE(room.client->entry(), "knock");
        QVERIFY(room.client->persistent());
        QVERIFY(!room.client->knocking());
        QVERIFY(!room.client->error());
        QVERIFY(room.client->amHead());
    }

    // A knock is an entry of its own: the join succeeds, and the room state that lets the player
    // in clears it.
    void knockedThenLetIn()
    {
        Room room;
        QSignalSpy spy(room.client.get(), &LobbyClient::changed);
        // A knock is reported in an "error" envelope, so the message text has to be looked at
        // before the join is taken as failed.
        QVERIFY(room.joinWith({{"t", "error"}, {"msg", "knocked"}}));
        QVERIFY(room.client->knocking());
        QVERIFY(!room.client->roomId());
        QVERIFY(!room.client->error());
        QCOMPARE(spy.count(), 1);

        // This room state comes after the join has finished. It must be handled without a pending
        // call, and it both clears the knock and fills in the room.
        QVERIFY(room.deliver(defaultRoom()));
        QVERIFY(!room.client->knocking());
        QCOMPARE(room.client->roomId(), std::optional<std::string>("r1"));
    }

    void refusals_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("sentence");
        QTest::addColumn<bool>("gone");
        QTest::newRow("no msg") << R"({"t":"error"})" << "Couldn't join" << "Refused" << false;
        QTest::newRow("msg not text") << R"({"t":"error","msg":5})" << "Couldn't join" << "Refused" << false;
        // A message the client has no sentence for is shown as the server wrote it, under the
        // general title.
        QTest::newRow("unknown msg") << R"({"t":"error","msg":"too many rooms"})" << "Couldn't join"
                                     << "too many rooms" << false;
        QTest::newRow("room full") << R"({"t":"error","msg":"room full"})" << "Room full" << "That room is full."
                                   << false;
        // gone() stays false here although the title says the room is gone. It is true only in the
        // rows where the player was removed, left, or had the room closed.
        QTest::newRow("gone room") << R"({"t":"error","msg":"lobby not found"})" << "Room gone"
                                   << "That room is gone — everyone left it long enough for it to close." << false;
        QTest::newRow("kicked") << R"({"t":"error","msg":"kicked"})" << "Removed"
                                << "You were removed from that room." << true;
        QTest::newRow("left") << R"({"t":"error","msg":"left"})" << "Left room" << "You left that room." << true;
        QTest::newRow("closed") << R"({"t":"error","msg":"room closed"})" << "Room closed" << "That room was closed."
                                << true;
    }
    void refusals()
    {
        QFETCH(QString, answer);
        QFETCH(QString, title);
        QFETCH(QString, sentence);
        QFETCH(bool, gone);
        Room room;
        QElapsedTimer waited;
        waited.start();
        QVERIFY(!room.joinWith(Json::parse(answer.toStdString())));
        // Without this check a client that ignored the refusal and ran into its limit would be
        // noticed only by its error text.
        QVERIFY2(waited.elapsed() < kAnswerLimit.count(), "a refusal settles the join at once, not at the time limit");
        QCOMPARE(room.client->errorTitle(), title);
        QCOMPARE(room.client->error(), std::optional<QString>(sentence));
        QCOMPARE(room.client->gone(), gone);
        QVERIFY(!room.client->knocking());
    }

    void unreachable_data()
    {
        QTest::addColumn<bool>("silent");
        QTest::newRow("refused") << false;
        QTest::newRow("no handshake within the limit") << true;
    }
    void unreachable()
    {
        QFETCH(bool, silent);
        QTcpServer tcp; // accepts and says nothing, or is closed again so the port refuses
        QVERIFY(tcp.listen(QHostAddress::LocalHost, 0));
        // Read before the server is closed, because a closed QTcpServer reports port 0.
        const quint16 port = tcp.serverPort();
        if (!silent)
            tcp.close();
        LobbyClientOptions options;
        // The silent row has to wait out this limit, so it is short; the refused row normally
        // fails well before it.
        options.connectLimit = 300ms;
        LobbyClient client(QStringLiteral("Ann"), Json::object(), "", QStringLiteral("ws://127.0.0.1:%1").arg(port),
                           std::move(options));
        QSignalSpy spy(&client, &LobbyClient::changed);
        QVERIFY(!QCoro::waitFor(client.join(QStringLiteral("r1"))));
        // Both causes give the same sentence and title, so the player is not told which of the two
        // it was.
        QCOMPARE(client.error(), std::optional<QString>(QStringLiteral("Could not reach the server.")));
        QCOMPARE(client.errorTitle(), QStringLiteral("Connection failed"));
        QCOMPARE(spy.count(), 1);
    }

    // Frames that are neither a room state, a knock nor a refusal leave the join waiting.
    void roomThatDoesNotAnswer()
    {
        Room room(QStringLiteral("Ann"), Json::object(), "", 300ms);
        QElapsedTimer waited;
        waited.start();
        // The chat line arrives while the join is pending. It is taken into the chat, as checked
        // below, but it does not settle the join, which ends at the 300 ms limit.
        QVERIFY(!room.joinWith({{"t", "chat"}, {"name", "Bo"}, {"text", "hi"}}));
        QVERIFY(waited.elapsed() >= 285); // timers may fire up to 5 % early
        QCOMPARE(room.client->error(), std::optional<QString>(QStringLiteral("The room did not answer.")));
        QCOMPARE(room.client->errorTitle(), QStringLiteral("Connection failed"));
        QCOMPARE(room.client->chat().size(), 1u);
    }

    void serverEndsTheConnection_data()
    {
        QTest::addColumn<bool>("entered");
        QTest::newRow("while joining") << false;
        QTest::newRow("in the room") << true;
    }
    void serverEndsTheConnection()
    {
        QFETCH(bool, entered);
        Room room;
        auto task = room.client->join(QStringLiteral("r1"));
        QVERIFY(room.peer.waitForFrames(1));
        if (entered)
            room.send(defaultRoom());
        // Made after the room state was sent, yet nothing is missed: the client cannot handle the
        // frame until spy.wait() runs the event loop.
        QSignalSpy spy(room.client.get(), &LobbyClient::changed);
        if (entered)
            QVERIFY(spy.wait(5000));
        room.peer.client()->close();
        // A join already settled by the room state stays true although the connection has closed
        // since; one still waiting ends false.
        QCOMPARE(QCoro::waitFor(std::move(task)), entered);
        // In the entered row the join may have finished before the close is noticed, so the error
        // needs a wait of its own.
        QVERIFY(QTest::qWaitFor([&] { return room.client->error().has_value(); }, 5000));
        QCOMPARE(room.client->error(), std::optional<QString>(QStringLiteral("Disconnected from the lobby.")));
    }

    // After a match the room is joined again on a new connection; the old room id alone is no
    // entry when the room has gone meanwhile.
    void rejoiningAGoneRoom()
    {
        Room room;
        QVERIFY(room.joinWith(defaultRoom()));
        QVERIFY(room.deliver({{"t", "chat"}, {"name", "Bo"}, {"text", "gg"}}));
        QVERIFY(!room.joinWith({{"t", "error"}, {"msg", "lobby not found"}}));
        QCOMPARE(room.client->errorTitle(), QStringLiteral("Room gone"));
        QCOMPARE(room.client->chat().size(), 1u); // kept until a new room state
        // A failed second join leaves the earlier room id in place. A caller has to go by what
        // join() returned, not by whether roomId() has a value.
        QCOMPARE(room.client->roomId(), std::optional<std::string>("r1"));
    }

    // Over a connection handed in at construction the first entry greets on it, without
    // connecting; the next one connects on its own (here to nothing) and leaves it alone.
    void adoptedConnection()
    {
        auto adopted = std::make_unique<FakeTransport>();
        // Ownership moves into the client below, so this plain pointer is good only while the
        // client keeps the transport.
        FakeTransport *fake = adopted.get();
        LobbyClientOptions options;
        options.connectLimit = 300ms;
        // Nothing is expected to listen on port 1, so only the first join, over the adopted
        // connection, can succeed.
        LobbyClient client(QStringLiteral("Ann"), Json::object(), "", QStringLiteral("ws://127.0.0.1:1"),
                           std::move(adopted), std::move(options));
        auto task = client.join(QStringLiteral("r1"));
        // The greeting goes out inside join() itself, so it is there before the event loop has
        // run.
        QCOMPARE(fake->sent.size(), 1);
        const Json hello = Json::parse(fake->sent.first().toStdString());
        QCOMPARE(hello["t"], "hello");
        QCOMPARE(hello["params"]["lobby"], "r1");
        fake->receive(QString::fromStdString(defaultRoom().dump()));
        QVERIFY(QCoro::waitFor(std::move(task)));
        QCOMPARE(client.members().size(), 2u);
        client.setReady(true);
        QCOMPARE(fake->sent.last(), QStringLiteral(R"({"t":"ready","ready":true})"));

        // A QPointer turns null when its object is destroyed, so it can be tested after the plain
        // pointer has become invalid.
        const QPointer<FakeTransport> held(fake);
        // At the moment of closing only the greeting and the ready frame have been sent: the old
        // connection gets no farewell. The count has to be taken in this handler because the
        // transport is gone once the join returns.
        QObject::connect(fake, &Transport::closed, fake, [&] { QCOMPARE(fake->sent.size(), 2); });
        QVERIFY(!QCoro::waitFor(client.join(QStringLiteral("r1"))));
        QVERIFY(!held); // closed and let go, nothing more sent on it
        QCOMPARE(client.errorTitle(), QStringLiteral("Connection failed"));
    }

    // ---- The room state ------------------------------------------------------------------------

    void locked_data()
    {
        QTest::addColumn<QString>("members");
        QTest::addColumn<bool>("locked");
        // When "locked" is missing the entry decides: an open room counts as locked, a knock room
        // does not. An explicit boolean overrides that either way.
        QTest::newRow("open, no locked") << R"({"entry":"open"})" << true;
        QTest::newRow("open, unlocked") << R"({"entry":"open","locked":false})" << false;
        QTest::newRow("knock, no locked") << R"({"entry":"knock"})" << false;
        QTest::newRow("knock, locked") << R"({"entry":"knock","locked":true})" << true;
        // A value of the wrong type is treated as missing, so the open entry again gives true.
        QTest::newRow("locked not a boolean") << R"({"entry":"open","locked":"no"})" << true;
    }
    void locked()
    {
        QFETCH(QString, members);
        QFETCH(bool, locked);
        Room room;
        Json state = defaultRoom();
        state.update(Json::parse(members.toStdString()));
        QVERIFY(room.joinWith(state));
        QCOMPARE(room.client->locked(), locked);
    }

    // Without "you" the player is the one member bearing their name; a second one makes it
    // unknown, and with it everything only the player's own member allows.
    void myIdByName_data()
    {
        QTest::addColumn<QString>("members");
        QTest::addColumn<QString>("myId");
        QTest::newRow("unique name")
            << R"([{"id":"p1","name":"Ann","verified":true},{"id":"p2","name":"Bo"}])" << "p1";
        QTest::newRow("two of that name")
            << R"([{"id":"p1","name":"Ann","verified":true},{"id":"p2","name":"Ann","verified":true}])" << "";
        QTest::newRow("nobody of that name") << R"([{"id":"p1","name":"Cy","verified":true}])" << "";
    }
    void myIdByName()
    {
        QFETCH(QString, members);
        QFETCH(QString, myId);
        Room room;
        Json state = roomState(Json::parse(members.toStdString()));
        // With "you" present the client would take that id and never look at the names.
        state.erase("you");
        QVERIFY(room.joinWith(state));
        // An empty column stands for no id at all.
        QCOMPARE(room.client->myId(), myId.isEmpty() ? std::nullopt : std::optional(myId.toStdString()));
        // In the known row Ann is first and signed in, so one flag fits all four answers. In the
        // other rows the first member is signed in too, and still nothing is allowed, because the
        // client cannot tell who it is.
        const bool known = !myId.isEmpty();
        QCOMPARE(room.client->amHead(), known);
        QCOMPARE(room.client->mayClose(), known);
        QCOMPARE(room.client->canPersist(), known);
        QCOMPARE(room.client->me() != nullptr, known);
    }

    // A room state with a member of the wrong type keeps what was taken before it and tells
    // nobody; the next room state replaces everything.
    void malformedRoomState()
    {
        Room room;
        QVERIFY(room.joinWith(defaultRoom()));
        QSignalSpy spy(room.client.get(), &LobbyClient::changed);
        // The first entry is valid and the second is not. Zed must not show up in the list, so
        // members are swapped in only once all of them have been read.
        Json bad = roomState(Json::array({person("p9", "Zed"), "not a member"}));
        bad["name"] = "Renamed";
        room.send(bad);
        // No notification comes for a malformed state, so the test polls the one value that does
        // change.
        QVERIFY(QTest::qWaitFor([&] { return room.client->roomName() == "Renamed"; }, 5000));
        QCOMPARE(room.client->members().size(), 2u);
        QCOMPARE(room.client->members()[0].id, "p1");
        bad = defaultRoom();
        // Here the entry is an object, but its name is a number, which must fail the list just as
        // a wrong entry does.
        bad["members"][1]["name"] = 12;
        bad["name"] = "Twice";
        room.send(bad);
        room.send({{"t", "nonsense"}});
        // Frames arrive in order, so the good state at the end is handled after this one and shows
        // that the connection outlived both odd frames.
        room.peer.send(QStringLiteral("[1,2]")); // not an envelope
        QVERIFY(QTest::qWaitFor([&] { return room.client->roomName() == "Twice"; }, 5000));
        QCOMPARE(spy.count(), 0);
        // One member replaces two: a valid state sets the list anew and does not merge into it.
        QVERIFY(room.deliver(roomState(Json::array({person("p3", "Cy")}))));
        QCOMPARE(room.client->members().size(), 1u);
    }

    void friendsOnline()
    {
        Room room;
        QVERIFY(room.joinWith(defaultRoom()));
        QVERIFY(room.deliver({{"t", "listing"}, {"friends_online", {{{"id", "f1"}, {"name", "Di"}}, {{"id", "f2"}}}}}));
        // A friend without a name is listed as "Friend", and the id is kept.
        const std::vector<OnlineFriend> expected{{"f1", "Di"}, {"f2", "Friend"}};
        QVERIFY(room.client->friendsOnline() == expected);
    }

    void chatKeepsTheNewest200()
    {
        Room room;
        QVERIFY(room.joinWith(defaultRoom()));
        QSignalSpy spy(room.client.get(), &LobbyClient::changed);
        for (int i = 0; i < 201; ++i)
            room.send({{"t", "chat"}, {"from", "p2"}, {"name", "Bo"}, {"verified", true}, {"text", std::to_string(i)}});
        // Each message notifies, including the one that pushes out the oldest, so the count
        // reaches 201 while the list stays at 200.
        QVERIFY(QTest::qWaitFor([&] { return spy.count() == 201; }, 10000));
        const auto &chat = room.client->chat();
        QCOMPARE(chat.size(), 200u);
        // The texts run from "0" to "200". Dropping the oldest leaves "1" in front.
        QCOMPARE(chat.front().text, std::optional<std::string>("1"));
        QCOMPARE(chat.back().text, std::optional<std::string>("200"));
        QCOMPARE(chat.back().name, "Bo");
        QVERIFY(chat.back().verified);
    }

    // Kept chat is bounded: long texts are cut at a whole character, counted in code points, and
    // what draws nothing is gone.
    void longChatIsClipped_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("kept");
        const QString a999(999, QLatin1Char('a'));
        QTest::newRow("short") << QStringLiteral("hé 😀") << QStringLiteral("hé 😀");
        // This letter takes two bytes in UTF-8, so the 1000 kept characters are 2000 bytes. A
        // limit counted in bytes would keep only 500 of them.
        QTest::newRow("long") << QString(1500, QChar(0xE9)) << QString(1000, QChar(0xE9));
        // The emoji is one code point but two UTF-16 units and four UTF-8 bytes. As number 1000 it
        // just fits and must not be split; "b" would be number 1001 and is cut.
        QTest::newRow("emoji counts once") << a999 + QStringLiteral("😀b") << a999 + QStringLiteral("😀");
        // The direction override and the zero-width space are removed wherever they stand, and the
        // letters around them close up.
        QTest::newRow("bidi override") << QStringLiteral("a\u202Eb\u200Bc") << QStringLiteral("abc");
    }
    void longChatIsClipped()
    {
        QFETCH(QString, text);
        QFETCH(QString, kept);
        Room room;
        QVERIFY(room.joinWith(defaultRoom()));
        QVERIFY(room.deliver({{"t", "chat"}, {"name", std::string(500, 'n')}, {"text", text.toStdString()}}));
        QCOMPARE(QString::fromStdString(room.client->chat().back().text.value_or("")), kept);
        // Names have a limit of their own, much shorter than the 500 letters sent.
        QCOMPARE(room.client->chat().back().name, std::string(LobbyClient::kMaxName, 'n'));
    }

    void canStart_data()
    {
        QTest::addColumn<QString>("members");
        QTest::addColumn<bool>("canStart");
        // Without "present" a member counts as away, so two ready but absent people cannot start a
        // match.
        QTest::newRow("nobody present") << R"([{"id":"a","ready":true},{"id":"b","ready":true}])" << false;
        // With nobody to check, "everyone present is ready" would hold by default, so at least one
        // present member has to be required as well.
        QTest::newRow("empty room") << "[]" << false;
        // Absent members do not hold up the start, whatever their ready state.
        QTest::newRow("only present one ready")
            << R"([{"id":"a","present":true,"ready":true},{"id":"b"}])" << true;
        QTest::newRow("a present one not ready")
            << R"([{"id":"a","present":true,"ready":true},{"id":"b","present":true}])" << false;
        QTest::newRow("ready must be exactly true")
            << R"([{"id":"a","present":true,"ready":"yes"}])" << false;
    }
    void canStart()
    {
        QFETCH(QString, members);
        QFETCH(bool, canStart);
        Room room;
        QVERIFY(room.joinWith(roomState(Json::parse(members.toStdString()))));
        QCOMPARE(room.client->canStart(), canStart);
    }

    // Who may close, keep and edit the room.
    void rights_data()
    {
        QTest::addColumn<QString>("members");
        QTest::addColumn<bool>("locked");
        QTest::addColumn<bool>("mayClose");
        QTest::addColumn<bool>("canEdit");
        QTest::addColumn<QString>("cannotPersist");
        QTest::newRow("signed-in head")
            << R"([{"id":"p1","name":"Ann","verified":true},{"id":"p2"}])" << true << true << true << "";
        // The head may close and edit the room even as a guest; only keeping it needs an account.
        QTest::newRow("guest head") << R"([{"id":"p1","name":"Ann"},{"id":"p2"}])" << true << true << true
                                    << "Sign in to keep a room";
        QTest::newRow("signed-in member, locked")
            << R"([{"id":"p2"},{"id":"p1","name":"Ann","verified":true}])" << true << false << false
            << "Only the room's founder can keep it";
        // Unlocking gives ordinary members the settings, but neither closing nor keeping the room.
        QTest::newRow("signed-in member, unlocked")
            << R"([{"id":"p2"},{"id":"p1","name":"Ann","verified":true}])" << false << false << true
            << "Only the room's founder can keep it";
        // An administrator may close and keep a room without being its head, yet a locked room's
        // settings stay closed to them.
        QTest::newRow("administrator")
            << R"([{"id":"p2"},{"id":"p1","name":"Ann","verified":true,"admin":true}])" << true << true << false
            << "";
    }
    void rights()
    {
        QFETCH(QString, members);
        QFETCH(bool, locked);
        QFETCH(bool, mayClose);
        QFETCH(bool, canEdit);
        QFETCH(QString, cannotPersist);
        Room room;
        QVERIFY(room.joinWith(roomState(Json::parse(members.toStdString()), {{"locked", locked}})));
        QCOMPARE(room.client->mayClose(), mayClose);
        QCOMPARE(room.client->canEditSettings(), canEdit);
        QCOMPARE(room.client->canPersist(), cannotPersist.isEmpty());
        // The empty column means no obstacle, which the client reports as no value and not as
        // empty text.
        QCOMPARE(room.client->cannotPersistBecause(),
                 cannotPersist.isEmpty() ? std::nullopt : std::optional<QString>(cannotPersist));
    }

    // ---- Operations ----------------------------------------------------------------------------

    void operations_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("envelope");
        QTest::newRow("ready") << "invite" << "setReady" << R"({"t":"ready","ready":true})";
        QTest::newRow("start") << "invite" << "start" << R"({"t":"start"})";
        QTest::newRow("forced start") << "invite" << "forceStart" << R"({"t":"start","force":true})";
        QTest::newRow("say") << "invite" << "say" << R"({"t":"chat","text":"hi all"})";
        QTest::newRow("invite") << "invite" << "invite" << R"({"t":"invite","player":"acc9","name":"Eve"})";
        QTest::newRow("kick") << "invite" << "kick" << R"({"t":"kick","player":"p2"})";
        QTest::newRow("rename") << "invite" << "rename" << R"({"t":"settings","settings":{"room_name":"Sat"}})";
        // An invite-only room cannot stay listed, so the one envelope carries both changes.
        QTest::newRow("entry invite unlists") << "knock" << "entryInvite"
                                              << R"({"t":"settings","settings":{"entry":"invite","listed":false}})";
        QTest::newRow("entry open") << "invite" << "entryOpen" << R"({"t":"settings","settings":{"entry":"open"}})";
        // The reverse rule: a listed room must be enterable, so "invite" is raised to "knock". The
        // next row is already open and sends only the listing.
        QTest::newRow("listing an invite-only room opens it to knocks")
            << "invite" << "listOn" << R"({"t":"settings","settings":{"listed":true,"entry":"knock"}})";
        QTest::newRow("listing an open room") << "open" << "listOn" << R"({"t":"settings","settings":{"listed":true}})";
        QTest::newRow("unlisting") << "invite" << "listOff" << R"({"t":"settings","settings":{"listed":false}})";
        QTest::newRow("keep") << "invite" << "persist" << R"({"t":"settings","settings":{"persist":true}})";
        QTest::newRow("lock") << "invite" << "lock" << R"({"t":"settings","settings":{"locked":false}})";
        QTest::newRow("leave") << "invite" << "leave" << R"({"t":"leave"})";
        QTest::newRow("close") << "invite" << "close" << R"({"t":"close"})";
        QTest::newRow("friends") << "invite" << "refreshFriends" << R"({"t":"browse"})";
    }
    void operations()
    {
        QFETCH(QString, entry);
        QFETCH(QString, operation);
        QFETCH(QString, envelope);
        Room room;
        QVERIFY(room.joinWith(roomState(Json::array({person("p1", "Ann")}), {{"entry", entry.toStdString()}})));
        LobbyClient &c = *room.client;
        // Data rows can hold values but not calls, so each row names its operation and this table
        // supplies the call. at() throws for a name that is not here, so a misspelt row cannot
        // pass unnoticed.
        const std::map<QString, std::function<void()>> ops{
            {"setReady", [&] { c.setReady(true); }},
            {"start", [&] { c.start(); }},
            {"forceStart", [&] { c.start(true); }},
            {"say", [&] { c.say(QStringLiteral("hi all")); }},
            {"invite", [&] { c.invite("acc9", QStringLiteral("Eve")); }},
            {"kick", [&] { c.kick("p2"); }},
            {"rename", [&] { c.rename(QStringLiteral("Sat")); }},
            {"entryInvite", [&] { c.setEntry("invite"); }},
            {"entryOpen", [&] { c.setEntry("open"); }},
            {"listOn", [&] { c.setListed(true); }},
            {"listOff", [&] { c.setListed(false); }},
            {"persist", [&] { c.setPersistent(true); }},
            {"lock", [&] { c.setLocked(false); }},
            {"leave", [&] { c.leave(); }},
            {"close", [&] { c.close(); }},
            {"refreshFriends", [&] { c.refreshFriends(); }},
        };
        ops.at(operation)();
        // Frame one is the greeting and frame two the operation. The exact count that follows also
        // rules out a second envelope for the same call.
        QVERIFY(room.peer.waitForFrames(2));
        QCOMPARE(room.peer.received.size(), 2);
        QCOMPARE(room.peer.received.last(), envelope);

        // Without a connection nothing goes out and nothing breaks.
        c.dispose();
        ops.at(operation)();
        // A missing frame cannot be waited for, so the loop runs briefly to give a stray one time
        // to arrive.
        QTest::qWait(50);
        QCOMPARE(room.peer.received.size(), 2);
    }

    void changeSettingsAtOnceThenTheServers()
    {
        Room room;
        QVERIFY(room.joinWith(defaultRoom()));
        QSignalSpy spy(room.client.get(), &LobbyClient::changed);
        const HexSettings mine = kDefaultHexSettings.copyWith({.mode = GameMode::floorIsLava, .lavaRate = 0.5});
        room.client->changeSettings(mine);
        QCOMPARE(room.client->settings(), mine);
        // Checked before the event loop runs again: the new settings and the notification come
        // from the call itself, not from an answer by the server.
        QCOMPARE(spy.count(), 1);
        QVERIFY(room.peer.waitForFrames(2));
        QCOMPARE(room.received().back(), (Json{{"t", "settings"}, {"settings", mine.toJson()}}));

        const HexSettings servers = kDefaultHexSettings.copyWith({.mode = GameMode::elimination});
        Json state = defaultRoom();
        state["settings"] = servers.toJson();
        QVERIFY(room.deliver(state));
        // The server has the last word: its settings replace the player's own, even though those
        // were already shown.
        QCOMPARE(room.client->settings(), servers);

        // A room state without settings leaves them as they are.
        state.erase("settings");
        QVERIFY(room.deliver(state));
        QCOMPARE(room.client->settings(), servers);
    }

    // ---- The match on the same connection ------------------------------------------------------

    // The server announces the start with a room state and then greets the match, or greets the
    // match straight away; either way the match hears its "welcome" on the room's connection.
    void handOverToTheMatch_data()
    {
        QTest::addColumn<bool>("announced");
        QTest::newRow("room state, then welcome") << true;
        QTest::newRow("welcome alone") << false;
    }
    void handOverToTheMatch()
    {
        QFETCH(bool, announced);
        Room room;
        QVERIFY(room.joinWith(defaultRoom()));

        // The lobby screen's part: on the notification of the start, the connection goes to a match.
        std::unique_ptr<NetGame> match;
        // The match starts connecting inside the handler but is awaited outside it, so the task is
        // kept here until then.
        std::optional<QCoro::Task<bool>> connecting;
        QObject::connect(room.client.get(), &LobbyClient::changed, room.client.get(), [&] {
            // Later notifications, such as the one for the chat line below, also find the room
            // started. The second condition keeps them from trying to take the connection again.
            if (!room.client->started() || match)
                return;
            NetGameOptions options;
            options.adopted = room.client->takeTransport();
            options.clock = std::make_unique<ManualFrameClock>();
            // Inside the lambda a failed QVERIFY leaves only the lambda. It has to come before the
            // options are moved away, as the pointer would be empty afterwards.
            QVERIFY(options.adopted);
            match = std::make_unique<NetGame>(Json::object(), "", "", room.peer.url(), std::move(options));
            // connect() begins within the notification, before control returns to the room client.
            // In the row without an announcement the notification comes from the welcome itself,
            // so a later start would come after that frame.
            connecting.emplace(match->connect());
        });
        Json started = defaultRoom();
        started["started"] = true;
        if (announced)
            room.send(started);
        const Json snapshot = {{"players", Json::object()}, {"cols", 12}, {"rows", 10}, {"hex", 18},
                               {"cells", Json::array()},    {"kf", true}, {"pills", Json::array()},
                               {"lava", Json::array()},     {"mines", Json::array()}, {"over", false}};
        // The welcome carries the full board as JSON text in base64, so the snapshot is built and
        // dumped first.
        room.send({{"t", "welcome"},
                   {"you", "p1"},
                   {"tickHz", 20},
                   {"full", QByteArray::fromStdString(snapshot.dump()).toBase64().toStdString()}});
        QVERIFY(QTest::qWaitFor([&] { return connecting.has_value(); }, 5000));
        QVERIFY(QCoro::waitFor(std::move(*connecting)));
        QCOMPARE(match->myId(), std::optional<std::string>("p1"));
        // The room has given up its ownership, but it stays marked as started and goes on
        // listening, as the chat line below shows.
        QVERIFY(!room.client->hasTransport());
        QVERIFY(room.client->started());

        // The room still hears the connection: chat joins the room's chat.
        QVERIFY(room.deliver({{"t", "chat"}, {"name", "Bo"}, {"text", "glhf"}}));
        QCOMPARE(room.client->chat().back().text, std::optional<std::string>("glhf"));

        // The match speaks on it, and nobody said "hello" twice.
        match->stop();
        // The greeting was frame one, so the match's first frame is number two. Stopping makes the
        // match send an "input" on the connection it took over.
        QVERIFY(room.peer.waitForFrames(2));
        const auto sent = room.received();
        QCOMPARE(std::count_if(sent.begin(), sent.end(), [](const Json &j) { return j["t"] == "hello"; }), 1);
        QCOMPARE(sent.back()["t"], "input");

        // Its end is the match's business, not a lost room.
        room.peer.client()->close();
        QVERIFY(QTest::qWaitFor([&] { return match->connection()->hasEnded(); }, 5000));
        // Time for a late error to appear: the room hears the same connection, so it could wrongly
        // report the close as its own loss.
        QTest::qWait(50);
        QVERIFY(!room.client->error());
        match->dispose();
    }

    void disposeWhileJoining()
    {
        Room room;
        auto task = room.client->join(QStringLiteral("r1"));
        QVERIFY(room.peer.waitForFrames(1));
        // The join is waiting for an answer that will not come. Disposing has to settle it as
        // false and drop the connection without waiting for the time limit.
        room.client->dispose();
        QElapsedTimer waited;
        waited.start();
        QVERIFY(!QCoro::waitFor(std::move(task)));
        QVERIFY(waited.elapsed() < kAnswerLimit.count());
        QVERIFY(!room.client->hasTransport());
    }

    // A client destroyed while its join waits for the room: the join ends then, not never.
    void destroyedWhileJoining()
    {
        Room room;
        // Starts without a value, so a join that never finishes can be told apart from one that
        // ended with false.
        std::optional<bool> outcome;
        QObject caller;
        // The task is tied to a callback and not awaited, because the client has to be destroyed
        // while the join is still open.
        QCoro::connect(room.client->join(QStringLiteral("r1")), &caller, [&](bool entered) { outcome = entered; });
        QVERIFY(room.peer.waitForFrames(1));
        room.client.reset();
        // Checked without running the event loop again, so the join must have ended during the
        // destruction itself.
        QCOMPARE(outcome, std::optional<bool>(false));
    }
};

// Runs the tests under a QCoreApplication, which provides the event loop they need without a
// display. The moc output is included below because the Q_OBJECT class is defined in a source
// file.
QTEST_GUILESS_MAIN(TestLobbyClient)
#include "test_lobby_client.moc"
