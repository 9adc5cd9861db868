// gallery_entry <dir>: the ways to another server: the multiplayer screen when its server does not
// answer (the banner) and while hosting, the "Host a game" and "Join by address" dialogs (an
// address that answers, one that refuses), the settings' "Servers" section with a name that is
// not found, and the connection error that names its server. Servers are on 127.0.0.1.

#include "app/account/settings_screen.h"
#include "app/hud/app_theme.h"
#include "app/hud/dialog_overlay.h"
#include "app/net/lan_discovery.h"
#include "app/net/browse_client.h"
#include "app/net/corvalen.h"
#include "app/rooms/host_dialogs.h"
#include "app/rooms/multiplayer_screen.h"
#include "app/rooms/online_entry.h"
#include "app/shell/server_address_field.h"
#include "app/storage/preferences.h"
#include "support/ws_peer.h"
#include "gallery_shots.h"

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>

using namespace gallery;
using namespace tessalor;
using namespace std::chrono_literals;

namespace {

// Shows the server-related screens and dialogs against loopback peers that answer or refuse, and
// saves a picture of each state. A refusing address comes from letting a WsPeer take a port and
// then destroying it, which leaves that port number with no listener. params fills in what the
// multiplayer scenes have in common, and typeAndWait carries an address check through to its
// result. Each scene in main has its own block, so its peers, clients and widgets are gone before
// the next begins, and g_ok decides the exit code.
quint16 closedPort()
{
    WsPeer gone;
    return gone.port();
}

// Settings shared by the multiplayer scenes; each scene adds its host name, hosting details or
// network list. Only a pointer to browse is stored, so the client has to outlive the screen. The
// callbacks do nothing, as no button is pressed.
MultiplayerScreen::Params params(BrowseClient &browse)
{
    MultiplayerScreen::Params p;
    p.playerName = QStringLiteral("Ann");
    p.browse = &browse;
    p.leagueBlurb = QString::fromUtf8(OnlineEntry::kLeagueBlurb);
    p.onRetry = [] { return nullptr; };
    p.onHost = [] {};
    p.onJoinAddress = [] {};
    return p;
}

// Enters an address, starts the check at once and keeps the event loop running until it ends, so
// the picture taken next shows the outcome and not a check in progress.
void typeAndWait(ServerAddressField *field, const QString &text)
{
    field->edit()->setText(text);
    field->check();
    QElapsedTimer t;
    t.start();
    // Both conditions count: a check may be running, or none may have produced a result yet. The 4
    // second limit keeps a check that never ends from hanging the program.
    while ((field->checking() || !field->lastCheck()) && t.elapsed() < 4000)
        wait(20);
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: gallery_entry <output directory>\n");
        return 2;
    }
    // No platform is chosen here, so a run without a display needs QT_QPA_PLATFORM set in the
    // environment.
    QApplication app(argc, argv);
    theme::apply(app);
    g_out = QDir(QString::fromLocal8Bit(argv[1]));
    if (!g_out.mkpath(QStringLiteral("."))) {
        std::fprintf(stderr, "cannot create %s\n", argv[1]);
        return 1;
    }
    // Set before any screen or account is made, so that they work on a throw-away file and not on
    // the user's own settings.
    QTemporaryDir prefs;
    Preferences::setDefaultFilePath(prefs.filePath(QStringLiteral("tessalor.ini")));

