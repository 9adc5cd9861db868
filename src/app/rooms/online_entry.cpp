/*
 * Runs online play as coroutines that open a page or a connection, wait for it and then clean up.
 * The online screen is the hub: its actions start a match, open a room's lobby, host a game or
 * open a further online screen for another server, while a lobby can hand its connection to a
 * match and join its room again afterwards. Pages come from m_routes and go up through _push().
 * Because the entry may go or a screen may close during any wait, resumed code checks its QPointer
 * or m_alive before touching members, and compares m_session to learn whether an online screen has
 * closed meanwhile.
 */
#include "app/rooms/online_entry.h"

#include "app/hud/app_theme.h"
#include "app/hud/dialog_overlay.h"
#include "app/hud/dialog_title.h"
#include "app/hud/hex_button.h"
#include "app/hud/screen_parts.h"
#include "app/net/browse_client.h"
#include "app/net/io_transport.h"
#include "app/net/lobby_client.h"
#include "app/net/net_game.h"
#include "app/net/signal_wait.h"
#include "app/storage/preferences.h"
#include "app/rooms/host_dialogs.h"
#include "app/rooms/hosted_game.h"
#include "app/shell/navigator.h"

#include <QDialog>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>

namespace tessalor {

namespace {

// Tells a waiting step that a page has been closed.
class PageClosed : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
signals:
    // Emitted from the close callback handed to _push(), which lets the coroutine that opened the
    // page go on.
    void fired();
};

class OnlineDialog : public QDialog {
public:
    using QDialog::QDialog;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), QColor::fromRgba(theme::kSurface));
        // A one-pixel pen is centred on its path, so the rectangle is drawn in by half a pixel: at
        // a width of 100 the side lines run at 0.5 and 99.5 and cover the outermost pixels instead
        // of being cut off.
        p.setPen(QColor(255, 255, 255, 28));
        p.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
    }
};

// Shown while a match connects. Neither a tap outside nor Escape closes it: only the end of the
// attempt does, so a second attempt cannot start from under it.
class ConnectingDialog : public OnlineDialog {
public:
    explicit ConnectingDialog(QWidget *parent) : OnlineDialog(parent)
    {
        setObjectName(QStringLiteral("connectingDialog"));
        setModal(true);
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(24, 20, 28, 20);
        row->setSpacing(16);
        row->addWidget(new Spinner(32, {}, this));
        auto *label = new QLabel(QStringLiteral("Connecting…"), this);
        label->setStyleSheet(QStringLiteral("color: #ECEFF1; font-size: 16px;"));
        row->addWidget(label);
    }
    // Calls done() directly, because reject() does nothing here and could not end the dialog.
    void finish() { QDialog::done(QDialog::Accepted); }
    // QDialog sends both Escape and a window close request through reject(), so the empty body
    // blocks both.
    void reject() override {}
};

std::string utf8(const QString &s) { return s.toStdString(); }

// Pairs two separate enums by their printed names, so renaming a value in one of them alone would
// silently turn that skill into novice.
BotDifficulty difficultyOf(HexBotSkill skill)
{
    for (BotDifficulty d : kBotDifficulties)
        if (tessalor::name(d) == tessalor::name(skill))
            return d;
    return BotDifficulty::novice;
}

// Copies the account's list into the form NetGame takes. It is a snapshot: allies added after the
// match was built are not in it.
std::set<std::string> allyIds(const Account &account)
{
    std::set<std::string> ids;
    for (const QString &id : account.alwaysAllyIds())
        ids.insert(id.toStdString());
    return ids;
}

} // namespace

// The host becomes the QObject parent, so deleting the host deletes the entry and runs the
// destructor below.
OnlineEntry::OnlineEntry(QWidget *host, Account &account, Routes routes, Player player)
    : QObject(host)
    , m_host(host)
    , m_account(account)
    , m_routes(std::move(routes))
    , m_player(std::move(player))
{
}

