/*
 * Builds the leaderboard screen: a tab bar over a stack of pages, one page per league, one with
 * the player's own records and, when signed in, one with friends. A page loads when first shown
 * and again on refresh; each load raises a generation number, and an answer that comes back with
 * an older number is dropped. Answers arrive in coroutines that fill the page from scratch instead
 * of patching it. League and friends pages switch between spinner, message and list, while the
 * records page redraws a single column. Clicking a player's row opens that player's profile
 * through the navigator.
 */
#include "app/account/leaderboard_screen.h"

#include "app/hud/app_theme.h"
#include "app/hud/screen_parts.h"
#include "app/shell/navigator.h"
#include "app/shell/notice.h"
#include "app/shell/player_avatar.h"
#include "app/account/profile_screen.h"

#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QStackedWidget>
#include <QTabBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace tessalor {

namespace {

// Private use code points, which mean nothing in an ordinary text font. They go through iconLabel,
// glyphIcon, chip or Message rather than into plain text.
constexpr char16_t kSmile = 0xe813;       // sentiment_satisfied
constexpr char16_t kMedal = 0xea3f;       // military_tech
constexpr char16_t kFlame = 0xe80e;       // whatshot
constexpr char16_t kGroup = 0xe7ef;
constexpr char16_t kGroupOutline = 0xe7fc; // people_outline
constexpr char16_t kCloudOff = 0xe2c1;
constexpr char16_t kChevron = 0xe5cc;
constexpr char16_t kPersonAdd = 0xe7fe;
constexpr char16_t kHowToReg = 0xe174;
constexpr char16_t kRobot = 0xf06c;       // smart_toy

constexpr QRgb kGold = 0xFFFFD54F;
constexpr QRgb kSilver = 0xFFB0BEC5;
constexpr QRgb kBronze = 0xFFBCAAA4;
// QRgb is 0xAARRGGBB. The alpha 0x33 is 51 of 255, a tint of about 20 percent, so it must be
// turned into a colour with fromRgba; a plain QColor(QRgb) would drop the alpha.
constexpr QRgb kHighlight = 0x33FF5252;
constexpr QRgb kOnlineCard = 0xFF64B5F6;
constexpr QRgb kOfflineCard = 0xFFB2FF59;

QString unnamed(const QString &name) { return name.isEmpty() ? QStringLiteral("(unnamed)") : name; }

QColor rankColor(int rank)
{
    switch (rank) {
    case 1:
        return QColor::fromRgba(kGold);
    case 2:
        return QColor::fromRgba(kSilver);
    case 3:
        return QColor::fromRgba(kBronze);
    default:
        return QColor(255, 255, 255, 110);
    }
}

QFrame *separator(QWidget *parent)
{
    auto *line = new QFrame(parent);
    line->setFixedHeight(1);
    line->setStyleSheet(QStringLiteral("background: #2A2E38; border: none;"));
    return line;
}

QWidget *centred(QWidget *child, QWidget *parent)
{
    auto *host = new QWidget(parent);
    auto *column = new QVBoxLayout(host);
    column->addStretch();
    column->addWidget(child, 0, Qt::AlignHCenter);
    column->addStretch();
    return host;
}

// The page of a scroll area whose column is filled anew on every answer.
QWidget *listPage(QVBoxLayout **column, QWidget *parent)
{
    auto *page = new QWidget(parent);
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    QScrollArea *scroll = nullptr;
    *column = scrollingColumn(page, 860, &scroll);
    (*column)->setSpacing(0);
    layout->addWidget(scroll);
    return page;
}

// Replaces the message shown on `host` with a new one.
Message *replaceMessage(QWidget *host, char16_t icon, const QString &text, std::function<void()> retry)
{
    // `host` must already have a layout, which the tabs install in their constructors. The old
    // message is cleared first, so at most one is shown.
    clearLayout(host->layout());
    auto *message = new Message(icon, text, std::move(retry), host);
    host->layout()->addWidget(message);
    return message;
}

// One league line of a You-tab card: the league's label, then its six figures.
QWidget *leagueLine(const League &league, std::int64_t wins, std::int64_t games, std::int64_t kills,
                    std::int64_t killScore, std::int64_t hexes, std::int64_t duration, QWidget *parent)
{
    // `kills` is displayed as it is, while `killScore` is not shown and only feeds the score,
    // together with wins, games and hexes. Taking plain numbers lets both the online and the
    // offline record types use this line.
    auto *line = new QWidget(parent);
    line->setObjectName(QStringLiteral("leagueLine"));
    auto *column = new QVBoxLayout(line);
    column->setContentsMargins(0, 4, 0, 4);
    column->setSpacing(6);
    auto *title = new QHBoxLayout;
    title->setSpacing(6);
    title->addWidget(iconLabel(league.icon, 18, QColor::fromRgba(theme::kText), line));
    title->addWidget(plainLabel(QString::fromUtf8(league.label),
                                QStringLiteral("color: #ECEFF1; font-size: 14px; font-weight: 600;"), line));
    title->addStretch();
    column->addLayout(title);
    auto *figures = new QHBoxLayout;
    figures->setSpacing(2);
    const QColor white70(255, 255, 255, 178);
    const std::array<QWidget *, 6> cells{
        stat(formatCompact(rankScore(wins, games, killScore, hexes)), QStringLiteral("score"),
             QColor::fromRgba(figure::kScore), line),
        stat(QString::number(wins), QStringLiteral("W"), QColor::fromRgba(figure::kWins), line),
        stat(QString::number(games), QStringLiteral("G"), white70, line),
        stat(QString::number(kills), QStringLiteral("K"), QColor::fromRgba(figure::kKills), line),
        stat(formatCompact(hexes), QStringLiteral("H"), QColor::fromRgba(figure::kHexes), line),
        stat(formatPlaytime(duration), QStringLiteral("t"), QColor::fromRgba(figure::kTime), line)};
    for (QWidget *cell : cells) {
        cell->setMinimumWidth(58);
        figures->addWidget(cell);
    }
    figures->addStretch();
    column->addLayout(figures);
    return line;
}

// A You-tab card: icon and title in the card's colour, the subtitle, then `body`.
QFrame *recordCard(const QString &name, QRgb color, char16_t icon, const QString &title,
                   const QString &subtitle, QWidget *parent)
{
    auto *card = sectionBox(QString(), parent);
    card->setObjectName(name);
    // The rule is bound to the object name, for example #onlineCard, so that the border and
    // background do not spread to the labels and widgets inside.
    card->setStyleSheet(QStringLiteral("#%1 { background: #1A1D24; border: 1px solid #2A2E38; border-radius: 12px; }").arg(name));
    auto *column = qobject_cast<QVBoxLayout *>(card->layout());
    auto *head = new QHBoxLayout;
    head->setSpacing(8);
    head->addWidget(iconLabel(icon, 22, QColor::fromRgba(color), card));
    auto *t = plainLabel(title, QStringLiteral("color: #ECEFF1; font-size: 16px; font-weight: 700;"), card);
    t->setObjectName(QStringLiteral("cardTitle"));
    head->addWidget(t, 1);
    column->addLayout(head);
    auto *sub = plainLabel(subtitle, QStringLiteral("color: #9AA0AA; font-size: 13px;"), card);
    sub->setObjectName(QStringLiteral("cardSubtitle"));
    column->addWidget(sub);
    return card;
}

QLabel *cardEmpty(const QString &text, QWidget *parent)
{
    auto *l = plainLabel(text, QStringLiteral("color: #C5CAD3; font-size: 14px; padding: 6px 0;"), parent);
    l->setObjectName(QStringLiteral("cardEmpty"));
    return l;
}

} // namespace

