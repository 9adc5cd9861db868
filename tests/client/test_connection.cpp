/*
 * Checks a ServerConnection from both sides: the exact frames it writes, and the state and signals
 * that incoming frames lead to. Tests over a real loopback socket build a ConnectedClient, wait
 * for ready(), push frames through deliver() and then compare the spies, the getters and what the
 * peer received. Tests about the end of a connection, or about frames arriving at an exact moment,
 * hand it a FakeTransport and feed that directly. Parsing of chat lines is tested on its own,
 * without a connection.
 */
#include "app/net/io_transport.h"
#include "client/connection.h"

#include "support/ws_peer.h"

#include <QCoroTask>
#include <QtTest>

using namespace tessalor;
using namespace std::chrono_literals;

namespace {

// Stands in for the socket where a test needs events no real server can produce in order.
class FakeTransport : public Transport {
public:
    // Text sent after the end is dropped, so `sent` holds just what was written while the
    // transport was open.
    void send(const QString &text) override
    {
        if (!hasEnded())
            sent.append(text);
    }
    // A local close and an end from the far side take the same path, and the end is published
    // before close() returns.
    void close() override { publishEnd(); }
    bool isOpen() const override { return !hasEnded(); }

    // Unlike send(), this does not look at hasEnded(): framesAfterTheEndAreIgnored and
    // closeStopsHandling both call it once the transport is over.
    void receive(const QString &text) { publishMessage(text); }
    void end() { publishEnd(); }

    QStringList sent;
};

// Base64 is pure ASCII, so the Latin-1 conversion loses nothing. QByteArray pads by default, which
// gives "e30=" for "{}".
QString b64(const QByteArray &bytes) { return QString::fromLatin1(bytes.toBase64()); }

// A started connection to a real WebSocket server on 127.0.0.1.
struct ConnectedClient {
    // If connecting fails, the constructor returns early and `connection` stays null. ready() then
    // yields false, so a test must check it before touching the connection or the spies.
    ConnectedClient()
    {
        // waitFor() keeps an event loop running until the coroutine finishes, which lets a plain
        // constructor wait for the connect.
        auto result = QCoro::waitFor(IoTransport::connect(peer.url(), 5000ms));
        if (!result.transport || !peer.waitForClient())
            return;
        Json params = {{"guest", "g1"}, {"name", "Ann"}};
        // The transport moves into the connection here, so from now on the test reaches the socket
        // only through the connection or from the peer's side.
        connection = std::make_unique<ServerConnection>("tessalor.conquest.novice", params, "tok",
                                                        std::move(result.transport));
        // The spies are attached before start(), so no signal sent from the start onwards can slip
        // past them.
        snapshots = std::make_unique<QSignalSpy>(connection.get(), &ServerConnection::snapshot);
        errors = std::make_unique<QSignalSpy>(connection.get(), &ServerConnection::snapshotError);
        results = std::make_unique<QSignalSpy>(connection.get(), &ServerConnection::over);
        reports = std::make_unique<QSignalSpy>(connection.get(), &ServerConnection::reportResult);
        envelopes = std::make_unique<QSignalSpy>(connection.get(), &ServerConnection::envelope);
        // `true` makes the connection send its hello, the one frame ready() waits for.
        connection->start(true);
    }
    // The null check comes first, so after a failed connect this returns at once instead of
    // waiting for a hello that cannot come.
    bool ready() const { return connection && peer.waitForFrames(1); }

    // Sends frames, then a marker the connection publishes as an envelope; once the marker is
    // seen, every frame before it has been handled.
    void deliver(const QStringList &frames)
    {
        for (const auto &f : frames)
            peer.send(f);
        // Both halves of the condition below are needed. On a second deliver(), as in
        // brokenFrames, the last envelope is already the old marker, so comparing it alone would
        // succeed before the new frames arrive. The count alone could be raised by one of the
        // frames if it is published as an envelope too. Checking the count first also keeps last()
        // away from an empty spy.
        const auto before = envelopes->size();
        peer.send(QStringLiteral(R"({"t":"marker"})"));
        const Json marker = {{"t", "marker"}};
        QVERIFY(QTest::qWaitFor([&] {
            return envelopes->size() > before && envelopes->last().at(0).value<Json>() == marker;
        }));
    }
    // Frame 0 is the hello, so a test that expects N further frames waits for N + 1 in total.
    QStringList sentAfterHello() const { return peer.received.mid(1); }

