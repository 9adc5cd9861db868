// The room browser against a scripted game server on 127.0.0.1: the greeting, listings,
// invitations and a connection that never comes.

#include "app/net/browse_client.h"
#include "app/net/guest_id.h"
#include "app/storage/preferences.h"

#include "support/fake_transport.h"
#include "support/ws_peer.h"

#include <QCoroTask>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QtTest>

using namespace tessalor;
using namespace std::chrono_literals;

namespace {

// Keys in extra replace the defaults through update(), so roomJson("a", {{"players", 5.5}}) has
// 5.5 players, still 8 places and the name "Room a".
Json roomJson(const std::string &room, Json extra = Json::object())
{
    Json r = {{"room", room}, {"name", "Room " + room}, {"players", 2}, {"capacity", 8}};
    r.update(extra);
    return r;
}

// Neither argument is checked, so badListing() can pass an object where a list belongs. The test
// class has a slot of the same name, which hides this function inside its methods; they have to
// write ::listing.
Json listing(Json rated, Json open)
{
    return {{"t", "listing"}, {"rated", std::move(rated)}, {"open", std::move(open)}};
}

// An open browser and the server it talks to.
struct Browser {
    explicit Browser(std::string token = "")
    {
        BrowseClientOptions options;
        // Bounds the wait for the handshake, so open() comes back even when the connection fails.
        options.connectLimit = 3000ms;
        client = std::make_unique<BrowseClient>(QStringLiteral("Ann"), std::move(token), peer.url(), std::move(options));
    }

    bool open()
    {
        // The coroutine is run to its end first, then the peer is given time to receive the
        // greeting. A test that sends after this knows that the hello has arrived and is frame
        // number one.
        QCoro::waitFor(client->open());
        return peer.waitForFrames(1);
    }
    void send(const Json &envelope) { peer.send(QString::fromStdString(envelope.dump())); }
    // Sends one frame and waits for the notification it causes.
    bool deliver(const Json &envelope)
    {
        // The spy has to exist before the frame goes out, or a quick notification would be missed.
        // The result is false when nothing is notified within five seconds.
        QSignalSpy spy(client.get(), &BrowseClient::changed);
        send(envelope);
        return spy.wait(5000);
    }
    // Sends frames that must not notify, then one that does, and returns the notifications seen
    // (the last frame's included). Frames are handled in order, so the last one proves the others
    // were handled.
    int deliverThen(const std::vector<Json> &silent, const Json &last)
    {
        QSignalSpy spy(client.get(), &BrowseClient::changed);
        for (const Json &f : silent)
            send(f);
        send(last);
        // The wait ends at the first notification, whichever frame caused it. No notification at
        // all gives -1, which cannot be mistaken for a count.
        if (!spy.wait(5000))
            return -1;
        // If a frame meant to be silent ended the wait, the frames behind it may still be queued;
        // they are handled here before counting. A result of 1 is what callers expect: the last
        // frame alone has notified.
        QCoreApplication::processEvents();
        return static_cast<int>(spy.count());
    }

    // Members are destroyed in reverse order, so the client goes before the server it is connected
    // to. Keep the peer declared first.
    WsPeer peer;
    std::unique_ptr<BrowseClient> client;
};

using Invites = std::map<std::string, std::string>;

} // namespace

class TestBrowseClient : public QObject {
    Q_OBJECT

private slots:
    // Test mode points the standard locations at separate test directories, away from the user's
    // own settings.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    // QtTest runs this after every data row as well, so a guest id cached by one row cannot show
    // up in the next.
    void cleanup() { resetGuestCacheForTests(); }

