/*
 * Checks the text rules for server addresses, tokens and JSON envelopes, then runs the socket
 * transport against a WebSocket peer living in the same process. The text tests are table-driven:
 * Qt Test runs a function once per row of its `_data` partner. The socket tests share one pattern:
 * start a peer, connect, attach a Listener, act, then let a QTRY macro or signal spy spin the
 * event loop until the result shows. Client and peer both need that loop, so a plain check right
 * after a send would run before delivery.
 */
#include "app/net/io_transport.h"
#include "core/protocol.h"

#include "support/ws_peer.h"

#include <QCoroTask>
#include <QTcpServer>
#include <QtTest>

using namespace tessalor;
using namespace std::chrono_literals;

namespace {

// Blocks the test, with the event loop running, until the attempt succeeds, fails or reaches 5
// seconds. The pointer is null on failure, so callers verify it before use.
std::unique_ptr<IoTransport> connectTo(const QString &url)
{
    auto result = QCoro::waitFor(IoTransport::connect(url, 5000ms));
    // A member of a local is not moved implicitly on return, and a unique_ptr cannot be copied,
    // hence the explicit move.
    return std::move(result.transport);
}

// Collects one subscription's items.
struct Listener {
    // The handlers capture `this`, so a Listener must stay where it was built; after a move they
    // would still write to the old object. Only items arriving after construction are recorded.
    explicit Listener(Transport &t) : subscription(t.messages())
    {
        QObject::connect(subscription.get(), &MessageSubscription::message,
                         [this](const QString &m) { messages.append(m); });
        QObject::connect(subscription.get(), &MessageSubscription::error,
                         [this](const QString &e) { errors.append(e); });
        QObject::connect(subscription.get(), &MessageSubscription::ended, [this] { ++ends; });
    }
    std::unique_ptr<MessageSubscription> subscription;
    QStringList messages;
    QStringList errors;
    int ends = 0;
};

} // namespace

