/*
 * Keeps users, session tokens, player records and league results in SQLite or PostgreSQL through
 * Qt SQL. Opening a store names a connection of its own, configures it and brings the tables up to
 * the current schema in one transaction; the other methods look that connection up by name, so
 * they must run on the thread that opened it. Records travel as JSON: the collection's description
 * yields the column order, and the helpers that build SQL, bind values and read rows back all rely
 * on that same order. Changes that span several tables run in a transaction, so they happen
 * completely or not at all.
 */
#include "accounts/account_store.h"

#include "accounts/passwords.h"

#include <QAtomicInt>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QVariant>

namespace tessalor::accounts {

namespace {

// The version the tables have after every step in _migrate has run. A new step needs this raised
// along with its own version check, or its number is never recorded and it would run again at the
// next start.
constexpr int kSchemaVersion = 3;

// Qt keeps connections in one table per process, keyed by name, and adding a name twice replaces
// the earlier connection. Counting up gives each store in the process its own name.
QAtomicInt g_connections;

// Every column is NOT NULL with a default, so a row never reads back as NULL. Booleans are stored
// as 0 or 1 in an integer column, and lists share the text type because listText flattens them.
QString columnType(FieldKind kind)
{
    switch (kind) {
    case FieldKind::number:
        return QStringLiteral("BIGINT NOT NULL DEFAULT 0");
    case FieldKind::boolean:
        return QStringLiteral("INTEGER NOT NULL DEFAULT 0");
    case FieldKind::text:
    case FieldKind::list:
        return QStringLiteral("TEXT NOT NULL DEFAULT ''");
    }
    return {};
}

// Column list of a collection in record order.
QStringList columns(const Collection &c)
{
    QStringList out = {QStringLiteral("id"), QStringLiteral("_owner")};
    for (const Field &f : c.fields)
        out << f.name;
    out << QStringLiteral("created") << QStringLiteral("updated");
    return out;
}

// Names the columns instead of using "*", because rowJson reads by position: the table's physical
// order can differ, for instance after a column was added later.
QString selectList(const Collection &c)
{
    QStringList q;
    for (const QString &name : columns(c))
        q << quoted(name);
    return q.join(QStringLiteral(", "));
}

// The tables as version 1 had them, which is why tokens has no last_used here: a new database runs
// this and then the later steps too. The record tables, however, take their columns from the
// collection descriptions as they are now. A field added to a description therefore appears in new
// databases at once, while existing ones need a migration step, and that step must cope with the
// column already being there.
QStringList createStatements(SqlDialect)
{
    QStringList s;
    s << QStringLiteral(
        "CREATE TABLE users (id TEXT PRIMARY KEY, email TEXT NOT NULL, email_key TEXT NOT NULL "
        "UNIQUE, password_hash TEXT NOT NULL, role TEXT NOT NULL DEFAULT 'user', created TEXT NOT "
        "NULL)");
    s << QStringLiteral("CREATE TABLE tokens (digest TEXT PRIMARY KEY, user_id TEXT NOT NULL, "
                        "created TEXT NOT NULL)");
    s << QStringLiteral("CREATE INDEX tokens_user ON tokens (user_id)");
    for (CollectionId id : {CollectionId::profiles, CollectionId::stats, CollectionId::reports}) {
        const Collection &c = collection(id);
        QStringList defs = {QStringLiteral("id TEXT PRIMARY KEY"),
                            QStringLiteral("\"_owner\" TEXT NOT NULL DEFAULT ''")};
        for (const Field &f : c.fields)
            defs << quoted(f.name) + QLatin1Char(' ') + columnType(f.kind);
        defs << QStringLiteral("created TEXT NOT NULL") << QStringLiteral("updated TEXT NOT NULL");
        s << QStringLiteral("CREATE TABLE %1 (%2)").arg(c.name, defs.join(QStringLiteral(", ")));
    }
    // One profile per user, one row per user and league.
    s << QStringLiteral("CREATE UNIQUE INDEX profiles_owner ON profiles (\"_owner\")");
    // More than a safeguard: applyResult names exactly this pair of columns in its ON CONFLICT
    // clause, and both databases reject that statement without a matching unique index.
    s << QStringLiteral("CREATE UNIQUE INDEX stats_owner_league ON stats (\"_owner\", league)");
    s << QStringLiteral("CREATE INDEX stats_league ON stats (league, wins, kills)");
    s << QStringLiteral("CREATE INDEX stats_player ON stats (player)");
    s << QStringLiteral("CREATE INDEX reports_at ON reports (at)");
    return s;
}

// Version 2: league rows come only from results the game server reported, each kept by its
// match id. Rows written before by the players' own clients cannot be told from forged ones.
QStringList resultStatements()
{
    return {QStringLiteral("CREATE TABLE league_results (match_id TEXT NOT NULL, player TEXT NOT NULL, "
                           "applied TEXT NOT NULL, PRIMARY KEY (match_id, player))"),
            QStringLiteral("DELETE FROM stats")};
}

// Version 3: sessions end after a time of disuse, so each token keeps when it was last used.
QStringList tokenUseStatements()
{
    // The default '' sorts before every timestamp, so without the second statement userForToken
    // would take each existing token for expired and delete it at its next use.
    return {QStringLiteral("ALTER TABLE tokens ADD COLUMN last_used TEXT NOT NULL DEFAULT ''"),
            QStringLiteral("UPDATE tokens SET last_used = created")};
}

// Tells a taken key from other failures by the driver's native code. The two databases share no
// codes, so one list serves both.
bool isDuplicate(const QSqlError &e)
{
    const QString code = e.nativeErrorCode();
    // SQLite: constraint failures (19, 1555 primary key, 2067 unique); PostgreSQL: 23505.
    return code == QLatin1String("19") || code == QLatin1String("1555") ||
           code == QLatin1String("2067") || code == QLatin1String("23505");
}

// Joins the elements with bars on both ends: ["a","b"] becomes "|a|b|", so a text search for "|a|"
// cannot hit an element "ab". An empty list becomes "", the same as the column's default. Elements
// must be strings, since get throws on other types, and must not contain a bar, which would split
// them on reading.
QString listText(const Json &list)
{
    QString out = QStringLiteral("|");
    for (const Json &e : list)
        out += QString::fromStdString(e.get<std::string>()) + QLatin1Char('|');
    return out == QLatin1String("|") ? QString() : out;
}

// Undoes listText. Skipping empty parts drops the pieces outside the outer bars, so "|a|b|" gives
// two elements and "" gives an empty array.
Json listJson(const QString &stored)
{
    Json out = Json::array();
    for (const QString &id : stored.split(QLatin1Char('|'), Qt::SkipEmptyParts))
        out.push_back(id.toStdString());
    return out;
}

// A bound null QString is SQL NULL; every text column holds "" instead.
QString nonNull(const QString &s) { return s.isNull() ? QStringLiteral("") : s; }

// Converts a JSON value to what the field's column holds. A missing value or one of the wrong type
// does not fail but becomes the column's default: 0, false or "". A number with a fraction is cut
// to a whole one, so 2.7 is stored as 2.
QVariant bindValue(const Field &f, const Json &v)
{
    switch (f.kind) {
    case FieldKind::number:
        return QVariant::fromValue<qint64>(v.is_number() ? v.get<qint64>() : 0);
    case FieldKind::boolean:
        return v.is_boolean() && v.get<bool>() ? 1 : 0;
    case FieldKind::list:
        return nonNull(v.is_array() ? listText(v) : QString());
    case FieldKind::text:
        return nonNull(v.is_string() ? QString::fromStdString(v.get<std::string>()) : QString());
    }
    return {};
}

// Reads the current row strictly by position, in the order columns() gives: id, _owner, the
// fields, created, updated. The query must have been built with selectList for the same
// collection, or values land under the wrong names.
Json rowJson(const Collection &c, const QSqlQuery &q)
{
    Json out = Json::object();
    int i = 0;
    out["id"] = q.value(i++).toString().toStdString();
    out["_owner"] = q.value(i++).toString().toStdString();
    for (const Field &f : c.fields) {
        const QVariant v = q.value(i++);
        switch (f.kind) {
        case FieldKind::number:
            out[f.name.toStdString()] = v.toLongLong();
            break;
        case FieldKind::boolean:
            out[f.name.toStdString()] = v.toLongLong() != 0;
            break;
        case FieldKind::list:
            out[f.name.toStdString()] = listJson(v.toString());
            break;
        case FieldKind::text:
            out[f.name.toStdString()] = v.toString().toStdString();
            break;
        }
    }
    out["created"] = q.value(i++).toString().toStdString();
    out["updated"] = q.value(i++).toString().toStdString();
    return out;
}

// Splits "host=/run/pg port=5432 dbname=x" into pairs; values may be quoted with '…'.
QList<QPair<QString, QString>> connectionPairs(const QString &text)
{
    QList<QPair<QString, QString>> out;
    qsizetype i = 0;
    while (i < text.size()) {
        while (i < text.size() && text[i].isSpace())
            ++i;
        // Text without a further "=" ends the parse, so trailing words that form no pair are
        // dropped. A value starts directly after the equals sign.
        const qsizetype eq = text.indexOf(QLatin1Char('='), i);
        if (eq < 0)
            break;
        const QString key = text.mid(i, eq - i).trimmed();
        i = eq + 1;
        QString value;
        if (i < text.size() && text[i] == QLatin1Char('\'')) {
            ++i;
            while (i < text.size() && text[i] != QLatin1Char('\'')) {
                // A backslash inside quotes takes the next character as it is, so 'it\'s' yields
                // it's and the quote does not end the value.
                if (text[i] == QLatin1Char('\\') && i + 1 < text.size())
                    ++i;
                value += text[i++];
            }
            // Steps over the closing quote. If the quote was never closed, i ends up one past the
            // end, which the outer loop's condition still handles.
            ++i;
        } else {
            while (i < text.size() && !text[i].isSpace())
                value += text[i++];
        }
        out.append({key, value});
    }
    return out;
}

} // namespace

// UTC with every part zero-padded to a fixed width, so comparing two stamps as text gives their
// order in time. userForToken depends on this and writes the same format itself; changing one
// without the other breaks session expiry.
QString AccountStore::now()
{
    return QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz'Z'"));
}

AccountStore::~AccountStore()
{
    {
        // The inner block matters: Qt wants no QSqlDatabase object left for a connection when it
        // is removed. The false argument keeps the lookup from opening a connection that was not
        // open.
        QSqlDatabase db = QSqlDatabase::database(m_connection, false);
        if (db.isValid())
            db.close();
    }
    QSqlDatabase::removeDatabase(m_connection);
}

// Returns a store that is connected and migrated, or null with a sentence in `error`. On a failure
// the half-built store is destroyed on the way out, and its destructor closes and removes the
// connection.
std::unique_ptr<AccountStore> AccountStore::open(const StoreConfig &config, QString *error)
{
    std::unique_ptr<AccountStore> store(new AccountStore);
    store->m_connection =
        QStringLiteral("tessalor-accounts-%1").arg(g_connections.fetchAndAddRelaxed(1));
    auto fail = [&](const QString &sentence) -> std::unique_ptr<AccountStore> {
        if (error)
            *error = sentence;
        return nullptr;
    };
    if (!config.postgres.isEmpty()) {
        store->m_dialect = SqlDialect::postgres;
        // The handle lives only inside this branch, so on an early return it is gone before the
        // store's destructor removes the connection.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), store->m_connection);
        if (!db.isValid())
            return fail(QStringLiteral("The PostgreSQL driver of Qt SQL is not installed."));
        QStringList options;
        for (const auto &[key, value] : connectionPairs(config.postgres)) {
            if (key == QLatin1String("host"))
                db.setHostName(value);
            else if (key == QLatin1String("port"))
                db.setPort(value.toInt());
            else if (key == QLatin1String("dbname"))
                db.setDatabaseName(value);
            else if (key == QLatin1String("user"))
                db.setUserName(value);
            else if (key == QLatin1String("password"))
                db.setPassword(value);
            else
                options << key + QLatin1Char('=') + value;
        }
        db.setConnectOptions(options.join(QLatin1Char(';')));
        if (!db.open())
            return fail(QStringLiteral("PostgreSQL could not be opened: %1").arg(db.lastError().text()));
        QSqlQuery q(db);
        // Silences notices such as the one PostgreSQL sends when CREATE TABLE IF NOT EXISTS finds
        // the table, which happens at every later start. A failure here does no harm, so the
        // result is not checked.
        q.exec(QStringLiteral("SET client_min_messages TO WARNING"));
    } else {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), store->m_connection);
        if (!db.isValid())
            return fail(QStringLiteral("The SQLite driver of Qt SQL is not installed."));
        const QFileInfo file(config.sqlitePath);
        QDir().mkpath(file.absolutePath());
        db.setDatabaseName(config.sqlitePath);
        // Another process may hold the write lock, for example during an operator command. A
        // statement then waits up to 5 seconds before it fails as busy.
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
        if (!db.open())
            return fail(QStringLiteral("The database %1 could not be opened: %2")
                            .arg(config.sqlitePath, db.lastError().text()));
        QSqlQuery q(db);
        // SQLite reports no error when it cannot switch modes; it answers with the mode in effect.
        // The answer itself has to be read: a ":memory:" database replies "memory" and is refused
        // here.
        if (!q.exec(QStringLiteral("PRAGMA journal_mode=WAL")) || !q.next() ||
            q.value(0).toString().toLower() != QLatin1String("wal"))
            return fail(QStringLiteral("The database %1 cannot use write-ahead logging.")
                            .arg(config.sqlitePath));
        // With write-ahead logging this skips the disk sync at each commit. A power cut can lose
        // the latest commits but does not corrupt the database.
        q.exec(QStringLiteral("PRAGMA synchronous=NORMAL"));
    }
    if (!store->_migrate(error))
        return nullptr;
    return store;
}

