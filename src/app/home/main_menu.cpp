/*
 * Builds the start screen, keeps the player's choices as plain fields and opens the other screens.
 * The constructor creates the widgets first and then loads the saved choices into the fields, and
 * _refresh() copies the fields into the widgets, so code that changes several fields ends with one
 * _refresh(). Screens are made by the factories in Routes and shown through _push(), while online
 * play is handed to OnlineEntry, which reads the menu's fields through callbacks. The four content
 * blocks are built once and only moved between hosts when the window switches between the
 * two-column and one-column layout.
 */
#include "app/home/main_menu.h"

#include "app/hud/app_theme.h"
#include "app/hud/dialog_overlay.h"
#include "app/hud/leave_dialog.h"
#include "app/hud/hex_button.h"
#include "app/net/corvalen.h"
#include "app/net/guest_id.h"
#include "app/paint/menu_background.h"
#include "app/storage/preferences.h"
#include "app/account/auth_dialog.h"
#include "app/account/leaderboard_screen.h"
#include "app/home/replays_screen.h"
#include "app/rooms/lobby_screen.h"
#include "app/match/net_game_screen.h"
#include "app/shell/menu_widgets.h"
#include "app/shell/notice.h"
#include "app/account/settings_screen.h"
#include "app/home/splash_screen.h"

#include <QButtonGroup>
#include <QCoroTask>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QSlider>
#include <QStyle>
#include <QToolButton>
#include <QTimer>
#include <QToolTip>
#include <QVariantAnimation>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace tessalor {

using namespace menu;

// --- tables and rules -------------------------------------------------------------------------

namespace {

// A string_view need not end in a null character, so its length is passed along.
QString utf8(std::string_view v) { return QString::fromUtf8(v.data(), static_cast<qsizetype>(v.size())); }

} // namespace

QString modeLabel(GameMode mode) { return utf8(modeRow(mode).label); }
QString modeDescription(GameMode mode) { return utf8(modeRow(mode).description); }

// Compares against the text of name(), exactly and with case, so the text that name() gives is
// also what a stored preference must hold. An unknown text gives nullopt, and _loadPrefs() then
// keeps the mode it had.
std::optional<GameMode> modeByName(const QString &n)
{
    for (GameMode m : kGameModes) {
        if (QString::fromLatin1(name(m)) == n)
            return m;
    }
    return std::nullopt;
}

std::optional<BotDifficulty> difficultyByName(const QString &n)
{
    for (BotDifficulty d : kBotDifficulties) {
        if (QString::fromLatin1(name(d)) == n)
            return d;
    }
    return std::nullopt;
}

// The typed name wins, then the guest name, then a fixed word. A name of blanks counts as empty: "
// Ann " gives "Ann", and "   " falls through to guestName, which is returned as it stands, without
// trimming.
QString guestCardName(const QString &menuName, const QString &guestName)
{
    const QString trimmed = menuName.trimmed();
    if (!trimmed.isEmpty())
        return trimmed;
    if (!guestName.isEmpty())
        return guestName;
    return QStringLiteral("Player");
}

// When signed in, the account name is returned unchanged; the typed and guest names are not
// consulted, even if it is empty.
QString soloPlayerName(bool signedIn, const QString &accountName, const QString &menuName, const QString &guestName)
{
    return signedIn ? accountName : guestCardName(menuName, guestName);
}

QString MainMenu::onlineName() const { return guestCardName(m_menuName, m_guestName); }