class TestTransport : public QObject {
    Q_OBJECT

private slots:
    void resolveServerUrl_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("url");
        QTest::newRow("empty") << "" << "";
        QTest::newRow("blank") << "   " << "";
        QTest::newRow("ws kept") << "ws://arena:9000/x" << "ws://arena:9000/x";
        QTest::newRow("wss kept") << "wss://10.0.0.2:443" << "wss://10.0.0.2:443";
        QTest::newRow("https") << "https://play.example.org" << "wss://play.example.org";
        QTest::newRow("http with path") << "http://host/path" << "ws://host/path";
        // The scheme test is case-sensitive, so this text counts as a bare host and gets a second
        // scheme in front.
        QTest::newRow("prefix case-sensitive") << "HTTPS://arena" << "wss://HTTPS://arena";
        QTest::newRow("localhost") << "localhost" << "ws://localhost";
        QTest::newRow("localhost port") << "localhost:81" << "ws://localhost:81";
        QTest::newRow("ipv4") << "192.168.1.10" << "ws://192.168.1.10";
        // An IPv4 address is known by its shape alone, four groups of one to three digits. 999
        // passes because the range is not checked, while 1000 fails on its fourth digit.
        QTest::newRow("ipv4-like") << "999.1.1.1" << "ws://999.1.1.1";
        QTest::newRow("not ipv4: five groups") << "1.2.3.4.5" << "wss://1.2.3.4.5";
        QTest::newRow("not ipv4: four digits") << "1000.1.1.1" << "wss://1000.1.1.1";
        QTest::newRow("bare name") << "arena" << "wss://arena";
        // A port number selects plain ws whatever its value, even 443. The next row shows that a
        // colon without digits is no port.
        QTest::newRow("name with port") << "arena:443" << "ws://arena:443";
        QTest::newRow("empty port") << "arena:" << "wss://arena:";
        QTest::newRow("trimmed") << "  arena\t\n" << "wss://arena";
        // Without trimming first, the leading space would hide the https prefix and the whole text
        // would be taken for a host name.
        QTest::newRow("trimmed before prefix test") << " https://a.b " << "wss://a.b";
    }
    void tokenMayTravelTo_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("allowed");
        QTest::newRow("encrypted") << "wss://play.example.org" << true;
        QTest::newRow("encrypted, upper case") << "WSS://play.example.org:443/x" << true;
        QTest::newRow("loopback") << "ws://127.0.0.1:9000" << true;
        QTest::newRow("loopback range") << "ws://127.8.9.10" << true;
        QTest::newRow("localhost") << "ws://localhost:81" << true;
        QTest::newRow("loopback v6") << "ws://[::1]:9000" << true;
        QTest::newRow("plain to a host") << "ws://play.example.org" << false;
        // Being on a private network is not enough for plain ws; only loopback hosts qualify.
        QTest::newRow("plain to a private address") << "ws://192.168.1.10" << false;
        // The host merely begins with the loopback address, so this row fails if the check
        // compares string prefixes instead of the whole host.
        QTest::newRow("plain, loopback lookalike") << "ws://127.0.0.1.example.org" << false;
        QTest::newRow("plain, localhost lookalike") << "ws://localhost.example.org" << false;
        QTest::newRow("not a socket") << "https://play.example.org" << false;
        QTest::newRow("empty") << "" << false;
    }
    void tokenMayTravelTo()
    {
        QFETCH(QString, url);
        QFETCH(bool, allowed);
        QCOMPARE(tessalor::tokenMayTravelTo(url), allowed);
    }

    void resolveServerUrl()
    {
        QFETCH(QString, host);
        QFETCH(QString, url);
        // The namespace is spelled out because the test slot of the same name hides the function
        // inside this class.
        QCOMPARE(tessalor::resolveServerUrl(host), url);
    }

    void decodeEnvelope_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("ok");
        QTest::newRow("object") << QByteArray(R"({"t":"snap","tick":3})") << true;
        QTest::newRow("empty object") << QByteArray("{}") << true;
        QTest::newRow("array") << QByteArray(R"([{"t":"snap"}])") << false;
        QTest::newRow("bare word") << QByteArray("hello") << false;
        QTest::newRow("string") << QByteArray(R"("t")") << false;
        QTest::newRow("truncated") << QByteArray("{\"t\":\"sn") << false;
        QTest::newRow("trailing garbage") << QByteArray(R"({"t":"x"} y)") << false;
        // 0xC3 opens a two-byte UTF-8 sequence, but 0x28 is not a continuation byte.
        QTest::newRow("invalid utf-8") << QByteArray("{\"t\":\"\xC3\x28\"}") << false;
        QTest::newRow("deep nesting") << QByteArray("{\"a\":" + QByteArray(100000, '[') + QByteArray(100000, ']') + "}")
                                      << false;
        // The outer object is one level itself, so kMaxJsonDepth - 1 arrays inside it reach the
        // limit exactly.
        QTest::newRow("nesting at the limit")
            << QByteArray("{\"a\":" + QByteArray(kMaxJsonDepth - 1, '[') + QByteArray(kMaxJsonDepth - 1, ']') + "}")
            << true;
        // Brackets in a string must not count as nesting. The escaped quote before the closing one
        // catches a scan that ends the string too early.
        QTest::newRow("brackets inside strings") << QByteArray("{\"a\":\"" + QByteArray(1000, '[') + "\\\"\"}") << true;
        // The exponent is beyond the range of a double, which rejects the text. The integer is not
        // the cause: the next row accepts it alone, although it exceeds 64 bits.
        QTest::newRow("huge numbers") << QByteArray(R"({"a":1e999999,"b":123456789012345678901234567890})") << false;
        QTest::newRow("huge integer") << QByteArray(R"({"b":123456789012345678901234567890})") << true;
    }
    void decodeEnvelope()
    {
        QFETCH(QByteArray, text);
        QFETCH(bool, ok);
        const auto env = parseJsonObject(std::string_view(text.constData(), static_cast<std::size_t>(text.size())));
        QCOMPARE(env.has_value(), ok);
        // fromUtf8 swaps bad bytes for U+FFFD, which would turn the "invalid utf-8" row into a
        // well-formed object and contradict its expected result. Such rows are checked on the raw
        // bytes only.
        if (QString::fromUtf8(text).toUtf8() == text) // QString round trip keeps valid UTF-8 intact
            QCOMPARE(tessalor::decodeEnvelope(QString::fromUtf8(text)).has_value(), ok);
    }

    void repeatedKeysReplaceInPlace_data()
    {
        QTest::addColumn<int>("members");
        QTest::newRow("narrow") << 3;
        QTest::newRow("wide") << 200;
    }
    void repeatedKeysReplaceInPlace()
    {
        // k0…k(n-1), then every third key again with a new value, then a nested object that
        // repeats a key of its own: each repeat replaces the value where the key first stood.
        QFETCH(int, members);
        std::string text = "{";
        for (int i = 0; i < members; ++i)
            text += "\"k" + std::to_string(i) + "\":" + std::to_string(i) + ",";
        // With 200 members k3 is written as 3 and later as -3; the parsed object must hold -3 in
        // fourth place.
        for (int i = 0; i < members; i += 3)
            text += "\"k" + std::to_string(i) + "\":" + std::to_string(-i) + ",";
        // Both loops leave a trailing comma, so a last member has to follow. The final brace
        // closes the outer object.
        text += R"("in":{"a":1,"b":2,"a":3}})";
        const auto parsed = parseJsonObject(text);
        QVERIFY(parsed);
        // Repeats add no members; the extra one is "in".
        QCOMPARE(parsed->size(), std::size_t(members + 1));
        int i = 0;
        for (auto it = parsed->begin(); i < members; ++it, ++i) {
            QCOMPARE(it.key(), "k" + std::to_string(i));
            QCOMPARE(it.value().get<int>(), i % 3 == 0 ? -i : i);
        }
        QCOMPARE(parsed->at("in").dump(), std::string(R"({"a":3,"b":2})"));
    }

    void emptyEnvelopeHasNoType()
    {
        const auto env = tessalor::decodeEnvelope(QStringLiteral("{}"));
        QVERIFY(env && env->empty());
        // Decoding accepts an object without a type, so users of an envelope have to test for the
        // type separately.
        QVERIFY(!envelopeType(*env));
    }

    void outgoingEnvelopeStartsWithType()
    {
        Json env = makeEnvelope("report");
        env["player"] = "p2";
        env["a"] = 1; // sorts before "t" alphabetically; order of insertion must win
        QCOMPARE(encodeEnvelope(env), QStringLiteral(R"({"t":"report","player":"p2","a":1})"));
        // The lone 0xC3 is an unfinished sequence. Encoding replaces it with U+FFFD, the bytes EF
        // BF BD, and keeps the rest of the message.
        env["text"] = std::string("bad \xC3");
        QCOMPARE(encodeEnvelope(env), QString::fromUtf8("{\"t\":\"report\",\"player\":\"p2\",\"a\":1,\"text\":\"bad \xEF\xBF\xBD\"}"));
    }

    void roundTripAndSharedStream()
    {
        WsPeer peer;
        auto transport = connectTo(peer.url());
        QVERIFY(transport);
        QVERIFY(transport->isOpen());
        QVERIFY(peer.waitForClient());

        Listener early(*transport);
        peer.send(QStringLiteral("one"));
        QTRY_COMPARE(early.messages, QStringList{"one"});

        // Subscribing later gives no replay: this listener never sees "one".
        Listener late(*transport);
        peer.send(QStringLiteral("two"));
        QTRY_COMPARE(late.messages, QStringList{"two"});
        QCOMPARE(early.messages, (QStringList{"one", "two"}));

        early.subscription.reset(); // unsubscribing leaves the others listening
        peer.send(QStringLiteral("three"));
        QTRY_COMPARE(late.messages, (QStringList{"two", "three"}));

        transport->send(QStringLiteral(R"({"t":"hello"})"));
        QVERIFY(peer.waitForFrames(1));
        QCOMPARE(peer.received, QStringList{R"({"t":"hello"})"});
    }

    void binaryFrameIsAnErrorItem()
    {
        WsPeer peer;
        auto transport = connectTo(peer.url());
        QVERIFY(transport);
        QVERIFY(peer.waitForClient());
        Listener l(*transport);
        peer.client()->sendBinaryMessage(QByteArray("\x01\x02", 2));
        peer.send(QStringLiteral("after"));
        // Frames arrive in order, so once "after" is here the binary frame sent before it has been
        // handled and the error count can be checked without waiting.
        QTRY_COMPARE(l.messages, QStringList{"after"});
        QCOMPARE(l.errors.size(), 1);
        QCOMPARE(l.ends, 0);
    }

    void sendBeforeOpenAndAfterCloseIsDropped()
    {
        WsPeer peer;
        IoTransport transport;
        // The spy exists before open() so that the signal cannot be missed.
        QSignalSpy opened(&transport, &IoTransport::opened);
        transport.send(QStringLiteral("too early")); // idle
        transport.open(QUrl(peer.url()));
        transport.send(QStringLiteral("still too early")); // connecting
        QVERIFY(opened.wait(5000));
        transport.send(QStringLiteral("open"));
        QVERIFY(peer.waitForFrames(1));

        Listener l(transport);
        QSignalSpy closed(&transport, &Transport::closed);
        transport.close();
        transport.send(QStringLiteral("closing"));
        QTRY_COMPARE(closed.size(), 1);
        // No wait here: the stream's end must be reported no later than the closed signal.
        QCOMPARE(l.ends, 1);
        QVERIFY(!transport.isOpen());
        transport.send(QStringLiteral("closed"));
        transport.close(); // a second close is harmless
        // Gives a wrongly sent frame or a second closed signal time to show up; without the pause
        // the checks below could pass too soon.
        QTest::qWait(100);
        QCOMPARE(peer.received, QStringList{"open"});
        QCOMPARE(closed.size(), 1);
    }

    void serverClosingEndsTheStream()
    {
        WsPeer peer;
        auto transport = connectTo(peer.url());
        QVERIFY(transport);
        QVERIFY(peer.waitForClient());
        Listener l(*transport);
        peer.client()->close();
        QTRY_COMPARE(l.ends, 1);
        QVERIFY(transport->hasEnded());

        // Listener connects its handlers after messages() has returned, so an end signalled during
        // that call would be lost. It has to come afterwards, hence the waiting check.
        Listener afterEnd(*transport); // a late listener still learns of the end
        QTRY_COMPARE(afterEnd.ends, 1);
    }

    void oversizedMessageClosesTheConnection()
    {
        WsPeer peer;
        auto transport = connectTo(peer.url());
        QVERIFY(transport);
        QVERIFY(peer.waitForClient());
        Listener l(*transport);
        // Each 'x' is one byte in UTF-8, so the character count equals the byte count and the
        // message is one byte over the limit.
        peer.send(QString(IoTransport::kMaxIncomingMessageBytes + 1, QLatin1Char('x')));
        QTRY_COMPARE_WITH_TIMEOUT(l.ends, 1, 10000);
        QVERIFY(l.messages.isEmpty());
        QVERIFY(!transport->isOpen());
    }

    void messageAtTheLimitArrives()
    {
        WsPeer peer;
        auto transport = connectTo(peer.url());
        QVERIFY(transport);
        QVERIFY(peer.waitForClient());
        Listener l(*transport);
        // The limit is inclusive: exactly this many bytes still arrive and the stream stays open.
        peer.send(QString(IoTransport::kMaxIncomingMessageBytes, QLatin1Char('x')));
        QTRY_COMPARE_WITH_TIMEOUT(l.messages.size(), 1, 10000);
        QCOMPARE(l.ends, 0);
    }

    // Owners drop their transport from inside a message handler (a screen closing on a server's
    // message); the socket must survive its own signal and still say goodbye to the server.
    void droppingTheTransportInsideAHandler()
    {
        WsPeer peer;
        auto transport = connectTo(peer.url());
        QVERIFY(transport);
        QVERIFY(peer.waitForClient());
        QSignalSpy peerGone(peer.client(), &QWebSocket::disconnected);
        // Held outside the transport, so the object emitting the signal outlives the reset made in
        // its own handler.
        auto subscription = transport->messages();
        bool handled = false;
        QObject::connect(subscription.get(), &MessageSubscription::message, [&] {
            transport.reset();
            handled = true;
        });
        peer.send(QStringLiteral("bye"));
        peer.send(QStringLiteral("ignored"));
        QTRY_VERIFY(handled);
        // wait() sees only signals emitted after it starts. The disconnect may already have come
        // while waiting for `handled`, so a recorded one counts too.
        QVERIFY(peerGone.wait(5000) || peerGone.size() == 1);
        // A normal close code shows that the closing handshake was made, not just that the
        // connection dropped.
        QCOMPARE(peer.client()->closeCode(), QWebSocketProtocol::CloseCodeNormal);
    }

    void connectFailures_data()
    {
        QTest::addColumn<QString>("url");
        QTest::newRow("empty") << QString();
        QTest::newRow("no scheme") << QStringLiteral("arena");
        QTest::newRow("wrong scheme") << QStringLiteral("ftp://127.0.0.1:1");
        QTest::newRow("refused") << QString(); // filled in below with a port nobody listens on
    }
    void connectFailures()
    {
        QFETCH(QString, url);
        if (QByteArray(QTest::currentDataTag()) == "refused") {
            QTcpServer probe;
            QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
            // Port 0 let the system pick a free port. It must be read before close(), after which
            // serverPort() returns 0.
            url = QStringLiteral("ws://127.0.0.1:%1").arg(probe.serverPort());
            probe.close();
        }
        const auto result = QCoro::waitFor(IoTransport::connect(url, 5000ms));
        QVERIFY(!result.transport);
        // An immediate failure has to be told apart from a timeout: it carries an error text and
        // leaves timedOut false.
        QVERIFY(!result.timedOut);
        QVERIFY(!result.error.isEmpty());
        if (QByteArray(QTest::currentDataTag()) == "refused")
            QVERIFY2(result.error.contains(QLatin1String("refused"), Qt::CaseInsensitive), qPrintable(result.error));
    }

    void silentServerTimesOut()
    {
        // The system completes the TCP connection for a listening socket by itself, so only the
        // missing handshake reply can hold up connect().
        QTcpServer silent; // accepts TCP, never answers the WebSocket handshake
        QVERIFY(silent.listen(QHostAddress::LocalHost, 0));
        const auto result = QCoro::waitFor(
            IoTransport::connect(QStringLiteral("ws://127.0.0.1:%1").arg(silent.serverPort()), 300ms));
        QVERIFY(!result.transport);
        QVERIFY(result.timedOut);
    }
};

// Sockets and timers need an event loop but no display, so a core application without GUI is
// enough.
QTEST_GUILESS_MAIN(TestTransport)
#include "test_transport.moc"