// Runs the steps the database has not had yet, in order and in one transaction. Both databases can
// roll back table changes, so a failure in any step leaves the previous schema and version in
// place.
bool AccountStore::_migrate(QString *error)
{
    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    auto fail = [&](const QSqlQuery &q) {
        if (error)
            *error = QStringLiteral("The database could not be prepared: %1")
                         .arg(q.lastError().text());
        // The message is taken from the query before the rollback, while it still describes the
        // statement that failed.
        db.rollback();
        return false;
    };
    if (!db.transaction()) {
        if (error)
            *error = QStringLiteral("The database could not be prepared: %1").arg(db.lastError().text());
        return false;
    }
    QSqlQuery q(db);
    // Several service processes may start at once on one PostgreSQL: the first one prepares the
    // tables while the others wait here, then find them ready.
    if (m_dialect == SqlDialect::postgres &&
        !q.exec(QStringLiteral("SELECT pg_advisory_xact_lock(7523114)")))
        return fail(q);
    if (!q.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS schema_version (version INTEGER NOT NULL)")))
        return fail(q);
    int version = 0;
    if (!q.exec(QStringLiteral("SELECT MAX(version) FROM schema_version")))
        return fail(q);
    // MAX over an empty table gives one row holding NULL, which toInt turns into 0, so a new
    // database runs every step.
    if (q.next())
        version = q.value(0).toInt();
    if (version < 1) {
        for (const QString &statement : createStatements(m_dialect))
            if (!q.exec(statement))
                return fail(q);
    }
    if (version < 2) {
        for (const QString &statement : resultStatements())
            if (!q.exec(statement))
                return fail(q);
    }
    if (version < 3) {
        for (const QString &statement : tokenUseStatements())
            if (!q.exec(statement))
                return fail(q);
    }
    if (version < kSchemaVersion) {
        // One row is added per upgrade, not per step: going from version 1 to 3 adds just a 3, and
        // MAX then finds it.
        q.prepare(QStringLiteral("INSERT INTO schema_version (version) VALUES (?)"));
        q.addBindValue(kSchemaVersion);
        if (!q.exec())
            return fail(q);
    }
    if (!db.commit()) {
        if (error)
            *error = QStringLiteral("The database could not be prepared: %1").arg(db.lastError().text());
        return false;
    }
    return true;
}

namespace {

// Runs a prepared query and reads at most one user. The positions must match the column lists in
// userByEmail and userById. Callers get the same empty result for "no such user" and for a failed
// query.
std::optional<User> readUser(QSqlQuery &q)
{
    if (!q.exec() || !q.next())
        return std::nullopt;
    User u;
    u.id = q.value(0).toString();
    u.email = q.value(1).toString();
    u.role = q.value(2).toString();
    u.passwordHash = q.value(3).toString().toLatin1();
    u.created = q.value(4).toString();
    return u;
}

// Must be called right after the statement ran, because it reads the query's last error to tell a
// taken key from other failures.
WriteResult writeResult(QSqlQuery &q, bool ok)
{
    if (ok)
        return WriteResult::ok;
    return isDuplicate(q.lastError()) ? WriteResult::duplicate : WriteResult::failed;
}

} // namespace

// Matches exactly against the normalized column, so the caller passes the e-mail already trimmed
// and in lower case.
std::optional<User> AccountStore::userByEmail(const QString &emailKey)
{
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    q.prepare(QStringLiteral("SELECT id, email, role, password_hash, created FROM users WHERE email_key = ?"));
    q.addBindValue(emailKey);
    return readUser(q);
}

std::optional<User> AccountStore::userById(const QString &id)
{
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    q.prepare(QStringLiteral("SELECT id, email, role, password_hash, created FROM users WHERE id = ?"));
    q.addBindValue(id);
    return readUser(q);
}

// Leaves uniqueness to the database instead of looking first, so two sign-ups racing for one
// e-mail cannot both succeed: the second gets `duplicate` from the unique email_key.
WriteResult AccountStore::insertUser(const User &user, const QString &emailKey)
{
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    q.prepare(QStringLiteral("INSERT INTO users (id, email, email_key, password_hash, role, created) "
                             "VALUES (?, ?, ?, ?, ?, ?)"));
    q.addBindValue(user.id);
    q.addBindValue(user.email);
    q.addBindValue(emailKey);
    q.addBindValue(QString::fromLatin1(user.passwordHash));
    q.addBindValue(user.role);
    q.addBindValue(user.created);
    return writeResult(q, q.exec());
}

WriteResult AccountStore::deleteUser(const QString &id)
{
    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    if (!db.transaction())
        return WriteResult::failed;
    QSqlQuery q(db);
    // The user's row goes last on purpose: the affected-row count read after the loop belongs to
    // the last statement, and it decides between `ok` and `missing`.
    const QStringList statements = {
        QStringLiteral("DELETE FROM tokens WHERE user_id = ?"),
        QStringLiteral("DELETE FROM stats WHERE \"_owner\" = ?"),
        QStringLiteral("DELETE FROM profiles WHERE \"_owner\" = ?"),
        QStringLiteral("DELETE FROM users WHERE id = ?"),
    };
    for (const QString &statement : statements) {
        q.prepare(statement);
        q.addBindValue(id);
        if (!q.exec()) {
            db.rollback();
            return WriteResult::failed;
        }
    }
    const bool found = q.numRowsAffected() > 0;
    if (!db.commit())
        return WriteResult::failed;
    return found ? WriteResult::ok : WriteResult::missing;
}

// Giving a user the role it already has still counts as a matched row, so the result is `ok`;
// `missing` means that no user has this e-mail.
WriteResult AccountStore::setRole(const QString &emailKey, const QString &role)
{
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    q.prepare(QStringLiteral("UPDATE users SET role = ? WHERE email_key = ?"));
    q.addBindValue(role);
    q.addBindValue(emailKey);
    if (!q.exec())
        return WriteResult::failed;
    return q.numRowsAffected() > 0 ? WriteResult::ok : WriteResult::missing;
}

// Both stamps come from one reading of the clock, so a new token counts as used at the moment it
// was made.
WriteResult AccountStore::insertToken(const QString &digest, const QString &userId)
{
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    q.prepare(QStringLiteral("INSERT INTO tokens (digest, user_id, created, last_used) VALUES (?, ?, ?, ?)"));
    const QString at = now();
    q.addBindValue(digest);
    q.addBindValue(userId);
    q.addBindValue(at);
    q.addBindValue(at);
    return writeResult(q, q.exec());
}

// Finds the token's user and keeps the idle time going. A token unused for longer than `idle` is
// deleted on the spot and reported like an unknown one. The stored last use can lag behind the
// real one by up to the marking interval, so a session may end that much early.
std::optional<QString> AccountStore::userForToken(const QString &digest, std::chrono::milliseconds idle)
{
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    q.prepare(QStringLiteral("SELECT user_id, last_used FROM tokens WHERE digest = ?"));
    q.addBindValue(digest);
    if (!q.exec() || !q.next())
        return std::nullopt;
    const QString userId = q.value(0).toString();
    const QString lastUsed = q.value(1).toString();
    const QDateTime nowUtc = QDateTime::currentDateTimeUtc();
    // Timestamps are written in one fixed format, so they compare as text.
    const auto stamp = [](const QDateTime &t) { return t.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz'Z'")); };
    // Both values are already copied out, so the read is ended before the same query object is
    // used for a write.
    q.finish();
    if (lastUsed < stamp(nowUtc.addMSecs(-idle.count()))) {
        q.prepare(QStringLiteral("DELETE FROM tokens WHERE digest = ?"));
        q.addBindValue(digest);
        q.exec();
        return std::nullopt;
    }
    // Marked at most once a minute (or a tenth of the idle time): not every request writes.
    const qint64 markEvery = std::min<qint64>(60000, idle.count() / 10);
    if (lastUsed < stamp(nowUtc.addMSecs(-markEvery))) {
        q.prepare(QStringLiteral("UPDATE tokens SET last_used = ? WHERE digest = ?"));
        q.addBindValue(stamp(nowUtc));
        q.addBindValue(digest);
        q.exec();
    }
    return userId;
}

WriteResult AccountStore::deleteToken(const QString &digest)
{
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    q.prepare(QStringLiteral("DELETE FROM tokens WHERE digest = ?"));
    q.addBindValue(digest);
    if (!q.exec())
        return WriteResult::failed;
    return q.numRowsAffected() > 0 ? WriteResult::ok : WriteResult::missing;
}

std::optional<Json> AccountStore::record(const Collection &c, const QString &id)
{
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    q.prepare(QStringLiteral("SELECT %1 FROM %2 WHERE id = ?").arg(selectList(c), c.name));
    q.addBindValue(id);
    if (!q.exec() || !q.next())
        return std::nullopt;
    return rowJson(c, q);
}

// `where.sql` and `orderBy` go into the statement as text, so they must be SQL built by the
// program with client values only in `binds`. The condition cannot be empty, since WHERE would
// then have nothing after it. Binds go in order of appearance: the filter's first, then limit and
// offset.
std::optional<Json> AccountStore::list(const Collection &c, const SqlFragment &where,
                                       const QString &orderBy, int limit, int offset)
{
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    q.setForwardOnly(true);
    q.prepare(QStringLiteral("SELECT %1 FROM %2 WHERE %3 ORDER BY %4 LIMIT ? OFFSET ?")
                  .arg(selectList(c), c.name, where.sql, orderBy));
    for (const QVariant &v : where.binds)
        q.addBindValue(v);
    q.addBindValue(limit);
    q.addBindValue(offset);
    if (!q.exec())
        return std::nullopt;
    Json out = Json::array();
    while (q.next())
        out.push_back(rowJson(c, q));
    return out;
}

// Returns the records in the order their ids were first asked for, each once, leaving out those
// not found. Asking for b, a, b, x when x does not exist gives b, a.
std::optional<Json> AccountStore::recordsByIds(const Collection &c, const QStringList &ids)
{
    QStringList unique;
    for (const QString &id : ids)
        if (!unique.contains(id))
            unique << id;
    // "IN ()" is not valid in PostgreSQL, so an empty request is answered without a query.
    if (unique.isEmpty())
        return Json::array();
    QStringList marks;
    for (qsizetype i = 0; i < unique.size(); ++i)
        marks << QStringLiteral("?");
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    q.setForwardOnly(true);
    q.prepare(QStringLiteral("SELECT %1 FROM %2 WHERE id IN (%3)")
                  .arg(selectList(c), c.name, marks.join(QStringLiteral(", "))));
    for (const QString &id : unique)
        q.addBindValue(id);
    if (!q.exec())
        return std::nullopt;
    // The database returns IN matches in no promised order, so the rows are gathered by id first
    // and then put in the requested order.
    QHash<QString, Json> found;
    while (q.next()) {
        Json row = rowJson(c, q);
        found.insert(QString::fromStdString(row["id"].get<std::string>()), std::move(row));
    }
    Json out = Json::array();
    for (const QString &id : unique)
        if (found.contains(id))
            out.push_back(found.value(id));
    return out;
}

// Stores a record under the id and owner it carries. Fields it lacks get their defaults through
// bindValue, and any "created" or "updated" in it is ignored in favour of the current time.
WriteResult AccountStore::insertRecord(const Collection &c, const Json &record)
{
    const QStringList names = columns(c);
    QStringList quotedNames;
    QStringList marks;
    for (const QString &name : names) {
        quotedNames << quoted(name);
        marks << QStringLiteral("?");
    }
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    q.prepare(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                  .arg(c.name, quotedNames.join(QStringLiteral(", ")), marks.join(QStringLiteral(", "))));
    const QString stamp = now();
    // The binds from here on must follow columns(): id, _owner, the fields, created, updated.
    q.addBindValue(nonNull(QString::fromStdString(record.value("id", std::string()))));
    q.addBindValue(nonNull(QString::fromStdString(record.value("_owner", std::string()))));
    for (const Field &f : c.fields)
        q.addBindValue(bindValue(f, record.contains(f.name.toStdString())
                                        ? record[f.name.toStdString()]
                                        : Json()));
    q.addBindValue(stamp);
    q.addBindValue(stamp);
    return writeResult(q, q.exec());
}

// Changes a record only if the fields in `expected` still hold the given values, so a caller that
// read, computed and wrote back cannot overwrite someone else's change. With changes wins 5 and
// expected wins 4 the statement sets wins and updated where id matches and wins is 4, binding 5,
// the time, the id and 4 in that order. Only the collection's own fields count in either object;
// other keys, "id" and "_owner" among them, are ignored.
WriteResult AccountStore::updateRecord(const Collection &c, const QString &id, const Json &changes,
                                       const Json &expected)
{
    QStringList sets;
    QVariantList binds;
    for (const Field &f : c.fields) {
        const std::string key = f.name.toStdString();
        if (changes.contains(key)) {
            sets << quoted(f.name) + QStringLiteral(" = ?");
            binds << bindValue(f, changes[key]);
        }
    }
    // Always set, which also keeps the SET list from being empty when no known field changes.
    sets << QStringLiteral("updated = ?");
    binds << now();
    QStringList guards = {QStringLiteral("id = ?")};
    binds << id;
    for (const Field &f : c.fields) {
        const std::string key = f.name.toStdString();
        if (expected.contains(key)) {
            guards << quoted(f.name) + QStringLiteral(" = ?");
            binds << bindValue(f, expected[key]);
        }
    }
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    q.prepare(QStringLiteral("UPDATE %1 SET %2 WHERE %3")
                  .arg(c.name, sets.join(QStringLiteral(", ")), guards.join(QStringLiteral(" AND "))));
    for (const QVariant &v : binds)
        q.addBindValue(v);
    if (!q.exec())
        return writeResult(q, false);
    if (q.numRowsAffected() > 0)
        return WriteResult::ok;
    // No row matched, either because the record is gone or because a guard failed. Looking it up
    // by id tells the two apart.
    return record(c, id) ? WriteResult::conflict : WriteResult::missing;
}

// Adds one match to a player's league row, once per match and player. Noting the match and adding
// the numbers share a transaction: if the note could survive alone, a retry would be taken for a
// duplicate and the result lost.
WriteResult AccountStore::applyResult(const MatchResult &r, const QString &newRowId)
{
    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    if (!db.transaction())
        return WriteResult::failed;
    QSqlQuery q(db);
    const QString at = now();
    // A repeat shows up as zero affected rows rather than an error, because in PostgreSQL an error
    // would spoil the rest of the transaction.
    q.prepare(QStringLiteral("INSERT INTO league_results (match_id, player, applied) VALUES (?, ?, ?) "
                             "ON CONFLICT DO NOTHING"));
    q.addBindValue(r.match);
    q.addBindValue(r.player);
    q.addBindValue(at);
    if (!q.exec()) {
        db.rollback();
        return WriteResult::failed;
    }
    if (q.numRowsAffected() == 0) {
        db.rollback();
        return WriteResult::duplicate;
    }
    // Creates the row on the first result and adds to it afterwards. A row with 4 wins, 9 games
    // and 30 kills that gets a won, completed match with 3 kills becomes 5, 10 and 33. The
    // existing row keeps its id and created time, so `newRowId` is used only for a new row, while
    // the player field takes the latest value.
    q.prepare(QStringLiteral(
        "INSERT INTO stats (id, \"_owner\", player, league, wins, games, kills, kill_score, hexes, duration, "
        "created, updated) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?) "
        "ON CONFLICT (\"_owner\", league) DO UPDATE SET wins = stats.wins + excluded.wins, "
        "games = stats.games + excluded.games, kills = stats.kills + excluded.kills, "
        "kill_score = stats.kill_score + excluded.kill_score, hexes = stats.hexes + excluded.hexes, "
        "duration = stats.duration + excluded.duration, player = excluded.player, updated = excluded.updated"));
    q.addBindValue(newRowId);
    q.addBindValue(r.owner);
    q.addBindValue(r.player);
    q.addBindValue(r.league);
    q.addBindValue(QVariant::fromValue<qint64>(r.won ? 1 : 0));
    // Counted apart from the win: a lost but completed match adds 0 wins and 1 game.
    q.addBindValue(QVariant::fromValue<qint64>(r.completed ? 1 : 0));
    q.addBindValue(QVariant::fromValue<qint64>(r.kills));
    q.addBindValue(QVariant::fromValue<qint64>(r.killScore));
    q.addBindValue(QVariant::fromValue<qint64>(r.hexes));
    q.addBindValue(QVariant::fromValue<qint64>(r.duration));
    q.addBindValue(at);
    q.addBindValue(at);
    // The result counts as applied only once the commit succeeds. After `failed` the match is not
    // noted either, so the same result can be sent again.
    if (!q.exec() || !db.commit()) {
        db.rollback();
        return WriteResult::failed;
    }
    return WriteResult::ok;
}

} // namespace tessalor::accounts