const std::array<League, 3> &leagues()
{
    // Ordered from weakest to strongest; the tab bar walks it backwards and the online card
    // forwards. It is built once and never changes, so pointers into it stay valid until the
    // program ends.
    static const std::array<League, 3> all{
        {{"novice", "Novice", kSmile}, {"seasoned", "Seasoned", kMedal}, {"elite", "Elite", kFlame}}};
    return all;
}

const League *leagueByKey(const QString &key)
{
    // The comparison is exact, including case. A key that matches no league gives null, which
    // callers have to expect.
    for (const League &l : leagues()) {
        if (key == QLatin1String(l.key))
            return &l;
    }
    return nullptr;
}

int winRatePercent(std::int64_t wins, std::int64_t games)
{
    // Without a game there is no rate and nothing to divide by. Otherwise the share is rounded to
    // the nearest whole: 2 of 3 gives 66.7 and so 67, 1 of 8 gives 12.5 and so 13.
    if (games <= 0)
        return 0;
    return int(std::lround(double(wins) / double(games) * 100.0));
}

void openProfile(QWidget *from, Account &account, const QString &id, const QString &avatarUrl,
                 const QString &displayName)
{
    // A row without an id leads nowhere, and so does a widget from which no Navigator is found;
    // both are silent.
    if (id.isEmpty())
        return;
    // Mind the order: the display name goes before the avatar address here, while this function
    // takes them the other way round.
    if (Navigator *nav = Navigator::of(from))
        nav->push(new ProfileScreen(account, id, displayName, avatarUrl));
}