// Mixes the menu's choices with fixed values: bot skill, map size and bot count follow the fields,
// while the mode starts as conquest whatever m_mode says.
HexSettings MainMenu::newRoomSettings() const
{
    HexSettings s;
    s.mode = GameMode::conquest;
    // The two difficulty enums are matched by their text names rather than their numbers, so their
    // order may differ. A name without a counterpart becomes novice.
    s.botSkill = hexBotSkillByName(name(m_difficulty)).value_or(HexBotSkill::novice);
    // The clamp keeps the table index within 0 to 3: a size of 5 picks entry 3 and -1 picks entry
    // 0.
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

// --- construction -----------------------------------------------------------------------------

MainMenu::Routes MainMenu::defaultRoutes()
{
    // Each route is a factory that returns a new screen, apart from signIn, which opens a dialog
    // over the given menu. An empty online, leaderboard, replays or settings route switches the
    // matching button off, so a caller can supply a smaller set.
    Routes routes;
    routes.solo = [](const GameScreenConfig &config) { return new GameScreen(config); };
    routes.leaderboard = [](Account &account, std::optional<QString> name) {
        return new LeaderboardScreen(account, std::move(name));
    };
    routes.settings = [](Account &account, bool boostInventory, bool directionPad) {
        return new SettingsScreen(account, boostInventory, directionPad);
    };
    // The account card's "Sign in": the sign-in dialog over the menu (_showAuthDialog).
    routes.signIn = [](QWidget *menu, Account &account) { showAuthDialog(menu, account); };
    routes.replays = [] { return new ReplaysScreen(); };
    routes.online = [](MultiplayerScreen::Params params) { return new MultiplayerScreen(std::move(params)); };
    routes.netGame = [](std::unique_ptr<NetGame> game, Account &account, std::optional<QString> league, bool pad) {
        return new NetGameScreen(std::move(game), &account, std::move(league), pad);
    };
    routes.lobby = [](LobbyClient &client, std::function<void()> onStart) {
        return new LobbyScreen(client, std::move(onStart));
    };
    return routes;
}

// Takes over the given account, or makes a fresh one when handed null, so m_account is set before
// anything below uses it.
MainMenu::MainMenu(QWidget *parent, Routes routes, std::unique_ptr<Account> account)
    : QWidget(parent)
    , m_routes(std::move(routes))
    , m_account(account ? std::move(account) : std::make_unique<Account>())
{
    // The callbacks read the menu's fields when they are called, so OnlineEntry sees the current
    // name and settings rather than those at construction. They hold a bare pointer to the menu,
    // which is why the destructor ends m_online first.
    OnlineEntry::Player player;
    player.name = [this] { return onlineName(); };
    player.roomSettings = [this] { return newRoomSettings(); };
    player.boostInventory = [this] { return m_boostInventory; };
    player.directionPad = [this] { return m_directionPad; };
    player.league = [this] { return std::pair(m_mode, m_difficulty); };
    player.chooseLeague = [this](GameMode mode, BotDifficulty difficulty) {
        m_mode = mode;
        m_difficulty = difficulty;
    };
    // OnlineEntry gets copies of its three routes; the menu keeps its own because _buildActions()
    // still tests m_routes.online.
    m_online = std::make_unique<OnlineEntry>(
        this, *m_account, OnlineEntry::Routes{m_routes.online, m_routes.netGame, m_routes.lobby}, std::move(player));
    setObjectName(QStringLiteral("mainMenu"));
    // The widgets must exist before the preferences are read, as _loadPrefs() ends in _refresh(),
    // which writes into them.
    _build();
    _loadPrefs();
    // Connected before restore() is started below, so that a session brought back by it is noticed
    // however early the signal comes.
    connect(m_account.get(), &Account::changed, this, &MainMenu::_onAccountChanged);
    connect(m_account.get(), &Account::sessionEnded, this, [this] {
        _onAccountChanged();
        showNotice(this, QStringLiteral("Your session has ended. Please sign in again."));
    });
    // Brings back a saved session in the background; the card follows when it changes.
    QCoro::connect(m_account->restore(), this, [] {});
}

MainMenu::~MainMenu()
{
    // The online visits first, while the menu is still whole: their waits end there.
    m_online.reset();
    // m_account is a member and is destroyed only after this body, so a signal sent while it goes
    // down would otherwise reach a menu that is already partly gone.
    disconnect(m_account.get(), nullptr, this, nullptr);
}

// Creation order is also stacking order for sibling widgets: the background comes first and lies
// at the bottom, the scroll area covers it, and the settings button comes last and stays on top.
void MainMenu::_build()
{
    m_background = new MenuBackground(this);

    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("menuScroll"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    // The scroll area, its viewport and the content are all made see-through; an opaque one among
    // them would hide the painted background.
    m_scroll->setStyleSheet(QStringLiteral("QScrollArea, #menuContent { background: transparent; }"));
    m_scroll->viewport()->setAutoFillBackground(false);
    // Created without a parent because setWidget() below hands it to the scroll area, which then
    // owns it.
    m_content = new QWidget;
    m_content->setObjectName(QStringLiteral("menuContent"));
    m_content->setAttribute(Qt::WA_TranslucentBackground);
    m_scroll->setWidget(m_content);

    setStyleSheet(QStringLiteral(
        "QLabel { background: transparent; }"
        "QToolTip { color: #ECEFF1; background: #252933; border: 1px solid #3A3F4B; }"));

    m_branding = _buildBranding();
    m_howTo = _buildHowToPlay();
    m_accountCard = qobject_cast<QFrame *>(_buildAccountCard());
    m_actions = _buildActions();

    m_settingsButton = new QToolButton(this);
    m_settingsButton->setObjectName(QStringLiteral("settingsButton"));
    m_settingsButton->setFont(theme::iconFont(26));
    m_settingsButton->setText(theme::iconText(theme::icon::settings));
    m_settingsButton->setAutoRaise(true);
    m_settingsButton->setCursor(Qt::PointingHandCursor);
    m_settingsButton->setFixedSize(44, 44);
    m_settingsButton->setStyleSheet(QStringLiteral(
        "QToolButton { color: #ECEFF1; border-radius: 22px; background: rgba(255,255,255,0.06); }"
        "QToolButton:hover { background: rgba(255,255,255,0.14); }"
        "QToolButton:disabled { color: #5A606A; }"));
    connect(m_settingsButton, &QToolButton::clicked, this, &MainMenu::_openSettings);
    // Without a route the button stays in place but is disabled, and its tooltip tells the player
    // why.
    if (m_routes.settings) {
        m_settingsButton->setToolTip(QStringLiteral("Settings"));
    } else {
        m_settingsButton->setEnabled(false);
        m_settingsButton->setToolTip(QStringLiteral("Settings are not available yet"));
    }

    m_built = true;
    // m_content has no layout yet, so this first call does build one, whatever the window size.
    _relayout();
    _refresh();
}

QWidget *MainMenu::_buildBranding()
{
    auto *w = new GlowBehind(m_content);
    w->setObjectName(QStringLiteral("branding"));
    auto *column = new QVBoxLayout(w);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    column->addWidget(new LogoView(96, w), 0, Qt::AlignHCenter);
    auto *title = text(QStringLiteral("TESSALOR"),
                       QStringLiteral("color: #FFFFFF; font-size: 48px; font-weight: 900; letter-spacing: 6px;"), w);
    title->setObjectName(QStringLiteral("brandTitle"));
    // The colour is ARGB: CC is an alpha of 204 out of 255, so the red glow is about 80 percent
    // opaque.
    w->setGlow(title, QColor::fromRgba(0xCCFF5252), 9);
    column->addWidget(title, 0, Qt::AlignHCenter);
    auto *tagline = text(QStringLiteral("arena · io"),
                         QStringLiteral("color: #B0B6C0; font-size: 16px; letter-spacing: 3px;"), w);
    tagline->setObjectName(QStringLiteral("brandTagline"));
    column->addWidget(tagline, 0, Qt::AlignHCenter);
    return w;
}

QWidget *MainMenu::_buildHowToPlay()
{
    auto *box = new MenuCard(m_content);
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(18, 14, 18, 16);
    column->setSpacing(8);
    column->addWidget(text(QStringLiteral("How to play"),
                           QStringLiteral("color: #FFFFFF; font-size: 16px; font-weight: 700;"), box));
    // Static, so the list is built on the first call only and shared by later menus.
    static const QStringList lines{
        QStringLiteral("• Drag in any direction to steer your hex."),
        QStringLiteral("• Leave your territory to draw a tail, return to your base to capture everything you enclosed."),
        QStringLiteral("• Cut another player's tail to kill them (their tail got crossed)."),
        QStringLiteral("• Crossing your own tail is safe; the map edges are walls."),
        QStringLiteral("• Grab ⚡ boosters for 15s of speed. Two kills in 3s = 7.5s boost."),
        QStringLiteral("• Elimination: rivals are eliminated when there's no room to respawn. Last one standing wins."),
        QStringLiteral("• Capture the Flag: each player has a flag 🚩 at their base. Reach an enemy flag to eliminate them."),
    };
    auto *body = text(lines.join(QLatin1Char('\n')), QStringLiteral("color: #B0B6C0; font-size: 13px;"), box);
    body->setObjectName(QStringLiteral("howToPlayText"));
    body->setWordWrap(true);
    column->addWidget(body);
    return box;
}

// Stacks the solo panel above the four main buttons. The panel sits inside m_panelClip, and
// opening or closing it changes the maximum height of that clip, not the size of the panel itself.
QWidget *MainMenu::_buildActions()
{
    auto *w = new QWidget(m_content);
    w->setObjectName(QStringLiteral("actions"));
    auto *column = new QVBoxLayout(w);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    m_panelClip = new QWidget(w);
    auto *clipLayout = new QVBoxLayout(m_panelClip);
    clipLayout->setContentsMargins(0, 0, 0, 0);
    m_panel = _buildSoloPanel();
    m_panel->setParent(m_panelClip);
    clipLayout->addWidget(m_panel, 0, Qt::AlignTop);
    // Hidden as well as flat: a box layout skips hidden widgets together with their spacing, so
    // the closed panel leaves no 12-pixel gap above the first button.
    m_panelClip->setMaximumHeight(0);
    m_panelClip->hide();
    column->addWidget(m_panelClip);
    m_panelAnimation = new QVariantAnimation(this);
    m_panelAnimation->setDuration(kPanelAnimationMs);
    m_panelAnimation->setEasingCurve(QEasingCurve::OutCubic);
    connect(m_panelAnimation, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &v) { m_panelClip->setMaximumHeight(v.toInt()); });
    // Sent when the animation runs to its end, not when stop() cuts it short, so m_soloOpen
    // matches the direction just completed. After opening, the height limit is lifted so the panel
    // can grow when its contents change; after closing, the clip is hidden.
    connect(m_panelAnimation, &QVariantAnimation::finished, this, [this] {
        if (!m_soloOpen)
            m_panelClip->hide();
        else
            m_panelClip->setMaximumHeight(QWIDGETSIZE_MAX);
    });

    auto makeButton = [w](const QString &name, const QString &label) {
        auto *b = new HexButton(label, w);
        b->setObjectName(name);
        b->setMinimumHeight(52);
        b->setCursor(Qt::PointingHandCursor);
        b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        QFont f = b->font();
        f.setBold(true);
        f.setPixelSize(16);
        f.setLetterSpacing(QFont::AbsoluteSpacing, 1.5);
        b->setFont(f);
        return b;
    };

    m_soloButton = makeButton(QStringLiteral("soloButton"), QStringLiteral("SINGLE PLAYER"));
    m_soloButton->setFillColor(QColor::fromRgba(theme::kAccent));
    m_soloButton->setTextColor(Qt::white);
    m_soloButton->setBorder(HexagonButtonBorder(BorderSide{QColor::fromRgba(theme::kAccent), 1.5}));
    // One button does two jobs: the first click unfolds the panel, and a click while it is open
    // starts the match. Its label and icon switch with m_soloOpen.
    connect(m_soloButton, &QPushButton::clicked, this, [this] {
        if (m_soloOpen)
            _startSolo();
        else
            setSoloOpen(true);
    });
    column->addWidget(m_soloButton);

    m_onlineButton = makeButton(QStringLiteral("onlineButton"), QStringLiteral("PLAY ONLINE"));
    m_onlineButton->setIcon(theme::icon::public_);
    m_onlineButton->setFillColor(QColor(0, 0, 0, 90));
    m_onlineButton->setTextColor(Qt::white);
    m_onlineButton->setIconColor(QColor::fromRgba(theme::kAccent));
    m_onlineButton->setBorder(HexagonButtonBorder(BorderSide{QColor::fromRgba(theme::kAccent), 2}));
    // The online visit is a coroutine that goes on after this handler returns. The empty
    // continuation is there because the menu has nothing to do when it ends.
    connect(m_onlineButton, &QPushButton::clicked, this, [this] {
        if (m_routes.online)
            QCoro::connect(m_online->_showOnlineScreen(), this, [] {});
    });
    if (!m_routes.online) {
        m_onlineButton->setEnabled(false);
        m_onlineButton->setToolTip(QStringLiteral("Online play is not available yet"));
    }
    column->addWidget(m_onlineButton);

    m_leaderboardButton = makeButton(QStringLiteral("leaderboardButton"), QStringLiteral("LEADERBOARD"));
    m_leaderboardButton->setIcon(theme::icon::leaderboard);
    m_leaderboardButton->setFillColor(QColor(0, 0, 0, 90));
    m_leaderboardButton->setTextColor(Qt::white);
    m_leaderboardButton->setBorder(HexagonButtonBorder(BorderSide{QColor(Qt::white), 1.5}));
    connect(m_leaderboardButton, &QPushButton::clicked, this, [this] {
        if (!m_routes.leaderboard)
            return;
        // Stays empty for a guest, so the leaderboard can tell "no account" from an account with
        // some name.
        std::optional<QString> name;
        if (m_account->signedIn())
            name = m_account->displayName();
        _push(m_routes.leaderboard(*m_account, name));
    });
    if (!m_routes.leaderboard) {
        m_leaderboardButton->setEnabled(false);
        m_leaderboardButton->setToolTip(QStringLiteral("The leaderboard is not available yet"));
    }
    column->addWidget(m_leaderboardButton);

    m_replaysButton = makeButton(QStringLiteral("replaysButton"), QStringLiteral("REPLAYS"));
    m_replaysButton->setIcon(theme::icon::play);
    m_replaysButton->setFillColor(QColor(0, 0, 0, 90));
    m_replaysButton->setTextColor(Qt::white);
    m_replaysButton->setBorder(HexagonButtonBorder(BorderSide{QColor(Qt::white), 1.5}));
    connect(m_replaysButton, &QPushButton::clicked, this, [this] {
        if (m_routes.replays)
            _push(m_routes.replays());
    });
    m_replaysButton->setEnabled(bool(m_routes.replays));
    column->addWidget(m_replaysButton);
    return w;
}

// --- layout -----------------------------------------------------------------------------------

void MainMenu::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The background, the scroll area and the settings button are in no layout, so they are placed
    // by hand here. In a window 1000 wide the 44-pixel button lands at x = 1000 - 44 - 14 = 942.
    m_background->setGeometry(rect());
    m_scroll->setGeometry(rect());
    m_settingsButton->move(width() - m_settingsButton->width() - 14, 14);
    m_settingsButton->raise();
    _relayout();
}

