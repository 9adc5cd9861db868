#pragma once
// The one client of the account service: the session (token, user id, e-mail, admin flag), the
// player's own profile, relations to other players, league records and moderation reports.
//
// Every request goes through `_send`, which turns every failure into a CorvalenException whose
// message is a finished sentence for the player. Operations are coroutines on the UI thread;
// the object may be destroyed while one waits, so every step re-checks a QPointer to it before
// touching state again (a request in flight when the account goes away ends with a failure, and
// operations then stop without touching anything).
//
// Players are identified by their profile record's id everywhere (friends, blocks, always-ally
// lists, league records, game parameters), never by the user id.

#include "sim/hex_settings.h"

// Complete JSON type: records are kept in the account client's asynchronous results.
#include <nlohmann/json.hpp>

#include <QCoroTask>
#include <QDateTime>
#include <QException>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>

class QNetworkAccessManager;

namespace tessalor {

class Preferences;

// A failure of the account service or of the connection to it. `message` is shown to the player
// unchanged. `networkError` is true when the service did not answer in time or could not be
// reached; false when it answered with an error, and for unexpected failures.
class CorvalenException : public QException {
public:
    CorvalenException(QString message, bool networkError);

    const QString &message() const { return m_message; }
    bool networkError() const { return m_networkError; }
    const char *what() const noexcept override { return m_utf8.constData(); }

    void raise() const override { throw *this; }
    CorvalenException *clone() const override { return new CorvalenException(*this); }

private:
    QString m_message;
    QByteArray m_utf8;
    bool m_networkError = false;
};

// A record from the service that does not have the shape the game relies on (a missing "id", a
// counter that is not a number...). Deliberately not a CorvalenException: callers treat it as an
// unexpected failure.
class RecordFormatError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The sentences shown for failures that are not the service's own words.
namespace corvalen_text {
inline constexpr const char *kTimeout = "The server did not respond in time.";
inline constexpr const char *kUnreachable = "Could not reach the account server.";
inline constexpr const char *kUnexpected = "Something went wrong. Please try again.";
} // namespace corvalen_text

// Relation lists arrive as JSON lists, as a JSON list inside a text, or as one bare id.
// A list: each element's text form, empty texts dropped. A text: "" → empty; starts with "["
// after leading white space and parses as a JSON list → as a list; otherwise the whole text as
// the only id. Anything else → empty.
QStringList relationIds(const Json &value);

// The player's profile record (collection "profiles"), immutable once decoded.
struct Profile {
    QString id; // the record id: what identifies a player everywhere
    QString displayName;
    QString avatarUrl;
    QStringList friends;    // profile ids, in the order they were added
    QStringList blocked;    // profile ids
    QStringList alwaysAlly; // profile ids

    // Throws RecordFormatError without a text "id", with a name or avatar that is not text, or
    // with a counter ("wins", "games", "kills", "hexes", "duration") that is not a number.
    static Profile fromJson(const Json &record);

    friend bool operator==(const Profile &, const Profile &) = default;
};

// One statistics row (collection "stats"): a player's totals in one league.
struct LeagueStats {
    QString id;
    QString league;      // "novice", "seasoned" or "elite"
    QString displayName; // of the expanded player, "" when not expanded
    QString playerId;    // of the expanded player
    QString avatarUrl;   // of the expanded player
    std::int64_t wins = 0;
    std::int64_t games = 0;
    std::int64_t kills = 0;
    std::int64_t killScore = 0;
    std::int64_t hexes = 0;
    std::int64_t duration = 0; // seconds

    std::int64_t score() const;

    // Throws RecordFormatError without a text "id" or with a counter that is not a number
    // (fractions are truncated toward zero).
    static LeagueStats fromJson(const Json &row);
};

// A player's complaint about another player (collection "reports").
struct PlayerReport {
    QString id;
    QString byName = QStringLiteral("Someone");
    QString aboutName = QStringLiteral("Someone");
    QString reason = QStringLiteral("abuse");
    std::optional<QString> room;
    std::optional<QString> module;
    QStringList context; // chat lines said around the report
    std::optional<QDateTime> at;
    bool handled = false;
    QString note;

