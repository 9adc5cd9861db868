// The main menu's ways into online play: the multiplayer screen over a room browser, league
// matches behind a "Connecting…" dialog, rooms with their lobby, the hand-over of a room's
// connection to its match, and the error dialog they share.

#include "app/home/main_menu.h"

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

#include <QDialog>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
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
    // Emitted by the onClosed callback given to _push; the coroutine awaiting it through
    // untilSignal then goes on with its clean-up.
    void fired();
};

// Paints the flat surface and thin border shared by the connecting dialog and the error dialog.
class OnlineDialog : public QDialog {
public:
    using QDialog::QDialog;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), QColor::fromRgba(theme::kSurface));
        p.setPen(QColor(255, 255, 255, 28));
        // Moving the edges in by half a pixel centres the one-pixel pen on the outermost pixels: a
        // width of 380 is drawn from 0.5 to 379.5, so no side is clipped.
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
    // Calls done directly because reject does nothing in this class. Every way out of a connection
    // attempt has to reach this while the dialog exists, or the modal dialog stays over the menu.
    void finish() { QDialog::done(QDialog::Accepted); }
    // QDialog sends both Escape and a window close request through reject, so the empty body stops
    // both.
    void reject() override {}
};

std::string utf8(const QString &s) { return s.toStdString(); }

// Turns the account's ids into the set form that NetGame takes; an id listed twice ends up in it
// once.
std::set<std::string> allyIds(const Account &account)
{
    std::set<std::string> ids;
    for (const QString &id : account.alwaysAllyIds())
        ids.insert(id.toStdString());
    return ids;
}

} // namespace

// Uses the same rule as the guest card, so a guest is known online by the name the card shows.
QString MainMenu::onlineName() const { return guestCardName(m_menuName, m_guestName); }

// Only the difficulty, the map size and the bot count follow the menu. The mode and the other
// rules start from fixed values, whatever the solo panel is set to.
HexSettings MainMenu::newRoomSettings() const
{
    HexSettings s;
    s.mode = GameMode::conquest;
    // The two enums are matched by name rather than by number; a name with no counterpart becomes
    // novice.
    s.botSkill = hexBotSkillByName(name(m_difficulty)).value_or(HexBotSkill::novice);
    // The clamp keeps the index between 0 and 3, so a stored size of 5 picks entry 3 and -1 picks
    // entry 0.
    s.mapSize = kHexMapSizes[static_cast<std::size_t>(std::clamp(m_mapSize, 0, 3))];
    s.bots = m_botCount;
    s.maxPlayers = 8;
    s.lavaRate = 1.0;
    s.hillHoldSeconds = 60;
    s.hillGraceSeconds = 15;
    s.nomadTailLength = 10;
    s.nomadKillTarget = 10;
    return s;
}

// Opens the multiplayer screen and stays suspended until it closes, then clears up the browser and
// ends the session. The screen's actions start coroutines of their own, which may still be running
// when this one finishes.
QCoro::Task<> MainMenu::_showOnlineScreen()
{
    if (!m_routes.online)
        co_return;
    QPointer<MainMenu> self(this);
    // This copy of the shared flag can be read after the wait without touching the menu, which may
    // be in destruction by then. The callbacks use the QPointer instead.
    const std::shared_ptr<const bool> alive = m_alive;
    const QString url = resolveServerUrl();
    const QString name = onlineName();
    // This coroutine owns the browser, and both paths after the wait delete it. The address and
    // name are fixed here, so all attempts made from this screen use the same ones.
    auto *browse = new BrowseClient(name, utf8(m_account->token()), url);
    // Not awaited, so the page can appear while the browser is still connecting.
    QCoro::connect(browse->open(), browse, [] {});

    MultiplayerScreen::Params params;
    params.playerName = name;
    params.signedIn = m_account->signedIn();
    params.browse = browse;
    params.leagueBlurb = QString::fromUtf8(kLeagueBlurb);
    // _connectOnline builds its module name from m_mode and m_difficulty, so both must be set
    // before it is called.
    params.onPlay = [self, url, name](GameMode mode, HexBotSkill league) {
        if (!self)
            return;
        // For this match only: the solo preferences are not written.
        self->m_mode = mode;
        self->m_difficulty = difficultyByName(QString::fromLatin1(tessalor::name(league))).value_or(BotDifficulty::novice);
        QCoro::connect(self->_connectOnline(url, name), self.data(), [] {});
    };
    params.onCreateRoom = [self, url, name] {
        if (self)
            QCoro::connect(self->_openLobby(url, name), self.data(), [] {});
    };
    // An open room is entered straight as a match, through _connectOnline; onJoinRoom below goes
    // through _openLobby and its lobby screen instead.
    params.onJoinOpen = [self, url, name](const std::string &room) {
        if (self)
            QCoro::connect(self->_connectOnline(url, name, QString::fromStdString(room)), self.data(), [] {});
    };
    params.onJoinRoom = [self, url, name](const std::string &room) {
        if (self)
            QCoro::connect(self->_openLobby(url, name, QString::fromStdString(room)), self.data(), [] {});
    };

    QWidget *page = m_routes.online(std::move(params));
    // Not the page's: its deletion may come first. The menu's: the wait ends when the menu goes.
    auto *watch = new PageClosed(m_visits);
    // The wait is set up before the page is pushed, so a page that closes at once cannot fire the
    // signal with nobody listening.
    auto closed = untilSignal(watch, &PageClosed::fired);
    _push(page, [watch] { emit watch->fired(); });
    co_await closed;
    browse->dispose();
    // Nothing of the menu may be used before this test; the dispose above touches only the local
    // browser.
    if (!*alive) {
        delete browse; // the menu is going: no event loop may come round to a later deletion
        co_return;
    }
    // This code may be running inside the watch's own signal, so the watch must not be deleted on
    // the spot.
    watch->deleteLater();
    // Ends the session for attempts still under way. One that started under session 2 finds 3 when
    // its wait is over, and drops its result instead of opening a match or an error over the menu.
    ++m_onlineSession;
    browse->deleteLater();
}

