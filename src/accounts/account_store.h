#pragma once
// Where the account service keeps its users, session tokens and records: SQLite (one file, WAL)
// by default, or PostgreSQL, through the same statements. The store creates and migrates its
// tables itself. Every value reaches SQL as a bound value; names come from the collection tables.
//
// Not thread-safe: one store per thread (a Qt SQL connection belongs to the thread that opened
// it). Several service processes may share one PostgreSQL database: every change that depends on
// what was read is guarded in its own statement (see updateRecord).

#include "accounts/collections.h"
#include "accounts/query.h"

#include <nlohmann/json.hpp>

#include <QString>
#include <QStringList>

#include <chrono>
#include <memory>
#include <optional>

namespace tessalor::accounts {

using Json = nlohmann::ordered_json;

struct StoreConfig {
    // SQLite database file; used when `postgres` is empty.
    QString sqlitePath;
    // PostgreSQL connection settings as "key=value" pairs separated by spaces: host (a name, an
    // address or a socket folder), port, dbname, user, password and any libpq option.
    QString postgres;
};

struct User {
    QString id;
    QString email;      // as registered
    QString role;       // "user" or "admin"
    QByteArray passwordHash;
    QString created;
};

enum class WriteResult { ok, duplicate, missing, conflict, failed };

// One player's result of one league match, as the game server reported it (already checked).
struct MatchResult {
    QString match;  // the game server's id of the match
    QString player; // profile id
    QString owner;  // the profile's user
    QString league;
    bool completed = false;
    bool won = false;
    qint64 duration = 0;
    qint64 hexes = 0;
    qint64 killScore = 0;
    qint64 kills = 0;
};

class AccountStore {
public:
    ~AccountStore();

    // Opens (creating or migrating) the database. nullptr with a sentence in `error` on failure.
    static std::unique_ptr<AccountStore> open(const StoreConfig &config, QString *error);

    SqlDialect dialect() const { return m_dialect; }

    // --- users and tokens ---------------------------------------------------------------------
    // `emailKey` is the e-mail as compared: trimmed and lower-cased.
    std::optional<User> userByEmail(const QString &emailKey);
    std::optional<User> userById(const QString &id);
    WriteResult insertUser(const User &user, const QString &emailKey);
    // Removes the user, its profile and statistics rows and every token of it, at once.
    WriteResult deleteUser(const QString &id);
    WriteResult setRole(const QString &emailKey, const QString &role);

    WriteResult insertToken(const QString &digest, const QString &userId);
    // The token's user while the token was used within `idle`; marks it used now. A token left
    // unused for longer is removed.
    std::optional<QString> userForToken(const QString &digest, std::chrono::milliseconds idle);
    WriteResult deleteToken(const QString &digest);

    // --- records ------------------------------------------------------------------------------
    // Records come out as JSON: "id", "_owner", the collection's fields, "created", "updated".
    std::optional<Json> record(const Collection &c, const QString &id);
    // nullopt when the query failed.
    std::optional<Json> list(const Collection &c, const SqlFragment &where, const QString &orderBy,
                             int limit, int offset);
    // Records of the given ids in the order of `ids`, each once; unknown ids are skipped.
    std::optional<Json> recordsByIds(const Collection &c, const QStringList &ids);
    // `record` holds every field of the collection plus "id" and "_owner".
    WriteResult insertRecord(const Collection &c, const Json &record);
    // Writes `changes` (fields of the collection) when the record still holds `expected` (fields
    // and the values read before the change was worked out): a concurrent change in between
    // gives `conflict` and writes nothing.
    WriteResult updateRecord(const Collection &c, const QString &id, const Json &changes,
                             const Json &expected);

    // Adds a match's result to the player's row of its league (creating the row as `newRowId`),
    // in one transaction with the note that (match, player) was applied: `duplicate` when it
    // already was, and nothing changes. The sums are done by the database, so results of
    // matches that end together all count.
    WriteResult applyResult(const MatchResult &result, const QString &newRowId);

    static QString now();

private:
    AccountStore() = default;
    bool _migrate(QString *error);

    QString m_connection;
    SqlDialect m_dialect = SqlDialect::sqlite;
};

} // namespace tessalor::accounts