// The order matters. Deleting m_visits destroys the PageClosed objects and lobby clients under it
// and so ends the waits on them; the coroutines that resume then must already read false in
// m_alive, or they would carry on as if a page had merely closed. Doing it here also means the
// members still exist while they run.
OnlineEntry::~OnlineEntry()
{
    *m_alive = false;
    delete m_visits;
}

// A server set in m_server wins over the configured one. If it differs from the configured one,
// _tokenFor() gives it an empty token.
QString OnlineEntry::serverUrl() const { return m_server.value_or(resolveServerUrl()); }

std::string OnlineEntry::_tokenFor(const QString &url) const
{
    // The session is the configured server's: any other server sees a guest.
    return url == resolveServerUrl() ? utf8(m_account.token()) : std::string();
}

// Lives as long as its screen: the browsers, the LAN browser and the guards are kept in the
// coroutine frame and released after the page closes. Without serverUrl it uses the entry's own
// server; hosted is set only when the screen belongs to a game run by _host(), which keeps
// ownership.
QCoro::Task<> OnlineEntry::_showOnlineScreen(std::optional<QString> serverUrl, HostedGame *hosted)
{
    if (!m_routes.online)
        co_return;
    QPointer<OnlineEntry> self(this);
    // A shared copy of the flag, readable after the entry itself is gone. The QPointer alone is
    // not enough, since it still points to the entry while the entry's destructor body runs.
    const std::shared_ptr<const bool> alive = m_alive;
    QPointer<HostedGame> hosting(hosted);
    const QString url = serverUrl.value_or(this->serverUrl());
    const QString name = m_player.name();
    const std::string token = _tokenFor(url);
    // The screen's browsers: "Retry" adds one; all go when the screen closes.
    auto browsers = std::make_shared<std::vector<QPointer<BrowseClient>>>();
    // Opens a browser and records it for the cleanup at the end. After two retries the list holds
    // three entries, the first two already disposed.
    auto openBrowser = [browsers, name, token, url]() -> BrowseClient * {
        auto *browse = new BrowseClient(name, token, url);
        browsers->push_back(browse);
        QCoro::connect(browse->open(), browse, [] {});
        return browse;
    };

    MultiplayerScreen::Params params;
    params.playerName = name;
    // A signed-in player still counts as a guest on a server that gets no token, such as a game
    // hosted on another address.
    params.signedIn = m_account.signedIn() && !token.empty();
    params.browse = openBrowser();
    params.leagueBlurb = QString::fromUtf8(kLeagueBlurb);
    params.serverHost = serverHostOf(url);
    params.onRetry = [browsers, openBrowser]() -> BrowseClient * {
        for (QPointer<BrowseClient> &old : *browsers)
            if (old)
                old->dispose();
        return openBrowser();
    };
    params.onHost = [self] {
        if (self)
            self->_offerHosting();
    };
    params.onJoinAddress = [self] {
        if (self)
            self->_offerJoinByAddress();
    };
    // Games on this computer always; on the local network once the player asked for it.
    const bool wide = Preferences().getBool(QStringLiteral("lan_discovery")).value_or(false);
    auto lan = std::make_unique<LanBrowser>(QHostAddress(wide ? QHostAddress::AnyIPv4 : QHostAddress::LocalHost),
                                            m_discoveryPort);
    lan->start();
    params.lan = lan.get();
    params.lanWide = wide;
    QPointer<LanBrowser> lanGuard(lan.get());
    // Stores the choice, so later screens start out listening on the network, and widens the
    // running browser at once if it still exists.
    params.onSearchNetwork = [lanGuard] {
        Preferences().setBool(QStringLiteral("lan_discovery"), true);
        if (lanGuard)
            lanGuard->listenOn(QHostAddress(QHostAddress::AnyIPv4));
    };
    // Stacks another online screen on this one, with its own browsers and address. Closing that
    // one raises m_session too, so a connection attempt still pending from the screen below is
    // dropped as well.
    params.onJoinServer = [self](const QString &server) {
        if (self)
            QCoro::connect(self->_showOnlineScreen(server), self.data(), [] {});
    };
    if (hosted) {
        HostingView view;
        view.address = hosted->address();
        view.reach = hosted->where().label();
        // The screen may ask again at any time, so the game is held by a guard and an ended game
        // yields an empty list.
        view.people = [hosting] { return hosting ? hosting->people() : QStringList(); };
        params.hosting = std::move(view);
    }
    // The league has to be chosen before _connectOnline() starts, because that reads it back from
    // m_player to name the module.
    params.onPlay = [self, url, name](GameMode mode, HexBotSkill league) {
        if (!self)
            return;
        // For this match only: the solo preferences are not written.
        self->m_player.chooseLeague(mode, difficultyOf(league));
        QCoro::connect(self->_connectOnline(url, name), self.data(), [] {});
    };
    params.onCreateRoom = [self, url, name] {
        if (self)
            QCoro::connect(self->_openLobby(url, name), self.data(), [] {});
    };
    params.onJoinOpen = [self, url, name](const std::string &room) {
        if (self)
            QCoro::connect(self->_connectOnline(url, name, QString::fromStdString(room)), self.data(), [] {});
    };
    params.onJoinRoom = [self, url, name](const std::string &room) {
        if (self)
            QCoro::connect(self->_openLobby(url, name, QString::fromStdString(room)), self.data(), [] {});
    };

    QWidget *page = m_routes.online(std::move(params));
    // Not the page's: its deletion may come first. The entry's: the wait ends when it goes.
    auto *watch = new PageClosed(m_visits);
    // The wait is set up before the page is pushed, so it is in place before the page can close.
    auto closed = untilSignal(watch, &PageClosed::fired);
    _push(page, [watch] { emit watch->fired(); });
    co_await closed;
    for (QPointer<BrowseClient> &browse : *browsers) {
        if (!browse)
            continue;
        browse->dispose();
        if (!*alive)
            delete browse.data(); // the entry is going: no event loop may come round to a later deletion
        else
            browse->deleteLater();
    }
    // From here on members are touched, which a resumed wait may not do once the entry is being
    // destroyed.
    if (!*alive)
        co_return;
    watch->deleteLater();
    // Marks earlier attempts as stale. One begun at session 3 finds 4 when its connection comes
    // through, and gives up without opening a page or showing an error.
    ++m_session;
}

