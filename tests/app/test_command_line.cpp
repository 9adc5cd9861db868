// The game's command line: --help, --version and --connect ADDRESS, and the mistakes it refuses.

#include "app/command_line.h"

#include <QtTest>

using namespace tessalor;

// Checks parseCommandLine row by row: each row gives the arguments and the expected result, and
// one test function parses them and compares every field.
class TestCommandLine : public QObject {
    Q_OBJECT

private slots:
    // Qt Test pairs this with arguments() by the _data suffix and runs that function once per row;
    // the order of values in a row must match the columns.
    void arguments_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<bool>("leave");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("output");  // what the output contains
        QTest::addColumn<QString>("connect"); // null: none

        QTest::newRow("nothing") << QStringList{} << false << 0 << "" << QString();
        QTest::newRow("help") << QStringList{"--help"} << true << 0 << "--connect <address>" << QString();
        QTest::newRow("version") << QStringList{"--version"} << true << 0 << "Tessalor 1.2.3" << QString();
        QTest::newRow("host and port") << QStringList{"--connect", "192.168.1.20:7470"} << false << 0 << ""
                                       << "ws://192.168.1.20:7470";
        QTest::newRow("bare host") << QStringList{"--connect=play.example.org"} << false << 0 << ""
                                   << "wss://play.example.org";
        QTest::newRow("URL") << QStringList{"--connect", "wss://play.example.org:9443"} << false << 0 << ""
                             << "wss://play.example.org:9443";
        QTest::newRow("no address") << QStringList{"--connect"} << true << 2 << "Missing value" << QString();
        // Two spaces count as a value, so the error differs from the missing value above.
        QTest::newRow("empty address") << QStringList{"--connect", "  "} << true << 2 << "needs a game server"
                                       << QString();
        QTest::newRow("not an address") << QStringList{"--connect", "ws://"} << true << 2 << "needs a game server"
                                        << QString();
        QTest::newRow("unknown option") << QStringList{"--listen"} << true << 2 << "Unknown option" << QString();
        QTest::newRow("stray argument") << QStringList{"play.example.org"} << true << 2 << "unexpected argument"
                                        << QString();
    }
    void arguments()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, connect);
        // The rows leave out the program name, which comes first as in argv.
        args.prepend(QStringLiteral("tessalor"));
        const CommandLine line = parseCommandLine(args, QStringLiteral("1.2.3"));
        QTEST(line.leave, "leave");
        QTEST(line.exitCode, "exitCode");
        QFETCH(QString, output);
        QVERIFY2(line.output.contains(output), qPrintable(line.output));
        // A mismatch ends the row here, so the comparison below never meets an address that was
        // not expected.
        QCOMPARE(line.connect.has_value(), !connect.isNull());
        if (line.connect)
            QCOMPARE(*line.connect, connect);
    }
};

// No application object is created, so parsing must work from the list passed in.
QTEST_APPLESS_MAIN(TestCommandLine)
#include "test_command_line.moc"