// --- LeagueTab -------------------------------------------------------------------------------

LeagueTab::LeagueTab(Account &account, QString league, std::optional<QString> myName, QWidget *parent)
    : QWidget(parent)
    , m_account(&account)
    , m_league(std::move(league))
    , m_myName(std::move(myName))
{
    setObjectName(QStringLiteral("leagueTab_") + m_league);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_pages = new QStackedWidget(this);
    layout->addWidget(m_pages);
    m_spinner = new Spinner(40, {}, this);
    // The order in which pages are added fixes their index: 0 spinner, 1 message, 2 list. _setView
    // switches by these numbers.
    m_pages->addWidget(centred(m_spinner, m_pages));
    m_messageHost = new QWidget(m_pages);
    // Not lost: a layout built on a widget becomes that widget's layout, and replaceMessage needs
    // it there.
    new QVBoxLayout(m_messageHost);
    m_pages->addWidget(m_messageHost);
    m_pages->addWidget(listPage(&m_list, m_pages));
}

void LeagueTab::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Loading waits for the first show, so a league that is never opened costs no request. Coming
    // back to the tab keeps what is there, because the view has left idle.
    if (m_view == View::idle)
        load();
}

void LeagueTab::load()
{
    _setView(View::loading);
    _request(++m_generation);
}

// Asks for the board and shows the outcome, unless a newer load has begun. With two quick
// refreshes the calls carry 1 and 2; if the answer to 1 comes late, m_generation is already 2 and
// the answer is thrown away, so an old result does not replace a newer one.
QCoro::Task<> LeagueTab::_request(int generation)
{
    QPointer<LeagueTab> self(this);
    QPointer<Account> account = m_account;
    QList<LeagueStats> rows;
    QString error;
    try {
        if (!account)
            throw CorvalenException(QString::fromUtf8(corvalen_text::kUnexpected), false);
        rows = co_await account->leaderboard(m_league);
    } catch (const CorvalenException &e) {
        error = e.message();
    } catch (...) {
        error = QString::fromUtf8(corvalen_text::kUnexpected);
    }
    // `self` comes first: the tab may have been destroyed during the wait, and then its generation
    // cannot be read.
    if (!self || self->m_generation != generation)
        co_return;
    if (!error.isEmpty())
        self->_showMessage(kCloudOff, error, true);
    else if (rows.isEmpty())
        self->_showMessage(theme::icon::emojiEvents, QStringLiteral("No players in this league yet. Be the first to win!"),
                           false);
    else
        self->_showRows(rows);
}

void LeagueTab::_setView(View view)
{
    m_view = view;
    switch (view) {
    case View::idle:
    case View::loading:
        m_pages->setCurrentIndex(0);
        break;
    case View::failed:
    case View::empty:
        m_pages->setCurrentIndex(1);
        break;
    case View::rows:
        m_pages->setCurrentIndex(2);
        break;
    }
    // The pointer is kept only while the message page is up, so it cannot point to a message from
    // an earlier view.
    if (view != View::failed && view != View::empty)
        m_message = nullptr;
}

// `retry` decides two things: whether the message gets a function to load again, and whether the
// view counts as failed or empty. Without it `again` stays an empty function.
void LeagueTab::_showMessage(char16_t icon, const QString &text, bool retry)
{
    QPointer<LeagueTab> self(this);
    std::function<void()> again;
    if (retry) {
        again = [self] {
            if (self)
                self->load();
        };
    }
    Message *message = replaceMessage(m_messageHost, icon, text, std::move(again));
    _setView(retry ? View::failed : View::empty);
    m_message = message;
}

void LeagueTab::_showRows(const QList<LeagueStats> &rows)
{
    clearLayout(m_list);
    // The rank is the position in the answer, i + 1; nothing is sorted here, so the service's
    // order is what players see, and equal scores get different ranks. Three rows get two
    // separators, none above the first.
    for (int i = 0; i < rows.size(); ++i) {
        if (i > 0)
            m_list->addWidget(separator(m_list->parentWidget()));
        m_list->addWidget(_row(i + 1, rows[i]));
    }
    m_list->addStretch();
    _setView(View::rows);
}