    // Mutable because ready() is const but has to wait on the peer. Declared first so that it
    // exists before the constructor body connects to it, and is destroyed after the connection.
    mutable WsPeer peer;
    std::unique_ptr<ServerConnection> connection;
    // Declared after `connection`, so the spies are destroyed before the object they watch.
    std::unique_ptr<QSignalSpy> snapshots, errors, results, reports, envelopes;
};

} // namespace

// The class has no data members: a test builds its own connection or input, so no state leaks from
// one test or data row into the next.
class TestConnection : public QObject {
    Q_OBJECT

private slots:
    void helloAndWelcome()
    {
        ConnectedClient s;
        QVERIFY(s.ready());
        // Compared as text, not as parsed JSON, so the order of the members and the absence of
        // spaces are pinned as well.
        QCOMPARE(s.peer.received.first(),
                 QStringLiteral(R"({"t":"hello","token":"tok","module":"tessalor.conquest.novice","params":{"guest":"g1","name":"Ann"}})"));

        // The fractional tick is deliberate: 12.9 is cut to 12, where rounding would give 13.
        s.deliver({QStringLiteral(R"({"t":"welcome","you":"p1","tickHz":30,"tick":12.9,"full":"%1"})")
                       .arg(b64("{\"kf\":true}"))});
        QCOMPARE(s.connection->myId(), std::optional<std::string>("p1"));
        QCOMPARE(s.connection->tickHz(), 30.0);
        QCOMPARE(s.connection->tick(), 12);
        QCOMPARE(s.snapshots->size(), 1);
        QCOMPARE(s.snapshots->first().at(0).toByteArray(), QByteArray("{\"kf\":true}"));
    }

    void welcomeWithoutYouOrTick()
    {
        ConnectedClient s;
        QVERIFY(s.ready());
        // `you` and `tick` may be missing: the id stays unset, the tick stays 0 and the full state
        // is still published. Compare brokenFrames, where a missing `tickHz` or `full` stops the
        // frame.
        s.deliver({QStringLiteral(R"({"t":"welcome","tickHz":20.0,"full":"%1"})").arg(b64("{}"))});
        QVERIFY(!s.connection->myId());
        QCOMPARE(s.connection->tick(), 0);
        QCOMPARE(s.snapshots->size(), 1);

        s.connection->sendInput(QByteArray("[1,0.0]"));
        QVERIFY(s.peer.waitForFrames(2));
        // The seven bytes of "[1,0.0]" become twelve Base64 characters, two of them padding. The
        // tick is 0 because none has been received yet.
        QCOMPARE(s.sentAfterHello(), QStringList{R"({"t":"input","tick":0,"payload":"WzEsMC4wXQ=="})"});
    }

    void snapIsAcknowledgedAtOnce()
    {
        ConnectedClient s;
        QVERIFY(s.ready());
        // The second tick is written as 8.0 but must be acknowledged as the integer 8.
        s.deliver({QStringLiteral(R"({"t":"snap","tick":7,"delta":"%1"})").arg(b64("d1")),
                   QStringLiteral(R"({"t":"snap","tick":8.0,"delta":"%1"})").arg(b64("d2"))});
        // Three frames: the hello and one ack for each snap.
        QVERIFY(s.peer.waitForFrames(3));
        QCOMPARE(s.sentAfterHello(), (QStringList{R"({"t":"ack","tick":7})", R"({"t":"ack","tick":8})"}));
        QCOMPARE(s.snapshots->size(), 2);
        QCOMPARE(s.snapshots->at(1).at(0).toByteArray(), QByteArray("d2"));
        QCOMPARE(s.connection->tick(), 8);

        // An input carries the last tick received, with its payload in padded Base64.
        s.connection->sendInput(QByteArray("[2,0.0]"));
        QVERIFY(s.peer.waitForFrames(4));
        QCOMPARE(s.peer.received.last(), QStringLiteral(R"({"t":"input","tick":8,"payload":"WzIsMC4wXQ=="})"));
    }

