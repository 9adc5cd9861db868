/*
 * Shows one player's page: avatar and name, how they relate to the signed-in player, and their
 * ranked record per league. The constructor draws at once what the caller passed in, then starts a
 * coroutine that fetches the profile and the league stats and draws both parts again. Relations
 * appear only once a profile has arrived, and they are brought up to date on each change signal
 * from the account. The always-ally switch sends its change through the account and then redraws
 * from the account's state. Both coroutines can outlive the screen, so they check a guarded
 * pointer after waiting before they touch it.
 */
#include "app/account/profile_screen.h"

#include "app/hud/app_theme.h"
#include "app/hud/screen_parts.h"
#include "app/shell/friend_button.h"
#include "app/account/leaderboard_screen.h"
#include "app/shell/notice.h"
#include "app/shell/player_avatar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

namespace tessalor {

namespace {

constexpr char16_t kPersonAdd = 0xe7fe;
// The same green as the "#B2FF59" given to the ally icon in _refreshRelations, here with full
// alpha. Change both together, or the switch and its icon no longer match.
constexpr QRgb kAllyOn = 0xFFB2FF59;

QWidget *leagueCard(const League &league, const LeagueStats &s, QWidget *parent)
{
    auto *card = new QFrame(parent);
    card->setObjectName(QStringLiteral("leagueCard"));
    // The selector names the object, so the border and background stay on the card itself and do
    // not spread to the labels inside it.
    card->setStyleSheet(QStringLiteral("#leagueCard { background: #1A1D24; border: 1px solid #2A2E38; border-radius: 12px; }"));
    auto *row = new QHBoxLayout(card);
    row->setContentsMargins(16, 10, 12, 10);
    row->setSpacing(10);
    row->addWidget(iconLabel(league.icon, 22, QColor::fromRgba(theme::kText), card));
    row->addWidget(plainLabel(QString::fromUtf8(league.label), QStringLiteral("color: #ECEFF1; font-size: 15px; font-weight: 600;"), card));
    row->addStretch(1);
    const std::array<QWidget *, 4> cells{
        stat(formatCompact(s.score()), QStringLiteral("score"), QColor::fromRgba(figure::kScore), card),
        stat(QString::number(s.kills), QStringLiteral("kills"), QColor::fromRgba(figure::kKills), card),
        stat(formatCompact(s.hexes), QStringLiteral("hexes"), QColor::fromRgba(figure::kHexes), card),
        stat(QString::number(winRatePercent(s.wins, s.games)) + QLatin1Char('%'), QStringLiteral("win"),
             QColor::fromRgba(figure::kWins), card)};
    // One fixed width for each cell keeps the figures in columns from card to card, however long
    // the numbers are.
    for (QWidget *cell : cells) {
        cell->setFixedWidth(70);
        row->addWidget(cell);
    }
    return card;
}

} // namespace

ProfileScreen::ProfileScreen(Account &account, QString id, QString displayName, QString avatarUrl, QWidget *parent)
    : QWidget(parent)
    , m_account(&account)
    , m_id(std::move(id))
    , m_name(std::move(displayName))
    , m_avatarUrl(std::move(avatarUrl))
{
    setObjectName(QStringLiteral("profileScreen"));
    setAutoFillBackground(true);
    setStyleSheet(pageStyle());
    auto *page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);
    auto *bar = new AppBar(QStringLiteral("Profile"), this);
    connect(bar, &AppBar::backClicked, this, &ProfileScreen::closed);
    page->addWidget(bar);

    QScrollArea *scroll = nullptr;
    QVBoxLayout *column = scrollingColumn(this, 720, &scroll);
    column->setSpacing(14);
    page->addWidget(scroll, 1);
    // The widget inside the scroll area. Header and record widgets take it as parent so that they
    // scroll with the page.
    QWidget *host = column->parentWidget();

    auto *header = new QHBoxLayout;
    header->setSpacing(16);
    m_avatar = new PlayerAvatar(m_avatarUrl, m_name, 36, host);
    header->addWidget(m_avatar);
    m_nameLabel = plainLabel(QString(), QStringLiteral("color: #FFFFFF; font-size: 24px; font-weight: 800;"), host);
    m_nameLabel->setObjectName(QStringLiteral("profileName"));
    header->addWidget(m_nameLabel, 1);
    column->addLayout(header);

    m_relations = new QVBoxLayout;
    m_relations->setSpacing(12);
    column->addLayout(m_relations);

