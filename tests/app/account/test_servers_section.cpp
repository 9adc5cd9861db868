// The settings' "Servers" section: each address is checked against servers on 127.0.0.1 (a live
// game server, a port nobody listens on, a server that speaks no TLS) and a name under
// ".invalid", and the section writes what the player typed under the existing keys.

#include "app/account/servers_section.h"
#include "app/account/settings_screen.h"
#include "app/storage/app_config.h"
#include "app/storage/preferences.h"
#include "server/game_server.h"

#include <QAbstractButton>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

using namespace tessalor;
using namespace std::chrono_literals;

namespace {

// Accepts connections on 127.0.0.1 and answers anything with a line of plain text.
class PlainServer : public QTcpServer {
public:
    PlainServer()
    {
        // Port 0 lets the system choose a free port; serverPort() gives the number that was
        // chosen.
        listen(QHostAddress::LocalHost, 0);
        connect(this, &QTcpServer::newConnection, this, [this] {
            // One newConnection signal can stand for several waiting connections, so the queue is
            // drained until it returns null.
            while (QTcpSocket *s = nextPendingConnection()) {
                // The same bytes go out whatever came in. To a plain HTTP client they are a valid
                // 400 reply; to a TLS client, which is waiting for a handshake record, they make
                // the handshake fail. The socket is the context object, so the connection ends
                // with it.
                connect(s, &QTcpSocket::readyRead, s, [s] {
                    s->readAll();
                    s->write("HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\n\r\n");
                    // Closes after the written reply has been sent, so the text is not cut off.
                    s->disconnectFromHost();
                });
            }
        });
    }
};

// Binds a port the system reports as free and reads its number; the listener closes when the
// function returns, so a connection to that port is refused.
quint16 closedPort()
{
    QTcpServer gone;
    gone.listen(QHostAddress::LocalHost, 0);
    return gone.serverPort();
}

} // namespace

// The first two tests build a ServersSection alone and watch its checks; the last one builds the
// whole SettingsScreen, because saving belongs to the screen. Each test function, and each data
// row, starts with its own preferences path.
class TestServersSection : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    int m_file = 0;
    QString m_prefs;

