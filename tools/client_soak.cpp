// A long run of the whole game window against its own servers, to see whether memory or open
// descriptors climb: client_soak --minutes 30 (on a display, e.g. under Xvfb).
//
// The game's window (splash, then the main menu, with the game's own routes) talks to a reference
// game server and an account service started in this process on 127.0.0.1. It is driven round
// and round: the menu, a solo match for a few seconds, back to the menu, signing out and in again
// (the first round creates the account), the multiplayer screen, a new room and its lobby, back
// to the menu. Every minute it prints one line: the minute, resident memory in KiB, open
// descriptors and rounds done; at the end the first and last figures side by side. Bounded:
// --minutes (at most 240) in all, every wait at most --wait seconds; a wait that runs out ends
// the run with a failure.

#include "accounts/account_service.h"
#include "app/account/auth_dialog.h"
#include "app/home/main_menu.h"
#include "app/match/game_screen.h"
#include "app/rooms/lobby_screen.h"
#include "app/rooms/multiplayer_screen.h"
#include "app/shell/navigator.h"
#include "app/storage/app_config.h"
#include "app/storage/preferences.h"
#include "server/game_server.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCommandLineParser>
#include <QCoroTask>
#include <QCoroTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>

#include <algorithm>
#include <chrono>
#include <functional>
#include <future>
#include <memory>

#include <unistd.h>

using namespace tessalor;
using namespace std::chrono_literals;

namespace {

// A server made and run on a thread of its own; `make` returns it and its address.
class ServerThread : public QThread {
public:
    using Make = std::function<std::pair<std::unique_ptr<QObject>, QString>()>;
    explicit ServerThread(Make make) : m_make(std::move(make)) {}
    ~ServerThread() override
    {
        quit();
        wait();
    }
    QString startServer()
    {
        std::future<QString> url = m_url.get_future();
        start();
        return url.get();
    }

protected:
    void run() override
    {
        auto [server, url] = m_make();
        m_url.set_value(url);
        exec();
        server.reset();
    }

private:
    Make m_make;
    std::promise<QString> m_url;
};

long residentKib()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return -1;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toLong() * (sysconf(_SC_PAGESIZE) / 1024) : -1;
}

long openDescriptors()
{
    return static_cast<long>(QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).size());
}

class Soak {
public:
    Soak(Navigator &window, std::chrono::minutes length, std::chrono::seconds waitLimit)
        : m_window(window), m_length(length), m_waitLimit(waitLimit)
    {
    }

    QCoro::Task<int> run()
    {
        m_clock.start();
        QTextStream out(stdout);
        out << "minute,rss_kib,descriptors,rounds\n";
        _sample(out);
        if (!co_await _until([&] { return menu() && m_window.top() == menu(); }, "the main menu")) {
            co_return 1;
        }
        bool created = false;
        while (m_clock.elapsed() < std::chrono::milliseconds(m_length).count()) {
            if (!co_await _solo() || !co_await _signInAgain(!created) || !co_await _online())
                co_return 1;
            created = true;
            ++m_rounds;
            _sample(out);
        }
        _sample(out, true);
        out << "first: " << m_firstRss << " KiB, " << m_firstFds << " descriptors; last: " << m_lastRss
            << " KiB, " << m_lastFds << " descriptors; " << m_rounds << " rounds in "
            << m_clock.elapsed() / 1000 << " s\n";
        co_return 0;
    }

private:
    MainMenu *menu() const { return m_window.findChild<MainMenu *>(); }

    template <typename T = QAbstractButton>
    T *find(const QObject *in, const char *name) const
    {
        return in ? in->findChild<T *>(QLatin1String(name)) : nullptr;
    }

    // Waits until `done` holds, at most the wait limit; false (and a word on stderr) if not.
    QCoro::Task<bool> _until(std::function<bool()> done, const char *what)
    {
        QElapsedTimer waited;
        waited.start();
        while (!done()) {
            if (waited.elapsed() > std::chrono::milliseconds(m_waitLimit).count()) {
                QTextStream(stderr) << "client_soak: no " << what << " after " << m_waitLimit.count() << " s\n";
                co_return false;
            }
            co_await QCoro::sleepFor(50ms);
        }
        co_return true;
    }

    QCoro::Task<bool> _solo()
    {
        MainMenu *m = menu();
        if (!m->soloOpen())
            m->setSoloOpen(true);
        co_await QCoro::sleepFor(500ms);
        find(m, "soloButton")->click();
        if (!co_await _until([&] { return qobject_cast<GameScreen *>(m_window.top()) != nullptr; }, "solo match"))
            co_return false;
        co_await QCoro::sleepFor(5s);
        m_window.pop(m_window.top());
        co_return co_await _until([&] { return m_window.top() == menu(); }, "menu after the solo match");
    }