// The dialog's choice and port are read on acceptance and passed on by value, so _host() does not
// depend on the dialog afterwards.
void OnlineEntry::_offerHosting()
{
    auto *dialog = new HostDialog(hostInterfaces(), m_host);
    QPointer<OnlineEntry> self(this);
    connect(dialog, &QDialog::accepted, this, [self, dialog] {
        if (self)
            QCoro::connect(self->_host(dialog->choice(), dialog->port()), self.data(), [] {});
    });
    openInWindow(dialog, m_host);
}

void OnlineEntry::_offerJoinByAddress()
{
    auto *dialog = new JoinAddressDialog(m_host);
    QPointer<OnlineEntry> self(this);
    connect(dialog, &QDialog::accepted, this, [self, dialog] {
        if (self)
            QCoro::connect(self->_showOnlineScreen(dialog->url()), self.data(), [] {});
    });
    openInWindow(dialog, m_host);
}

// Owns the hosted game for as long as its screen is open. m_hosted is a plain pointer to it, set
// after a successful start and cleared once the game is destroyed, with hostingChanged() emitted
// after both changes.
QCoro::Task<> OnlineEntry::_host(HostInterface where, quint16 port)
{
    const std::shared_ptr<const bool> alive = m_alive;
    auto hosted = std::make_unique<HostedGame>(std::move(where), port);
    if (!hosted->start()) {
        _showConnectError(QStringLiteral("The game could not be hosted: ") + hosted->errorString(),
                          QStringLiteral("Couldn't host"), hosted->url());
        co_return;
    }
    m_hosted = hosted.get();
    emit hostingChanged();
    // Announced on the network it listens on (this computer only: to this computer).
    const HostInterface &at = hosted->where();
    // The announcer's callback keeps this bare pointer, so no wait may be added between the reset
    // of the game below and the end of the coroutine, where the announcer goes.
    HostedGame *game = hosted.get();
    LanAnnouncer announcer(
        [game, name = m_player.name() + QStringLiteral("'s game")] {
            LanAnnouncement a;
            a.name = name;
            a.mode = QStringLiteral("League and rooms");
            a.players = game->people().size();
            a.port = game->port();
            return a;
        },
        {at.network() && !at.broadcast.isNull() ? at.broadcast : QHostAddress(QHostAddress::LocalHost)}, m_discoveryPort);
    announcer.announce();
    co_await _showOnlineScreen(hosted->url(), hosted.get());
    // Leaving the screen stops the game: every connection to it closes with the server.
    hosted.reset();
    if (!*alive)
        co_return; // the entry is going
    m_hosted = nullptr;
    emit hostingChanged();
}