    // A broken frame stops where it breaks: members already taken stay, nothing is published,
    // no ack is sent, and the next frame is handled normally.
    void brokenFrames_data()
    {
        // The last three columns give the state after the broken frame. Together the rows pin the
        // order in which members are taken: `you`, `tickHz`, `tick`, `full`. Without `tickHz`, for
        // example, the id is already "p9" but the tick stays 0 although the frame says 5; without
        // `full`, all three have been taken. The untouched defaults are no id, 20 Hz and tick 0.
        QTest::addColumn<QString>("frame");
        QTest::addColumn<QString>("myId");   // "-" for none
        QTest::addColumn<double>("tickHz");
        QTest::addColumn<qint64>("tick");

        QTest::newRow("welcome without tickHz") << R"({"t":"welcome","you":"p9","tick":5,"full":"e30="})" << "p9" << 20.0 << qint64(0);
        QTest::newRow("welcome tickHz as text") << R"({"t":"welcome","you":"p9","tickHz":"30","full":"e30="})" << "p9" << 20.0 << qint64(0);
        QTest::newRow("welcome without full") << R"({"t":"welcome","you":"p9","tickHz":30,"tick":5})" << "p9" << 30.0 << qint64(5);
        // The asterisk is outside the Base64 alphabet, so decoding must refuse the whole text
        // rather than skip the character.
        QTest::newRow("welcome bad base64") << R"({"t":"welcome","tickHz":30,"tick":5,"full":"e30*"})" << "-" << 30.0 << qint64(5);
        QTest::newRow("snap without tick") << R"({"t":"snap","delta":"e30="})" << "-" << 20.0 << qint64(0);
        QTest::newRow("snap tick null") << R"({"t":"snap","tick":null,"delta":"e30="})" << "-" << 20.0 << qint64(0);
        // The tick is taken before the delta is looked at, so it moves to 4 even though no
        // snapshot and no ack follow.
        QTest::newRow("snap without delta") << R"({"t":"snap","tick":4})" << "-" << 20.0 << qint64(4);
        QTest::newRow("snap delta number") << R"({"t":"snap","tick":4,"delta":12})" << "-" << 20.0 << qint64(4);
        QTest::newRow("snap bad base64") << R"({"t":"snap","tick":4,"delta":"@@@@"})" << "-" << 20.0 << qint64(4);
        QTest::newRow("not an object") << R"(["snap"])" << "-" << 20.0 << qint64(0);
        QTest::newRow("not json") << "snap" << "-" << 20.0 << qint64(0);
        QTest::newRow("type not text") << R"({"t":5,"tick":4,"delta":"e30="})" << "-" << 20.0 << qint64(0);
        QTest::newRow("unknown type") << R"({"t":"teleport","tick":4})" << "-" << 20.0 << qint64(0);
        // A lockstep welcome is turned away before any member is taken: not even `you` sticks,
        // unlike in the rows above.
        QTest::newRow("lockstep welcome") << R"({"t":"welcome","lockstep":true,"you":"p9","tickHz":30,"full":"e30="})" << "-" << 20.0 << qint64(0);
        QTest::newRow("pong") << R"({"t":"pong","ts":5})" << "-" << 20.0 << qint64(0);
    }
    void brokenFrames()
    {
        QFETCH(QString, frame);
        QFETCH(QString, myId);
        QFETCH(double, tickHz);
        QFETCH(qint64, tick);
        ConnectedClient s;
        QVERIFY(s.ready());
        s.deliver({frame});
        QCOMPARE(s.connection->myId().value_or("-"), myId.toStdString());
        QCOMPARE(s.connection->tickHz(), tickHz);
        QCOMPARE(s.connection->tick(), tick);
        QCOMPARE(s.snapshots->size(), 0);
        QCOMPARE(s.errors->size(), 0);

        s.deliver({QStringLiteral(R"({"t":"snap","tick":9,"delta":"e30="})")});
        QCOMPARE(s.snapshots->size(), 1);
        // The marker proves only that the client has handled the snap, not that its ack has
        // reached the peer, hence the retry. Comparing the whole list also shows that the broken
        // frame was never acknowledged.
        QTRY_COMPARE(s.sentAfterHello(), QStringList{R"({"t":"ack","tick":9})"});
    }