private slots:
    void initTestCase() { QVERIFY(m_dir.isValid()); }
    void init()
    {
        // Raised before use, so the first run gets prefs1.ini and the second prefs2.ini. This
        // names a path without creating a file; a test that needs stored values writes them
        // itself.
        m_prefs = m_dir.filePath(QStringLiteral("prefs%1.ini").arg(++m_file));
        Preferences::setDefaultFilePath(m_prefs);
    }
    void cleanupTestCase() { Preferences::setDefaultFilePath({}); }

    // What the line under each field says once the check has answered.
    void checkSaysWhatFailed_data()
    {
        // The object name under which findChild() looks up the field.
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("address"); // %1: the port of the row's server
        QTest::addColumn<QString>("server");  // game, plain, closed, none
        QTest::addColumn<int>("problem");
        QTest::addColumn<QString>("status");  // %1 as above

        // The enum travels as int, which QTest can store in a column and print on failure without
        // further registration.
        const int none = int(ServerProblem::none);
        QTest::newRow("game server answers") << "gameServerAddress" << "127.0.0.1:%1" << "game" << none
                                             << "127.0.0.1:%1 answers.";
        QTest::newRow("game server refused") << "gameServerAddress" << "127.0.0.1:%1" << "closed"
                                             << int(ServerProblem::refused) << "127.0.0.1:%1 refused the connection.";
        // Names under ".invalid" are reserved and do not resolve. The expected text leaves the
        // port 9443 out.
        QTest::newRow("game server name not found")
            << "gameServerAddress" << "play.tessalor.invalid:9443" << "none" << int(ServerProblem::nameNotFound)
            << "Name not found: play.tessalor.invalid";
        QTest::newRow("game server without TLS")
            << "gameServerAddress" << "wss://127.0.0.1:%1" << "plain" << int(ServerProblem::tls)
            << "Secure connection to 127.0.0.1:%1 failed";
        // The plain server's 400 still counts as an answer: the check asks whether the server can
        // be reached, not whether it likes the request.
        QTest::newRow("account service on this computer")
            << "accountServiceAddress" << "http://127.0.0.1:%1" << "plain" << none << "127.0.0.1:%1 answers.";
        QTest::newRow("account service without TLS")
            << "accountServiceAddress" << "127.0.0.1:%1" << "plain" << int(ServerProblem::tls)
            << "Secure connection to 127.0.0.1:%1 failed";
        QTest::newRow("account service in the clear elsewhere")
            << "accountServiceAddress" << "http://accounts.example.invalid" << "none"
            << int(ServerProblem::badAddress) << "The account service is reached over https://";
    }
    void checkSaysWhatFailed()
    {
        QFETCH(QString, field);
        QFETCH(QString, address);
        QFETCH(QString, server);
        QFETCH(int, problem);
        QFETCH(QString, status);

        // Both servers are declared before the section, so they are destroyed after it and stay up
        // for as long as a check can run.
        std::unique_ptr<GameServer> game;
        PlainServer plain;
        quint16 port = 0;
        if (server == QLatin1String("game")) {
            ServerConfig config;
            config.port = 0;
            game = std::make_unique<GameServer>(config);
            QVERIFY2(game->listen(), qPrintable(game->errorString()));
            port = game->port();
        } else if (server == QLatin1String("plain")) {
            port = plain.serverPort();
        } else if (server == QLatin1String("closed")) {
            port = closedPort();
        }
        if (address.contains(QLatin1String("%1")))
            address = address.arg(port);
        if (status.contains(QLatin1String("%1")))
            status = status.arg(port);

        ServersSection section(nullptr, 10ms, 3s);
        auto *f = section.findChild<ServerAddressField *>(field);
        QVERIFY(f);
        QSignalSpy checked(f, &ServerAddressField::checked);
        f->edit()->setFocus();
        QTest::keyClicks(f->edit(), address); // a check follows the typing by itself
        // Waits 5 s, longer than the 3 s handed to the section, so a slow check can still report
        // its own failure first.
        QTRY_VERIFY_WITH_TIMEOUT(!checked.isEmpty(), 5000);
        QVERIFY(f->lastCheck());
        QCOMPARE(int(f->lastCheck()->problem), problem);
        // Compares the beginning only, so a row may leave out the details that follow "failed".
        QVERIFY2(f->status().startsWith(status), qPrintable(f->status()));
    }

    // An answer that comes after the field changed again is dropped.
    void staleAnswerIsDropped()
    {
        PlainServer plain;
        ServersSection section(nullptr, 10s, 3s);
        ServerAddressField *f = section.gameServer();
        f->setValue(QStringLiteral("127.0.0.1:%1").arg(plain.serverPort()));
        // The event loop does not run between here and the next setValue(), so the answer for the
        // first address cannot arrive before the field has changed.
        f->check();
        QVERIFY(f->checking());
        f->setValue(QStringLiteral("play.example.invalid"));
        // Runs the event loop long enough for the local server's answer to come in; had it been
        // taken, lastCheck() would be set.
        QTest::qWait(300);
        QVERIFY(!f->lastCheck());
        QVERIFY(!f->status().contains(QLatin1String("answers")));
    }

    // Typed addresses are kept under the existing keys, "Use default" removes them, and a value
    // written by hand without a type tag fills the field.
    void savedUnderTheKeys()
    {
        {
            // The inner block closes the file, and so flushes it, before the account and the
            // screen are built on the same path.
            QFile file(m_prefs);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("[General]\naccount_host=http://127.0.0.1:8090\n");
        }
        Account account(QStringLiteral("http://127.0.0.1:1/api"), 1000ms, m_prefs);
        SettingsScreen screen(account, true, false);
        screen.resize(600, 900);
        screen.show();
        auto *game = screen.findChild<ServerAddressField *>(QStringLiteral("gameServerAddress"));
        auto *accounts = screen.findChild<ServerAddressField *>(QStringLiteral("accountServiceAddress"));
        QVERIFY(game && accounts);
        // The default is shown as a placeholder and not as the value, so an empty value() means
        // "use the default".
        QCOMPARE(game->edit()->placeholderText(), QString::fromLatin1(config::kDefaultGameServerHost));
        QCOMPARE(accounts->edit()->placeholderText(), QString::fromLatin1(config::kDefaultAccountHost));
        QCOMPARE(game->value(), QString());
        QCOMPARE(accounts->value(), QStringLiteral("http://127.0.0.1:8090"));
        // Filling the fields from the file must not count as an edit.
        QVERIFY(!screen.dirty());

        game->edit()->setFocus();
        QTest::keyClicks(game->edit(), QStringLiteral(" 192.168.1.20:7470 "));
        QVERIFY(screen.dirty());
        accounts->findChild<QPushButton *>(QStringLiteral("useDefaultButton"))->click();
        QCOMPARE(accounts->value(), QString());
        QVERIFY(!accounts->findChild<QPushButton *>(QStringLiteral("useDefaultButton"))->isEnabled());
        QSignalSpy closed(&screen, &SettingsScreen::closed);
        screen.save();
        QTRY_COMPARE(closed.size(), 1);

        Preferences prefs;
        prefs.reload();
        QCOMPARE(prefs.getString(QStringLiteral("game_server_host")), QStringLiteral("192.168.1.20:7470"));
        // An emptied field removes its key instead of storing an empty text, which lets
        // accountHost() fall back to the default.
        QVERIFY(!prefs.contains(QStringLiteral("account_host")));
        QCOMPARE(config::gameServerHost(), QStringLiteral("192.168.1.20:7470"));
        QCOMPARE(config::accountHost(), QString::fromLatin1(config::kDefaultAccountHost));
    }
};

QTEST_MAIN(TestServersSection)
#include "test_servers_section.moc"
