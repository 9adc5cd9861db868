/*
 * Builds the page for online play: a League tab with a fixed set of pools and the games announced
 * on the local network, and a Rooms tab with the listed rooms. Each kind of entry is first turned
 * into a GameListing, and one row builder makes it a clickable row, so tapping ends in a callback
 * the owner supplied in Params. The constructor creates the widgets once; afterwards the rebuild
 * methods replace the room and network rows and update the pool counts in place. A change in the
 * room browser queues one rebuild through the event loop, and the browser can be swapped for a new
 * one while the page is open. The same rebuild shows or hides the banner about an unreachable
 * server, while the hosting panel refreshes on its own timer.
 */
#include "app/rooms/multiplayer_screen.h"

#include "app/hud/app_theme.h"
#include "app/hud/plain_text.h"
#include "app/hud/screen_parts.h"
#include "app/shell/menu_widgets.h"

#include <QClipboard>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPushButton>
#include <QTimer>
#include <QLabel>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTabBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace tessalor {

namespace {

constexpr char16_t kVerified = 0xef76;   // verified_user
constexpr char16_t kArrow = 0xe5e1;      // arrow_forward_ios
constexpr QRgb kBadge = 0xFFFFD54F;
// QRgb keeps alpha in the top byte, so the leading FF means opaque. Colours like this go through
// QColor::fromRgba, because building a QColor straight from a QRgb ignores the alpha.
constexpr QRgb kKnockText = 0xFFFF8A80;
// Both tabs pass the same width to their scrolling column, so the lists keep their shape when the
// player switches tabs.
constexpr int kListWidth = 760;
constexpr char16_t kCloudOff = 0xe2c1;   // cloud_off
constexpr char16_t kHost = 0xe30a;       // computer
constexpr char16_t kLink = 0xe157;       // link
constexpr char16_t kCopy = 0xe14d;       // content_copy

// Gives the small outlined buttons of the page one look. The name becomes the object name, the
// parent owns the button, and the caller still has to connect the click and decide whether the
// button shows.
QToolButton *textAction(const QString &text, char16_t icon, const QString &name, QWidget *parent)
{
    auto *b = new QToolButton(parent);
    b->setObjectName(name);
    b->setText(text);
    b->setIcon(glyphIcon(icon, QColor::fromRgba(theme::kText)));
    b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    b->setCursor(Qt::PointingHandCursor);
    b->setStyleSheet(QStringLiteral(
        "QToolButton { color: #ECEFF1; font-size: 13px; font-weight: 600; padding: 5px 10px;"
        " border: 1px solid #3A3F4B; border-radius: 8px; background: #1A1D24; }"
        "QToolButton:hover { background: #252A33; }"
        "QToolButton:focus { border: 1px solid #ECEFF1; }"));
    return b;
}

// A string_view need not end in a zero byte, so its length is passed along instead of letting Qt
// search for the end. The bytes are read as UTF-8.
QString qs(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

} // namespace

// The order here is the order of the rows on the League tab, and the pool counts are matched to
// rows by position, so both loops over this table must see the same sequence. The id is also the
// last part of a pool's key, so changing it changes which pool is counted. The array is static, so
// references to it stay valid.
const std::array<OnlineLeague, 3> &onlineLeagues()
{
    static const std::array<OnlineLeague, 3> all{{
        {HexBotSkill::elite, "elite", "Elite", menu::glyph::flame},
        {HexBotSkill::seasoned, "seasoned", "Seasoned", menu::glyph::medal},
        {HexBotSkill::novice, "novice", "Novice", menu::glyph::smile},
    }};
    return all;
}

// The modes inside each league, in row order. With five modes a pool's position is league times 5
// plus mode: Seasoned is league 1 and kingOfHill is mode 3, so that pool is row 8, counting from
// 0.
const std::array<GameMode, 5> &leagueModes()
{
    static const std::array<GameMode, 5> modes{GameMode::conquest, GameMode::captureFlag, GameMode::floorIsLava,
                                               GameMode::kingOfHill, GameMode::nomad};
    return modes;
}

// Joins mode, map size, bot count and bot skill into one line with dots between them. The bot
// count is always followed by "bots", so 4 gives "4 bots" in the third place.
QString roomDetails(const HexSettings &s)
{
    return qs(name(s.mode)) + QStringLiteral(" · ") + qs(label(s.mapSize)) + QStringLiteral(" · ") +
           QString::number(s.bots) + QStringLiteral(" bots · ") + qs(name(s.botSkill));
}

// Turns one open room into the data for a row. The callbacks come by value and are moved into the
// tap handler, and nothing in the result refers back to the room or the invitation map, so the row
// stays valid after the browser replaces its list.
GameListing roomListing(const OpenRoom &r, const std::map<std::string, std::string> &invites,
                        std::function<void(const std::string &)> clearInvite,
                        std::function<void(const std::string &)> onJoinOpen,
                        std::function<void(const std::string &)> onJoinRoom)
{
    GameListing l;
    const QString details = roomDetails(r.settings);
    // A room without a name still needs something to read and click on.
    l.title = r.name.empty() ? QStringLiteral("Open game") : QString::fromStdString(r.name);
    const auto invite = invites.find(r.room);
    // An invitation outranks a friend's presence, as the line has room for one lead-in. With both,
    // the player reads who invited them, and the friend shows only through the icon.
    if (invite != invites.end())
        l.subtitle = QString::fromStdString(invite->second) + QStringLiteral(" invited you · ") + details;
    else if (r.friendName)
        l.subtitle = QString::fromStdString(*r.friendName) + QStringLiteral(" is here · ") + details;
    else
        l.subtitle = details;
    // One badge at most: an invitation to an admin's room shows "Invited", not "Admin".
    if (invite != invites.end())
        l.badge = QStringLiteral("Invited");
    else if (r.byAdmin)
        l.badge = QStringLiteral("Admin");
    // Membership wins over a friend's presence, and that wins over the lock. A locked room with a
    // friend inside therefore shows the group icon, and its lock is visible only through the knock
    // label.
    if (r.member)
        l.icon = roomIcon::door;
    else if (!r.friendName)
        l.icon = r.locked ? roomIcon::padlock : roomIcon::globe;
    else
        l.icon = roomIcon::group;
    l.players = r.players;
    l.capacity = r.capacity;
    // Members go straight in even when the room is locked, so they see the arrow and not the knock
    // label.
    l.knock = r.locked && !r.member;
    // Everything the tap needs is copied now, since the room is only a reference into the
    // browser's list. Whether there is space is also decided here: 3 of 4 players is roomy, 4 of 4
    // is not, and the answer holds until the row is rebuilt.
    l.onTap = [room = r.room, live = r.live, roomy = r.players < r.capacity, member = r.member,
               clearInvite = std::move(clearInvite), onJoinOpen = std::move(onJoinOpen),
               onJoinRoom = std::move(onJoinRoom)] {
        // The invitation is used up by the tap, whichever way the tap goes on. This may make the
        // browser report a change while the row is still handling its click, so the handler relies
        // on its own copies from here on.
        if (clearInvite)
            clearInvite(room);
        // A room that is not live takes the onJoinRoom path without looking at the player count. A
        // live one takes onJoinOpen, and when it is full only its members get through.
        if (!live) {
            if (onJoinRoom)
                onJoinRoom(room);
        } else if (roomy || member) {
            if (onJoinOpen)
                onJoinOpen(room);
        }
    };
    return l;
}

// --- MultiplayerScreen -------------------------------------------------------------------------

MultiplayerScreen::MultiplayerScreen(Params params, QWidget *parent)
    : QWidget(parent)
    , m_params(std::move(params))
    , m_browse(m_params.browse)
{
    // The browser pointer is read from m_params after the argument was moved into it, so the class
    // must declare m_params before m_browse: members are initialised in declaration order, not in
    // the order of the list.
    setObjectName(QStringLiteral("multiplayerScreen"));
    setAutoFillBackground(true);
    setMinimumSize(360, 360);
    // The page's sheet also styles labels made later, by object name: #knockLabel and #badgeLabel
    // are set in _row, and renaming them there would drop their look without any error.
    setStyleSheet(pageStyle() + QStringLiteral(
                                    "QTabBar { background: #1A1D24; }"
                                    "QTabBar::tab { color: #9AA0AA; background: transparent; padding: 10px 18px;"
                                    " border: none; border-bottom: 3px solid transparent; font-size: 14px;"
                                    " font-weight: 600; }"
                                    "QTabBar::tab:hover { color: #ECEFF1; }"
                                    "QTabBar::tab:selected { color: #FFFFFF; border-bottom: 3px solid #FF5252; }"
                                    "#knockLabel { color: #FF8A80; background: rgba(255,82,82,0.14);"
                                    " border: 1px solid #FF5252; border-radius: 8px; padding: 2px 8px;"
                                    " font-size: 12px; font-weight: 700; }"
                                    "#badgeLabel { color: #1A1D24; background: #FFD54F; border-radius: 8px;"
                                    " padding: 1px 7px; font-size: 11px; font-weight: 700; }"));
    auto *page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);