// Rebuilds the arrangement only when the choice between wide and narrow flips. The blocks
// themselves survive; their hosts and the layouts are thrown away and made anew.
void MainMenu::_relayout()
{
    // Both limits must be met, so a wide but low window still gets the single, scrolling column.
    const bool wide = width() >= kWideMinWidth && height() >= kWideMinHeight;
    // Resizing sends many events, and most leave the choice unchanged. The layout test lets the
    // very first call through even when m_wide already has the right value.
    if (m_content->layout() && wide == m_wide)
        return;
    m_wide = wide;
    const std::array<QWidget *, 4> blocks{m_branding, m_howTo, m_accountCard, m_actions};
    // The blocks must leave their old hosts before qDeleteAll() below: a host deletes its
    // children, and the blocks would go with it.
    for (QWidget *w : blocks)
        w->setParent(m_content);
    // A widget takes a new layout only once the old one is gone. Deleting a layout leaves its
    // widgets alive, so the hosts are deleted separately.
    delete m_content->layout();
    qDeleteAll(m_hosts);
    m_hosts.clear();

    // Makes a host widget of limited width and returns its layout; callers get back to the host
    // through parentWidget(). Each host is recorded in m_hosts so the next rebuild can remove it.
    auto column = [this](int spacing, int minWidth, int maxWidth) {
        auto *host = new QWidget(m_content);
        host->setMinimumWidth(minWidth);
        host->setMaximumWidth(maxWidth);
        auto *layout = new QVBoxLayout(host);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(spacing);
        m_hosts.push_back(host);
        return layout;
    };
    auto *outer = new QHBoxLayout(m_content);
    if (wide) {
        // Branding above the how-to on the left; who is playing above the buttons on the right.
        outer->setContentsMargins(24, 64, 24, 24);
        outer->setSpacing(40);
        QVBoxLayout *left = column(20, 300, 440);
        // Equal stretches above and below the blocks centre the column vertically.
        left->addStretch();
        left->addWidget(m_branding);
        left->addWidget(m_howTo);
        left->addStretch();
        QVBoxLayout *right = column(16, 340, 420);
        right->addStretch();
        right->addWidget(m_accountCard);
        right->addWidget(m_actions);
        right->addStretch();
        outer->addStretch();
        outer->addWidget(left->parentWidget(), 1);
        outer->addWidget(right->parentWidget(), 1);
        outer->addStretch();
    } else {
        // The top margin clears the settings button, which floats over the content and ends at 14
        // + 44 = 58 pixels.
        outer->setContentsMargins(16, 64, 16, 24);
        QVBoxLayout *single = column(16, 0, 460);
        single->addWidget(m_branding);
        single->addWidget(m_accountCard);
        single->addWidget(m_actions);
        single->addWidget(m_howTo);
        single->addStretch();
        outer->addStretch();
        outer->addWidget(single->parentWidget(), 1);
        outer->addStretch();
    }
    // Changing a widget's parent hides it, and children added to a window already on screen start
    // hidden, so hosts and blocks are shown explicitly. The closed solo panel stays hidden, since
    // showing a parent does not reveal a child that was hidden by hand.
    for (QWidget *w : m_hosts)
        w->show();
    for (QWidget *w : blocks)
        w->show();
}