ClickableRow *LeagueTab::_row(int rank, const LeagueStats &s)
{
    auto *row = new ClickableRow(m_list->parentWidget());
    row->setObjectName(QStringLiteral("leagueRow"));
    row->setProperty("playerId", s.playerId);
    // The own row is found by display name, not by id. Without a name given to the tab, no row is
    // highlighted.
    const bool mine = m_myName && s.displayName == *m_myName;
    row->setProperty("highlighted", mine);
    if (mine)
        row->setRestingColor(QColor::fromRgba(kHighlight));
    auto *h = row->row();

    auto *rankLabel = new QLabel(QString::number(rank), row);
    rankLabel->setObjectName(QStringLiteral("rank"));
    rankLabel->setTextFormat(Qt::PlainText);
    QFont rf = rankLabel->font();
    rf.setBold(true);
    rf.setPixelSize(16);
    rankLabel->setFont(rf);
    QPalette pal = rankLabel->palette();
    pal.setColor(QPalette::WindowText, rankColor(rank));
    rankLabel->setPalette(pal);
    rankLabel->setFixedWidth(30);
    rankLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    h->addWidget(rankLabel);

    auto *avatar = new PlayerAvatar(s.avatarUrl, s.displayName.isEmpty() ? QStringLiteral("?") : s.displayName, 15, row);
    h->addWidget(avatar);

    auto *name = new ElidedLabel(unnamed(s.displayName), row);
    name->setObjectName(QStringLiteral("playerName"));
    QFont nf = name->font();
    nf.setPixelSize(15);
    nf.setBold(mine);
    name->setFont(nf);
    // The name takes the spare width, and the figures after it have fixed widths, so the columns
    // line up from row to row.
    h->addWidget(name, 1);

    const std::array<QWidget *, 4> cells{
        stat(formatCompact(s.score()), QStringLiteral("score"), QColor::fromRgba(figure::kScore), row),
        stat(QString::number(s.kills), QStringLiteral("kills"), QColor::fromRgba(figure::kKills), row),
        stat(formatCompact(s.hexes), QStringLiteral("hexes"), QColor::fromRgba(figure::kHexes), row),
        stat(QString::number(winRatePercent(s.wins, s.games)) + QLatin1Char('%'), QStringLiteral("win"),
             QColor::fromRgba(figure::kWins), row)};
    for (QWidget *cell : cells) {
        cell->setFixedWidth(70);
        h->addWidget(cell);
    }

    QPointer<Account> account = m_account;
    // Copied for the handler because `s` refers to the answer, which is gone once _request ends,
    // long before a click.
    const QString id = s.playerId, url = s.avatarUrl, displayName = s.displayName;
    connect(row, &ClickableRow::activated, this, [this, account, id, url, displayName] {
        if (account)
            openProfile(this, *account, id, url, displayName);
    });
    return row;
}

QList<ClickableRow *> LeagueTab::rows() const
{
    QList<ClickableRow *> out;
    // The column also holds separators and the final stretch. The stretch has no widget, so
    // widget() is null there, and qobject_cast gives null in both cases.
    for (int i = 0; i < m_list->count(); ++i) {
        if (auto *row = qobject_cast<ClickableRow *>(m_list->itemAt(i)->widget()))
            out.append(row);
    }
    return out;
}

// --- YouTab ----------------------------------------------------------------------------------

YouTab::YouTab(Account &account, QWidget *parent)
    : QWidget(parent)
    , m_account(&account)
{
    setObjectName(QStringLiteral("youTab"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    QScrollArea *scroll = nullptr;
    m_list = scrollingColumn(this, 760, &scroll);
    m_list->setSpacing(14);
    layout->addWidget(scroll);
}

void YouTab::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!m_loaded)
        load();
}

// Draws the page up to twice: at once with the device's totals, and again when the online record
// arrives. Signed out, no request is made and the first drawing is final.
void YouTab::load()
{
    m_loaded = true;
    // The device's own totals need no answer from anyone: shown at once, whatever the service
    // says.
    m_offline = LocalStats::loadAll();
    m_loading = m_account && m_account->signedIn();
    _render();
    // Raised even when no request follows, so an answer still on its way from a time when the
    // player was signed in is dropped. Drawing comes before the request, so an answer has the last
    // word even if it is ready at once.
    const int generation = ++m_generation;
    if (m_loading)
        _request(generation);
}

QCoro::Task<> YouTab::_request(int generation)
{
    QPointer<YouTab> self(this);
    QPointer<Account> account = m_account;
    std::map<QString, LeagueStats> online;
    try {
        if (account)
            online = co_await account->myLeagueStats();
    } catch (...) {
        // The online card then shows no matches; the offline card is unaffected.
        online.clear();
    }
    if (!self || self->m_generation != generation)
        co_return;
    self->m_online = std::move(online);
    // _render checks m_loading before it looks at m_online, so the flag must fall first or the
    // spinner would stay.
    self->m_loading = false;
    self->_render();
}

