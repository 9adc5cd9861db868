// The client address behind a proxy: X-Forwarded-For counts only from a trusted proxy, and only
// its right-most untrusted hop.
#include "accounts/client_address.h"
#include "accounts/service_metrics.h"

#include <QtTest>

using namespace tessalor::accounts;

// Two table-driven tests: one resolves a request's client address from the connecting peer and its
// X-Forwarded-For header, the other reduces URL path segments to a fixed route label. Each _data
// method fills the rows that Qt Test feeds, one at a time, to the method of the same name, which
// fetches columns by the names declared there. A column renamed on one side must be renamed on the
// other. The rows share no state, since the proxy list is rebuilt for each.
class TestClientAddress : public QObject {
    Q_OBJECT

private slots:
    void clientAddressBehindProxies_data();
    void clientAddressBehindProxies();
    void routesNameNoPlayer_data();
    void routesNameNoPlayer();
};

void TestClientAddress::clientAddressBehindProxies_data()
{
    QTest::addColumn<QString>("peer");
    QTest::addColumn<QByteArray>("forwardedFor");
    // Qt Test stores a bare string literal as a QString, so these cells need no wrapper, while the
    // QByteArray column must spell out its type.
    QTest::addColumn<QString>("expected");
    // Trusted: 10.0.0.5 and 192.168.0.0/16.
    QTest::newRow("no proxy in between") << "203.0.113.7" << QByteArray() << "203.0.113.7";
    QTest::newRow("untrusted peer's header is ignored") << "203.0.113.7" << QByteArray("198.51.100.1") << "203.0.113.7";
    QTest::newRow("trusted proxy") << "10.0.0.5" << QByteArray("198.51.100.1") << "198.51.100.1";
    QTest::newRow("mapped IPv4 peer") << "::ffff:10.0.0.5" << QByteArray("198.51.100.1") << "198.51.100.1";
    QTest::newRow("spoofed left hop") << "10.0.0.5" << QByteArray("1.2.3.4, 198.51.100.1") << "198.51.100.1";
    QTest::newRow("chain of trusted proxies") << "10.0.0.5" << QByteArray("198.51.100.1, 192.168.4.4") << "198.51.100.1";
    QTest::newRow("port and brackets") << "10.0.0.5" << QByteArray("[2001:db8::1]:443") << "2001:db8::1";
    QTest::newRow("IPv4 with port") << "10.0.0.5" << QByteArray("198.51.100.1:5000") << "198.51.100.1";
    QTest::newRow("garbage keeps the proxy") << "10.0.0.5" << QByteArray("not-an-address") << "10.0.0.5";
    QTest::newRow("trusted proxy without header") << "10.0.0.5" << QByteArray() << "10.0.0.5";
    // With every hop trusted there is no client to name, so the peer itself is the answer.
    QTest::newRow("only trusted hops") << "10.0.0.5" << QByteArray("192.168.1.1") << "10.0.0.5";
}

void TestClientAddress::clientAddressBehindProxies()
{
    QFETCH(QString, peer);
    QFETCH(QByteArray, forwardedFor);
    QFETCH(QString, expected);
    TrustedProxies proxies;
    QVERIFY(proxies.add(QStringLiteral("10.0.0.5")));
    QVERIFY(proxies.add(QStringLiteral("192.168.0.0/16")));
    // An IPv4 prefix ends at 32 bits, and host names are not resolved: add() reports both by
    // returning false.
    QVERIFY(!proxies.add(QStringLiteral("10.0.0.0/99")));
    QVERIFY(!proxies.add(QStringLiteral("proxy.example.org")));
    QCOMPARE(clientAddress(QHostAddress(peer), forwardedFor, proxies), QHostAddress(expected));
    // Without any trusted proxy nobody's header counts.
    QCOMPARE(clientAddress(QHostAddress(peer), forwardedFor, TrustedProxies()).toString(),
             QHostAddress(peer).toString().remove(QStringLiteral("::ffff:")));
}

void TestClientAddress::routesNameNoPlayer_data()
{
    QTest::addColumn<QStringList>("segments");
    QTest::addColumn<QString>("route");
    QTest::newRow("login") << QStringList{"auth", "login"} << "/auth/login";
    QTest::newRow("oauth") << QStringList{"auth", "oauth", "google", "start"} << "/auth/oauth";
    // The unrecognised segment is an e-mail address here, so it must not be copied into the label.
    QTest::newRow("unknown auth") << QStringList{"auth", "someone@example.org"} << "/auth/other";
    QTest::newRow("list") << QStringList{"collections", "profiles", "records"} << "/collections/{name}/records";
    QTest::newRow("one") << QStringList{"collections", "profiles", "records", "abc123"} << "/collections/{name}/records/{id}";
    // Without the third segment "records" this matches neither collection shape.
    QTest::newRow("odd") << QStringList{"collections", "x"} << "/collections/other";
    QTest::newRow("nothing") << QStringList{} << "other";
}

void TestClientAddress::routesNameNoPlayer()
{
    QFETCH(QStringList, segments);
    QFETCH(QString, route);
    QCOMPARE(routeOf(segments), route);
}

QTEST_MAIN(TestClientAddress)
#include "test_client_address.moc"
