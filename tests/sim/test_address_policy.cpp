/*
 * Table-driven Qt tests that pin down which hosts count as loopback and which URLs are accepted by
 * scheme and host together. Each slot ending in _data fills a table of named rows, and QtTest runs
 * the slot with the matching base name once per row, fetching columns by name. The first table
 * passes bare host strings to isLoopbackHost. The second parses whole URLs and gives the same QUrl
 * to httpsOrLoopback and wssOrLoopback, so every row states both answers.
 */
#include "sim/address_policy.h"

#include <QtTest>

using namespace tessalor;

class TestAddressPolicy : public QObject {
    Q_OBJECT

private slots:
    void loopbackHost_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<bool>("loopback");
        QTest::newRow("127.0.0.1") << "127.0.0.1" << true;
        QTest::newRow("whole 127/8") << "127.255.3.4" << true;
        QTest::newRow("localhost") << "localhost" << true;
        QTest::newRow("localhost, any case") << "LocalHost" << true;
        QTest::newRow("localhost, fully qualified") << "localhost." << true;
        QTest::newRow("::1") << "::1" << true;
        QTest::newRow("::1 in brackets") << "[::1]" << true;
        QTest::newRow("::1 written out") << "0:0:0:0:0:0:0:1" << true;
        QTest::newRow("v4-mapped 127") << "::ffff:127.0.0.1" << true;
        QTest::newRow("v4-mapped 127, hex") << "::FFFF:7f00:1" << true;
        QTest::newRow("v4-mapped elsewhere") << "::ffff:192.168.1.2" << false;
        // Without the ffff group this is not a v4-mapped address, so the 127 in its tail must not
        // count.
        QTest::newRow("v4-compatible 127") << "::127.0.0.1" << false;
        QTest::newRow("unspecified v6") << "::" << false;
        QTest::newRow("link-local v6") << "fe80::1" << false;
        QTest::newRow("LAN 192.168") << "192.168.1.10" << false;
        QTest::newRow("LAN 10") << "10.0.0.1" << false;
        QTest::newRow("unspecified v4") << "0.0.0.0" << false;
        QTest::newRow("128.0.0.1") << "128.0.0.1" << false;
        // This is an ordinary DNS name that may resolve anywhere, so a test for the prefix "127."
        // would wrongly accept it.
        QTest::newRow("name starting 127") << "127.0.0.1.example.org" << false;
        QTest::newRow("name 127.example") << "127.example" << false;
        QTest::newRow("three parts") << "127.0.1" << false;
        QTest::newRow("octet too big") << "127.0.0.256" << false;
        QTest::newRow("name ending localhost") << "evil-localhost" << false;
        QTest::newRow("localhost subdomain") << "localhost.example.org" << false;
        // "::" may stand for a run of zero groups once per address; twice would leave the length
        // of each run ambiguous.
        QTest::newRow("two gaps") << "::1::1" << false;
        QTest::newRow("nine groups") << "0:0:0:0:0:0:0:0:1" << false;
        QTest::newRow("empty") << "" << false;
    }
    void loopbackHost()
    {
        QFETCH(QString, host);
        QFETCH(bool, loopback);
        QCOMPARE(isLoopbackHost(host), loopback);
    }

    void secureOrLoopback_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("web");    // httpsOrLoopback
        QTest::addColumn<bool>("socket"); // wssOrLoopback
        // Each function takes its own scheme family, so https passes the web check yet fails the
        // socket check.
        QTest::newRow("https") << "https://accounts.example.org/api" << true << false;
        QTest::newRow("HTTPS") << "HTTPS://accounts.example.org" << true << false;
        QTest::newRow("wss") << "wss://play.example.org:443/x" << false << true;
        QTest::newRow("http to 127.0.0.1") << "http://127.0.0.1:8090/api" << true << false;
        QTest::newRow("ws to 127.8.9.10") << "ws://127.8.9.10:7470" << false << true;
        QTest::newRow("http to localhost.") << "http://localhost.:8090" << true << false;
        QTest::newRow("ws to [::1]") << "ws://[::1]:7470" << false << true;
        QTest::newRow("http to v4-mapped") << "http://[::ffff:127.0.0.1]/" << true << false;
        QTest::newRow("http to a LAN address") << "http://192.168.1.10/api" << false << false;
        QTest::newRow("ws to a LAN address") << "ws://10.1.2.3:7470" << false << false;
        QTest::newRow("http, 127 lookalike") << "http://127.0.0.1.example.org/" << false << false;
        QTest::newRow("ws, localhost lookalike") << "ws://localhost.example.org" << false << false;
        QTest::newRow("file") << "file:///etc/hosts" << false << false;
        QTest::newRow("ftp to loopback") << "ftp://127.0.0.1/" << false << false;
        // A secure scheme is not enough by itself: with an empty host the URL is refused.
        QTest::newRow("no host") << "https:///a.png" << false << false;
        QTest::newRow("empty") << "" << false << false;
    }
    void secureOrLoopback()
    {
        QFETCH(QString, url);
        QFETCH(bool, web);
        QFETCH(bool, socket);
        // StrictMode makes a malformed URL invalid, where the default tolerant mode would try to
        // repair it first.
        const QUrl parsed(url, QUrl::StrictMode);
        QCOMPARE(httpsOrLoopback(parsed), web);
        QCOMPARE(wssOrLoopback(parsed), socket);
    }
};

// The guiless main creates a QCoreApplication, so no display is needed. The .moc include after it
// is required because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestAddressPolicy)
#include "test_address_policy.moc"