// Rebuilds the whole column from m_online, m_offline, m_loading and the account's present state.
// It changes none of these, so it may be called whenever one of them has changed.
void YouTab::_render()
{
    clearLayout(m_list);
    QWidget *host = m_list->parentWidget();
    const bool signedIn = m_account && m_account->signedIn();

    if (signedIn) {
        auto *head = new QHBoxLayout;
        head->setSpacing(14);
        head->addWidget(new PlayerAvatar(m_account->avatarUrl(), m_account->displayName(), 26, host));
        auto *name = plainLabel(m_account->displayName(), QStringLiteral("color: #FFFFFF; font-size: 20px; font-weight: 700;"), host);
        name->setObjectName(QStringLiteral("youName"));
        head->addWidget(name, 1);
        m_list->addLayout(head);
    }

    auto *online = recordCard(QStringLiteral("onlineCard"), kOnlineCard, theme::icon::public_,
                              QStringLiteral("Online — ranked"),
                              signedIn ? QStringLiteral("Your record in each league (counts on the global board).")
                                       : QStringLiteral("Sign in to play ranked and record online matches."),
                              host);
    auto *onlineColumn = online->layout();
    // The order of the cases matters: while loading, m_online may be empty or still hold the
    // previous record, and neither should show.
    if (!signedIn) {
        onlineColumn->addWidget(cardEmpty(QStringLiteral("Not signed in."), online));
    } else if (m_loading) {
        onlineColumn->addWidget(new Spinner(24, {}, online));
    } else if (m_online.empty()) {
        onlineColumn->addWidget(cardEmpty(QStringLiteral("No online matches yet."), online));
    } else {
        // Walks the league table and not the answer, so all leagues appear in a fixed order. A
        // league missing from the answer gets a line from an empty LeagueStats, and an unknown key
        // is ignored.
        for (const League &league : leagues()) {
            const auto it = m_online.find(QString::fromLatin1(league.key));
            const LeagueStats s = it != m_online.end() ? it->second : LeagueStats{};
            onlineColumn->addWidget(
                leagueLine(league, s.wins, s.games, s.kills, s.killScore, s.hexes, s.duration, online));
        }
    }
    m_list->addWidget(online);

    auto *offline = recordCard(QStringLiteral("offlineCard"), kOfflineCard, kRobot, QStringLiteral("Offline (vs bots)"),
                               QStringLiteral("Private to this device — only you can see these."), host);
    // Having entries is not enough, one must hold something. An entry with 0 games but a duration
    // above 0 still counts, while one with all four figures at 0 does not.
    const bool any = std::any_of(m_offline.begin(), m_offline.end(), [](const auto &entry) {
        const LocalStats &s = entry.second;
        return s.games > 0 || s.kills > 0 || s.hexes > 0 || s.duration > 0;
    });
    if (!any) {
        offline->layout()->addWidget(cardEmpty(QStringLiteral("No offline matches yet."), offline));
    } else {
        // Unlike the online card, only leagues with a stored entry get a line, and entries whose
        // key is no known league are skipped.
        for (const auto &[key, s] : m_offline) {
            if (const League *league = leagueByKey(key))
                offline->layout()->addWidget(
                    leagueLine(*league, s.wins, s.games, s.kills, s.killscore, s.hexes, s.duration, offline));
        }
    }
    m_list->addWidget(offline);
    m_list->addStretch();
}

// --- FriendsTab ------------------------------------------------------------------------------

FriendsTab::FriendsTab(Account &account, QWidget *parent)
    : QWidget(parent)
    , m_account(&account)
{
    setObjectName(QStringLiteral("friendsTab"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_pages = new QStackedWidget(this);
    layout->addWidget(m_pages);
    m_spinner = new Spinner(40, {}, this);
    m_pages->addWidget(centred(m_spinner, m_pages));
    m_messageHost = new QWidget(m_pages);
    new QVBoxLayout(m_messageHost);
    m_pages->addWidget(m_messageHost);
    m_pages->addWidget(listPage(&m_list, m_pages));
    connect(&account, &Account::changed, this, &FriendsTab::_onAccountChanged);
}

void FriendsTab::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_view == View::idle)
        load();
}

void FriendsTab::_onAccountChanged()
{
    if (m_view == View::idle || !m_account)
        return; // not shown yet: the first show loads anyway
    // The signal does not say what changed; the ids are compared with those of the last load, so
    // other changes cause no request.
    if (m_account->friendIds() != m_seenIds)
        load();
}

void FriendsTab::load()
{
    // Taken before the request goes out. If the friends change while it is under way, the ids
    // differ from these, a new load starts and the old answer is dropped.
    if (m_account)
        m_seenIds = m_account->friendIds();
    _setView(View::loading);
    _request(++m_generation);
}

