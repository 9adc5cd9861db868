// Config files turned into flags, request heads told apart, log lines filtered by level.
#include "ops/config_file.h"
#include "ops/http_head.h"
#include "ops/json_log.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

#include <cstdio>

using namespace tessalor;

// Feeds three ops helpers small literal inputs and compares what comes back. The config and
// request-head tests are driven by tables: a _data slot fills the rows, and Qt Test runs the slot
// of the same name once for each row. The log test has no table; it redirects the process-wide log
// into a temporary file and must put that shared state back before it ends.
class TestOps : public QObject {
    Q_OBJECT

private slots:
    void configFile_data();
    void configFile();
    void httpHead_data();
    void httpHead();
    void logLevels();
};

void TestOps::configFile_data()
{
    QTest::addColumn<QByteArray>("toml");
    QTest::addColumn<QStringList>("commandLine"); // after the program name and --config FILE
    QTest::addColumn<QStringList>("expected");    // after the program name (the file's keys in order); empty: refused
    QTest::newRow("values and flags, command line last")
        << QByteArray("listen = \"0.0.0.0:7470\"\nmatch-seconds = 120\nagones = true\nquiet = false\n")
        << QStringList{QStringLiteral("--listen"), QStringLiteral("127.0.0.1:1")}
        << QStringList{QStringLiteral("--agones"), QStringLiteral("--listen=0.0.0.0:7470"),
                       QStringLiteral("--match-seconds=120"), QStringLiteral("--listen"), QStringLiteral("127.0.0.1:1")};
    QTest::newRow("array repeats the option")
        << QByteArray("trusted-proxy = [\"10.0.0.1\", \"10.0.0.2\"]\n") << QStringList{}
        << QStringList{QStringLiteral("--trusted-proxy=10.0.0.1"), QStringLiteral("--trusted-proxy=10.0.0.2")};
    QTest::newRow("fraction") << QByteArray("match-seconds = 1.5\n") << QStringList{}
                              << QStringList{QStringLiteral("--match-seconds=1.5")};
    QTest::newRow("unknown key") << QByteArray("password = \"x\"\n") << QStringList{} << QStringList{};
    // The key is known here but its type is wrong: agones is listed among the flags, which take a
    // TOML boolean.
    QTest::newRow("flag with a string") << QByteArray("agones = \"yes\"\n") << QStringList{} << QStringList{};
    QTest::newRow("table for a value") << QByteArray("[listen]\nport = 1\n") << QStringList{} << QStringList{};
    QTest::newRow("not TOML") << QByteArray("listen = \n") << QStringList{} << QStringList{};
}

