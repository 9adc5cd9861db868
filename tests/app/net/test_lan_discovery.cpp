// Announcements of games on the local network: what the decoder takes and refuses, and what the
// browser keeps of what arrives (senders off the local network, floods, too many games, games
// that went quiet). One announcer-to-browser run over 127.0.0.1 on a port of the test's own.

#include "app/net/lan_discovery.h"

#include <QUdpSocket>
#include <QtTest>

using namespace tessalor;
using namespace std::chrono_literals;

namespace {

QByteArray datagram(const QString &name, int players, int port, const char *type = "tessalor.lan", int version = 1)
{
    return QStringLiteral(R"({"t":"%1","v":%2,"name":"%3","mode":"League and rooms","players":%4,"port":%5})")
        .arg(QString::fromLatin1(type))
        .arg(version)
        .arg(name)
        .arg(players)
        .arg(port)
        .toUtf8();
}

const QHostAddress kFriend(QStringLiteral("192.168.1.20"));

} // namespace

class TestLanDiscovery : public QObject {
    Q_OBJECT

private slots:
    void decode_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("name"); // null: refused
        QTest::newRow("announcement") << datagram("Ann's game", 3, 7470) << "Ann's game";
        // The escapes become a control character and a direction override once parsed; both are
        // dropped and the outer spaces trimmed, leaving "Eve".
        QTest::newRow("controls and padding") << datagram("\\u0007  Eve\\u202e  ", 1, 7470) << "Eve";
        QTest::newRow("long name cut") << datagram(QString(60, QLatin1Char('x')), 1, 7470) << QString(32, QLatin1Char('x'));
        QTest::newRow("markup stays text") << datagram("<b>Bo</b>", 1, 7470) << "<b>Bo</b>";
        // Nothing is left after cleaning, and an empty name refuses the whole announcement.
        QTest::newRow("only controls") << datagram("\\u0001\\u0002", 1, 7470) << QString();
        QTest::newRow("other type") << datagram("Ann", 1, 7470, "tessalor.other") << QString();
        QTest::newRow("other version") << datagram("Ann", 1, 7470, "tessalor.lan", 2) << QString();
        QTest::newRow("port 0") << datagram("Ann", 1, 0) << QString();
        // 70000 is above 65535. Squeezed into 16 bits it would turn into 4464, a valid but wrong
        // port, so the range has to be checked before narrowing.
        QTest::newRow("port too big") << datagram("Ann", 1, 70000) << QString();
        QTest::newRow("negative players") << datagram("Ann", -1, 7470) << QString();
        QTest::newRow("port as text") << QByteArray(R"({"t":"tessalor.lan","v":1,"name":"A","mode":"m","players":1,"port":"7470"})")
                                      << QString();
        QTest::newRow("not JSON") << QByteArray("tessalor.lan Ann 7470") << QString();
        // Trailing spaces are legal in JSON, so only the length can be the cause of this refusal.
        QTest::newRow("too long") << datagram("Ann", 1, 7470) + QByteArray(600, ' ') << QString();
    }
    void decode()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, name);
        const auto a = decodeAnnouncement(bytes);
        // A null QString means refused, which is different from an empty one.
        QCOMPARE(a.has_value(), !name.isNull());
        if (!a)
            return;
        QCOMPARE(a->name, name);
        // Encoding a cleaned announcement and decoding it again must change nothing, so cleaning
        // twice equals cleaning once.
        QCOMPARE(decodeAnnouncement(encodeAnnouncement(*a)), a);
    }

    void browserKeepsWhatIsFromHere()
    {
        LanBrowser lan(QHostAddress(QHostAddress::LocalHost), 0, 300ms);
        QSignalSpy changed(&lan, &LanBrowser::changed);
        // The bytes are well formed, so the sender's address alone decides here.
        lan.feed(datagram("Far away", 1, 7470), QHostAddress(QStringLiteral("203.0.113.7")));
        QVERIFY(lan.games().empty());
        lan.feed(datagram("Ann's game", 2, 7470), kFriend);
        QCOMPARE(lan.games().size(), std::size_t(1));
        QCOMPARE(lan.games().front().url(), QStringLiteral("ws://192.168.1.20:7470"));
        // A flood from one sender: only one announcement in each gap is read.
        for (int i = 0; i < 50; ++i)
            lan.feed(datagram(QStringLiteral("Game %1").arg(i), 2, 8000 + i), kFriend);
        // The 50 announcements carry ports 8000 to 8049 but come from the friend who was read just
        // before, so they neither add a game nor notify.
        QCOMPARE(lan.games().size(), std::size_t(1));
        QCOMPARE(changed.size(), 1);
        // Many senders: the list stops growing at its limit.
        for (int i = 0; i < 100; ++i)
            lan.feed(datagram("Game", 1, 7470), QHostAddress(QStringLiteral("10.0.%1.%2").arg(i / 200).arg(1 + i % 200)));
        QCOMPARE(lan.games().size(), LanBrowser::kMaxGames);
        // Games that go quiet leave the list.
        QVERIFY(lan.start());
        QTRY_VERIFY_WITH_TIMEOUT(lan.games().empty(), 3000);
    }

    void announcerReachesBrowser()
    {
        quint16 port = 0;
        {
            // Binding to port 0 lets the system pick a free port. The inner scope closes the probe
            // before the browser binds the same port.
            QUdpSocket probe;
            QVERIFY(probe.bind(QHostAddress::LocalHost, 0));
            port = probe.localPort();
        }
        LanBrowser lan(QHostAddress(QHostAddress::LocalHost), port);
        QVERIFY(lan.start());
        // Captured by reference and read anew for each announcement, so the later change to 4
        // reaches the browser without a second announce() call.
        int players = 1;
        LanAnnouncer announcer(
            [&] { return LanAnnouncement{QStringLiteral("Ann's game"), QStringLiteral("League and rooms"), players, 7470}; },
            {QHostAddress(QHostAddress::LocalHost)}, port, 600ms);
        announcer.announce();
        QTRY_COMPARE(lan.games().size(), std::size_t(1));
        QCOMPARE(lan.games().front().announcement.players, 1);
        players = 4;
        QTRY_COMPARE_WITH_TIMEOUT(lan.games().front().announcement.players, 4, 3000);
        // The host is the address the datagram came from; the port is the game's own from the
        // announcement, not the one used for discovery.
        QCOMPARE(lan.games().front().hostAndPort(), QStringLiteral("127.0.0.1:7470"));
    }
};

QTEST_GUILESS_MAIN(TestLanDiscovery)
#include "test_lan_discovery.moc"