    auto *heading = plainLabel(QStringLiteral("League record"), QStringLiteral("color: #ECEFF1; font-size: 17px; font-weight: 700;"),
                               host);
    heading->setObjectName(QStringLiteral("leagueRecordHeading"));
    column->addSpacing(8);
    column->addWidget(heading);
    m_record = new QVBoxLayout;
    m_record->setSpacing(10);
    column->addLayout(m_record);
    column->addStretch();

    // Neither a profile nor stats have been fetched yet, so this draws the name and avatar handed
    // to the constructor and leaves the relations area empty.
    _showProfile();
    _showRecord();
    connect(&account, &Account::changed, this, &ProfileScreen::_refreshRelations);
    _load();
}

QString ProfileScreen::shownName() const { return m_nameLabel->text(); }

// Asks isHidden rather than isVisible, so the answer reflects what _refreshRelations decided even
// while the screen itself is not on display.
bool ProfileScreen::theyAddedYouShown() const { return m_theyAdded && !m_theyAdded->isHidden(); }

QCoro::Task<> ProfileScreen::_load()
{
    QPointer<ProfileScreen> self(this);
    QPointer<Account> account = m_account;
    // A copy held by the coroutine, since the member goes away if the screen is destroyed during a
    // wait.
    const QString id = m_id;
    std::optional<Profile> profile;
    std::map<QString, LeagueStats> stats;
    try {
        if (account)
            profile = co_await account->profileById(id);
        // Checked again because the account or the screen may have gone during the first wait. If
        // this second call throws, the profile already fetched is kept; if the first throws, both
        // stay empty.
        if (account && self)
            stats = co_await account->leagueStatsForPlayer(id);
    } catch (...) {
        // The record then shows as empty; the profile part stands on its own.
        stats.clear();
    }
    if (!self)
        co_return;
    // Must be cleared before _showRecord runs, which otherwise draws the spinner again and
    // returns.
    self->m_loading = false;
    self->m_profile = std::move(profile);
    self->m_stats = std::move(stats);
    self->_showProfile();
    self->_showRecord();
}

void ProfileScreen::_showProfile()
{
    // The caller's values are the fallback, and a fetched value replaces one only when it isn't
    // empty. With both names empty the label reads "(unnamed)" and the avatar gets "?".
    QString name = m_name;
    QString url = m_avatarUrl;
    if (m_profile) {
        if (!m_profile->displayName.isEmpty())
            name = m_profile->displayName;
        if (!m_profile->avatarUrl.isEmpty())
            url = m_profile->avatarUrl;
    }
    m_nameLabel->setText(name.isEmpty() ? QStringLiteral("(unnamed)") : name);
    m_avatar->setPlayer(url, name.isEmpty() ? QStringLiteral("?") : name);

    clearLayout(m_relations);
    // These pointed at widgets of the area just cleared. Null tells _refreshRelations and
    // theyAddedYouShown that the part is absent, which also holds when the function returns early
    // below.
    m_theyAdded = nullptr;
    m_friendButton = nullptr;
    m_allyTile = nullptr;
    m_allyIcon = nullptr;
    m_allySwitch = nullptr;
    if (!m_profile || !m_account)
        return;
    QWidget *host = m_nameLabel->parentWidget();

    auto *added = new QWidget(host);
    added->setObjectName(QStringLiteral("theyAddedYou"));
    auto *addedRow = new QHBoxLayout(added);
    addedRow->setContentsMargins(0, 0, 0, 0);
    addedRow->setSpacing(8);
    addedRow->addWidget(iconLabel(kPersonAdd, 20, QColor::fromRgba(figure::kScore), added));
    addedRow->addWidget(plainLabel(QStringLiteral("They added you as a friend"),
                                   QStringLiteral("color: #FFD54F; font-size: 14px; font-weight: 600;"), added),
                        1);
    m_theyAdded = added;
    m_relations->addWidget(added);

    m_friendButton = new FriendButton(*m_account, m_id, m_profile->friends, host);
    m_relations->addWidget(m_friendButton, 0, Qt::AlignLeft);

    // Nobody can ally with themselves, so the tile is left out on the player's own profile, as it
    // is when signed out.
    const bool own = m_account->profile() && m_account->profile()->id == m_id;
    if (m_account->signedIn() && !own) {
        auto *tile = new QFrame(host);
        tile->setObjectName(QStringLiteral("alwaysAllyTile"));
        tile->setStyleSheet(QStringLiteral("#alwaysAllyTile { background: #1A1D24; border: 1px solid #2A2E38; border-radius: 12px; }"));
        auto *row = new QHBoxLayout(tile);
        row->setContentsMargins(16, 12, 14, 12);
        row->setSpacing(14);
        m_allyIcon = iconLabel(theme::icon::handshake, 26, QColor(0x9A, 0xA0, 0xAA), tile);
        row->addWidget(m_allyIcon);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        texts->addWidget(plainLabel(QStringLiteral("Always ally"), QStringLiteral("color: #ECEFF1; font-size: 15px; font-weight: 700;"), tile));
        texts->addWidget(plainLabel(QStringLiteral("Auto-request an alliance in every match. It starts once they agree too."),
                                    QStringLiteral("color: #9AA0AA; font-size: 13px;"), tile));
        row->addLayout(texts, 1);
        m_allySwitch = new ToggleSwitch(tile);
        m_allySwitch->setObjectName(QStringLiteral("allySwitch"));
        m_allySwitch->setOnColor(QColor::fromRgba(kAllyOn));
        m_allySwitch->setToolTip(QStringLiteral("Always ally"));
        row->addWidget(m_allySwitch);
        // The switch follows the account: a press asks for the change and shows it only once
        // the service has taken it.
        connect(m_allySwitch, &QAbstractButton::clicked, this, [this](bool wanted) {
            // By the time clicked arrives the button has already flipped. Pressing a switch that
            // is off gives wanted = true, so it goes back to off here and true is requested.
            // setChecked doesn't emit clicked, so this can't call itself.
            m_allySwitch->setChecked(!wanted);
            _setAlwaysAlly(wanted);
        });
        m_allyTile = tile;
        m_relations->addWidget(tile);
    }
    // Sets the visibility of the "added you" line and the state of the switch, which were built
    // without either.
    _refreshRelations();
}

