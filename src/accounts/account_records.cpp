// The account service's record collections: who may read and change what, what a change may
// hold, and lists with their filters, order, pages and expansions.

#include "accounts/account_service.h"
#include "accounts/service_replies.h"
#include "sim/player_text.h"

#include <QUrl>

#include <algorithm>

namespace tessalor::accounts {

namespace {

// Counted in UTF-16 units after cleanPlayerText has run, so a character outside the basic plane,
// such as most emoji, takes two of the 64.
constexpr int kMaxNameLength = 64;
constexpr int kMaxUrlLength = 512; // picture addresses
constexpr int kMaxListLength = 500;
// The limit for each text without one of its own. Chat lines sent as a list are measured in bytes
// of JSON instead, against four times this figure, 16000.
constexpr int kMaxReportText = 4000;
constexpr int kMaxPage = 10000;
// 2^50 is 1125899906842624. It lies below 2^53, so a counter that arrives as a JSON float converts
// to and from double without losing a unit.
constexpr qint64 kMaxCounter = qint64(1) << 50;
// Bounds of one reported match: a day at most, a board of at most this many cells, at most this
// many players beside the one reported.
constexpr qint64 kMaxMatchSeconds = 24 * 60 * 60;
constexpr qint64 kMaxBoardCells = 256 * 256;
constexpr qint64 kMaxOpponents = 32;

const QStringList kLeagues = {QStringLiteral("novice"), QStringLiteral("seasoned"),
                              QStringLiteral("elite")};
// Members the service keeps for itself; a request that sets one is refused.
const QStringList kServiceMembers = {QStringLiteral("id"), QStringLiteral("_owner"),
                                     QStringLiteral("created"), QStringLiteral("updated"),
                                     QStringLiteral("role"), QStringLiteral("collectionName")};
// League counters: a change adds at most one of each, never lowers them, keeps wins ≤ games.
const QStringList kCounters = {QStringLiteral("wins"), QStringLiteral("games"),
                               QStringLiteral("kills"), QStringLiteral("kill_score"),
                               QStringLiteral("hexes"), QStringLiteral("duration")};

HttpResponse badRequest(const QString &sentence) { return replies::error(400, sentence); }

// League figures come only from the game server that ran the match (POST /league/results); a
// player's own client can neither create nor change them.
HttpResponse leagueByServerOnly()
{
    return replies::error(403, QStringLiteral("League results are recorded by the game server."));
}

// A whole number in 0 … kMaxCounter, or nullopt.
std::optional<qint64> count(const Json &body, const char *key)
{
    // Only JSON integers count: 3 is taken, while 3.0 and "3" give nullopt, unlike in cleanValue,
    // which takes 3.0 as 3.
    auto it = body.find(key);
    if (it == body.end() || !it->is_number_integer())
        return std::nullopt;
    // A value parsed as unsigned is compared as unsigned, because one above the signed 64-bit
    // range would turn negative if it were read as qint64 first.
    if (it->is_number_unsigned() ? it->get<quint64>() > quint64(kMaxCounter) : it->get<qint64>() < 0 ||
                                                                                 it->get<qint64>() > kMaxCounter)
        return std::nullopt;
    return it->get<qint64>();
}

std::optional<bool> flag(const Json &body, const char *key)
{
    // Nothing is converted: 1, "true" and null all give nullopt, so _leagueResult can tell a
    // malformed flag from false.
    auto it = body.find(key);
    if (it == body.end() || !it->is_boolean())
        return std::nullopt;
    return it->get<bool>();
}

bool hasControl(const QString &s)
{
    // Line feed and tab pass, but a carriage return does not, so text with CR LF line ends is
    // refused.
    for (const QChar c : s)
        if (c.category() == QChar::Other_Control && c != QLatin1Char('\n') && c != QLatin1Char('\t'))
            return true;
    return false;
}

// Members a client may write in each collection (reports: the game server on creation, an
// administrator on a change).
QStringList writable(const Collection &c, bool creating)
{
    // cleanBody refuses whatever is not listed here, so a new field stays closed to clients until
    // it is added to the right branch.
    switch (c.id) {
    case CollectionId::profiles:
        // The same list holds for creation and change. plausibleCounters limits the counters
        // further; _create and _patch call it after cleanBody.
        return {QStringLiteral("display_name"), QStringLiteral("avatar_url"),
                QStringLiteral("friends"),      QStringLiteral("blocked"),
                QStringLiteral("always_ally"),  QStringLiteral("wins"),
                QStringLiteral("games"),        QStringLiteral("kills"),
                QStringLiteral("hexes"),        QStringLiteral("duration")};
    case CollectionId::stats: {
        QStringList out = kCounters;
        if (creating)
            out << QStringLiteral("player") << QStringLiteral("league");
        return out;
    }
    case CollectionId::reports:
        if (creating)
            return {QStringLiteral("about"),  QStringLiteral("by_name"), QStringLiteral("about_name"),
                    QStringLiteral("reason"), QStringLiteral("room"),    QStringLiteral("module"),
                    QStringLiteral("context"), QStringLiteral("at")};
        // An administrator can mark and annotate a report, but what was filed stays as it was.
        return {QStringLiteral("handled"), QStringLiteral("note")};
    }
    return {};
}

// Checks one member's value and brings it to the stored form. nullopt with `error` set when the
// value cannot be stored.
std::optional<Json> cleanValue(const Field &f, const Json &v, QString &error)
{
    const QString name = f.name;
    switch (f.kind) {
    case FieldKind::number: {
        // A float passes only if it survives the way to qint64 and back: 3.0 gives 3 and equals
        // 3.0, while 3.5 gives 3 and is refused.
        if (!v.is_number() || (v.is_number_float() && v.get<double>() != static_cast<double>(static_cast<qint64>(v.get<double>())))) {
            error = QStringLiteral("\"%1\" must be a whole number.").arg(name);
            return std::nullopt;
        }
        const qint64 n = v.is_number_float() ? static_cast<qint64>(v.get<double>()) : v.get<qint64>();
        if (n < 0 || n > kMaxCounter || (v.is_number_unsigned() && v.get<quint64>() > quint64(kMaxCounter))) {
            error = QStringLiteral("\"%1\" is out of range.").arg(name);
            return std::nullopt;
        }
        return Json(n);
    }
    case FieldKind::boolean:
        if (!v.is_boolean()) {
            error = QStringLiteral("\"%1\" must be true or false.").arg(name);
            return std::nullopt;
        }
        return v;
    case FieldKind::list: {
        if (!v.is_array() || v.size() > kMaxListLength) {
            error = QStringLiteral("\"%1\" must be a list of player ids.").arg(name);
            return std::nullopt;
        }
        for (const Json &e : v) {
            // The form of each id is checked, not whether such a player exists; _expand later
            // leaves out ids without a profile.
            if (!e.is_string() || !isRecordId(QString::fromStdString(e.get<std::string>()))) {
                error = QStringLiteral("\"%1\" must be a list of player ids.").arg(name);
                return std::nullopt;
            }
        }
        return v;
    }
    case FieldKind::text:
        break;
    }
    // Text. The report's chat lines may come as a list of texts; they are kept as its JSON text.
    if (name == QLatin1String("context") && v.is_array()) {
        // One element of another type refuses the whole list, so _present can recognise a stored
        // list by all its elements being texts.
        for (const Json &e : v)
            if (!e.is_string()) {
                error = QStringLiteral("\"context\" must be a list of texts.");
                return std::nullopt;
            }
        // The replace handler puts U+FFFD in place of invalid UTF-8, where the library's default
        // would throw.
        const std::string text = v.dump(-1, ' ', false, Json::error_handler_t::replace);
        // These are bytes, not characters: UTF-8 needs up to four for one character, and the
        // quotes, commas and escapes count as well.
        if (text.size() > kMaxReportText * 4) {
            error = QStringLiteral("\"context\" is too long.");
            return std::nullopt;
        }
        // The result is a JSON string whose content is itself JSON, for instance the text
        // ["hi","gg"]; _present turns it back into a list.
        return Json(text);
    }
    if (!v.is_string()) {
        error = QStringLiteral("\"%1\" must be a text.").arg(name);
        return std::nullopt;
    }
    QString s = QString::fromStdString(v.get<std::string>());
    // Names are cleaned by the same rule as everywhere players' text is shown: no controls,
    // bidirectional overrides, zero-width or private characters, one line. The length is
    // checked on what is left.
    if (name == QLatin1String("display_name"))
        s = cleanPlayerText(s, s.size());
    int limit = kMaxReportText;
    if (name == QLatin1String("display_name"))
        limit = kMaxNameLength;
    else if (name == QLatin1String("avatar_url"))
        limit = kMaxUrlLength;
    if (s.size() > limit) {
        error = name == QLatin1String("display_name")
                    ? QStringLiteral("Please choose a name of at most %1 characters.").arg(limit)
                    : QStringLiteral("\"%1\" is too long.").arg(name);
        return std::nullopt;
    }
    // Only display names have been cleaned so far. In other texts a control character refuses the
    // whole value instead of being dropped silently.
    if (hasControl(s)) {
        error = QStringLiteral("\"%1\" holds characters that cannot be shown.").arg(name);
        return std::nullopt;
    }
    // Pictures are fetched by every player who sees the profile: over https only.
    if (name == QLatin1String("avatar_url") && !s.isEmpty() &&
        (!s.startsWith(QLatin1String("https://")) || !QUrl(s, QUrl::StrictMode).isValid() ||
         QUrl(s).host().isEmpty())) {
        // An empty address does not get here and is stored as it is. The prefix test is
        // case-sensitive, and a scheme with no host behind it is refused.
        error = QStringLiteral("\"avatar_url\" must be an https address.");
        return std::nullopt;
    }
    if (name == QLatin1String("league") && !kLeagues.contains(s)) {
        error = QStringLiteral("\"league\" must be novice, seasoned or elite.");
        return std::nullopt;
    }
    return Json(s.toStdString());
}

// The members of `body` checked against the collection; nullopt with `error` set otherwise.
std::optional<Json> cleanBody(const Collection &c, const Json &body, bool creating, QString &error)
{
    // All or nothing: the first member that fails ends the check, and the callers then write
    // nothing. An empty object passes and yields an empty object.
    const QStringList allowed = writable(c, creating);
    Json out = Json::object();
    for (auto it = body.begin(); it != body.end(); ++it) {
        const QString key = QString::fromStdString(it.key());
        if (kServiceMembers.contains(key)) {
            error = QStringLiteral("\"%1\" is set by the server and cannot be changed.").arg(key);
            return std::nullopt;
        }
        // Both tests are needed: the field gives cleanValue its kind, and the list decides whether
        // a client may set it at this moment.
        const Field *field = c.field(key);
        if (!field || !allowed.contains(key)) {
            // The name comes from the request, so a long one is not echoed back in the answer.
            error = key.size() <= 64 ? QStringLiteral("\"%1\" cannot be set here.").arg(key)
                                     : QStringLiteral("A member cannot be set here.");
            return std::nullopt;
        }
        std::optional<Json> value = cleanValue(*field, *it, error);
        if (!value)
            return std::nullopt;
        out[it.key()] = std::move(*value);
    }
    return out;
}

// An absent, null or non-numeric member counts as zero, which lets plausibleCounters treat a new
// record and an unset counter alike.
qint64 counter(const Json &record, const QString &name)
{
    auto it = record.find(name.toStdString());
    return it != record.end() && it->is_number() ? it->get<qint64>() : 0;
}

// League records are written by the players' own clients, so each change must look like the
// result of one match: at most one more game and one more win, nothing lowered, and never more
// wins than games. `before` is the stored record (all zero for a new one).
bool plausibleCounters(const Json &before, const Json &changes, QString &error)
{
    for (const QString &name : kCounters) {
        // A counter left out of the change keeps its stored value, so there is no step to judge;
        // the wins test below still looks at it.
        if (!changes.contains(name.toStdString()))
            continue;
        const qint64 was = counter(before, name);
        const qint64 now = counter(changes, name);
        if (now < was) {
            error = QStringLiteral("\"%1\" cannot go down.").arg(name);
            return false;
        }
        // With 7 games stored, 7 and 8 pass and 9 is refused. The other counters have no upper
        // step here, as one match can add many kills or hexes.
        if ((name == QLatin1String("wins") || name == QLatin1String("games")) && now - was > 1) {
            error = QStringLiteral("\"%1\" can grow by one match at a time.").arg(name);
            return false;
        }
    }
    // Gives the value the record would have after the change: the sent one if present, else the
    // stored one. The contains test must come first, as reading an absent key of a const object is
    // undefined.
    auto after = [&](const char *name) {
        return changes.contains(name) ? changes[name].get<qint64>()
                                      : counter(before, QString::fromLatin1(name));
    };
    // With 3 wins and 3 games stored, wins 4 alone fails, while wins 4 with games 4 passes. A
    // report has neither counter, so it compares 0 with 0 and passes.
    if (after("wins") > after("games")) {
        error = QStringLiteral("There cannot be more wins than games.");
        return false;
    }
    return true;
}

} // namespace

// `rest` is the path behind "collections": a collection's name, the word "records" and perhaps an
// id. Two parts address the whole collection, three a single record. Rights are left to the
// methods called here, since they differ by collection.
HttpResponse AccountService::_records(const HttpRequest &request, const Caller &caller,
                                      const QList<QString> &rest)
{
    const Collection *c = collectionNamed(rest.value(0));
    if (!c || rest.value(1) != QLatin1String("records") || rest.size() > 3)
        return replies::notFound();
    const QByteArray &method = request.method;
    if (rest.size() == 2) {
        if (method == "GET")
            return _list(request, caller, *c);
        if (method == "POST")
            return _create(request, caller, *c);
        return replies::notAllowed("GET, HEAD, POST");
    }
    const QString id = rest[2];
    if (method == "GET")
        return _get(caller, *c, id, request.queryValue(QStringLiteral("expand")));
    if (method == "PATCH")
        return _patch(request, caller, *c, id);
    return replies::notAllowed("GET, HEAD, PATCH");
}

// Takes the record by value and returns a copy fit for this one caller. Records from the store
// pass through here before they go out, those added by _expand included, so a new way to send
// records needs this step too.
Json AccountService::_present(const Collection &c, Json record, const Caller &caller) const
{
    if (c.id == CollectionId::profiles) {
        // An administrator's role or the service key does not open another player's owner-only
        // fields; only the account whose id equals _owner sees them.
        const bool own = caller.kind == Caller::user &&
                         record.value("_owner", std::string()) == caller.userId().toStdString();
        if (!own)
            for (const Field &f : c.fields)
                if (f.ownerOnly)
                    record.erase(f.name.toStdString());
    }
    if (c.id == CollectionId::reports) {
        // Chat lines go out as the list they were filed as; an absent room or module stays absent.
        // A context filed as plain text goes back as that text.
        const std::string context = record.value("context", std::string());
        // Only a list of texts is what a filed list was kept as; anything else was filed as text.
        auto lines = json_reader::read<Json>(context, kMaxJsonDepth);
        if (lines && lines->is_array() &&
            std::all_of(lines->begin(), lines->end(), [](const Json &l) { return l.is_string(); }))
            record["context"] = std::move(*lines);
        else if (context.empty())
            record["context"] = Json::array();
        for (const char *optional : {"room", "module"})
            if (record.value(optional, std::string()).empty())
                record.erase(optional);
    }
    return record;
}

// Adds an "expand" object to the records of the array in place and returns a reply only on
// failure. Each name costs one store query for all records together, not one per record.
std::optional<HttpResponse> AccountService::_expand(const Collection &c, Json &records,
                                                    const QString &expand, const Caller &caller)
{
    for (const QString &what : expand.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QString name = what.trimmed();
        const bool friends = c.id == CollectionId::profiles && name == QLatin1String("friends");
        const bool player = c.id == CollectionId::stats && name == QLatin1String("player");
        if (!friends && !player)
            return badRequest(QStringLiteral("This list cannot be expanded that way."));
        const Collection &profiles = collection(CollectionId::profiles);
        QStringList ids;
        for (const Json &r : records) {
            if (friends)
                for (const Json &id : r["friends"])
                    ids << QString::fromStdString(id.get<std::string>());
            else
                ids << QString::fromStdString(r.value("player", std::string()));
        }
        // No value means that the store failed. An id without a profile is no failure and is dealt
        // with when the results are handed out below.
        const std::optional<Json> found = m_store->recordsByIds(profiles, ids);
        if (!found)
            return replies::serverFault();
        // Indexed by id, so the order of the store's rows does not matter. _present runs for this
        // caller, so other players' owner-only fields are dropped here too.
        QHash<QString, Json> byId;
        for (const Json &p : *found)
            byId.insert(QString::fromStdString(p["id"].get<std::string>()), _present(profiles, p, caller));
        for (Json &r : records) {
            // Created once and then kept, so a second name in the list adds to it instead of
            // replacing it.
            if (!r.contains("expand"))
                r["expand"] = Json::object();
            if (friends) {
                Json list = Json::array();
                // Keeps the record's own order and the first of any repeats. For a, b, a where b
                // has no profile, the result holds a alone.
                QStringList seen;
                for (const Json &idJson : r["friends"]) {
                    const QString id = QString::fromStdString(idJson.get<std::string>());
                    if (!seen.contains(id) && byId.contains(id))
                        list.push_back(byId.value(id));
                    seen << id;
                }
                r["expand"]["friends"] = std::move(list);
            } else {
                const QString id = QString::fromStdString(r.value("player", std::string()));
                if (byId.contains(id))
                    r["expand"]["player"] = byId.value(id);
            }
        }
    }
    return std::nullopt;
}

// Page, filter and sort are checked in turn, and a fault in one ends in a 400 before the store is
// asked. Filter and sort texts do not reach the store as sent: they are compiled against the
// collection first.
HttpResponse AccountService::_list(const HttpRequest &request, const Caller &caller,
                                   const Collection &c)
{
    if (c.id == CollectionId::reports && !caller.admin())
        return replies::error(403, QStringLiteral("Only administrators can see reports."));
    int perPage = m_options.defaultPerPage;
    if (request.hasQuery(QStringLiteral("perPage"))) {
        bool ok = false;
        perPage = request.queryValue(QStringLiteral("perPage")).toInt(&ok);
        if (!ok || perPage < 1)
            return badRequest(QStringLiteral("\"perPage\" must be a positive whole number."));
        // Too large a size is lowered without an error, and the answer carries the size really
        // used.
        perPage = std::min(perPage, m_options.maxPerPage);
    }
    int page = 1;
    if (request.hasQuery(QStringLiteral("page"))) {
        bool ok = false;
        page = request.queryValue(QStringLiteral("page")).toInt(&ok);
        // The upper bound also keeps the offset below within int: 9999 * perPage fits as long as
        // maxPerPage is at most 214769.
        if (!ok || page < 1 || page > kMaxPage)
            return badRequest(QStringLiteral("\"page\" must be a positive whole number."));
    }
    QueryError error;
    const std::optional<SqlFragment> where = compileFilter(
        request.queryValue(QStringLiteral("filter")), c, m_store->dialect(), caller.userId(), &error);
    if (!where)
        return badRequest(error.message);
    const std::optional<QString> order = compileSort(request.queryValue(QStringLiteral("sort")), c, &error);
    if (!order)
        return badRequest(error.message);
    // The offset is the number of rows on earlier pages: page 3 with 20 per page skips 40.
    std::optional<Json> rows = m_store->list(c, *where, *order, perPage, (page - 1) * perPage);
    if (!rows)
        return replies::serverFault();
    for (Json &row : *rows)
        row = _present(c, std::move(row), caller);
    if (const QString expand = request.queryValue(QStringLiteral("expand")); !expand.isEmpty())
        if (auto failed = _expand(c, *rows, expand, caller))
            return *failed;
    Json out = Json::object();
    out["page"] = page;
    out["perPage"] = perPage;
    out["items"] = std::move(*rows);
    return replies::json(200, out);
}

// Also builds the answer to a successful _patch, so a changed record comes back in the same form
// as a plain read.
HttpResponse AccountService::_get(const Caller &caller, const Collection &c, const QString &id,
                                  const QString &expand)
{
    if (c.id == CollectionId::reports && !caller.admin())
        return replies::error(403, QStringLiteral("Only administrators can see reports."));
    if (!isRecordId(id))
        return replies::notFound();
    std::optional<Json> found = m_store->record(c, id);
    if (!found)
        return replies::notFound();
    // _expand works on an array, so the one record is wrapped in an array here and taken out again
    // for the reply.
    Json one = Json::array({_present(c, std::move(*found), caller)});
    if (!expand.isEmpty())
        if (auto failed = _expand(c, one, expand, caller))
            return *failed;
    return replies::json(200, one[0]);
}

// The right to create is checked first, then the body, then the counters; only then are the
// service's own members added and the row inserted. A report needs the service key, a profile a
// signed-in account.
HttpResponse AccountService::_create(const HttpRequest &request, const Caller &caller,
                                     const Collection &c)
{
    if (c.id == CollectionId::reports) {
        if (caller.kind != Caller::service)
            return replies::error(403, QStringLiteral("Reports are filed by the game server."));
    } else if (caller.kind != Caller::user) {
        return replies::signInFirst();
    }
    if (c.id == CollectionId::stats)
        return leagueByServerOnly();
    const std::optional<Json> body = replies::objectBody(request.body);
    if (!body)
        return badRequest(QStringLiteral("Please check the details and try again."));
    QString error;
    std::optional<Json> record = cleanBody(c, *body, true, error);
    if (!record)
        return badRequest(error);
    // The empty object stands for all zeros, so a new profile can start with at most one game and
    // one win.
    if (!plausibleCounters(Json::object(), *record, error))
        return badRequest(error);

    if (c.id == CollectionId::stats) {
        // A statistics row belongs to the caller's own profile and to a league.
        const SqlFragment mine{QStringLiteral("\"_owner\" = CAST(? AS TEXT)"), {caller.userId()}};
        const std::optional<Json> own =
            m_store->list(collection(CollectionId::profiles), mine, QStringLiteral("id"), 1, 0);
        if (!own)
            return replies::serverFault();
        if (own->empty() || record->value("player", std::string()) != (*own)[0]["id"].get<std::string>())
            return replies::error(403, QStringLiteral("You can only keep your own records."));
        if (!record->contains("league"))
            return badRequest(QStringLiteral("\"league\" must be novice, seasoned or elite."));
    }
    // The game server may send its own time; the present is filled in only where that is absent or
    // empty.
    if (c.id == CollectionId::reports && record->value("at", std::string()).empty())
        (*record)["at"] = AccountStore::now().toStdString();

    // Set after cleanBody, which refuses both members from a request, so the owner comes from the
    // session and not from the body. A report gets an empty owner because no player's account
    // filed it.
    const QString id = newId();
    (*record)["id"] = id.toStdString();
    (*record)["_owner"] = c.id == CollectionId::reports ? std::string() : caller.userId().toStdString();
    // The store decides on duplicates as it inserts; a lookup beforehand would leave a gap between
    // two simultaneous requests.
    switch (m_store->insertRecord(c, *record)) {
    case WriteResult::ok:
        break;
    case WriteResult::duplicate:
        return replies::error(409, c.id == CollectionId::profiles
                                       ? QStringLiteral("You already have a profile.")
                                       : QStringLiteral("You already have a row for this league."));
    default:
        return replies::serverFault();
    }
    // Read back so that the answer shows the row as stored, not just the members that were sent.
    const std::optional<Json> created = m_store->record(c, id);
    if (!created)
        return replies::serverFault();
    return replies::json(200, _present(c, *created, caller));
}

// Rights by kind come first, since they need no record; ownership is tested in the loop, on the
// record just read. The changes are cleaned once, but the counters are judged on each attempt
// because they depend on stored values.
HttpResponse AccountService::_patch(const HttpRequest &request, const Caller &caller,
                                    const Collection &c, const QString &id)
{
    if (c.id == CollectionId::reports) {
        if (!caller.admin())
            return replies::error(403, QStringLiteral("Only administrators can handle reports."));
    } else if (caller.kind != Caller::user) {
        return replies::signInFirst();
    }
    if (c.id == CollectionId::stats)
        return leagueByServerOnly();
    if (!isRecordId(id))
        return replies::notFound();
    const std::optional<Json> body = replies::objectBody(request.body);
    if (!body)
        return badRequest(QStringLiteral("Please check the details and try again."));
    QString error;
    const std::optional<Json> changes = cleanBody(c, *body, false, error);
    if (!changes)
        return badRequest(error);

    // Read, check, write only if nothing changed in between; a change that lost the race is
    // checked again against what won it.
    for (int attempt = 0; attempt < 5; ++attempt) {
        const std::optional<Json> before = m_store->record(c, id);
        if (!before)
            return replies::notFound();
        if (c.id != CollectionId::reports &&
            before->value("_owner", std::string()) != caller.userId().toStdString())
            return replies::error(403, QStringLiteral("You can only change your own records."));
        if (!plausibleCounters(*before, *changes, error))
            return badRequest(error);
        // Only counters being changed are compared, so edits of other members do not conflict and
        // the later one stays. Suppose this request read games 7 and sends 8 while another wrote
        // 8: the write conflicts, the next round reads 8, finds no decrease and writes 8 again.
        Json expected = Json::object();
        for (const QString &name : kCounters)
            if (changes->contains(name.toStdString()) && before->contains(name.toStdString()))
                expected[name.toStdString()] = (*before)[name.toStdString()];
        switch (m_store->updateRecord(c, id, *changes, expected)) {
        case WriteResult::ok:
            return _get(caller, c, id);
        case WriteResult::conflict:
            // Continues the for loop, not the switch: the next round reads the record afresh.
            continue;
        case WriteResult::missing:
            return replies::notFound();
        default:
            return replies::serverFault();
        }
    }
    return replies::error(409, QStringLiteral("The record is being changed elsewhere. Please try again."));
}

// Turns one player's figures from one match into a stored result. They are first checked one by
// one for form, then against each other, and only then is the profile looked up and the result
// applied.
HttpResponse AccountService::_leagueResult(const HttpRequest &request, const Caller &caller)
{
    if (caller.kind != Caller::service)
        return leagueByServerOnly();
    const std::optional<Json> body = replies::objectBody(request.body);
    if (!body)
        return badRequest(QStringLiteral("Please check the details and try again."));
    MatchResult r;
    r.match = replies::text(*body, "match");
    r.player = replies::text(*body, "player");
    r.league = replies::text(*body, "league");
    const auto completed = flag(*body, "completed");
    const auto won = flag(*body, "won");
    const auto duration = count(*body, "duration");
    const auto hexes = count(*body, "hexes");
    const auto killScore = count(*body, "kill_score");
    const auto kills = count(*body, "kills");
    const auto matchSeconds = count(*body, "match_seconds");
    const auto cells = count(*body, "cells");
    // The lines below dereference the optionals, so this test must name each of them; a figure
    // added later needs its own term here.
    if (!isRecordId(r.match) || !isRecordId(r.player) || !kLeagues.contains(r.league) || !completed || !won ||
        !duration || !hexes || !killScore || !kills || !matchSeconds || !cells)
        return badRequest(QStringLiteral("A result names its match, player and league and holds every figure."));
    // A second wall behind the game server's own: the figures must fit the match they came from.
    const bool fits = (!*won || *completed) && *matchSeconds <= kMaxMatchSeconds && *duration <= *matchSeconds &&
                      *cells > 0 && *cells <= kMaxBoardCells && *hexes <= *cells &&
                      *kills <= *duration + kMaxOpponents && *killScore <= *kills * *cells;
    // With a match of 600 seconds on 400 cells and a duration of 300, hexes may reach 400 and
    // kills 332; 10 kills allow a kill score of 4000. The terms run left to right, so kills and
    // cells are already bounded when multiplied: at most 86432 * 65536, about 5.7 billion.
    if (!fits)
        return badRequest(QStringLiteral("The result does not fit the match's length and board."));
    r.completed = *completed;
    r.won = *won;
    r.duration = *duration;
    r.hexes = *hexes;
    r.killScore = *killScore;
    r.kills = *kills;
    const std::optional<Json> profile = m_store->record(collection(CollectionId::profiles), r.player);
    if (!profile)
        return replies::error(404, QStringLiteral("No such player."));
    // Taken from the stored profile, so a request names only the player and cannot pair that
    // player with another account.
    r.owner = QString::fromStdString(profile->value("_owner", std::string()));
    switch (m_store->applyResult(r, newId())) {
    case WriteResult::ok:
        return replies::json(200, Json{{"applied", true}});
    case WriteResult::duplicate:
        // A repeated result is answered as a success that changed nothing, so the game server can
        // send it again after a lost answer.
        return replies::json(200, Json{{"applied", false}});
    default:
        return replies::serverFault();
    }
}

} // namespace tessalor::accounts