// The strings are taken by value because the coroutine outlives the call that started it;
// references could dangle after the first wait.
QCoro::Task<> OnlineEntry::_connectOnline(QString url, QString name, std::optional<QString> openRoomId)
{
    QPointer<OnlineEntry> self(this);
    Json params = {{"name", utf8(name)}, {"boost_inventory", m_player.boostInventory()}};
    if (m_account.signedIn() && m_account.profile())
        params["account"] = utf8(m_account.profile()->id);
    if (openRoomId)
        params["open_room"] = utf8(*openRoomId);
    const std::string token = _tokenFor(url);
    // Read before the wait, so a later choice of league does not change this match. A mode named
    // captureFlag with a difficulty named elite gives the module "tessalor.captureFlag.elite".
    const auto [mode, difficulty] = m_player.league();
    const std::string module =
        "tessalor." + std::string(tessalor::name(mode)) + "." + std::string(tessalor::name(difficulty));
    auto game = std::make_unique<NetGame>(std::move(params), module, token, url);
    game->alwaysAllyIds = allyIds(m_account);
    const int session = m_session;

    auto *dialog = new ConnectingDialog(m_host);
    // The dialog may be destroyed while the connection is pending, hence the guard.
    QPointer<ConnectingDialog> shown(dialog);
    openInWindow(dialog, m_host);

    const bool connected = co_await game->connect();

    // The entry is gone or an online screen closed during the wait: even a successful connection
    // is dropped here, without a message.
    if (!self || self->m_session != session) {
        game->dispose();
        if (self && shown)
            shown->finish();
        co_return;
    }
    if (shown)
        shown->finish();
    if (connected) {
        const QString league = QString::fromLatin1(tessalor::name(difficulty));
        // The page takes over the game. With no route for it, nobody else would, so it is disposed
        // here.
        if (m_routes.netGame)
            _push(m_routes.netGame(std::move(game), m_account, league, m_player.directionPad()));
        else
            game->dispose();
        co_return;
    }
    // Error and title are copied out before the game is disposed.
    const QString error = game->error().value_or(QStringLiteral("Could not connect."));
    const QString title = game->errorTitle().value_or(QStringLiteral("Connection failed"));
    game->dispose();
    _showConnectError(error, title, url);
}

// Gives host and port for display: scheme and path are dropped, and a URL without a host comes
// back unchanged. QUrl reports a missing port as -1, so then the host stands alone.
QString serverHostOf(const QString &url)
{
    const QUrl u(url);
    if (u.host().isEmpty())
        return url;
    // QUrl::host() returns an IPv6 address without brackets. They are put back so that the port
    // stays distinct: host ::1 with port 7470 reads [::1]:7470.
    const QString host = u.host().contains(QLatin1Char(':')) ? QLatin1Char('[') + u.host() + QLatin1Char(']') : u.host();
    return u.port() > 0 ? host + QLatin1Char(':') + QString::number(u.port()) : host;
}