// Connects to a league match, or to an open room when openRoomId is given, behind the connecting
// dialog. The parameters are taken by value because the coroutine outlives the call, and
// references could dangle across the wait.
QCoro::Task<> MainMenu::_connectOnline(QString url, QString name, std::optional<QString> openRoomId)
{
    QPointer<MainMenu> self(this);
    Json params = {{"name", utf8(name)}, {"boost_inventory", m_boostInventory}};
    if (m_account->signedIn() && m_account->profile())
        params["account"] = utf8(m_account->profile()->id);
    if (openRoomId)
        params["open_room"] = utf8(*openRoomId);
    // The token goes along only if the address is still the one in use; if the server was changed
    // since the screen opened, an empty token is sent.
    const std::string token = url == resolveServerUrl() ? utf8(m_account->token()) : std::string();
    const std::string module = "tessalor." + std::string(tessalor::name(m_mode)) + "." +
                               std::string(tessalor::name(m_difficulty));
    auto game = std::make_unique<NetGame>(std::move(params), module, token, url);
    game->alwaysAllyIds = allyIds(*m_account);
    const int session = m_onlineSession;

    auto *dialog = new ConnectingDialog(this);
    QPointer<ConnectingDialog> shown(dialog);
    openInWindow(dialog, this);

    const bool connected = co_await game->connect();

    // The menu may have been destroyed or the multiplayer screen closed during the wait. In the
    // second case the dialog still has to be finished, as the player cannot close it.
    if (!self || self->m_onlineSession != session) {
        game->dispose();
        if (self && shown)
            shown->finish();
        co_return;
    }
    if (shown)
        shown->finish();
    if (connected) {
        // The difficulty's name doubles as the league handed to the match screen.
        const QString league = QString::fromLatin1(tessalor::name(m_difficulty));
        // The match screen takes ownership of the game, so game is empty after the move and must
        // not be used again on this path.
        if (m_routes.netGame)
            _push(m_routes.netGame(std::move(game), *m_account, league, m_directionPad));
        else
            game->dispose();
        co_return;
    }
    // Both texts are copied out before the game is disposed of.
    const QString error = game->error().value_or(QStringLiteral("Could not connect."));
    const QString title = game->errorTitle().value_or(QStringLiteral("Connection failed"));
    game->dispose();
    _showConnectError(error, title);
}

// Opens the dialog and returns without waiting for an answer, so callers must have finished their
// own clean-up or not depend on the reply.
void MainMenu::_showConnectError(const QString &message, const QString &title)
{
    auto *dialog = new OnlineDialog(this);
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
    openInWindow(dialog, this);
    ok->setFocus();
}