    // Throws RecordFormatError when "id", "about", "by_name", "about_name", "reason", "room",
    // "module", "at" or "note" is present with another type than text. An "at" that is text but
    // no recognisable date-time is simply absent.
    static PlayerReport fromJson(const Json &record);
};

// League ranking: (killScore + hexes) × (wins / games)², rounded half away from zero; 0 without
// games. A player who won every game scores killScore + hexes.
std::int64_t rankScore(std::int64_t wins, std::int64_t games, std::int64_t killScore,
                       std::int64_t hexes);
// 999 → "999", 1500 → "1.5k", 1234 → "1.23k", 999999 → "1000k", 2500000000 → "2.5b".
QString formatCompact(std::int64_t n);
// 59 → "59s", 3599 → "59m", 3725 → "1h 02m".
QString formatPlaytime(std::int64_t seconds);

// The session and everything the player keeps on the account service. One per run, owned by the
// main menu; everyone else holds a QPointer. `changed()` fires after every change of the session,
// the profile or a relation.
class Account : public QObject {
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds kHeaderTimeout{12000};
    // The whole response, body included, must have arrived within this time.
    static constexpr std::chrono::milliseconds kResponseDeadline{30000};
    // Largest answer read (as for a game server's frames); a larger one fails as unexpected.
    static constexpr qint64 kMaxAnswerBytes = 4 * 1024 * 1024;

    // config::accountHost() + "/api/db/tessalor".
    static QString defaultApiRoot();

    // `apiRoot` must be https; plain http is accepted only for a loopback host (development and
    // tests). With any other root every request fails as unreachable without being sent.
    // `headerTimeout` limits the wait for a response's status and headers; the whole response
    // must be in within responseDeadline() (kResponseDeadline unless changed).
    // The token is kept in the system keyring when one answers, else in the preferences store
    // at `preferencesFile` (empty: the standard location), which is then made owner-only.
    explicit Account(QString apiRoot = defaultApiRoot(),
                     std::chrono::milliseconds headerTimeout = kHeaderTimeout,
                     QString preferencesFile = {}, QObject *parent = nullptr);
    ~Account() override;

    // --- session -------------------------------------------------------------------------
    bool signedIn() const { return m_token.has_value(); }
    // The session token for the game server's greeting; "" when signed out. A secret: never
    // show or log it.
    QString token() const { return m_token.value_or(QString()); }
    const std::optional<QString> &userId() const { return m_userId; }
    const std::optional<QString> &email() const { return m_email; }
    bool isAdmin() const { return m_isAdmin; }
    const std::optional<Profile> &profile() const { return m_profile; }
    bool apiRootAccepted() const { return m_apiRootAccepted; }
    // The service's API root as given (no trailing slash).
    const QString &apiRoot() const { return m_apiRoot; }
    std::chrono::milliseconds responseDeadline() const { return m_responseDeadline; }
    void setResponseDeadline(std::chrono::milliseconds deadline) { m_responseDeadline = deadline; }

    // Signs back in with the saved token. Never fails. A start without connection keeps the
    // player signed in; an answered refusal ends the session.
    QCoro::Task<> restore();
    QCoro::Task<> login(QString email, QString password);
    // Creates the account and its profile ("register" is a keyword here).
    QCoro::Task<> registerAccount(QString email, QString password, QString displayName);
    // Finishes a browser sign-in: any failure ends the session and is passed on.
    QCoro::Task<> completeOAuth(QString token, std::optional<QString> picture,
                                std::optional<QString> name);
    // Never fails; ends the session at once (the service is told in the background).
    QCoro::Task<> logout();
    // A refusal is passed on and keeps the session.
    QCoro::Task<> deleteAccount();
    // Does nothing when signed out.
    QCoro::Task<> setDisplayName(QString name);
    // Never fails: absent on an empty id or any failure.
    QCoro::Task<std::optional<Profile>> profileById(QString id);