// Asks for the two lists one after the other. A failure of either one shows the error page instead
// of half a result.
QCoro::Task<> FriendsTab::_request(int generation)
{
    QPointer<FriendsTab> self(this);
    QPointer<Account> account = m_account;
    QList<Profile> friends, inbound;
    QString error;
    try {
        if (!account)
            throw CorvalenException(QString::fromUtf8(corvalen_text::kUnexpected), false);
        friends = co_await account->friends();
        // Checked again because the account may have gone away during the first wait.
        if (!account)
            throw CorvalenException(QString::fromUtf8(corvalen_text::kUnexpected), false);
        inbound = co_await account->inboundFriends();
    } catch (const CorvalenException &e) {
        error = e.message();
    } catch (...) {
        error = QString::fromUtf8(corvalen_text::kUnexpected);
    }
    if (!self || self->m_generation != generation)
        co_return;
    if (!error.isEmpty())
        self->_showMessage(kCloudOff, error, true);
    else
        self->_showLists(friends, inbound);
}

void FriendsTab::_setView(View view)
{
    m_view = view;
    switch (view) {
    case View::idle:
    case View::loading:
        m_pages->setCurrentIndex(0);
        break;
    case View::failed:
    case View::empty:
        m_pages->setCurrentIndex(1);
        break;
    case View::rows:
        m_pages->setCurrentIndex(2);
        break;
    }
    if (view != View::failed && view != View::empty)
        m_message = nullptr;
    // Each load passes through the loading view, so these pointers are dropped before _showLists
    // clears the rows they refer to.
    if (view != View::rows) {
        m_addedYouRows.clear();
        m_friendRows.clear();
    }
}

void FriendsTab::_showMessage(char16_t icon, const QString &text, bool retry)
{
    QPointer<FriendsTab> self(this);
    std::function<void()> again;
    if (retry) {
        again = [self] {
            if (self)
                self->load();
        };
    }
    Message *message = replaceMessage(m_messageHost, icon, text, std::move(again));
    _setView(retry ? View::failed : View::empty);
    m_message = message;
}

void FriendsTab::_showLists(const QList<Profile> &friends, const QList<Profile> &inbound)
{
    // Players who are already friends are left out here: with A and B inbound and A a friend, only
    // B remains. The test asks the account as it is now, not the `friends` argument.
    QList<Profile> addedYou;
    for (const Profile &p : inbound) {
        if (!m_account || !m_account->isFriend(p.id))
            addedYou.append(p);
    }
    if (friends.isEmpty() && addedYou.isEmpty()) {
        _showMessage(kGroupOutline,
                     QStringLiteral("No friends yet — tap a player on a league board (or in a match) to open their "
                                    "profile and add them."),
                     false);
        return;
    }
    clearLayout(m_list);
    QWidget *host = m_list->parentWidget();
    // Gives, for example, ADDED YOU · 2: the title in capitals, a dot and the number of rows that
    // follow.
    auto header = [&](const QString &title, qsizetype count) {
        auto *l = plainLabel(title.toUpper() + QStringLiteral("  ·  ") + QString::number(count),
                             QStringLiteral("color: #9AA0AA; font-size: 12px; font-weight: 700; letter-spacing: 1px;"
                                            " padding: 14px 4px 6px 4px;"),
                             host);
        l->setObjectName(QStringLiteral("friendsHeader"));
        m_list->addWidget(l);
    };
    QList<ClickableRow *> addedRows, friendRows;
    if (!addedYou.isEmpty()) {
        header(QStringLiteral("Added you"), addedYou.size());
        for (const Profile &p : addedYou) {
            addedRows.append(_row(p));
            m_list->addWidget(addedRows.back());
        }
    }
    if (!friends.isEmpty()) {
        // A lone list of friends needs no heading; it gets one only to set it off from the group
        // above.
        if (!addedYou.isEmpty())
            header(QStringLiteral("Your friends"), friends.size());
        for (const Profile &p : friends) {
            friendRows.append(_row(p));
            m_list->addWidget(friendRows.back());
        }
    }
    m_list->addStretch();
    _setView(View::rows);
    m_addedYouRows = addedRows;
    m_friendRows = friendRows;
}