    auto *bar = new AppBar(QStringLiteral("Play online"), this);
    connect(bar, &AppBar::backClicked, this, &MultiplayerScreen::closed);
    auto *newRoom = new QToolButton(bar);
    newRoom->setObjectName(QStringLiteral("newRoomButton"));
    newRoom->setText(QStringLiteral("New room"));
    newRoom->setIcon(glyphIcon(theme::icon::add, QColor::fromRgba(theme::kText)));
    newRoom->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    newRoom->setCursor(Qt::PointingHandCursor);
    newRoom->setToolTip(QStringLiteral("Open a room of your own and invite people"));
    newRoom->setStyleSheet(QStringLiteral(
        "QToolButton { color: #ECEFF1; font-size: 14px; font-weight: 600; padding: 6px 12px;"
        " border: 1px solid #FF5252; border-radius: 8px; background: rgba(255,82,82,0.10); }"
        "QToolButton:hover { background: rgba(255,82,82,0.22); }"
        "QToolButton:focus { border: 2px solid #FF8A80; }"));
    // The callbacks in Params are optional, and calling an empty std::function throws, so the
    // handlers test theirs at the moment of the click.
    connect(newRoom, &QToolButton::clicked, this, [this] {
        if (m_params.onCreateRoom)
            m_params.onCreateRoom();
    });
    // The cast is unchecked and holds only while AppBar lays its children out in a QHBoxLayout.
    // The button goes after whatever the bar already contains.
    static_cast<QHBoxLayout *>(bar->layout())->addWidget(newRoom);
    page->addWidget(bar);