    // The profile's name, else the e-mail before "@", else "You".
    QString displayName() const;
    std::optional<QString> avatarUrl() const;

    // --- relations -----------------------------------------------------------------------
    QCoro::Task<QList<Profile>> friends();
    QCoro::Task<QList<Profile>> inboundFriends();
    QSet<QString> friendIds() const;
    bool isFriend(const QString &id) const;
    bool isMutual(const QString &id, const QStringList &theirFriends) const;
    QCoro::Task<> addFriend(QString id);
    QCoro::Task<> removeFriend(QString id);
    QCoro::Task<> block(QString id);
    QCoro::Task<> unblock(QString id);
    bool hasBlocked(const QString &id) const;
    QCoro::Task<> setAlwaysAlly(QString id, bool on);
    bool isAlwaysAlly(const QString &id) const;
    QSet<QString> alwaysAllyIds() const;

    // --- league records and reports --------------------------------------------------------
    // Adds one match to the player's row of `league`. Never fails; callers need not wait.
    QCoro::Task<> recordResult(bool completed, std::int64_t duration, std::int64_t hexes,
                               std::int64_t killScore, std::int64_t kills, QString league,
                               bool won);
    QCoro::Task<std::map<QString, LeagueStats>> myLeagueStats();
    QCoro::Task<std::map<QString, LeagueStats>> leagueStatsForPlayer(QString id);
    // At most 50 rows, best score first.
    QCoro::Task<QList<LeagueStats>> leaderboard(QString league);
    QCoro::Task<QList<PlayerReport>> reports(bool openOnly);
    QCoro::Task<> markReportHandled(QString id, QString note);

    // --- request layer ---------------------------------------------------------------------
    // `path` starts with "/" and is already encoded. Returns the answer object (a non-object 2xx
    // answer is wrapped as {"data": v}); throws CorvalenException for every failure. `bearer`, when
    // given, is sent instead of the session's token (a request that outlives the session).
    QCoro::Task<Json> _send(QByteArray method, QString path, std::optional<Json> body = {},
                            std::optional<QString> bearer = {});
    static QString _statusMessage(int status);

signals:
    void changed();
    // The service no longer knows the session (it expired after a time of disuse, or was signed
    // out elsewhere): the account is signed out here too, and the player should be told.
    void sessionEnded();

private:
    QCoro::Task<> _fetchMe();
    // Tells the service that `token` is signed out; runs on its own, any failure ignored.
    QCoro::Task<> _sendLogout(QString token);
    void _applyAuth(const Json &answer);
    QCoro::Task<> _loadProfile();
    QCoro::Task<> _createProfile(QString name, QString avatarUrl = {});
    QCoro::Task<> _patchProfile(Json changes);
    QCoro::Task<> _changeRelation(const char *member, QStringList list);
    QCoro::Task<std::optional<LeagueStats>> _statsRow(QString league);
    static std::map<QString, LeagueStats> _byLeague(const QList<LeagueStats> &rows);
    QString _nameFromEmail() const;
    void _endSession();

    // Token at rest: keyring first, preferences store as the fallback.
    QCoro::Task<> _storeToken(QString token);
    QCoro::Task<std::optional<QString>> _readStoredToken();
    QCoro::Task<> _moveTokenToKeyring(QString token);
    void _clearToken();
    bool _writeTokenToPreferences(const QString &token);

    QString m_apiRoot;
    bool m_apiRootAccepted = false;
    std::chrono::milliseconds m_headerTimeout;
    std::chrono::milliseconds m_responseDeadline = kResponseDeadline;
    std::unique_ptr<Preferences> m_preferences;
    QNetworkAccessManager *m_http = nullptr; // child: outlives every QPointer to this

    std::optional<QString> m_token;
    std::optional<QString> m_userId;
    std::optional<QString> m_email;
    bool m_isAdmin = false;
    std::optional<Profile> m_profile;
};

} // namespace tessalor
