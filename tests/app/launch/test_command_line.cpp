// The game's command line: --help and --version answer on the terminal and end the run, unknown
// options and stray arguments are refused with a hint; the built game does the same.
#include "app/app_version.h"
#include "app/command_line.h"

#include <QProcess>
#include <QRegularExpression>
#include <QTest>

using namespace tessalor;

// Each test pairs a slot X() with X_data(): the data slot fills a table, and X() runs once for
// each row and reads the columns back with QFETCH by name and type, so both must agree. The first
// two pairs call the parser in this process, while gameAnswersOnTheTerminal() starts the built
// program.
class TestCommandLine : public QObject {
    Q_OBJECT

private slots:
    void outcomes_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("run");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("inOutput");
        QTest::addColumn<QString>("inError");
        // The newline belongs to the searched text, so a version answer that does not end its line
        // fails.
        const QString version = QStringLiteral("Tessalor ") + appVersion() + QLatin1Char('\n');
        // An empty search text is contained in any string. For such columns the check that counts
        // is the comparison of isEmpty() in outcomes().
        QTest::newRow("plain start") << QStringList{"tessalor"} << true << 0 << "" << "";
        QTest::newRow("--help") << QStringList{"tessalor", "--help"} << false << 0 << "--version" << "";
        QTest::newRow("--help names --connect") << QStringList{"tessalor", "--help"} << false << 0 << "--connect <address>" << "";
        QTest::newRow("-h") << QStringList{"tessalor", "-h"} << false << 0 << "Displays version information" << "";
        QTest::newRow("--version") << QStringList{"tessalor", "--version"} << false << 0 << version << "";
        QTest::newRow("-v") << QStringList{"tessalor", "-v"} << false << 0 << version << "";
        QTest::newRow("help wins over version")
            << QStringList{"tessalor", "--version", "--help"} << false << 0 << "territory-capture" << "";
        QTest::newRow("unknown option")
            << QStringList{"tessalor", "--fly"} << false << 1 << "" << "Unknown option 'fly'";
        QTest::newRow("unknown option hints at help")
            << QStringList{"tessalor", "--fly"} << false << 1 << "" << "tessalor --help";
        QTest::newRow("stray argument")
            << QStringList{"tessalor", "board.txt"} << false << 1 << "" << "unexpected argument 'board.txt'";
    }
    void outcomes()
    {
        QFETCH(QStringList, arguments);
        QFETCH(bool, run);
        QFETCH(int, exitCode);
        QFETCH(QString, inOutput);
        QFETCH(QString, inError);
        const CommandLineOutcome outcome = parseCommandLine(arguments);
        QCOMPARE(outcome.run, run);
        QCOMPARE(outcome.exitCode, exitCode);
        QVERIFY2(outcome.output.contains(inOutput), qPrintable(outcome.output));
        QVERIFY2(outcome.error.contains(inError), qPrintable(outcome.error));
        // Output is empty when the game is to run or the command line was refused. Plain start has
        // run true and so no output; --help has run false and exit code 0, so it must print; --fly
        // has exit code 1, so its text goes to error instead.
        QCOMPARE(outcome.output.isEmpty(), run || exitCode != 0);
        QCOMPARE(outcome.error.isEmpty(), exitCode == 0);
    }

    // --connect ADDRESS: the server this run opens the multiplayer screen on, as its URL.
    void connect_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("url"); // null: refused
        QTest::newRow("host and port") << QStringList{"--connect", "192.168.1.20:7470"} << "ws://192.168.1.20:7470";
        QTest::newRow("bare host") << QStringList{"--connect=play.example.org"} << "wss://play.example.org";
        QTest::newRow("URL") << QStringList{"--connect", "wss://play.example.org:9443"} << "wss://play.example.org:9443";
        QTest::newRow("blank") << QStringList{"--connect", "  "} << QString();
        QTest::newRow("no host") << QStringList{"--connect", "ws://"} << QString();
    }
    // Within this class the slot's name hides QObject::connect, so a signal connection made here
    // has to be written QObject::connect(...).
    void connect()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, url);
        // The parser takes the program name as the first argument; the rows leave it out.
        arguments.prepend(QStringLiteral("tessalor"));
        const CommandLineOutcome outcome = parseCommandLine(arguments);
        QCOMPARE(outcome.run, !url.isNull());
        // An option that was not set becomes a null string here, which is what a refused row
        // expects.
        QCOMPARE(outcome.options.connect.value_or(QString()), url.isNull() ? QString() : url);
        if (url.isNull())
            QVERIFY2(outcome.error.contains(QLatin1String("--connect needs")), qPrintable(outcome.error));
    }

    void versionHasTheProjectVersionAndBuild()
    {
        const QString v = appVersion();
        // Accepts 1.2.3 and 1.2.3+build.7, but not 1.2 or 1.2.3-rc1.
        QVERIFY(QRegularExpression(QStringLiteral("^[0-9]+\\.[0-9]+\\.[0-9]+(\\+[0-9A-Za-z.~]+)?$")).match(v).hasMatch());
        QCOMPARE(versionBanner(), QStringLiteral("Tessalor ") + v);
    }

    // The game itself answers without opening its window (it would not return otherwise).
    void gameAnswersOnTheTerminal_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("inStdout");
        QTest::addColumn<QString>("inStderr");
        QTest::newRow("--version") << QStringList{"--version"} << 0 << versionBanner() + QLatin1Char('\n') << "";
        QTest::newRow("--help") << QStringList{"--help"} << 0 << "-h, --help" << "";
        QTest::newRow("unknown") << QStringList{"--fly"} << 1 << "" << "Unknown option 'fly'";
    }
    void gameAnswersOnTheTerminal()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        QFETCH(QString, inStdout);
        QFETCH(QString, inStderr);
        QProcess game;
        // TESSALOR_GAME has to be defined as a string literal when this is compiled. QProcess
        // takes the program apart from its arguments, so unlike in connect() no program name is
        // put in front.
        game.start(QStringLiteral(TESSALOR_GAME), arguments);
        // False if the program cannot start or still runs after 20 seconds; the QProcess
        // destructor then kills it.
        QVERIFY(game.waitForFinished(20000));
        // The exit code means something only after a normal exit, so this check comes before it.
        QCOMPARE(game.exitStatus(), QProcess::NormalExit);
        QCOMPARE(game.exitCode(), exitCode);
        const QString out = QString::fromLocal8Bit(game.readAllStandardOutput());
        const QString err = QString::fromLocal8Bit(game.readAllStandardError());
        QVERIFY2(out.contains(inStdout), qPrintable(out));
        QVERIFY2(err.contains(inStderr), qPrintable(err));
    }
};

QTEST_GUILESS_MAIN(TestCommandLine)
#include "test_command_line.moc"