// Creates a room, or joins joinId when there is one, shows its lobby and waits for that page to
// close. The client lives for the whole visit, also while a match started from the room is being
// played, so that _enterLobbyMatch can use it to come back.
QCoro::Task<> MainMenu::_openLobby(QString url, QString name, std::optional<QString> joinId)
{
    QPointer<MainMenu> self(this);
    const std::shared_ptr<const bool> alive = m_alive;
    const int session = m_onlineSession;
    const std::string token = url == resolveServerUrl() ? utf8(m_account->token()) : std::string();
    Json extra = {{"boost_inventory", m_boostInventory}};
    if (m_account->profile())
        extra["account"] = utf8(m_account->profile()->id);
    // The menu's: when the menu goes, the client goes with it and its wait ends.
    auto *client = new LobbyClient(name, std::move(extra), token, url, LobbyClientOptions{}, m_visits);
    // The client can be deleted along with its parent during a wait; this pointer then turns null,
    // while the raw one would dangle.
    QPointer<LobbyClient> guard(client);
    const HexSettings settings = newRoomSettings();

    // A new room is named after the player: "Ana" opens "Ana's room".
    const bool entered = joinId ? co_await client->join(*joinId)
                                : co_await client->create(settings, name + QStringLiteral("'s room"));
    if (!*alive || !guard)
        co_return; // the menu is going, and the client with it
    // The error is copied before the client goes, and shown only if the multiplayer screen it came
    // from is still the current one.
    if (!entered) {
        const std::optional<QString> error = client->error();
        const QString title = client->errorTitle();
        client->dispose();
        client->deleteLater();
        if (m_onlineSession == session)
            _showConnectError(error.value_or(QStringLiteral("Could not reach the server.")), title);
        co_return;
    }
    if (!m_routes.lobby) {
        client->dispose();
        client->deleteLater();
        co_return;
    }

    // The callback holds the guarded pointer, as it may run when the client no longer exists.
    QWidget *page = m_routes.lobby(*client, [self, guard, url] {
        if (self)
            QCoro::connect(self->_enterLobbyMatch(guard, url), self.data(), [] {});
    });
    // Not the page's: its deletion may come first. The menu's: the wait ends when the menu goes.
    auto *watch = new PageClosed(m_visits);
    auto closed = untilSignal(watch, &PageClosed::fired);
    _push(page, [watch] { emit watch->fired(); });
    co_await closed;
    if (!*alive || !guard)
        co_return; // the menu is going, and the client with it
    watch->deleteLater();

    // Read before dispose. A player who simply leaves sees no message; one whose client reports
    // the room as gone gets the client's error and title, or the "Left room" wording if there is
    // no error.
    const bool gone = client->gone();
    const std::optional<QString> error = client->error();
    const QString title = client->errorTitle();
    client->dispose();
    client->deleteLater();
    if (m_onlineSession == session && gone)
        _showConnectError(error.value_or(QStringLiteral("You are no longer in that room.")),
                                error ? title : QStringLiteral("Left room"));
}

// Moves the room's connection into a game, shows the match, and asks to join the room again once
// the match page closes.
QCoro::Task<> MainMenu::_enterLobbyMatch(QPointer<LobbyClient> client, QString url)
{
    QPointer<MainMenu> self(this);
    const std::shared_ptr<const bool> alive = m_alive;
    const int session = m_onlineSession;
    if (!client)
        co_return;
    // Ownership passes from the client to the options and then to the game. With no transport to
    // hand over, the start is dropped without a message.
    std::unique_ptr<Transport> transport = client->takeTransport();
    if (!transport)
        co_return;
    // The room's connection goes on as the match's: no second greeting, no module of its own.
    NetGameOptions options;
    options.adopted = std::move(transport);
    auto game = std::make_unique<NetGame>(Json::object(), std::string(), std::string(), url, std::move(options));
    game->alwaysAllyIds = allyIds(*m_account);

    const bool connected = co_await game->connect();

    if (!self || !*alive) {
        game->dispose();
        co_return;
    }
    // If the session has changed or there is no match screen, even a connected game falls through
    // to the dispose at the end; the test on connected there keeps an error from being shown for
    // it.
    if (connected && m_onlineSession == session && m_routes.netGame) {
        // Room matches are not recorded: no league.
        QWidget *page = m_routes.netGame(std::move(game), *m_account, std::nullopt, m_directionPad);
        auto *watch = new PageClosed(m_visits); // not the page's: its deletion may come first
        auto closed = untilSignal(watch, &PageClosed::fired);
        _push(page, [watch] { emit watch->fired(); });
        co_await closed;
        if (!*alive)
            co_return; // the menu is going
        watch->deleteLater();
        // The client gave its connection away, so it has to join again by id. If the lobby was
        // cleared up meanwhile or no room id is left, nothing is done.
        if (client && client->roomId())
            QCoro::connect(client->join(QString::fromStdString(*client->roomId())), client.data(), [](bool) {});
        co_return;
    }
    const std::optional<QString> error = game->error();
    const std::optional<QString> title = game->errorTitle();
    game->dispose();
    if (!connected && m_onlineSession == session)
        _showConnectError(error.value_or(QStringLiteral("Could not start the match.")),
                          title.value_or(QStringLiteral("Couldn't start")));
}

} // namespace tessalor

#include "main_menu_online.moc"