// The line naming the server is left out when url is empty.
void OnlineEntry::_showConnectError(const QString &message, const QString &title, const QString &url)
{
    auto *dialog = new OnlineDialog(m_host);
    dialog->setObjectName(QStringLiteral("connectErrorDialog"));
    dialog->setModal(true);
    dialog->setWindowTitle(title);
    auto *column = new QVBoxLayout(dialog);
    column->setContentsMargins(24, 18, 18, 22);
    column->setSpacing(14);
    column->addWidget(new DialogTitle(title, {}, true, dialog));
    auto *text = plainLabel(message, QStringLiteral("color: #9AA0AA; font-size: 15px;"), dialog);
    text->setObjectName(QStringLiteral("connectErrorMessage"));
    column->addWidget(text);
    if (!url.isEmpty()) {
        auto *host = plainLabel(QStringLiteral("Server: ") + serverHostOf(url),
                                QStringLiteral("color: #6F7580; font-size: 13px;"), dialog);
        host->setObjectName(QStringLiteral("connectErrorHost"));
        column->addWidget(host);
    }
    auto *ok = new HexButton(QStringLiteral("OK"), dialog);
    ok->setObjectName(QStringLiteral("okButton"));
    ok->setFillColor(QColor::fromRgba(theme::kAccent));
    ok->setBorder(HexagonButtonBorder(BorderSide{QColor(255, 255, 255, 60), 1.0}));
    ok->setMinimumSize(120, 40);
    ok->setDefault(true);
    ok->setCursor(Qt::PointingHandCursor);
    QObject::connect(ok, &QPushButton::clicked, dialog, &QDialog::accept);
    column->addWidget(ok, 0, Qt::AlignRight);
    dialog->setFixedWidth(380);
    openInWindow(dialog, m_host);
    ok->setFocus();
}

// Enters a room, then keeps its client until the lobby page closes. With joinId it joins that
// room, otherwise it creates one from the player's room settings.
QCoro::Task<> OnlineEntry::_openLobby(QString url, QString name, std::optional<QString> joinId)
{
    QPointer<OnlineEntry> self(this);
    const std::shared_ptr<const bool> alive = m_alive;
    const int session = m_session;
    const std::string token = _tokenFor(url);
    Json extra = {{"boost_inventory", m_player.boostInventory()}};
    if (m_account.profile())
        extra["account"] = utf8(m_account.profile()->id);
    // The entry's: when it goes, the client goes with it and its wait ends.
    auto *client = new LobbyClient(name, std::move(extra), token, url, LobbyClientOptions{}, m_visits);
    QPointer<LobbyClient> guard(client);
    const HexSettings settings = m_player.roomSettings();

    const bool entered = joinId ? co_await client->join(*joinId)
                                : co_await client->create(settings, name + QStringLiteral("'s room"));
    // Must come before any use of the client, which is destroyed along with m_visits when the
    // entry goes.
    if (!*alive || !guard)
        co_return; // the entry is going, and the client with it
    if (!entered) {
        const std::optional<QString> error = client->error();
        const QString title = client->errorTitle();
        client->dispose();
        client->deleteLater();
        // Once an online screen has closed, the failure is no longer reported, but the client is
        // still cleaned up.
        if (m_session == session)
            _showConnectError(error.value_or(QStringLiteral("Could not reach the server.")), title, url);
        co_return;
    }
    if (!m_routes.lobby) {
        client->dispose();
        client->deleteLater();
        co_return;
    }

    // The lobby page calls this when its match is to start. The client is passed as a guard, since
    // the lobby may close while the match connects.
    QWidget *page = m_routes.lobby(*client, [self, guard, url] {
        if (self)
            QCoro::connect(self->_enterLobbyMatch(guard, url), self.data(), [] {});
    });
    // Not the page's: its deletion may come first. The entry's: the wait ends when it goes.
    auto *watch = new PageClosed(m_visits);
    auto closed = untilSignal(watch, &PageClosed::fired);
    _push(page, [watch] { emit watch->fired(); });
    co_await closed;
    if (!*alive || !guard)
        co_return; // the entry is going, and the client with it
    watch->deleteLater();

    // The outcome is read before dispose(), then decides whether to tell the player anything.
    const bool gone = client->gone();
    const std::optional<QString> error = client->error();
    const QString title = client->errorTitle();
    client->dispose();
    client->deleteLater();
    // Leaving by choice shows nothing; only a client that reports itself gone gets a message.
    // "Left room" is the title when it carries no error.
    if (m_session == session && gone)
        _showConnectError(error.value_or(QStringLiteral("You are no longer in that room.")),
                                error ? title : QStringLiteral("Left room"));
}