    m_tabs = new QTabBar(this);
    m_tabs->setObjectName(QStringLiteral("onlineTabs"));
    m_tabs->setExpanding(false);
    m_tabs->setDrawBase(false);
    m_tabs->setIconSize(QSize(18, 18));
    m_tabs->setCursor(Qt::PointingHandCursor);
    const QColor tabIcon(0xEC, 0xEF, 0xF1);
    // Tab positions double as page positions: League is 0 and Rooms is 1, and the pages below must
    // be added in the same order.
    m_tabs->addTab(glyphIcon(menu::glyph::trophy, tabIcon), QStringLiteral("League"));
    m_tabs->addTab(glyphIcon(roomIcon::group, tabIcon), QStringLiteral("Rooms"));
    auto *tabRow = new QWidget(this);
    tabRow->setObjectName(QStringLiteral("tabRow"));
    tabRow->setAttribute(Qt::WA_StyledBackground);
    tabRow->setStyleSheet(QStringLiteral("#tabRow { background: #1A1D24; border-bottom: 1px solid #2A2E38; }"));
    auto *tabLayout = new QHBoxLayout(tabRow);
    tabLayout->setContentsMargins(8, 0, 8, 0);
    tabLayout->addWidget(m_tabs);
    tabLayout->addStretch();
    page->addWidget(tabRow);

    // Who is playing.
    auto *who = new QWidget(this);
    auto *whoRow = new QHBoxLayout(who);
    whoRow->setContentsMargins(16, 8, 16, 4);
    whoRow->setSpacing(6);
    QString whoText = QStringLiteral("Playing as ") + m_params.playerName;
    if (m_params.signedIn) {
        whoRow->addWidget(iconLabel(kVerified, 18, QColor::fromRgba(menu::kSalmon), who));
    } else {
        whoRow->addWidget(iconLabel(menu::glyph::personOutline, 18, QColor::fromRgba(theme::kTextDim), who));
        whoText += QStringLiteral(" · guest");
    }
    auto *whoLabel = new ElidedLabel(whoText, who);
    whoLabel->setObjectName(QStringLiteral("playingAs"));
    whoLabel->setColor(QColor::fromRgba(theme::kTextDim));
    whoRow->addWidget(whoLabel, 1);
    auto *host = textAction(QStringLiteral("Host a game"), kHost, QStringLiteral("hostButton"), who);
    host->setToolTip(QStringLiteral("Run a game server in Tessalor for friends to join"));
    connect(host, &QToolButton::clicked, this, [this] {
        if (m_params.onHost)
            m_params.onHost();
    });
    // Hosting is offered only when the owner can start it and no game is hosted already; in that
    // case the hosting panel takes its place.
    host->setVisible(bool(m_params.onHost) && !m_params.hosting);
    whoRow->addWidget(host);
    auto *join = textAction(QStringLiteral("Join by address"), kLink, QStringLiteral("joinAddressButton"), who);
    join->setToolTip(QStringLiteral("Play on a server you know the address of"));
    connect(join, &QToolButton::clicked, this, [this] {
        if (m_params.onJoinAddress)
            m_params.onJoinAddress();
    });
    join->setVisible(bool(m_params.onJoinAddress));
    whoRow->addWidget(join);
    page->addWidget(who);
    // The panel is built only for a game that is already hosted when the screen is constructed,
    // and _buildHosting depends on this check because it dereferences the hosting data at once.
    if (m_params.hosting)
        page->addWidget(_buildHosting());
    m_banner = _buildBanner();
    // Inserting at the tab row's own index pushes that row down, so the banner lands between the
    // app bar and the tabs. It starts hidden, and _rebuildRooms decides when it shows.
    page->insertWidget(page->indexOf(tabRow), m_banner);