// Runs on each account change as well as after a rebuild, so it only adjusts existing widgets and
// does nothing before a profile has loaded.
void ProfileScreen::_refreshRelations()
{
    if (!m_account || !m_profile)
        return;
    if (m_theyAdded) {
        const auto &own = m_account->profile();
        // Shown only while the friendship is one-sided: their list holds the player's id, but the
        // player hasn't added them. Adding them back hides the line at the next account change.
        m_theyAdded->setVisible(own && m_profile->friends.contains(own->id) && !m_account->isFriend(m_id));
    }
    if (m_allySwitch) {
        const bool on = m_account->isAlwaysAlly(m_id);
        m_allySwitch->setChecked(on);
        m_allySwitch->setEnabled(!m_allyBusy);
        m_allyIcon->setStyleSheet(QStringLiteral("color: %1; background: transparent;")
                                      .arg(on ? QStringLiteral("#B2FF59") : QStringLiteral("#9AA0AA")));
    }
}

// Allows one request at a time: the busy flag turns further calls away, and the refresh right
// after setting it disables the switch until the answer is in.
QCoro::Task<> ProfileScreen::_setAlwaysAlly(bool on)
{
    if (m_allyBusy || !m_account)
        co_return;
    QPointer<ProfileScreen> self(this);
    QPointer<Account> account = m_account;
    m_allyBusy = true;
    _refreshRelations();
    bool failed = false;
    try {
        co_await account->setAlwaysAlly(m_id, on);
    } catch (...) {
        failed = true;
    }
    if (!self)
        co_return;
    self->m_allyBusy = false;
    if (failed)
        showNotice(self, QStringLiteral("Couldn't update — try again"));
    // Enables the switch again and reads its position from the account, so after a failure it
    // shows what the account still holds rather than what was pressed.
    self->_refreshRelations();
}

// Draws one of three states: a spinner while loading, a line of text when there are no stats, or
// the league cards. Clearing first lets it be called again at any time.
void ProfileScreen::_showRecord()
{
    clearLayout(m_record);
    QWidget *host = m_nameLabel->parentWidget();
    if (m_loading) {
        m_record->addWidget(new Spinner(32, {}, host), 0, Qt::AlignHCenter);
        return;
    }
    if (m_stats.empty()) {
        auto *none = plainLabel(QStringLiteral("No ranked matches yet."), QStringLiteral("color: #9AA0AA; font-size: 14px;"), host);
        none->setObjectName(QStringLiteral("noRankedMatches"));
        m_record->addWidget(none);
        return;
    }
    // Once any league has stats, each league gets a card, in the order of leagues(). A player with
    // only Elite games also sees Novice and Seasoned cards made from a default LeagueStats.
    for (const League &league : leagues()) {
        const auto it = m_stats.find(QString::fromLatin1(league.key));
        m_record->addWidget(leagueCard(league, it != m_stats.end() ? it->second : LeagueStats{}, host));
    }
}

} // namespace tessalor