    void greeting_data()
    {
        QTest::addColumn<QString>("token");
        QTest::addColumn<bool>("guestCached");
        QTest::addColumn<bool>("sendsGuest");
        // The rows differ in what the hello says about the guest: a cached id is sent, a missing
        // one leaves the key out altogether, and a token keeps the id out even when it is cached.
        QTest::newRow("guest with an id") << "" << true << true;
        QTest::newRow("guest without an id") << "" << false << false;
        QTest::newRow("signed in with a guest id cached") << "tok" << true << false;
    }
    void greeting()
    {
        QFETCH(QString, token);
        QFETCH(bool, guestCached);
        QFETCH(bool, sendsGuest);
        QTemporaryDir dir;
        Preferences store(dir.filePath(QStringLiteral("prefs.ini")));
        resetGuestCacheForTests();
        // The store is not handed to Browser, yet the greeting has to carry this id. The call
        // therefore matters for what it leaves in the cache as well as for its result, and must
        // come before the browser opens.
        const QString guest = guestCached ? localGuestId(&store) : QString();

        Browser b(token.toStdString());
        QVERIFY(b.open());
        Json params = {{"name", "Ann"}};
        if (sendsGuest)
            params["guest"] = guest.toStdString();
        params["browse"] = true;
        const Json expected = {
            {"t", "hello"}, {"token", token.toStdString()}, {"module", "tessalor.conquest.novice"}, {"params", params}};
        // The dumped text is compared, not the parsed values, so an additional key or a different
        // value type in the hello fails the test too.
        QCOMPARE(b.peer.received.first(), QString::fromStdString(expected.dump()));

        b.client->refresh();
        QVERIFY(b.peer.waitForFrames(2));
        QCOMPARE(b.peer.received.last(), QStringLiteral(R"({"t":"browse"})"));
    }

    // Over a connection handed in at construction open() greets on it, without connecting.
    void adoptedConnection()
    {
        auto adopted = std::make_unique<FakeTransport>();
        // Ownership moves into the client below; this plain pointer is good only until dispose().
        FakeTransport *fake = adopted.get();
        // The test serves nothing at this address. A client that tried to connect instead of using
        // the adopted transport would leave the sent list empty.
        BrowseClient client(QStringLiteral("Ann"), "", QStringLiteral("ws://127.0.0.1:1"), std::move(adopted));
        QCoro::waitFor(client.open());
        QCOMPARE(fake->sent.size(), 1);
        const Json hello = Json::parse(fake->sent.first().toStdString());
        QCOMPARE(hello["params"]["browse"], true);
        QSignalSpy spy(&client, &BrowseClient::changed);
        // The count is checked straight after this call with no event loop in between, so the
        // frame must be handled and notified before receive() returns.
        fake->receive(QString::fromStdString(::listing(Json::array(), {roomJson("r1")}).dump()));
        QCOMPARE(spy.count(), 1);
        QVERIFY(client.loaded());
        QCOMPARE(client.openRooms().size(), 1u);
        // A QPointer turns null when its object is deleted, which lets the test see the deletion
        // without touching the freed transport.
        const QPointer<FakeTransport> held(fake);
        client.dispose();
        QVERIFY(!held); // closed and let go
    }

    void listing()
    {
        Browser b;
        QVERIFY(b.open());
        QVERIFY(!b.client->loaded());
        const HexSettings nomad = kDefaultHexSettings.copyWith({.mode = GameMode::nomad});
        // The first pool and room carry fractional counts, which are cut and not rounded: 3.9
        // becomes 3 and 5.5 becomes 5. The second ones leave out most keys to show the defaults.
        QVERIFY(b.deliver(::listing(
            {{{"module", "tessalor.conquest.novice"}, {"players", 3.9}}, {{"players", 1}}},
            {roomJson("a", {{"settings", nomad.toJson()}, {"locked", true}, {"live", true}, {"member", true},
                            {"friend", "Bo"}, {"by_admin", true}, {"players", 5.5}}),
             {{"room", "b"}, {"locked", "yes"}}})));
        QVERIFY(b.client->loaded());
        const std::vector<RatedPool> pools{{"tessalor.conquest.novice", 3}, {"", 1}};
        QVERIFY(b.client->ratedPools() == pools);
        // Room b has only an id and a "locked" that is text. Missing keys give an empty name, 0 of
        // 0 players, default settings and no friend, and "yes" counts as false and does not spoil
        // the listing.
        const std::vector<OpenRoom> rooms{
            {"a", "Room a", nomad, 5, 8, true, true, true, "Bo", true},
            {"b", "", kDefaultHexSettings, 0, 0, false, false, false, std::nullopt, false}};
        QVERIFY(b.client->openRooms() == rooms);
    }