// Plays a room's match on the connection taken from its lobby client, then joins the room again
// through that same client. The coroutine in _openLobby() is still waiting underneath and remains
// the one to dispose of the client.
QCoro::Task<> OnlineEntry::_enterLobbyMatch(QPointer<LobbyClient> client, QString url)
{
    QPointer<OnlineEntry> self(this);
    const std::shared_ptr<const bool> alive = m_alive;
    const int session = m_session;
    if (!client)
        co_return;
    // An empty result means there is no connection to hand over, so no match is started.
    std::unique_ptr<Transport> transport = client->takeTransport();
    if (!transport)
        co_return;
    // The room's connection goes on as the match's: no second greeting, no module of its own.
    NetGameOptions options;
    options.adopted = std::move(transport);
    auto game = std::make_unique<NetGame>(Json::object(), std::string(), std::string(), url, std::move(options));
    game->alwaysAllyIds = allyIds(m_account);

    const bool connected = co_await game->connect();

    if (!self || !*alive) {
        game->dispose();
        co_return;
    }
    // A connected match that is stale or has no route falls through to the dispose below, and
    // shows no error because the connection itself succeeded.
    if (connected && m_session == session && m_routes.netGame) {
        // Room matches are not recorded: no league.
        QWidget *page = m_routes.netGame(std::move(game), m_account, std::nullopt, m_player.directionPad());
        auto *watch = new PageClosed(m_visits); // not the page's: its deletion may come first
        auto closed = untilSignal(watch, &PageClosed::fired);
        _push(page, [watch] { emit watch->fired(); });
        co_await closed;
        if (!*alive)
            co_return; // the entry is going
        watch->deleteLater();
        // The client gave its transport to the match, so going back to the lobby takes a new join
        // by room id. If the lobby has been closed and the client deleted, the guard is null and
        // nothing is joined.
        if (client && client->roomId())
            QCoro::connect(client->join(QString::fromStdString(*client->roomId())), client.data(), [](bool) {});
        co_return;
    }
    const std::optional<QString> error = game->error();
    const std::optional<QString> title = game->errorTitle();
    game->dispose();
    if (!connected && m_session == session)
        _showConnectError(error.value_or(QStringLiteral("Could not start the match.")),
                          title.value_or(QStringLiteral("Couldn't start")), url);
}

// Hands the page to the navigator around the host, together with the callback that resumes the
// waiting coroutine. A null page is ignored.
void OnlineEntry::_push(QWidget *page, std::function<void()> onClosed)
{
    if (!page)
        return;
    if (Navigator *nav = m_host ? Navigator::of(m_host) : nullptr) {
        nav->push(page, std::move(onClosed));
        return;
    }
    // Not inside a navigator (a tool showing the menu alone): the page goes away with the host.
    page->setParent(m_host, Qt::Window);
    // Must follow setParent(), which hides a widget when it changes its parent.
    page->show();
}

} // namespace tessalor

#include "online_entry.moc"