// --- refresh ----------------------------------------------------------------------------------

void MainMenu::_refresh()
{
    // From here the fields are copied into the widgets; nothing is read back or saved, so it may
    // be called as often as needed.
    m_botsValue->setText(QString::number(m_botCount));
    {
        // Without the blocker setValue() would send valueChanged as if the player had moved the
        // slider. The braces end the blocking right after.
        const QSignalBlocker block(m_mapSlider);
        m_mapSlider->setValue(m_mapSize);
    }
    m_mapValue->setText(sizeLabel(m_mapSize));
    m_modeValue->setText(modeLabel(m_mode));
    m_modeIcon->setText(theme::iconText(modeRow(m_mode).icon));
    m_modeDescription->setText(modeDescription(m_mode));
    // The chips carry the enum's number as their id; button() returns null when no chip has that
    // id, and then the checked chip stays as it was.
    if (QAbstractButton *chip = m_modeChips->button(int(m_mode)))
        chip->setChecked(true);
    if (QAbstractButton *segment = m_league->button(int(m_difficulty)))
        segment->setChecked(true);
    const char16_t leagueIcon = m_difficulty == BotDifficulty::novice     ? glyph::smile
                                : m_difficulty == BotDifficulty::seasoned ? glyph::medal
                                                                          : glyph::flame;
    m_leagueIcon->setText(theme::iconText(leagueIcon));
    // Further sliders are updated through stored callbacks, so this method needs no pointer to
    // each of them.
    for (const auto &refresh : m_sliderRefreshers)
        refresh();
    _refreshModeExtras();
    m_soloButton->setText(m_soloOpen ? QStringLiteral("START") : QStringLiteral("SINGLE PLAYER"));
    m_soloButton->setIcon(m_soloOpen ? theme::icon::play : char16_t(0));
    _refreshAccountCard();
}