    // Signs out when signed in, then signs in (the first time: creates the account).
    QCoro::Task<bool> _signInAgain(bool create)
    {
        MainMenu *m = menu();
        if (m->account().signedIn()) {
            find(m, "signOutButton")->click();
            if (!co_await _until([&] { return !menu()->account().signedIn() && find(menu(), "signInButton"); }, "sign-out"))
                co_return false;
        }
        find(menu(), "signInButton")->click();
        AuthDialog *dialog = m_window.findChild<AuthDialog *>();
        if (!dialog)
            co_return false;
        dialog->setCreating(create);
        find<QLineEdit>(dialog, "authEmail")->setText(QStringLiteral("soak@example.org"));
        find<QLineEdit>(dialog, "authPassword")->setText(QStringLiteral("hexagons all the way"));
        find<QLineEdit>(dialog, "authDisplayName")->setText(QStringLiteral("Soak"));
        find(dialog, "authAction")->click();
        co_return co_await _until([&] { return menu()->account().signedIn() && !m_window.findChild<AuthDialog *>(); },
                                  "signed-in menu");
    }

    QCoro::Task<bool> _online()
    {
        find(menu(), "onlineButton")->click();
        if (!co_await _until([&] { return qobject_cast<MultiplayerScreen *>(m_window.top()) != nullptr; },
                             "multiplayer screen"))
            co_return false;
        co_await QCoro::sleepFor(1500ms);
        find(m_window.top(), "newRoomButton")->click();
        if (!co_await _until([&] { return qobject_cast<LobbyScreen *>(m_window.top()) != nullptr; }, "lobby"))
            co_return false;
        co_await QCoro::sleepFor(2s);
        m_window.pop(m_window.top());
        if (!co_await _until([&] { return qobject_cast<MultiplayerScreen *>(m_window.top()) != nullptr; },
                             "multiplayer screen after the lobby"))
            co_return false;
        m_window.pop(m_window.top());
        co_return co_await _until([&] { return m_window.top() == menu(); }, "menu after the online visit");
    }

    void _sample(QTextStream &out, bool last = false)
    {
        const qint64 minute = m_clock.elapsed() / 60000;
        if (!last && m_sampled && minute == m_lastMinute)
            return;
        m_lastRss = residentKib();
        m_lastFds = openDescriptors();
        if (!m_sampled) {
            m_firstRss = m_lastRss;
            m_firstFds = m_lastFds;
        }
        m_sampled = true;
        m_lastMinute = minute;
        out << minute << ',' << m_lastRss << ',' << m_lastFds << ',' << m_rounds << '\n';
        out.flush();
    }

    Navigator &m_window;
    std::chrono::minutes m_length;
    std::chrono::seconds m_waitLimit;
    QElapsedTimer m_clock;
    int m_rounds = 0;
    bool m_sampled = false;
    qint64 m_lastMinute = -1;
    long m_firstRss = 0, m_firstFds = 0, m_lastRss = 0, m_lastFds = 0;
};

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QCommandLineParser args;
    args.addHelpOption();
    args.addOption({QStringLiteral("minutes"), QStringLiteral("Minutes to run (1 to 240)."), QStringLiteral("n"),
                    QStringLiteral("30")});
    args.addOption({QStringLiteral("wait"), QStringLiteral("Seconds any one step may take."), QStringLiteral("s"),
                    QStringLiteral("30")});
    args.process(app);
    const auto minutes = std::chrono::minutes(std::clamp(args.value(QStringLiteral("minutes")).toInt(), 1, 240));
    const auto waitLimit = std::chrono::seconds(std::clamp(args.value(QStringLiteral("wait")).toInt(), 1, 600));

    // Nothing of the player's own: preferences, keyring fallback and accounts in a temporary folder.
    QStandardPaths::setTestModeEnabled(true);
    QTemporaryDir dir;
    Preferences::setDefaultFilePath(dir.filePath(QStringLiteral("tessalor.ini")));

    ServerThread game([] () -> std::pair<std::unique_ptr<QObject>, QString> {
        ServerConfig config;
        config.address = QHostAddress(QHostAddress::LocalHost);
        config.port = 0;
        auto s = std::make_unique<GameServer>(config);
        if (!s->listen())
            return {nullptr, QString()};
        QString url = s->url();
        return {std::move(s), url};
    });
    const QString gameUrl = game.startServer();
    const QString sqlite = dir.filePath(QStringLiteral("accounts.sqlite"));
    ServerThread accounts([sqlite]() -> std::pair<std::unique_ptr<QObject>, QString> {
        accounts::AccountServiceOptions o;
        o.hashCost = {8, 1}; // libsodium's lowest: the run signs in every round
        o.store.sqlitePath = sqlite;
        auto s = std::make_unique<accounts::AccountService>(o);
        QString error;
        if (!s->start(QHostAddress::LocalHost, 0, &error))
            return {nullptr, QString()};
        QString url = QStringLiteral("http://127.0.0.1:%1").arg(s->port());
        return {std::move(s), url};
    });
    const QString accountsUrl = accounts.startServer();
    if (gameUrl.isEmpty() || accountsUrl.isEmpty()) {
        QTextStream(stderr) << "client_soak: a server could not listen\n";
        return 1;
    }
    config::setGameServerHostOverride(gameUrl);
    config::setAccountHostOverride(accountsUrl);

    int code = 1;
    {
        TessalorApp window;
        window.show();
        Soak soak(window, minutes, waitLimit);
        QCoro::connect(soak.run(), &app, [&](int result) {
            code = result;
            app.quit();
        });
        app.exec();
    }
    return code;
}