void TestOps::configFile()
{
    QFETCH(QByteArray, toml);
    QFETCH(QStringList, commandLine);
    QFETCH(QStringList, expected);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("server.toml"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(toml);
    // Closing flushes the buffered text, so withConfigFile reads the whole file through its own
    // handle.
    file.close();
    // The first list holds options that take a value, the second plain flags. A key in neither,
    // such as password, has to be refused.
    const ConfigOptions options{{QStringLiteral("listen"), QStringLiteral("match-seconds"), QStringLiteral("trusted-proxy")},
                                {QStringLiteral("agones"), QStringLiteral("quiet")}};
    QString error;
    const QStringList got = withConfigFile(QStringList{QStringLiteral("server"), QStringLiteral("--config"), path} + commandLine,
                                           options, error);
    // A successful call returns at least the program name, so an empty expected list is free to
    // mean refusal: no arguments and an error text.
    if (expected.isEmpty()) {
        QVERIFY(got.isEmpty());
        QVERIFY(!error.isEmpty());
        return;
    }
    QVERIFY2(error.isEmpty(), qPrintable(error));
    // The --config option and its path are gone from the result; the options made from the file
    // take their place.
    QCOMPARE(got, QStringList{QStringLiteral("server")} + expected);

    // The same through --config=FILE; without the option the arguments stay as they are.
    QCOMPARE(withConfigFile(QStringList{QStringLiteral("server"), QStringLiteral("--config=") + path} + commandLine, options, error),
             got);
    QCOMPARE(withConfigFile(QStringList{QStringLiteral("server")} + commandLine, options, error),
             QStringList{QStringLiteral("server")} + commandLine);
    QVERIFY(withConfigFile({QStringLiteral("server"), QStringLiteral("--config"), dir.filePath(QStringLiteral("none"))}, options, error)
                .isEmpty());
}

void TestOps::httpHead_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("complete");
    QTest::addColumn<bool>("bad");
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<bool>("upgrade");
    QTest::newRow("probe") << QByteArray("GET /healthz HTTP/1.1\r\nHost: x\r\n\r\n") << true << false << QByteArray("/healthz") << false;
    // The path is expected without its query, so /metrics?x=1 becomes /metrics.
    QTest::newRow("query") << QByteArray("GET /metrics?x=1 HTTP/1.0\r\n\r\n") << true << false << QByteArray("/metrics") << false;
    QTest::newRow("upgrade") << QByteArray("GET / HTTP/1.1\r\nHost: x\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                                           "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n")
                             << true << false << QByteArray("/") << true;
    // Without the closing blank line a head is neither complete nor bad, which tells the caller to
    // read more.
    QTest::newRow("upgrade in two pieces, first") << QByteArray("GET / HTTP/1.1\r\nUpgrade: webso") << false << false
                                                  << QByteArray("/") << false;
    // The length is passed because the data holds zero bytes; without it QByteArray would stop at
    // the first one and keep 4 of the 11 bytes.
    QTest::newRow("not HTTP") << QByteArray("\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03", 11) << false << true << QByteArray() << false;
    QTest::newRow("bad request line") << QByteArray("GET /a b c\r\n\r\n") << false << true << QByteArray() << false;
}

void TestOps::httpHead()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, complete);
    QFETCH(bool, bad);
    QFETCH(QByteArray, path);
    QFETCH(bool, upgrade);
    const HttpHead head = parseHttpHead(bytes);
    QCOMPARE(head.complete, complete);
    QCOMPARE(head.bad, bad);
    // The path and upgrade columns count for complete heads alone; in the other rows they are
    // fillers.
    if (complete) {
        QCOMPARE(head.method, QByteArray("GET"));
        QCOMPARE(head.path(), path);
        QCOMPARE(head.isUpgrade(), upgrade);
        // The length covers the closing blank line too, since these rows carry nothing after the
        // head.
        QCOMPARE(head.length, bytes.size());
    }
}

void TestOps::logLevels()
{
    QTemporaryDir dir;
    const QByteArray path = QFile::encodeName(dir.filePath(QStringLiteral("log")));
    std::FILE *out = std::fopen(path.constData(), "w");
    QVERIFY(out);
    JsonLog::setStream(out);
    LogLevel level = LogLevel::info;
    QVERIFY(parseLogLevel(QStringLiteral(" WARN "), level));
    // A refused word must leave level at warn, because the threshold is set from it next. Were it
    // back at info, left_out would be written too and the split below would give 4 parts.
    QVERIFY(!parseLogLevel(QStringLiteral("loud"), level));
    JsonLog::setThreshold(level);
    JsonLog::info("left_out");
    JsonLog::warn("kept", {{QStringLiteral("text"), QStringLiteral("a \"quoted\"\nline")}});
    JsonLog::error("also_kept");
    // The log has to let go of the stream before fclose, or a later entry would go to a closed
    // FILE. The threshold is process-wide as well and goes back to info.
    JsonLog::setStream(nullptr);
    JsonLog::setThreshold(LogLevel::info);
    std::fclose(out);

    QFile file(dir.filePath(QStringLiteral("log")));
    QVERIFY(file.open(QIODevice::ReadOnly));
    // Splitting at newlines works because the one inside the quoted text is escaped in the JSON.
    const QList<QByteArray> lines = file.readAll().split('\n');
    QCOMPARE(lines.size(), 3); // two lines and the empty rest after the last newline
    const QJsonObject first = QJsonDocument::fromJson(lines[0]).object();
    QCOMPARE(first.value(QStringLiteral("event")).toString(), QStringLiteral("kept"));
    QCOMPARE(first.value(QStringLiteral("level")).toString(), QStringLiteral("warn"));
    QCOMPARE(first.value(QStringLiteral("text")).toString(), QStringLiteral("a \"quoted\"\nline"));
    QCOMPARE(QJsonDocument::fromJson(lines[1]).object().value(QStringLiteral("level")).toString(), QStringLiteral("error"));
}

QTEST_MAIN(TestOps)
#include "test_ops.moc"