    m_pages = new QStackedWidget(this);
    page->addWidget(m_pages, 1);
    // Tab changes drive the stack directly, so showTab needs to touch only the tab bar.
    connect(m_tabs, &QTabBar::currentChanged, m_pages, &QStackedWidget::setCurrentIndex);

    // League tab.
    auto *leagueHost = new QWidget(m_pages);
    leagueHost->setObjectName(QStringLiteral("leagueTab"));
    QScrollArea *leagueScroll = nullptr;
    // The helper returns the column to fill and hands back the scroll area through the last
    // argument. That area still has to be put into the tab's own layout, which happens just below.
    QVBoxLayout *leagueList = scrollingColumn(leagueHost, kListWidth, &leagueScroll);
    auto *leagueFill = new QVBoxLayout(leagueHost);
    leagueFill->setContentsMargins(0, 0, 0, 0);
    leagueFill->addWidget(leagueScroll);
    auto *note = plainLabel(QStringLiteral("Every pool plays the same rules. That is what makes the ladder mean anything."),
                            QStringLiteral("color: #9AA0AA; font-size: 13px;"), leagueHost);
    note->setObjectName(QStringLiteral("leagueNote"));
    leagueList->addWidget(note);
    // Games on this network first: they are why a player with friends around opens this tab.
    auto *lanBox = new QWidget(leagueHost);
    lanBox->setObjectName(QStringLiteral("lanSection"));
    auto *lanColumn = new QVBoxLayout(lanBox);
    lanColumn->setContentsMargins(0, 0, 0, 6);
    lanColumn->setSpacing(8);
    auto *lanHead = new QHBoxLayout;
    lanHead->addWidget(plainLabel(QStringLiteral("On this network"),
                                  QStringLiteral("color: #ECEFF1; font-size: 15px; font-weight: 700;"), lanBox));
    lanHead->addStretch();
    auto *search = textAction(QStringLiteral("Look on this network"), theme::icon::refresh,
                              QStringLiteral("lanSearchButton"), lanBox);
    search->setToolTip(QStringLiteral("Listen for games that computers on your local network announce"));
    // One press widens the search for as long as this screen lives: lanWide is set, the button
    // goes away, and the rebuild swaps the empty text that suggests looking on the network for the
    // one that says nothing was announced there.
    connect(search, &QToolButton::clicked, this, [this] {
        if (!m_params.onSearchNetwork)
            return;
        m_params.onSearchNetwork();
        m_params.lanWide = true;
        m_lanSearch->hide();
        _rebuildLan();
    });
    search->setVisible(bool(m_params.onSearchNetwork) && !m_params.lanWide);
    m_lanSearch = search;
    lanHead->addWidget(search);
    lanColumn->addLayout(lanHead);
    auto *lanRows = new QWidget(lanBox);
    m_lanList = new QVBoxLayout(lanRows);
    m_lanList->setContentsMargins(0, 0, 0, 0);
    m_lanList->setSpacing(8);
    lanColumn->addWidget(lanRows);
    lanBox->setVisible(m_params.lan != nullptr);
    // The note was added earlier, so position 0 is what puts the network games above it.
    leagueList->insertWidget(0, lanBox);
    m_lan = m_params.lan;
    if (m_lan)
        connect(m_lan, &LanBrowser::changed, this, &MultiplayerScreen::_rebuildLan);

