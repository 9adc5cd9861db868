// Relations to other players, league records and moderation reports.

#include "app/net/corvalen.h"
#include "app/net/corvalen_internal.h"

#include <QPointer>

#include <algorithm>
#include <limits>

namespace tessalor {

using namespace corvalen_detail;

namespace {

// Callers use this where an id cannot be put into a request. As it is [[noreturn]], the code after
// a failed check may dereference its optional without testing again.
[[noreturn]] void failUnexpected()
{
    throw CorvalenException(QString::fromLatin1(corvalen_text::kUnexpected), false);
}

QString filterPart(const char *field, const QString &value)
{
    // filterString gives nothing for a value it cannot quote. Throwing then keeps such a value
    // from being pasted raw into the expression, where it could change what the filter means.
    const auto quoted = filterString(value);
    if (!quoted)
        failUnexpected();
    return QString::fromLatin1(field) + QLatin1String(" = ") + *quoted;
}

QList<Profile> decodeProfiles(const Json &list)
{
    QList<Profile> out;
    for (const Json &record : list)
        out.append(Profile::fromJson(record));
    return out;
}

// Keeps the order of the answer. leaderboard() relies on it for ties and _byLeague() for repeated
// leagues.
QList<LeagueStats> decodeRows(const Json &list)
{
    QList<LeagueStats> out;
    for (const Json &row : list)
        out.append(LeagueStats::fromJson(row));
    return out;
}

// Body for the first match in a league: that match's figures become the starting totals as they
// are. Player and league are written here and left out of the update body.
Json newStatsRow(const QString &player, const QString &league, int wins, int games,
                 std::int64_t kills, std::int64_t killScore, std::int64_t hexes,
                 std::int64_t duration)
{
    return Json{{"player", player.toStdString()},
                {"league", league.toStdString()},
                {"wins", wins},
                {"games", games},
                {"kills", kills},
                {"kill_score", killScore},
                {"hexes", hexes},
                {"duration", duration}};
}

// A stored counter plus one match's figure. The stored value comes from the service and may be
// anything: the sum stops at the largest count instead of wrapping, and a counter never goes
// down (a negative figure adds nothing).
std::int64_t addedCount(std::int64_t stored, std::int64_t added)
{
    if (added <= 0)
        return stored;
    // The builtin returns true on overflow. As added is positive here, the sum can only overflow
    // upwards, so the maximum is the right stop. Stored 7 plus 5 gives 12; a stored value 2 below
    // the maximum plus 5 gives the maximum.
    std::int64_t sum = 0;
    if (__builtin_add_overflow(stored, added, &sum))
        return std::numeric_limits<std::int64_t>::max();
    return sum;
}

// Holds new totals, not differences, so it must be built from a row that was just read. A row with
// 3 wins and 10 games becomes 4 and 11 after a completed win.
Json summedStatsRow(const LeagueStats &row, int wins, int games, std::int64_t kills,
                    std::int64_t killScore, std::int64_t hexes, std::int64_t duration)
{
    return Json{{"wins", addedCount(row.wins, wins)},
                {"games", addedCount(row.games, games)},
                {"kills", addedCount(row.kills, kills)},
                {"kill_score", addedCount(row.killScore, killScore)},
                {"hexes", addedCount(row.hexes, hexes)},
                {"duration", addedCount(row.duration, duration)}};
}

Json handledReport(const QString &note)
{
    Json body{{"handled", true}};
    // A note of nothing but white space is left out of the body instead of being sent as an empty
    // text.
    if (const QString stripped = note.trimmed(); !stripped.isEmpty())
        body["note"] = stripped.toStdString();
    return body;
}

// Works on its own copy, so the profile's list stays as it was. It does not look for duplicates;
// the callers check that first.
QStringList appended(QStringList list, const QString &id)
{
    list.append(id);
    return list;
}

// Removes every occurrence: a, b, a without a leaves b.
QStringList without(QStringList list, const QString &id)
{
    list.removeAll(id);
    return list;
}

} // namespace

// --- relations -----------------------------------------------------------------------------

QCoro::Task<QList<Profile>> Account::friends()
{
    // An empty list needs no request, and without a profile there is no id to ask for.
    if (!m_profile || m_profile->friends.isEmpty())
        co_return {};
    const auto own = pathSegment(m_profile->id);
    if (!own)
        failUnexpected();
    const Json answer = co_await _send(
        "GET", QStringLiteral("/collections/profiles/records/") + *own + QStringLiteral("?expand=friends"));
    // The full records sit under expand.friends. If that member is missing or is not an array, the
    // result is an empty list, not an error.
    const Json *expand = member(answer, "expand");
    const Json *list = expand ? member(*expand, "friends") : nullptr;
    if (!list || !list->is_array())
        co_return {};
    co_return decodeProfiles(*list);
}

QCoro::Task<QList<Profile>> Account::inboundFriends()
{
    if (!m_profile)
        co_return {};
    // A copy, because the exact check below runs after the co_await, when m_profile may have
    // changed.
    const QString own = m_profile->id;
    const auto quoted = filterString(own);
    if (!quoted)
        failUnexpected();
    const Json answer = co_await _send(
        "GET", QStringLiteral("/collections/profiles/records?filter=") +
                   queryComponent(QStringLiteral("friends ~ ") + *quoted) +
                   QStringLiteral("&perPage=100"));
    QList<Profile> inbound = decodeProfiles(items(answer));
    // The service's "~" matches any list that merely contains the id as a part of a longer one:
    // only players whose list names this player exactly count.
    inbound.removeIf([&own](const Profile &p) { return p.id == own || !p.friends.contains(own); });
    // Players who are already friends stay in the list. A caller that wants only unanswered
    // requests has to compare it with friendIds().
    co_return inbound;
}

QSet<QString> Account::friendIds() const
{
    return m_profile ? QSet<QString>(m_profile->friends.begin(), m_profile->friends.end())
                     : QSet<QString>();
}

bool Account::isFriend(const QString &id) const { return m_profile && m_profile->friends.contains(id); }

// Needs both directions: the other player in our list and our id in theirs. Their list comes from
// the caller, so the answer is only as fresh as that list.
bool Account::isMutual(const QString &id, const QStringList &theirFriends) const
{
    return m_profile && isFriend(id) && theirFriends.contains(m_profile->id);
}

bool Account::hasBlocked(const QString &id) const
{
    return m_profile && m_profile->blocked.contains(id);
}

bool Account::isAlwaysAlly(const QString &id) const
{
    return m_profile && m_profile->alwaysAlly.contains(id);
}

QSet<QString> Account::alwaysAllyIds() const
{
    return m_profile ? QSet<QString>(m_profile->alwaysAlly.begin(), m_profile->alwaysAlly.end())
                     : QSet<QString>();
}

// Sends the whole new list, not the one id that changed, so callers build it from the current
// profile. If the request throws, changed() is not emitted and the exception reaches the caller.
QCoro::Task<> Account::_changeRelation(const char *memberName, QStringList list)
{
    // The account may be destroyed while the request is under way; emitting through a dead object
    // would crash.
    QPointer<Account> self(this);
    co_await _patchProfile(singleMember(memberName, jsonList(list)));
    if (!self)
        co_return;
    emit changed();
}

QCoro::Task<> Account::addFriend(QString id)
{
    // An empty id, the player's own id and an id already in the list end quietly without a
    // request, so adding twice is harmless.
    if (!signedIn() || !m_profile || id.isEmpty() || id == m_profile->id ||
        m_profile->friends.contains(id))
        co_return;
    co_await _changeRelation("friends", appended(m_profile->friends, id));
}

QCoro::Task<> Account::removeFriend(QString id)
{
    if (!m_profile || !m_profile->friends.contains(id))
        co_return;
    co_await _changeRelation("friends", without(m_profile->friends, id));
}

QCoro::Task<> Account::block(QString id)
{
    if (!signedIn() || !m_profile || id.isEmpty() || id == m_profile->id ||
        m_profile->blocked.contains(id))
        co_return;
    co_await _changeRelation("blocked", appended(m_profile->blocked, id));
}

QCoro::Task<> Account::unblock(QString id)
{
    if (!signedIn() || !m_profile || !m_profile->blocked.contains(id))
        co_return;
    co_await _changeRelation("blocked", without(m_profile->blocked, id));
}

QCoro::Task<> Account::setAlwaysAlly(QString id, bool on)
{
    // The last test skips a request that would change nothing: turning on an id already in the
    // list, or turning off one that is not.
    if (!signedIn() || !m_profile || id.isEmpty() || id == m_profile->id ||
        on == m_profile->alwaysAlly.contains(id))
        co_return;
    // Built before the co_await: GCC 12 mishandles a conditional temporary inside one.
    QStringList allies = on ? appended(m_profile->alwaysAlly, id) : without(m_profile->alwaysAlly, id);
    co_await _changeRelation("always_ally", std::move(allies));
}

// --- league records --------------------------------------------------------------------------

QCoro::Task<std::optional<LeagueStats>> Account::_statsRow(QString league)
{
    if (!m_userId)
        co_return std::nullopt;
    // Both conditions must hold: the row belongs to this user and to this league. The lookup goes
    // by user id, while a new row names the player by profile id.
    const QString filter = filterPart("_owner", *m_userId) + QLatin1String(" && ") +
                           filterPart("league", league);
    const Json answer = co_await _send(
        "GET", QStringLiteral("/collections/stats/records?perPage=1&filter=") + queryComponent(filter));
    const Json &list = items(answer);
    // No row is the normal case before the first recorded match. recordResult() then creates one
    // instead of updating.
    if (list.empty())
        co_return std::nullopt;
    co_return LeagueStats::fromJson(list.front());
}

// Finds the player's row for the league, then creates it or adds this match to it. The profile
// comes first because a new row needs its id. After each co_await that is followed by use of
// members, self is checked, as the account may be gone by then.
QCoro::Task<> Account::recordResult(bool completed, std::int64_t duration, std::int64_t hexes,
                                    std::int64_t killScore, std::int64_t kills, QString league,
                                    bool won)
{
    if (!signedIn())
        co_return;
    // Leaving at once adds nothing worth a row; the kill score alone does not count.
    if (!completed && kills == 0 && hexes == 0 && duration == 0)
        co_return;
    QPointer<Account> self(this);
    try {
        if (!m_profile) {
            co_await _createProfile(displayName());
            if (!self)
                co_return;
        }
        // Creating the profile may return without having set one, and the next line dereferences
        // it.
        if (!m_profile)
            co_return;
        const QString player = m_profile->id;
        const std::optional<LeagueStats> row = co_await _statsRow(league);
        if (!self)
            co_return;
        // A match that was left early still adds its kills, hexes and duration, but does not count
        // as a game.
        const int win = won ? 1 : 0;
        const int game = completed ? 1 : 0;
        if (!row) {
            co_await _send("POST", QStringLiteral("/collections/stats/records"),
                           newStatsRow(player, league, win, game, kills, killScore, hexes, duration));
        } else {
            const auto segment = pathSegment(row->id);
            if (!segment)
                co_return;
            co_await _send("PATCH", QStringLiteral("/collections/stats/records/") + *segment,
                           summedStatsRow(*row, win, game, kills, killScore, hexes, duration));
        }
    } catch (...) {
        // A result that could not be written is lost; the match screen never waits for it.
    }
}

// One entry per league. If several rows share a league, the last one in the list replaces the
// others.
std::map<QString, LeagueStats> Account::_byLeague(const QList<LeagueStats> &rows)
{
    std::map<QString, LeagueStats> byLeague;
    for (const LeagueStats &row : rows)
        byLeague.insert_or_assign(row.league, row);
    return byLeague;
}

QCoro::Task<std::map<QString, LeagueStats>> Account::myLeagueStats()
{
    if (!m_userId)
        co_return {};
    const Json answer = co_await _send(
        "GET", QStringLiteral("/collections/stats/records?filter=") +
                   queryComponent(filterPart("_owner", *m_userId)) + QStringLiteral("&perPage=20"));
    co_return _byLeague(decodeRows(items(answer)));
}

QCoro::Task<std::map<QString, LeagueStats>> Account::leagueStatsForPlayer(QString id)
{
    // Ids come from game servers; one that could not be an id has no records to read.
    if (id.isEmpty() || !filterString(id))
        co_return {};
    const Json answer = co_await _send(
        "GET", QStringLiteral("/collections/stats/records?filter=") +
                   queryComponent(filterPart("player", id)) +
                   QStringLiteral("&perPage=20&expand=player"));
    co_return _byLeague(decodeRows(items(answer)));
}

QCoro::Task<QList<LeagueStats>> Account::leaderboard(QString league)
{
    // Asks for up to 200 rows, by wins and then kills, so that ranking by score has more to choose
    // from than the 50 that are returned.
    const Json answer = co_await _send(
        "GET", QStringLiteral("/collections/stats/records?filter=") +
                   queryComponent(filterPart("league", league)) +
                   QStringLiteral("&sort=-wins,-kills&perPage=200&expand=player"));
    QList<LeagueStats> rows = decodeRows(items(answer));
    // The service can only sort by stored columns; the ranking is ours.
    std::stable_sort(rows.begin(), rows.end(), [](const LeagueStats &a, const LeagueStats &b) {
        // The sort is stable, so rows with equal scores keep the service's order: more wins first,
        // then more kills.
        return a.score() > b.score();
    });
    if (rows.size() > 50)
        rows.resize(50);
    co_return rows;
}

// --- reports ---------------------------------------------------------------------------------

QCoro::Task<QList<PlayerReport>> Account::reports(bool openOnly)
{
    QString path = QStringLiteral("/collections/reports/records?perPage=50&sort=-at");
    if (openOnly)
        path += QStringLiteral("&filter=") + queryComponent(QStringLiteral("handled = false"));
    const Json answer = co_await _send("GET", path);
    QList<PlayerReport> out;
    for (const Json &record : items(answer)) {
        // Holds the limit of 50 here too, whatever number of records the answer brings.
        if (out.size() == 50)
            break;
        out.append(PlayerReport::fromJson(record));
    }
    co_return out;
}

QCoro::Task<> Account::markReportHandled(QString id, QString note)
{
    // The id becomes part of the path. One that cannot be a path segment throws before anything is
    // sent.
    const auto segment = pathSegment(id);
    if (!segment)
        failUnexpected();
    co_await _send("PATCH", QStringLiteral("/collections/reports/records/") + *segment,
                   handledReport(note));
}

} // namespace tessalor