// --- state changes ----------------------------------------------------------------------------

void MainMenu::setSoloOpen(bool open)
{
    // Asking for the current state does nothing, so a running animation is not restarted.
    if (open == m_soloOpen)
        return;
    // Set before _animatePanel(), which takes its target height from this flag.
    m_soloOpen = open;
    m_soloButton->setText(open ? QStringLiteral("START") : QStringLiteral("SINGLE PLAYER"));
    m_soloButton->setIcon(open ? theme::icon::play : char16_t(0));
    _animatePanel();
}

// Starts from the height now on screen, so reversing the panel in mid-movement goes on from there
// without a jump.
void MainMenu::_animatePanel()
{
    m_panelAnimation->stop();
    // Once fully open the maximum is QWIDGETSIZE_MAX, useless as a starting point, so the smaller
    // value counts: a height of 300 against 16777215 gives 300. A hidden clip starts from 0.
    const int from = m_panelClip->isVisible() ? std::min(m_panelClip->height(), m_panelClip->maximumHeight()) : 0;
    const int to = m_soloOpen ? m_panel->sizeHint().height() : 0;
    // The limit is set before show(), or a panel that is opening could appear at full height for a
    // moment.
    m_panelClip->setMaximumHeight(from);
    m_panelClip->show();
    m_panelAnimation->setStartValue(from);
    m_panelAnimation->setEndValue(to);
    m_panelAnimation->start();
}