    m_leaguePools = new QWidget(leagueHost);
    m_leaguePools->setObjectName(QStringLiteral("leaguePools"));
    auto *pools = new QVBoxLayout(m_leaguePools);
    pools->setContentsMargins(0, 0, 0, 0);
    pools->setSpacing(leagueList->spacing());
    leagueList->addWidget(m_leaguePools);
    // Three leagues by five modes give 15 rows, built league by league. _rebuildRooms walks the
    // same two loops to fill the counts, so skipping or reordering a pool in one place would put
    // numbers on the wrong rows.
    for (const OnlineLeague &league : onlineLeagues()) {
        for (GameMode mode : leagueModes()) {
            GameListing l;
            l.title = qs(displayName(mode)) + QStringLiteral(" · ") + QString::fromLatin1(league.label);
            l.subtitle = m_params.leagueBlurb;
            l.icon = league.icon;
            // Mode and skill are captured by value because the loop variables are gone by the time
            // of a tap, while the callback is looked up in m_params at that moment.
            l.onTap = [this, mode, skill = league.skill] {
                if (m_params.onPlay)
                    m_params.onPlay(mode, skill);
            };
            QWidget *row = _row(l, m_leaguePools);
            row->setObjectName(QStringLiteral("leagueRow"));
            // The same key that _rebuildRooms asks the browser about: "tessalor.", the mode's
            // name, a dot and the league's id, such as "elite" at the end.
            row->setProperty("module", QStringLiteral("tessalor.") + qs(name(mode)) + QLatin1Char('.') +
                                           QString::fromLatin1(league.id));
            // The pool's players now: shown when somebody is in it (the row has no capacity).
            auto *count = new QLabel(row);
            count->setObjectName(QStringLiteral("poolCount"));
            count->setStyleSheet(QStringLiteral("color: #9AA0AA; font-size: 12px;"));
            // _row puts the arrow last for a listing without a knock, so inserting at count minus
            // one places the number just before it.
            static_cast<QHBoxLayout *>(row->layout())->insertWidget(row->layout()->count() - 1, count);
            m_leagueCounts.push_back(count);
            pools->addWidget(row);
        }
    }
    leagueList->addStretch();
    m_pages->addWidget(leagueHost);

    // Rooms tab.
    auto *roomsHost = new QWidget(m_pages);
    roomsHost->setObjectName(QStringLiteral("roomsTab"));
    QScrollArea *roomsScroll = nullptr;
    QVBoxLayout *roomsColumn = scrollingColumn(roomsHost, kListWidth, &roomsScroll);
    auto *roomsFill = new QVBoxLayout(roomsHost);
    roomsFill->setContentsMargins(0, 0, 0, 0);
    roomsFill->addWidget(roomsScroll);
    auto *roomsNote = plainLabel(QStringLiteral("Rooms people are playing in. Your own are always here; a locked one "
                                                "you can ask to join; an open one you simply enter."),
                                 QStringLiteral("color: #9AA0AA; font-size: 13px;"), roomsHost);
    roomsNote->setObjectName(QStringLiteral("roomsNote"));
    roomsColumn->addWidget(roomsNote);
    auto *roomList = new QWidget(roomsHost);
    m_roomList = new QVBoxLayout(roomList);
    m_roomList->setContentsMargins(0, 0, 0, 0);
    m_roomList->setSpacing(8);
    roomsColumn->addWidget(roomList);
    roomsColumn->addStretch();
    m_pages->addWidget(roomsHost);

    // These come last because they fill widgets created above. The browser is subscribed to and
    // asked for fresh data first, then both lists are drawn from what is known now, so the page is
    // not blank while the answer is on its way.
    _follow();
    _rebuildRooms();
    _rebuildLan();
}

// Replaces the whole network list with the games known now. Without a LanBrowser the list counts
// as empty, and exactly one line of text then stands in for the rows.
void MultiplayerScreen::_rebuildLan()
{
    if (!m_lanList)
        return;
    clearLayout(m_lanList);
    QWidget *host = m_lanList->parentWidget();
    const std::vector<LanGame> games = m_lan ? m_lan->games() : std::vector<LanGame>{};
    if (games.empty()) {
        // The wording depends on how far the search reached: before the network search it speaks
        // of this computer only and points to the button, afterwards of the network.
        auto *empty = plainLabel(m_params.lanWide ? QStringLiteral("No games announced on this network yet.")
                                                  : QStringLiteral("No games on this computer. Look on the network "
                                                                   "to find games your friends host."),
                                 QStringLiteral("color: #9AA0AA; font-size: 13px;"), host);
        empty->setObjectName(QStringLiteral("lanEmpty"));
        m_lanList->addWidget(empty);
        return;
    }
    for (const LanGame &game : games) {
        GameListing l;
        l.title = game.announcement.name;
        // Mode, player count and address, with the singular handled apart: 1 gives "1 player",
        // while 0 and 3 give "0 players" and "3 players".
        l.subtitle = game.announcement.mode + QStringLiteral(" · ") +
                     (game.announcement.players == 1 ? QStringLiteral("1 player")
                                                     : QString::number(game.announcement.players) + QStringLiteral(" players")) +
                     QStringLiteral(" · ") + game.hostAndPort();
        l.icon = kHost;
        // The games live in a local vector that ends with this method, so the tap keeps its own
        // copy of the address.
        l.onTap = [this, url = game.url()] {
            if (m_params.onJoinServer)
                m_params.onJoinServer(url);
        };
        QWidget *row = _row(l, host);
        row->setObjectName(QStringLiteral("lanRow"));
        row->setProperty("url", game.url());
        m_lanList->addWidget(row);
    }
}