    {
        const quint16 port = closedPort();
        BrowseClient browse(QStringLiteral("Ann"), "", QStringLiteral("ws://127.0.0.1:%1").arg(port));
        // Waits for the attempt on the closed port to finish, so the client has already failed
        // when the screen is built and the banner is there in the first picture.
        QCoro::waitFor(browse.open());
        MultiplayerScreen::Params p = params(browse);
        // Only the name shown on the screen; the client itself talks to the loopback address.
        p.serverHost = QStringLiteral("play.tessalor.game");
        MultiplayerScreen screen(p);
        screen.resize(960, 720);
        screen.show();
        save(screen, QStringLiteral("online_unreachable"));
        screen.resize(420, 640);
        save(screen, QStringLiteral("online_unreachable_narrow"));
        browse.dispose();
    }
    {
        WsPeer peer;
        BrowseClient browse(QStringLiteral("Ann"), "", peer.url());
        QCoro::waitFor(browse.open());
        // Makes sure that the peer has its side of the connection too before the hosting screen is
        // built.
        peer.waitForClient();
        MultiplayerScreen::Params p = params(browse);
        p.serverHost = QStringLiteral("192.168.1.20:7470");
        HostingView hosting;
        hosting.address = QStringLiteral("192.168.1.20:7470");
        hosting.reach = QStringLiteral("Local network · eth0 · 192.168.1.20");
        hosting.people = [] { return QStringList{QStringLiteral("Ann"), QStringLiteral("Bo"), QStringLiteral("Cy")}; };
        p.hosting = hosting;
        MultiplayerScreen screen(p);
        screen.resize(960, 720);
        screen.show();
        save(screen, QStringLiteral("online_hosting"));
        browse.dispose();
    }
    {
        // "On this network", with what two hosts announced.
        BrowseClient browse(QStringLiteral("Ann"), "", QStringLiteral("ws://127.0.0.1:%1").arg(closedPort()));
        LanBrowser lan(QHostAddress(QHostAddress::LocalHost), 0);
        // Announcements are encoded as a host would send them and fed in directly, so no other
        // machine is needed. The message carries a name, a description, a number and the port; the
        // host's address is passed separately, as the sender.
        lan.feed(encodeAnnouncement({QStringLiteral("Bo's game"), QStringLiteral("League and rooms"), 3, 7470}),
                 QHostAddress(QStringLiteral("192.168.1.31")));
        lan.feed(encodeAnnouncement({QStringLiteral("Friday hexes"), QStringLiteral("League and rooms"), 1, 7470}),
                 QHostAddress(QStringLiteral("192.168.1.20")));
        MultiplayerScreen::Params p = params(browse);
        p.serverHost = QStringLiteral("play.tessalor.game");
        p.lan = &lan;
        p.onSearchNetwork = [] {};
        p.onJoinServer = [](const QString &) {};
        MultiplayerScreen screen(p);
        screen.resize(960, 720);
        screen.show();
        save(screen, QStringLiteral("online_lan_here_only"));
        // The same settings are changed and reused for the next screen, but only after the
        // previous screen has been built and saved.
        p.lanWide = true;
        MultiplayerScreen wide(p);
        wide.resize(960, 720);
        wide.show();
        save(wide, QStringLiteral("online_lan_network"));
        // A second browser that is fed nothing, which gives the empty list. It is declared before
        // the screen that uses it and so is destroyed after it.
        LanBrowser none(QHostAddress(QHostAddress::LocalHost), 0);
        p.lan = &none;
        p.lanWide = false;
        MultiplayerScreen empty(p);
        empty.resize(960, 720);
        empty.show();
        save(empty, QStringLiteral("online_lan_empty"));
        browse.dispose();
    }
    {
        // The dialogs as the game opens them: inside the window, over the screen.
        QWidget window;
        window.resize(900, 640);
        window.setAutoFillBackground(true);
        window.show();
        // Two interfaces to choose from: loopback, which has no name, and a network address with
        // one.
        auto *host = new HostDialog({HostInterface{QHostAddress(QHostAddress::LocalHost), {}},
                                     HostInterface{QHostAddress(QStringLiteral("192.168.1.20")), QStringLiteral("eth0")}});
        openInWindow(host, &window);
        save(window, QStringLiteral("host_dialog"));
        host->reject();
        // Lets the closed dialog go before the next one opens in the same window.
        wait(50);

        // Stays alive to the end of the block, so the first address typed below has a listener,
        // while the second uses a port that was just given up.
        WsPeer peer;
        auto *join = new JoinAddressDialog(nullptr, 10s, 3s);
        openInWindow(join, &window);
        save(window, QStringLiteral("join_dialog_empty"));
        typeAndWait(join->field(), QStringLiteral("127.0.0.1:%1").arg(peer.port()));
        save(window, QStringLiteral("join_dialog_answers"));
        typeAndWait(join->field(), QStringLiteral("127.0.0.1:%1").arg(closedPort()));
        save(window, QStringLiteral("join_dialog_refused"));
        join->reject();
        wait(50);
    }
    {
        Account account(QStringLiteral("http://127.0.0.1:1/api"), 1000ms, Preferences::defaultFilePath());
        SettingsScreen screen(account, true, false);
        screen.resize(720, 1000);
        screen.show();
        auto *game = screen.findChild<ServerAddressField *>(QStringLiteral("gameServerAddress"));
        // Names under .invalid are reserved and never resolve, so the check ends with a host that
        // can't be found, whatever network the program runs on.
        typeAndWait(game, QStringLiteral("play.example.invalid:9443"));
        save(screen, QStringLiteral("settings_servers"));
    }
    {
        QWidget host;
        host.resize(800, 500);
        host.setAutoFillBackground(true);
        host.show();
        Account account(QStringLiteral("http://127.0.0.1:1/api"), 1000ms, Preferences::defaultFilePath());
        OnlineEntry entry(&host, account, {}, {});
        // Shows the error directly, without a connection attempt. The address in the last argument
        // is the server that the message names.
        entry._showConnectError(QStringLiteral("Could not reach the server."), QStringLiteral("Connection failed"),
                                QStringLiteral("wss://play.tessalor.game"));
        save(host, QStringLiteral("connect_error_host"));
    }
    return g_ok ? 0 : 1;
}