// Takes one step per call: folds the solo panel if it is open, otherwise asks whether to quit. It
// returns true on each path, as the menu always deals with the request itself.
bool MainMenu::handleBack()
{
    if (m_soloOpen) {
        setSoloOpen(false);
        return true;
    }
    // While the question is open, another back request is swallowed instead of stacking a second
    // dialog.
    if (m_quitDialog)
        return true;
    auto *dialog = new LeaveGameDialog(QStringLiteral("Quit Tessalor?"), QString(), QStringLiteral("Quit"));
    dialog->setObjectName(QStringLiteral("quitDialog"));
    m_quitDialog = dialog;
    openInWindow(dialog, this);
    // Inside a navigator, leaving is only requested and the navigator's owner decides what
    // follows; a menu shown alone closes its window.
    connect(dialog, &QDialog::accepted, this, [this] {
        if (Navigator *navigator = Navigator::of(this))
            emit navigator->leaveRequested();
        else
            window()->close();
    });
    return true;
}

// --- preferences ------------------------------------------------------------------------------

void MainMenu::_loadPrefs()
{
    // The guest id first, so it is cached before any online connection needs it.
    localGuestId();
    m_guestName = localGuestName();
    // The guest name fills in only for a blank menu name, and a saved, non-empty online_name then
    // replaces either.
    if (m_menuName.trimmed().isEmpty())
        m_menuName = m_guestName;

    const Preferences prefs;
    if (const auto online = prefs.getString(QStringLiteral("online_name")); online && !online->isEmpty())
        m_menuName = *online;

    // Here and below, a missing key leaves the field as it is, and so does a mode or difficulty
    // text that matches no known name.
    if (const auto v = prefs.getString(QStringLiteral("game_mode")))
        m_mode = modeByName(*v).value_or(m_mode);
    if (const auto v = prefs.getString(QStringLiteral("bot_difficulty")))
        m_difficulty = difficultyByName(*v).value_or(m_difficulty);
    // An out-of-range size is ignored rather than clamped: a stored 7 keeps the current size,
    // while a stored bot count of 20 becomes 9.
    if (const auto v = prefs.getInt(QStringLiteral("map_size")); v && *v >= 0 && *v <= 3)
        m_mapSize = int(*v);
    if (const auto v = prefs.getDouble(QStringLiteral("lava_speed")))
        m_lavaSpeed = std::clamp(*v, 0.0, 1.0);
    // Clamped as a 64-bit number before the cast, so a huge stored value cannot wrap around when
    // it is narrowed to int.
    if (const auto v = prefs.getInt(QStringLiteral("bots")))
        m_botCount = int(std::clamp<std::int64_t>(*v, 1, 9));
    if (const auto v = prefs.getBool(QStringLiteral("boost_inventory")))
        m_boostInventory = *v;
    if (const auto v = prefs.getBool(QStringLiteral("direction_pad")))
        m_directionPad = *v;
    if (const auto v = prefs.getDouble(QStringLiteral("hill_hold")))
        m_hillHoldSeconds = std::clamp(*v, 15.0, 180.0);
    if (const auto v = prefs.getDouble(QStringLiteral("hill_grace")))
        m_hillGraceSeconds = std::clamp(*v, 0.0, 60.0);
    if (const auto v = prefs.getDouble(QStringLiteral("nomad_tail")))
        m_nomadTailLength = std::clamp(*v, 4.0, 30.0);
    if (const auto v = prefs.getDouble(QStringLiteral("nomad_kills")))
        m_nomadKillTarget = std::clamp(*v, 3.0, 30.0);
    // One refresh after all the fields are set, so the widgets never show a half-loaded mixture.
    _refresh();
}