    void overCompletesTheResultOnce()
    {
        ConnectedClient s;
        QVERIFY(s.ready());
        QVERIFY(!s.connection->result());
        s.deliver({R"({"t":"over","result":"nonsense"})", // not an object: dropped, still pending
                   R"({"t":"over","result":{"winner":"Ann","winner_id":"p1"}})",
                   R"({"t":"over","result":{"winner":"Bob"}})"});
        // The dropped frame and the second valid one publish nothing: the first object wins, and
        // Bob's later result does not replace it.
        QCOMPARE(s.results->size(), 1);
        const Json expected = {{"winner", "Ann"}, {"winner_id", "p1"}};
        QCOMPARE(s.results->first().at(0).value<Json>(), expected);
        QCOMPARE(*s.connection->result(), expected);
    }

    void overWithoutResult_data()
    {
        QTest::addColumn<QString>("frame");
        QTest::newRow("absent") << R"({"t":"over"})";
        QTest::newRow("null") << R"({"t":"over","result":null})";
    }
    void overWithoutResult()
    {
        QFETCH(QString, frame);
        ConnectedClient s;
        QVERIFY(s.ready());
        s.deliver({frame});
        // A missing or null result becomes an empty object, so "over without details" can be told
        // apart from "still pending", which is nullopt.
        QCOMPARE(s.connection->result(), std::optional<Json>(Json::object()));
        QCOMPARE(s.results->size(), 1);
    }

    void reportAnswer_data()
    {
        QTest::addColumn<QString>("frame");
        QTest::addColumn<bool>("ok");
        // Only the JSON literal true counts as accepted. The text "true", the number 1 and a
        // missing member are still answers, but negative ones.
        QTest::newRow("true") << R"({"t":"report","ok":true})" << true;
        QTest::newRow("false") << R"({"t":"report","ok":false})" << false;
        QTest::newRow("text") << R"({"t":"report","ok":"true"})" << false;
        QTest::newRow("number") << R"({"t":"report","ok":1})" << false;
        QTest::newRow("absent") << R"({"t":"report"})" << false;
    }
    void reportAnswer()
    {
        QFETCH(QString, frame);
        QFETCH(bool, ok);
        ConnectedClient s;
        QVERIFY(s.ready());
        s.connection->report("p2", "cheating");
        QVERIFY(s.peer.waitForFrames(2));
        QCOMPARE(s.peer.received.last(), QStringLiteral(R"({"t":"report","player":"p2","reason":"cheating"})"));
        s.deliver({frame});
        QCOMPARE(s.reports->size(), 1);
        QCOMPARE(s.reports->first().at(0).toBool(), ok);
    }

    void serverError_data()
    {
        QTest::addColumn<QString>("frame");
        QTest::addColumn<QString>("message");
        // A missing or null `msg` falls back to "server error", while a value of another type is
        // turned into text, so 42 arrives as "42".
        QTest::newRow("with msg") << R"({"t":"error","msg":"room full"})" << "room full";
        QTest::newRow("without msg") << R"({"t":"error"})" << "server error";
        QTest::newRow("msg null") << R"({"t":"error","msg":null})" << "server error";
        QTest::newRow("msg not text") << R"({"t":"error","msg":42})" << "42";
    }
    void serverError()
    {
        QFETCH(QString, frame);
        QFETCH(QString, message);
        ConnectedClient s;
        QVERIFY(s.ready());
        s.deliver({frame});
        QCOMPARE(s.errors->size(), 1);
        QCOMPARE(s.errors->first().at(0).toString(), message);
        QCOMPARE(s.snapshots->size(), 0);
    }

    void chatIsPassedOnWhole()
    {
        ConnectedClient s;
        QVERIFY(s.ready());
        // ConnectedClient has no spy for chat. Adding one after start() loses nothing here,
        // because the peer sends its chat frame later.
        QSignalSpy chat(s.connection.get(), &ServerConnection::chat);
        s.deliver({R"({"t":"chat","from":"p2","name":"Bob","verified":true,"text":"hi","x":1})"});
        QCOMPARE(chat.size(), 1);
        const Json env = chat.first().at(0).value<Json>();
        QCOMPARE(env["x"], Json(1)); // unknown members travel too
        const auto line = ChatLine::fromJson(env);
        QVERIFY(line);
        QCOMPARE(*line, (ChatLine{.name = "Bob", .verified = true, .preset = {}, .text = "hi", .scope = ""}));
    }