// Subscribes to the current browser and asks it for a listing. It does not drop an earlier
// subscription, so a caller replacing the browser must disconnect the old one first, as setBrowse
// does. Without a browser it does nothing.
void MultiplayerScreen::_follow()
{
    if (!m_browse)
        return;
    // A tap may change the browser (clearing an invitation) while its row is still handling the
    // click, so the rows are rebuilt from the event loop, once per burst of changes.
    connect(m_browse, &BrowseClient::changed, this, [this] {
        // Three changes in a row queue a single rebuild, which reads the latest state when it
        // runs.
        if (m_rebuildQueued)
            return;
        m_rebuildQueued = true;
        QMetaObject::invokeMethod(this, [this] {
            // The flag is cleared before rebuilding, so a change reported during the rebuild
            // queues another pass and is not lost.
            m_rebuildQueued = false;
            _rebuildRooms();
        }, Qt::QueuedConnection);
    });
    // Asked for only after connecting, so even an answer reported immediately is heard.
    m_browse->refresh();
}

// Swaps the source of the room list and pool counts. Every connection from the old browser to this
// screen is cut first, so only the new one can trigger rebuilds; a rebuild already queued still
// runs and simply reads the new browser. Null is accepted and leaves the page with its empty text
// and no counts.
void MultiplayerScreen::setBrowse(BrowseClient *browse)
{
    if (m_browse)
        disconnect(m_browse, nullptr, this, nullptr);
    m_browse = browse;
    m_params.browse = browse;
    _follow();
    _rebuildRooms();
}

// A browser that has not finished loading does not count as unreachable, so the banner stays away
// during the first attempt. With no browser at all the answer is also false.
bool MultiplayerScreen::unreachable() const { return m_browse && m_browse->loaded() && !m_browse->hasTransport(); }