ClickableRow *FriendsTab::_row(const Profile &p)
{
    auto *row = new ClickableRow(m_list->parentWidget());
    row->setObjectName(QStringLiteral("friendRow"));
    row->setProperty("playerId", p.id);
    auto *h = row->row();
    h->addWidget(new PlayerAvatar(p.avatarUrl, p.displayName, 18, row));
    auto *name = new ElidedLabel(unnamed(p.displayName), row);
    name->setObjectName(QStringLiteral("playerName"));
    QFont nf = name->font();
    nf.setPixelSize(15);
    name->setFont(nf);
    h->addWidget(name, 1);

    const QString ownId = m_account && m_account->profile() ? m_account->profile()->id : QString();
    const bool listed = m_account && m_account->isFriend(p.id);
    QWidget *status = nullptr;
    // Friendship has two sides. `listed` is ours, and p.friends holding our id is theirs: both
    // give "Friends", ours alone gives "Added", and without ours the row offers "Add back". With
    // no profile at hand ownId is empty and is not searched for, so a listed player shows as
    // "Added".
    if (listed && !ownId.isEmpty() && p.friends.contains(ownId)) {
        status = chip(theme::icon::people, QStringLiteral("Friends"), QColor::fromRgba(0xFFB2FF59), row);
    } else if (listed) {
        status = chip(kHowToReg, QStringLiteral("Added"), QColor(0x9A, 0xA0, 0xAA), row);
    } else {
        auto *add = new QPushButton(QStringLiteral("Add back"), row);
        add->setObjectName(QStringLiteral("addBackButton"));
        add->setIcon(glyphIcon(kPersonAdd, QColor::fromRgba(0xFFB2FF59)));
        add->setCursor(Qt::PointingHandCursor);
        add->setFlat(true);
        add->setStyleSheet(QStringLiteral("QPushButton { color: #B2FF59; font-weight: 700; border: none; padding: 6px 10px;"
                                          " border-radius: 6px; }"
                                          "QPushButton:hover, QPushButton:focus { background: rgba(178,255,89,0.12); }"
                                          "QPushButton:disabled { color: #5A606A; }"));
        const QString id = p.id;
        // The button is disabled before the request, so a second click cannot send it twice. `add`
        // is the sender, so it still exists whenever this runs.
        connect(add, &QPushButton::clicked, this, [this, add, id] {
            add->setEnabled(false);
            _addBack(id);
        });
        status = add;
    }
    h->addWidget(status);
    h->addWidget(iconLabel(kChevron, 22, QColor(255, 255, 255, 90), row));

    QPointer<Account> account = m_account;
    const QString id = p.id, url = p.avatarUrl, displayName = p.displayName;
    connect(row, &ClickableRow::activated, this, [this, account, id, url, displayName] {
        if (account)
            openProfile(this, *account, id, url, displayName);
    });
    return row;
}

// `id` is taken by value because a reload during the wait can remove the button and the handler
// that passed it.
QCoro::Task<> FriendsTab::_addBack(QString id)
{
    QPointer<FriendsTab> self(this);
    QPointer<Account> account = m_account;
    const int before = m_generation;
    bool failed = false;
    try {
        if (account)
            co_await account->addFriend(id);
    } catch (...) {
        failed = true;
    }
    if (!self)
        co_return;
    if (failed) {
        showNotice(self, QStringLiteral("Couldn't update friend — try again"));
        // If the number has moved on, the lists were loaded again meanwhile and the new rows bring
        // enabled buttons of their own. Otherwise the buttons are looked up by name, as the
        // clicked one is not passed in.
        if (self->m_generation == before) {
            for (auto *b : self->findChildren<QPushButton *>(QStringLiteral("addBackButton")))
                b->setEnabled(true);
        }
        co_return;
    }
    // The account's change of friends usually reloaded the lists already; ask again only if not.
    if (self->m_generation == before)
        self->load();
}

// --- LeaderboardScreen -----------------------------------------------------------------------