// These four pass on the setter's result, so the caller learns whether the write succeeded and can
// show the notice of _saveFailed().
bool MainMenu::_savePref(const QString &key, const QString &value) { return Preferences().setString(key, value); }
bool MainMenu::_savePrefDouble(const QString &key, double value) { return Preferences().setDouble(key, value); }
bool MainMenu::_savePrefInt(const QString &key, int value) { return Preferences().setInt(key, value); }
bool MainMenu::_savePrefBool(const QString &key, bool value) { return Preferences().setBool(key, value); }

void MainMenu::_saveFailed() { showNotice(this, QString::fromUtf8(kSaveFailed)); }

// --- actions ----------------------------------------------------------------------------------

void MainMenu::_openSettings()
{
    if (!m_routes.settings)
        return;
    // The callback runs when the settings page closes, possibly after the menu is gone; the
    // QPointer is null by then, where a captured "this" would dangle.
    QPointer<MainMenu> self(this);
    _push(m_routes.settings(*m_account, m_boostInventory, m_directionPad), [self] {
        if (!self)
            return;
        // The two switches are read again from the preferences because the settings page gets them
        // by value and cannot change the menu's fields. A missing key keeps the current value.
        const Preferences prefs;
        self->m_boostInventory = prefs.getBool(QStringLiteral("boost_inventory")).value_or(self->m_boostInventory);
        self->m_directionPad = prefs.getBool(QStringLiteral("direction_pad")).value_or(self->m_directionPad);
        self->_refresh();
    });
}

void MainMenu::openOnlineOn(const QString &url)
{
    // The server is set even when there is no online route; only opening the screen depends on the
    // route.
    m_online->setServer(url);
    if (!m_routes.online)
        return;
    // A zero timer waits until control is back in the event loop, so the caller can finish first.
    // With the menu as its context, the call is dropped if the menu is destroyed before then.
    QTimer::singleShot(0, this, [this] { QCoro::connect(m_online->_showOnlineScreen(), this, [] {}); });
}

void MainMenu::_push(QWidget *page, std::function<void()> onClosed)
{
    if (!page)
        return;
    // The navigator is looked up at each call, since the menu may be placed inside one after it
    // was constructed.
    if (Navigator *nav = Navigator::of(this)) {
        nav->push(page, std::move(onClosed));
        return;
    }
    // Not inside a navigator (a tool showing the menu alone): the page goes away with the menu.
    page->setParent(this, Qt::Window);
    page->show();
}

} // namespace tessalor