// Builds the warning once, hidden, with the server's name fixed from Params or a general phrase
// when that is empty. Its buttons repeat hosting and joining by address because those remain
// possible without the server, and each one shows only if its callback exists.
QWidget *MultiplayerScreen::_buildBanner()
{
    auto *banner = new QFrame(this);
    banner->setObjectName(QStringLiteral("unreachableBanner"));
    banner->setStyleSheet(QStringLiteral("#unreachableBanner { background: #3A1F22; border-bottom: 1px solid #FF5252; }"));
    auto *row = new QHBoxLayout(banner);
    row->setContentsMargins(16, 10, 16, 10);
    row->setSpacing(12);
    row->addWidget(iconLabel(kCloudOff, 26, QColor::fromRgba(kKnockText), banner), 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    const QString host = m_params.serverHost.isEmpty() ? QStringLiteral("the game server") : m_params.serverHost;
    auto *title = plainLabel(QStringLiteral("Can't reach ") + host,
                             QStringLiteral("color: #FFFFFF; font-size: 15px; font-weight: 700;"), banner);
    title->setObjectName(QStringLiteral("bannerText"));
    texts->addWidget(title);
    texts->addWidget(plainLabel(QStringLiteral("The server did not answer. Try again, host a game of your own, or "
                                               "join one by its address."),
                                QStringLiteral("color: #E0C4C6; font-size: 13px;"), banner));
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    auto *retry = textAction(QStringLiteral("Retry"), theme::icon::refresh, QStringLiteral("retryButton"), banner);
    // The owner makes the new attempt and returns the browser to use from now on. A null result
    // keeps the present one, so the banner stays as it was.
    connect(retry, &QToolButton::clicked, this, [this] {
        if (m_params.onRetry)
            if (BrowseClient *fresh = m_params.onRetry())
                setBrowse(fresh);
    });
    retry->setVisible(bool(m_params.onRetry));
    buttons->addWidget(retry);
    auto *host2 = textAction(QStringLiteral("Host a game"), kHost, QStringLiteral("bannerHostButton"), banner);
    connect(host2, &QToolButton::clicked, this, [this] {
        if (m_params.onHost)
            m_params.onHost();
    });
    host2->setVisible(bool(m_params.onHost));
    buttons->addWidget(host2);
    auto *join = textAction(QStringLiteral("Join by address"), kLink, QStringLiteral("bannerJoinButton"), banner);
    connect(join, &QToolButton::clicked, this, [this] {
        if (m_params.onJoinAddress)
            m_params.onJoinAddress();
    });
    join->setVisible(bool(m_params.onJoinAddress));
    buttons->addWidget(join);
    buttons->addStretch();
    texts->addSpacing(4);
    texts->addLayout(buttons);
    row->addLayout(texts, 1);
    banner->hide();
    return banner;
}

// Builds the panel for the running game with its address and the people connected. The caller must
// make sure hosting data is present. The list of people is pulled by a timer, while the address is
// fixed when the panel is built.
QWidget *MultiplayerScreen::_buildHosting()
{
    const HostingView &hosting = *m_params.hosting;
    auto *panel = new QFrame(this);
    panel->setObjectName(QStringLiteral("hostingPanel"));
    panel->setStyleSheet(QStringLiteral("#hostingPanel { background: #1F2A22; border-bottom: 1px solid #81C784; }"));
    auto *row = new QHBoxLayout(panel);
    row->setContentsMargins(16, 10, 16, 10);
    row->setSpacing(12);
    row->addWidget(iconLabel(kHost, 26, QColor(0x81, 0xC7, 0x84), panel), 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(4);
    texts->addWidget(plainLabel(QStringLiteral("You are hosting · ") + hosting.reach,
                                QStringLiteral("color: #FFFFFF; font-size: 15px; font-weight: 700;"), panel));
    auto *addressRow = new QHBoxLayout;
    addressRow->setSpacing(8);
    addressRow->addWidget(plainLabel(QStringLiteral("Friends join with"), QStringLiteral("color: #C5CAD3; font-size: 13px;"), panel));
    auto *address = plainLabel(hosting.address, QStringLiteral("color: #FFFFFF; font-size: 15px; font-weight: 700;"
                                                               " font-family: monospace;"), panel);
    address->setObjectName(QStringLiteral("hostAddress"));
    address->setTextInteractionFlags(Qt::TextSelectableByMouse);
    addressRow->addWidget(address);
    auto *copy = textAction(QStringLiteral("Copy"), kCopy, QStringLiteral("copyAddressButton"), panel);
    // The handler holds its own copy of the address and does not depend on the hosting data later.
    connect(copy, &QToolButton::clicked, this, [text = hosting.address] {
        if (QClipboard *clipboard = QGuiApplication::clipboard())
            clipboard->setText(text);
    });
    addressRow->addWidget(copy);
    addressRow->addStretch();
    texts->addLayout(addressRow);
    m_hostPeople = plainLabel(QString(), QStringLiteral("color: #C5CAD3; font-size: 13px;"), panel);
    m_hostPeople->setObjectName(QStringLiteral("hostPeople"));
    texts->addWidget(m_hostPeople);
    texts->addWidget(plainLabel(QStringLiteral("The game stops when you leave this screen."),
                                QStringLiteral("color: #8A9A8C; font-size: 12px;"), panel));
    row->addLayout(texts, 1);
    // People are available only by asking, so the label is polled once a second. The timer is a
    // child of the screen and ends with it.
    m_hostRefresh = new QTimer(this);
    m_hostRefresh->setInterval(1000);
    connect(m_hostRefresh, &QTimer::timeout, this, &MultiplayerScreen::_refreshHosting);
    m_hostRefresh->start();
    // Filled at once, as the label would otherwise stay blank until the first tick a second later.
    _refreshHosting();
    return panel;
}

// Asks for the people now connected and writes them as one comma-separated line. It leaves the
// label alone if there is no hosting data or no way to ask.
void MultiplayerScreen::_refreshHosting()
{
    if (!m_hostPeople || !m_params.hosting || !m_params.hosting->people)
        return;
    const QStringList people = m_params.hosting->people();
    m_hostPeople->setText(people.isEmpty() ? QStringLiteral("Nobody is connected yet.")
                                           : QStringLiteral("Connected: ") + people.join(QStringLiteral(", ")));
}

// The base class would cut these connections too, but only after this class's members are
// destroyed. Disconnecting here keeps a late change from reaching a handler that uses them.
MultiplayerScreen::~MultiplayerScreen()
{
    if (m_browse)
        disconnect(m_browse, nullptr, this, nullptr);
}

// Index 0 is League and 1 is Rooms. The page follows through the tab bar's signal.
void MultiplayerScreen::showTab(int index) { m_tabs->setCurrentIndex(index); }

int MultiplayerScreen::tab() const { return m_tabs->currentIndex(); }

// Builds the row shared by pools, network games and rooms: icon, two lines of text, then the
// optional badge and player count, and last either the knock label or the arrow. The League tab
// relies on that last place when it inserts its own count.
QWidget *MultiplayerScreen::_row(const GameListing &l, QWidget *parent)
{
    auto *row = new ClickableRow(parent);
    row->setRestingColor(QColor::fromRgba(theme::kSurface));
    row->setMinimumHeight(60);
    QHBoxLayout *h = row->row();
    h->setContentsMargins(14, 8, 12, 8);
    h->setSpacing(12);
    h->addWidget(iconLabel(l.icon, 26, QColor(255, 255, 255, 170), row));
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto *title = new ElidedLabel(l.title, row);
    title->setObjectName(QStringLiteral("rowTitle"));
    QFont tf = title->font();
    tf.setBold(true);
    tf.setPixelSize(15);
    title->setFont(tf);
    title->setColor(Qt::white);
    auto *subtitle = new ElidedLabel(l.subtitle, row);
    subtitle->setObjectName(QStringLiteral("rowSubtitle"));
    QFont sf = subtitle->font();
    sf.setPixelSize(12);
    subtitle->setFont(sf);
    subtitle->setColor(QColor::fromRgba(theme::kTextDim));
    texts->addWidget(title);
    texts->addWidget(subtitle);
    // The texts take all the spare width, which keeps the badge, count and arrow at the right edge
    // and lets long titles shorten instead of pushing them out.
    h->addLayout(texts, 1);
    if (l.badge) {
        auto *badge = new QLabel(row);
        badge->setObjectName(QStringLiteral("badgeLabel"));
        setPlainText(badge, *l.badge);
        h->addWidget(badge, 0, Qt::AlignVCenter);
    }
    // A listing without a capacity shows no count. With one it reads like "3/8".
    if (l.capacity) {
        auto *count = new QLabel(row);
        count->setObjectName(QStringLiteral("roomCount"));
        count->setStyleSheet(QStringLiteral("color: #9AA0AA; font-size: 13px;"));
        setPlainText(count, QString::number(l.players) + QLatin1Char('/') + QString::number(*l.capacity));
        h->addWidget(count, 0, Qt::AlignVCenter);
    }
    if (l.knock) {
        auto *knock = new QLabel(row);
        knock->setObjectName(QStringLiteral("knockLabel"));
        setPlainText(knock, QStringLiteral("Knock"));
        h->addWidget(knock, 0, Qt::AlignVCenter);
    } else {
        h->addWidget(iconLabel(kArrow, 16, QColor::fromRgba(theme::kTextDim), row));
    }
    // The handler keeps a copy of the tap function, since the listing is usually a local of the
    // caller, and uses the row as its context so that it goes away with the row.
    connect(row, &ClickableRow::activated, row, [tap = l.onTap] {
        if (tap)
            tap();
    });
    return row;
}

// Brings everything that depends on the browser up to date: the banner, whether the pools show,
// their counts and the room rows. The pool rows are kept and only their text changes, while the
// room rows are thrown away and built again.
void MultiplayerScreen::_rebuildRooms()
{
    // Pools that cannot be played are not listed: the banner says why.
    const bool away = unreachable();
    m_banner->setVisible(away);
    m_leaguePools->setVisible(!away);
    // League counts, from the server's own listing only.
    std::size_t i = 0;
    for (const OnlineLeague &league : onlineLeagues()) {
        for (GameMode mode : leagueModes()) {
            const std::int64_t n =
                m_browse ? m_browse->playersIn("tessalor." + std::string(name(mode)) + "." + league.id) : 0;
            // A pool with nobody in it shows no text instead of a zero. The index advances for
            // every pool, whether or not it has a label, to stay in step with the order the rows
            // were built in.
            if (i < m_leagueCounts.size())
                m_leagueCounts[i]->setText(n > 0 ? QString::number(n) + QStringLiteral(" playing") : QString());
            ++i;
        }
    }

    clearLayout(m_roomList);
    QWidget *host = m_roomList->parentWidget();
    if (!m_browse || m_browse->openRooms().empty()) {
        // Having no browser counts as loaded, because nothing is on its way and "Looking…" would
        // never end.
        const bool loaded = !m_browse || m_browse->loaded();
        auto *empty = plainLabel(loaded ? QStringLiteral("No rooms right now. Make one with New room and it appears here.")
                                        : QStringLiteral("Looking…"),
                                 QStringLiteral("color: #9AA0AA; font-size: 14px; padding: 24px;"), host);
        empty->setObjectName(QStringLiteral("roomsEmpty"));
        empty->setAlignment(Qt::AlignCenter);
        m_roomList->addWidget(empty);
        return;
    }
    // The rows keep this handler and could outlast the browser. The QPointer turns null when the
    // browser is deleted, and a tap then just skips clearing the invitation.
    QPointer<BrowseClient> browse = m_browse;
    auto clear = [browse](const std::string &room) {
        if (browse)
            browse->clearInvite(room);
    };
    // Rows follow the browser's own order. The invitation handler and the callbacks are copied for
    // each room, because roomListing moves its arguments into the row it describes.
    for (const OpenRoom &r : m_browse->openRooms()) {
        GameListing l = roomListing(r, m_browse->invites(), clear, m_params.onJoinOpen, m_params.onJoinRoom);
        QWidget *row = _row(l, host);
        row->setObjectName(QStringLiteral("roomRow"));
        row->setProperty("room", QString::fromStdString(r.room));
        m_roomList->addWidget(row);
    }
}

} // namespace tessalor