LeaderboardScreen::LeaderboardScreen(Account &account, std::optional<QString> myName, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("leaderboardScreen"));
    setAutoFillBackground(true);
    setStyleSheet(pageStyle() + QStringLiteral(
                                    "QTabBar { background: #1A1D24; }"
                                    "QTabBar::tab { color: #9AA0AA; background: transparent; padding: 10px 18px;"
                                    " border: none; border-bottom: 3px solid transparent; font-size: 14px;"
                                    " font-weight: 600; }"
                                    "QTabBar::tab:hover { color: #ECEFF1; }"
                                    "QTabBar::tab:selected { color: #FFFFFF; border-bottom: 3px solid #FF5252; }"));
    auto *page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);

    auto *bar = new AppBar(QStringLiteral("Leaderboard"), this);
    connect(bar, &AppBar::backClicked, this, &LeaderboardScreen::closed);
    auto *refreshButton = bar->addAction(theme::icon::refresh, QStringLiteral("Refresh (F5)"), QStringLiteral("refreshButton"));
    connect(refreshButton, &QToolButton::clicked, this, &LeaderboardScreen::refresh);
    page->addWidget(bar);

    m_tabs = new QTabBar(this);
    m_tabs->setObjectName(QStringLiteral("leaderboardTabs"));
    m_tabs->setExpanding(false);
    m_tabs->setUsesScrollButtons(true);
    m_tabs->setDrawBase(false);
    m_tabs->setIconSize(QSize(18, 18));
    m_tabs->setCursor(Qt::PointingHandCursor);
    m_tabs->setFocusPolicy(Qt::StrongFocus);
    auto *tabRow = new QWidget(this);
    tabRow->setObjectName(QStringLiteral("tabRow"));
    tabRow->setAttribute(Qt::WA_StyledBackground);
    tabRow->setStyleSheet(QStringLiteral("#tabRow { background: #1A1D24; border-bottom: 1px solid #2A2E38; }"));
    auto *tabLayout = new QHBoxLayout(tabRow);
    tabLayout->setContentsMargins(8, 0, 8, 0);
    tabLayout->addWidget(m_tabs);
    tabLayout->addStretch();
    page->addWidget(tabRow);

    m_pages = new QStackedWidget(this);
    page->addWidget(m_pages, 1);

    const QColor tabIcon(0xEC, 0xEF, 0xF1);
    // The strongest league first.
    for (auto it = leagues().rbegin(); it != leagues().rend(); ++it) {
        // A tab and its page are tied only by their index, so each addTab needs its addWidget in
        // the same order.
        m_tabs->addTab(glyphIcon(it->icon, tabIcon), QString::fromUtf8(it->label));
        m_pages->addWidget(new LeagueTab(account, QString::fromLatin1(it->key), myName, m_pages));
    }
    m_tabs->addTab(glyphIcon(theme::icon::person, tabIcon), QStringLiteral("You"));
    m_pages->addWidget(new YouTab(account, m_pages));
    // Decided once, when the screen is built: signing in or out later does not add or remove the
    // tab.
    if (account.signedIn()) {
        m_tabs->addTab(glyphIcon(kGroup, tabIcon), QStringLiteral("Friends"));
        m_pages->addWidget(new FriendsTab(account, m_pages));
    }
    // The bar drives the stack and not the reverse, so pages are switched through the bar.
    connect(m_tabs, &QTabBar::currentChanged, m_pages, &QStackedWidget::setCurrentIndex);
    m_tabs->setCurrentIndex(0);
    m_pages->setCurrentIndex(0);
    // The arrow keys switch tabs as soon as the screen opens.
    setFocusProxy(m_tabs);

    for (const QKeySequence &keys : {QKeySequence(Qt::Key_F5), QKeySequence(Qt::CTRL | Qt::Key_R)}) {
        auto *shortcut = new QShortcut(keys, this);
        // Keeps the keys to this screen: they work only while the focus is in it or in one of its
        // children.
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        connect(shortcut, &QShortcut::activated, this, &LeaderboardScreen::refresh);
    }
    auto *next = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Tab), this);
    next->setContext(Qt::WidgetWithChildrenShortcut);
    // Wraps around: with five tabs, (4 + 1) % 5 goes from the last to 0.
    connect(next, &QShortcut::activated, this, [this] { setCurrentTab((currentTab() + 1) % tabCount()); });
    auto *previous = new QShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab), this);
    previous->setContext(Qt::WidgetWithChildrenShortcut);
    // tabCount() is added first since % keeps the sign in C++: from tab 0 of five, (0 + 5 - 1) % 5
    // is 4, whereas (0 - 1) % 5 would be -1.
    connect(previous, &QShortcut::activated, this,
            [this] { setCurrentTab((currentTab() + tabCount() - 1) % tabCount()); });
}

// These pass the index straight on to Qt. Out of range, tabText gives an empty string, tab gives
// null and setCurrentTab changes nothing.
int LeaderboardScreen::tabCount() const { return m_tabs->count(); }
QString LeaderboardScreen::tabText(int index) const { return m_tabs->tabText(index); }
int LeaderboardScreen::currentTab() const { return m_tabs->currentIndex(); }
void LeaderboardScreen::setCurrentTab(int index) { m_tabs->setCurrentIndex(index); }
QWidget *LeaderboardScreen::tab(int index) const { return m_pages->widget(index); }

void LeaderboardScreen::refresh()
{
    // Only the page in front loads again; the others keep their contents. Each kind of tab has its
    // own load(), reached through a cast, so a new kind of tab needs its own branch.
    QWidget *current = m_pages->currentWidget();
    if (auto *league = qobject_cast<LeagueTab *>(current))
        league->load();
    else if (auto *you = qobject_cast<YouTab *>(current))
        you->load();
    else if (auto *friends = qobject_cast<FriendsTab *>(current))
        friends->load();
}

} // namespace tessalor