    void playersIn_data()
    {
        QTest::addColumn<QString>("module");
        QTest::addColumn<int>("players");
        QTest::newRow("listed") << "tessalor.nomad.elite" << 4;
        // The counts are not added up: 7 and 1 for the same module give 7, not 8.
        QTest::newRow("twice: the first counts") << "tessalor.conquest.novice" << 7;
        QTest::newRow("not listed") << "tessalor.kingOfHill.elite" << 0;
    }
    void playersIn()
    {
        QFETCH(QString, module);
        QFETCH(int, players);
        Browser b;
        QVERIFY(b.open());
        QVERIFY(b.deliver(::listing({{{"module", "tessalor.conquest.novice"}, {"players", 7}},
                                     {{"module", "tessalor.nomad.elite"}, {"players", 4}},
                                     {{"module", "tessalor.conquest.novice"}, {"players", 1}}},
                                    Json::array())));
        QCOMPARE(b.client->playersIn(module.toStdString()), players);
    }

    void invitations()
    {
        Browser b;
        QVERIFY(b.open());
        // Without a room nothing changes and nobody is told.
        QCOMPARE(b.deliverThen({{{"t", "invited"}, {"from", "Bo"}}, {{"t", "invited"}, {"room", 5}}},
                               {{"t", "invited"}, {"room", "r1"}}),
                 1);
        // An invitation that names no sender is kept under "Someone".
        QVERIFY(b.client->invites() == (Invites{{"r1", "Someone"}}));
        // Invitations are keyed by room, so a second one for r1 replaces the name and adds no
        // entry.
        QVERIFY(b.deliver({{"t", "invited"}, {"room", "r1"}, {"from", "Cy"}}));
        QVERIFY(b.deliver({{"t", "invited"}, {"room", "r2"}, {"from", "Di"}}));
        QVERIFY(b.client->invites() == (Invites{{"r1", "Cy"}, {"r2", "Di"}}));

        // A listing keeps the invitations of the rooms it lists, and only those.
        QVERIFY(b.deliver(::listing(Json::array(), {roomJson("r2"), roomJson("r3")})));
        QVERIFY(b.client->invites() == (Invites{{"r2", "Di"}}));

        QSignalSpy spy(b.client.get(), &BrowseClient::changed);
        // Clearing an unknown room is silent; clearing a known one notifies before the call
        // returns, which is why the spy needs no wait.
        b.client->clearInvite("r9");
        QCOMPARE(spy.count(), 0);
        b.client->clearInvite("r2");
        QCOMPARE(spy.count(), 1);
        QVERIFY(b.client->invites().empty());

        QVERIFY(b.deliver({{"t", "invited"}, {"room", "r3"}, {"from", "Ed"}}));
        // A listing without "open" is accepted as one with no open rooms, so the invitation to r3
        // goes.
        QVERIFY(b.deliver({{"t", "listing"}, {"rated", Json::array()}}));
        QVERIFY(b.client->invites().empty());
    }