    void outgoingChatAndKick()
    {
        ConnectedClient s;
        QVERIFY(s.ready());
        // The arguments are preset, text and scope; one left as nullopt is omitted from the frame
        // rather than written as null.
        s.connection->say(std::string("gg"), std::nullopt, std::nullopt);
        s.connection->say(std::nullopt, std::string("to allies"), std::string("allies"));
        s.connection->say(std::nullopt, std::string("everyone"), std::nullopt);
        s.connection->eject("p3");
        QVERIFY(s.peer.waitForFrames(5));
        QCOMPARE(s.sentAfterHello(), (QStringList{R"({"t":"chat","preset":"gg"})",
                                                  R"({"t":"chat","text":"to allies","scope":"allies"})",
                                                  R"({"t":"chat","text":"everyone"})",
                                                  R"({"t":"kick","player":"p3"})"}));
    }

    void serverEndingLeavesResultPending()
    {
        ConnectedClient s;
        QVERIFY(s.ready());
        QSignalSpy ended(s.connection.get(), &ServerConnection::ended);
        // The error goes out directly before the close, so the client must still handle a frame
        // that arrives together with the end.
        s.peer.send(QStringLiteral(R"({"t":"error","msg":"removed"})"));
        s.peer.client()->close();
        QVERIFY(ended.wait(5000));
        QVERIFY(s.connection->hasEnded());
        QCOMPARE(s.errors->size(), 1); // what came before the end is still delivered
        QVERIFY(!s.connection->result());
    }

    void startWithoutHelloOnAnAdoptedTransport()
    {
        auto transport = std::make_unique<FakeTransport>();
        // The connection takes ownership of the transport, so this plain pointer may be used only
        // while `c` is alive.
        FakeTransport *fake = transport.get();
        ServerConnection c("", Json::object(), "", std::move(transport));
        QSignalSpy snapshots(&c, &ServerConnection::snapshot);
        c.start(false);
        QVERIFY(fake->sent.isEmpty());
        fake->receive(QStringLiteral(R"({"t":"welcome","you":"p4","tickHz":20,"full":"e30="})"));
        // wait() succeeds only for a signal emitted while it runs, so this also pins that the
        // snapshot is published from the event loop and not from inside receive().
        QVERIFY(snapshots.wait(1000));
        QCOMPARE(c.myId(), std::optional<std::string>("p4"));
    }

    void implausibleTickRateKeepsTheDefault_data()
    {
        // The rate is text because it is pasted unquoted into the frame as a JSON number, which
        // keeps spellings such as 1e308 intact.
        QTest::addColumn<QString>("tickHz");
        QTest::addColumn<double>("kept");
        // Both limits are inclusive: 1 and 240 are kept, while 0 and 240.5 leave the default of
        // 20.
        QTest::newRow("lowest") << "1" << 1.0;
        QTest::newRow("highest") << "240" << 240.0;
        QTest::newRow("zero") << "0" << 20.0;
        QTest::newRow("negative") << "-30" << 20.0;
        QTest::newRow("too fast") << "240.5" << 20.0;
        QTest::newRow("huge") << "1e308" << 20.0;
    }
    void implausibleTickRateKeepsTheDefault()
    {
        // The rest of the "welcome" is taken as usual.
        QFETCH(QString, tickHz);
        QFETCH(double, kept);
        auto transport = std::make_unique<FakeTransport>();
        FakeTransport *fake = transport.get();
        ServerConnection c("m", Json::object(), "", std::move(transport));
        QSignalSpy snapshots(&c, &ServerConnection::snapshot);
        c.start(true);
        fake->receive(QStringLiteral(R"({"t":"welcome","you":"p1","tickHz":%1,"tick":7,"full":"e30="})").arg(tickHz));
        // Checked without running the event loop: the members are taken during receive(), and only
        // the snapshot signal follows later.
        QCOMPARE(c.tickHz(), kept);
        QCOMPARE(c.tick(), 7);
        QVERIFY(snapshots.wait(1000));
    }