    // A bad element stops the listing where it is: the pools already replaced stay, the rooms and
    // invitations are untouched, and nobody is told until the next good listing.
    void badListing_data()
    {
        QTest::addColumn<QString>("rated");
        QTest::addColumn<QString>("open");
        QTest::addColumn<bool>("poolsReplaced");
        // The good pool comes before the bad element and still must not appear: pools are swapped
        // in only once the whole rated list has been read.
        QTest::newRow("pool not an object") << R"([{"module":"m","players":1},7])" << "[]" << false;
        QTest::newRow("count not a number") << R"([{"module":"m","players":"many"}])" << "[]" << false;
        QTest::newRow("rated not a list") << R"({"module":"m"})" << "[]" << false;
        QTest::newRow("room not an object") << R"([{"module":"m","players":1}])" << R"(["r1"])" << true;
        QTest::newRow("room id not text") << R"([{"module":"m","players":1}])" << R"([{"room":4}])" << true;
        QTest::newRow("friend not text") << R"([{"module":"m","players":1}])" << R"([{"room":"r1","friend":1}])"
                                         << true;
        QTest::newRow("settings not an object") << R"([{"module":"m","players":1}])"
                                                << R"([{"room":"r1","settings":[]}])" << true;
        // An error deep inside the settings rejects the listing just as a bad room does, unlike
        // the mistyped "locked" in listing(), which falls back to false.
        QTest::newRow("map size of the wrong kind") << R"([{"module":"m","players":1}])"
                                                    << R"([{"room":"r1","settings":{"map_size":3}}])" << true;
    }
    void badListing()
    {
        QFETCH(QString, rated);
        QFETCH(QString, open);
        QFETCH(bool, poolsReplaced);
        Browser b;
        QVERIFY(b.open());
        // The invitation comes before the listing that names the same room, so it survives it. The
        // client now holds an old pool, room and invitation to compare against.
        QVERIFY(b.deliver({{"t", "invited"}, {"room", "old"}}));
        QVERIFY(b.deliver(::listing({{{"module", "old"}, {"players", 9}}}, {roomJson("old")})));
        const Json bad = ::listing(Json::parse(rated.toStdString()), Json::parse(open.toStdString()));
        // The marker invitation proves that the bad frame was handled and that the connection
        // still works after it. A count of 1 means the bad listing itself told nobody.
        QCOMPARE(b.deliverThen({bad}, {{"t", "invited"}, {"room", "marker"}}), 1);
        // With the pools replaced, "m" has 1 player and "old" falls to 0; otherwise "m" is unknown
        // and gives 0 while "old" keeps its 9.
        QCOMPARE(b.client->playersIn("m"), poolsReplaced ? 1 : 0);
        QCOMPARE(b.client->playersIn("old"), poolsReplaced ? 0 : 9);
        QCOMPARE(b.client->openRooms().size(), 1u);
        QCOMPARE(b.client->openRooms().front().room, "old");
        QVERIFY(b.client->invites().contains("old"));
    }

    void unreachableServerStillLoads()
    {
        QTcpServer silent; // accepts and never answers the handshake
        QVERIFY(silent.listen(QHostAddress::LocalHost, 0));
        BrowseClientOptions options;
        // Short, because the test has to sit out the whole limit before open() completes.
        options.connectLimit = 300ms;
        BrowseClient client(QStringLiteral("Ann"), "", QStringLiteral("ws://127.0.0.1:%1").arg(silent.serverPort()),
                            std::move(options));
        QSignalSpy spy(&client, &BrowseClient::changed);
        QCoro::waitFor(client.open());
        // Giving up counts as loaded, with empty lists and one notification, so whoever waits for
        // loaded() is not left waiting.
        QVERIFY(client.loaded());
        QCOMPARE(spy.count(), 1);
        QVERIFY(client.ratedPools().empty());
        QVERIFY(!client.hasTransport());
        client.refresh(); // nothing to send on, nothing breaks
    }

    // The server's end leaves the last lists; a refresh after it goes nowhere.
    void serverEndKeepsTheLists()
    {
        Browser b;
        QVERIFY(b.open());
        QVERIFY(b.deliver(::listing({{{"module", "m"}, {"players", 2}}}, {roomJson("r1")})));
        b.peer.client()->close();
        // The peer may drop its socket or keep it in the closed state, so either one counts as the
        // end.
        QVERIFY(QTest::qWaitFor([&] { return b.peer.client() == nullptr || b.peer.client()->state() == QAbstractSocket::UnconnectedState; }, 5000));
        // The closed socket above is the server's; the event loop runs on a little so that the
        // client can notice the end on its own side.
        QTest::qWait(50);
        b.client->refresh();
        QCOMPARE(b.client->playersIn("m"), 2);
        QCOMPARE(b.client->openRooms().size(), 1u);
        QVERIFY(b.client->loaded());
    }
};

// The sockets and timers need an event loop but no window, so a QCoreApplication is enough. The
// moc file is included below because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestBrowseClient)
#include "test_browse_client.moc"