    void framesAfterTheEndAreIgnored()
    {
        auto transport = std::make_unique<FakeTransport>();
        FakeTransport *fake = transport.get();
        ServerConnection c("m", Json::object(), "", std::move(transport));
        QSignalSpy snapshots(&c, &ServerConnection::snapshot);
        QSignalSpy ended(&c, &ServerConnection::ended);
        c.start(true);
        QCOMPARE(fake->sent.size(), 1);

        // A subscriber that stays subscribed would still see frames published after the end;
        // the connection must not act on them.
        auto other = fake->messages();
        fake->end();
        QVERIFY(ended.wait(1000));
        fake->receive(QStringLiteral(R"({"t":"snap","tick":3,"delta":"e30="})"));
        fake->receive(QStringLiteral(R"({"t":"over"})"));
        c.sendInput("x");
        c.say(std::string("gg"), std::nullopt, std::nullopt);
        // Lets the event loop run, so that anything wrongly queued would show up before the counts
        // are checked.
        QTest::qWait(50);
        QCOMPARE(snapshots.size(), 0);
        QCOMPARE(c.tick(), 0);
        QVERIFY(!c.result());
        // Still just the hello from start().
        QCOMPARE(fake->sent.size(), 1);
    }

    void closeStopsHandling()
    {
        auto transport = std::make_unique<FakeTransport>();
        FakeTransport *fake = transport.get();
        ServerConnection c("m", Json::object(), "", std::move(transport));
        QSignalSpy chat(&c, &ServerConnection::chat);
        c.start(false);
        c.close();
        QVERIFY(fake->hasEnded());
        fake->receive(QStringLiteral(R"({"t":"chat","text":"late"})"));
        QTest::qWait(50);
        QCOMPARE(chat.size(), 0);
    }

    void chatLine_data()
    {
        QTest::addColumn<QString>("envelope");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("verified");
        QTest::addColumn<QString>("preset"); // "-" for none
        QTest::addColumn<QString>("scope");
        // Defaults for a line with no optional members: the name "Player", not verified, no preset
        // and an empty scope.
        QTest::newRow("bare") << R"({"t":"chat"})" << true << "Player" << false << "-" << "";
        QTest::newRow("preset") << R"({"t":"chat","name":"Ann","preset":"gg","scope":"allies"})" << true << "Ann"
                                << false << "gg" << "allies";
        QTest::newRow("verified only when true") << R"({"t":"chat","verified":"true"})" << true << "Player" << false
                                                 << "-" << "";
        // Null is treated as absent and keeps the defaults, whereas a wrong type, as in the last
        // three rows, rejects the whole line.
        QTest::newRow("nulls are absent") << R"({"t":"chat","name":null,"from":null,"preset":null})" << true
                                          << "Player" << false << "-" << "";
        QTest::newRow("from not text") << R"({"t":"chat","from":7})" << false << "" << false << "-" << "";
        QTest::newRow("name not text") << R"({"t":"chat","name":["x"]})" << false << "" << false << "-" << "";
        QTest::newRow("text not text") << R"({"t":"chat","text":1})" << false << "" << false << "-" << "";
    }
    void chatLine()
    {
        QFETCH(QString, envelope);
        QFETCH(bool, ok);
        const auto line = ChatLine::fromJson(Json::parse(envelope.toStdString()));
        QCOMPARE(line.has_value(), ok);
        // A rejected envelope leaves no line to look into; the other columns of such rows are
        // fillers.
        if (!ok)
            return;
        QFETCH(QString, name);
        QFETCH(bool, verified);
        QFETCH(QString, preset);
        QFETCH(QString, scope);
        QCOMPARE(QString::fromStdString(line->name), name);
        QCOMPARE(line->verified, verified);
        QCOMPARE(QString::fromStdString(line->preset.value_or("-")), preset);
        QCOMPARE(QString::fromStdString(line->scope), scope);
    }
};

// The guiless main still provides an event loop, which the sockets, timers and signal waits need,
// but no display.
QTEST_GUILESS_MAIN(TestConnection)
#include "test_connection.moc"
