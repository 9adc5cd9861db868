// Decoding of the account service's answers and records, and the figures shown with league
// records.

#include "app/net/corvalen.h"
#include "app/net/corvalen_internal.h"

#include "core/protocol.h"

#include <cmath>
#include <limits>

namespace tessalor {

// The UTF-8 copy is kept as a member because what() returns a pointer into it. It is built from
// m_message, not from the moved-from parameter, so m_message must stay declared before m_utf8:
// members are initialised in declaration order.
CorvalenException::CorvalenException(QString message, bool networkError)
    : m_message(std::move(message)), m_utf8(m_message.toUtf8()), m_networkError(networkError)
{
}

namespace corvalen_detail {

QString fromStd(const std::string &s) { return QString::fromStdString(s); }

QString textForm(const Json &v)
{
    // A string is taken directly because dump() would put quotes around it.
    if (v.is_string())
        return fromStd(v.get<std::string>());
    return fromStd(v.dump());
}

// The result points into `obj`, so it is valid only while that value lives unchanged. Treating
// null like an absent key lets callers apply one default to both.
const Json *member(const Json &obj, const char *key)
{
    if (!obj.is_object())
        return nullptr;
    const auto it = obj.find(key);
    if (it == obj.end() || it->is_null())
        return nullptr;
    return &*it;
}

std::optional<QString> optionalText(const Json &obj, const char *key)
{
    const Json *v = member(obj, key);
    if (!v)
        return std::nullopt;
    if (!v->is_string())
        throw RecordFormatError(std::string("\"") + key + "\" is not text");
    return fromStd(v->get<std::string>());
}

QString lenientText(const Json &obj, const char *key)
{
    const Json *v = member(obj, key);
    return v && v->is_string() ? fromStd(v->get<std::string>()) : QString();
}

std::optional<std::int64_t> optionalCount(const Json &obj, const char *key)
{
    const Json *v = member(obj, key);
    if (!v)
        return std::nullopt;
    const auto n = jsonToInt(*v);
    if (!n)
        throw RecordFormatError(std::string("\"") + key + "\" is not a number");
    return n;
}

QString requiredId(const Json &obj)
{
    auto id = optionalText(obj, "id");
    if (!id)
        throw RecordFormatError("record without \"id\"");
    return *id;
}

// Index 10 is the character right after a ten-character date such as "2024-05-01", so a date
// without a time is left as it is.
std::optional<QDateTime> parseDateLeniently(QString text)
{
    text = text.trimmed();
    if (text.isEmpty())
        return std::nullopt;
    // The service writes "2024-05-01 10:20:30.123Z"; ISO wants the "T".
    if (text.size() > 10 && text.at(10) == QLatin1Char(' '))
        text[10] = QLatin1Char('T');
    // The first format that gives a valid date wins.
    for (const auto format : {Qt::ISODateWithMs, Qt::ISODate, Qt::RFC2822Date}) {
        const QDateTime at = QDateTime::fromString(text, format);
        if (at.isValid())
            return at;
    }
    return std::nullopt;
}

Json interpretAnswer(int status, const QByteArray &raw)
{
    // Malformed UTF-8 is replaced, not rejected: one bad byte in a name must not lose the answer.
    const std::string text = QString::fromUtf8(raw).toStdString();
    // An empty body stays an empty object: a 2xx answer without content returns {}, and a failure
    // without content falls through to the sentence for its status.
    Json parsed = Json::object();
    if (!text.empty()) {
        // This check comes before the status is looked at, so a body that cannot be parsed, such
        // as an HTML error page, gives the unexpected-failure sentence whatever the status was.
        auto read = parseJson(text);
        if (!read)
            throw CorvalenException(QString::fromLatin1(corvalen_text::kUnexpected), false);
        parsed = std::move(*read);
    }
    if (status >= 200 && status <= 299) {
        // Callers can look up members without testing the type first: [1,2] reaches them as
        // {"data":[1,2]}.
        if (parsed.is_object())
            return parsed;
        return Json{{"data", std::move(parsed)}};
    }
    // "error" takes precedence over "message". An answer that is not an object has neither, so the
    // status decides the sentence. The flag is false because the service did answer.
    const Json *said = member(parsed, "error");
    if (!said)
        said = member(parsed, "message");
    throw CorvalenException(said ? textForm(*said) : Account::_statusMessage(status), false);
}

} // namespace corvalen_detail

using namespace corvalen_detail;

QString Account::_statusMessage(int status)
{
    switch (status) {
    case 400:
        return QStringLiteral("Please check the details and try again.");
    case 401:
        return QStringLiteral("Incorrect email or password.");
    case 409:
        return QStringLiteral("That email is already registered.");
    case 429:
        return QStringLiteral("Too many attempts — please wait and try again.");
    default:
        return QStringLiteral("Request failed (%1).").arg(status);
    }
}

namespace {

// Elements that are not text are kept in their JSON form, so 3 becomes "3". Relation lists drop
// empty texts, since an empty id names nobody, while chat context keeps them as lines.
QStringList textForms(const Json &list, bool dropEmpty)
{
    QStringList out;
    for (const Json &element : list) {
        QString text = textForm(element);
        if (!dropEmpty || !text.isEmpty())
            out.append(std::move(text));
    }
    return out;
}

} // namespace

QStringList relationIds(const Json &value)
{
    if (value.is_array())
        return textForms(value, true);
    if (!value.is_string())
        return {};
    const std::string &text = value.get_ref<const std::string &>();
    if (text.empty())
        return {};
    const auto first = text.find_first_not_of(" \t\r\n\f\v");
    // Only text that opens with a bracket is parsed, so a bare id such as "123" is never read as a
    // number. If parsing fails, the text falls through and is kept whole as a single id.
    if (first != std::string::npos && text[first] == '[') {
        const auto parsed = parseJson(text);
        if (parsed && parsed->is_array())
            return textForms(*parsed, true);
    }
    return {fromStd(text)};
}

Profile Profile::fromJson(const Json &record)
{
    if (!record.is_object())
        throw RecordFormatError("profile is not an object");
    Profile p;
    p.id = requiredId(record);
    p.displayName = optionalText(record, "display_name").value_or(QString());
    p.avatarUrl = optionalText(record, "avatar_url").value_or(QString());
    // A null value stands in for a missing relation; relationIds turns it into an empty list.
    const Json none;
    const auto relation = [&](const char *key) {
        const Json *v = member(record, key);
        return relationIds(v ? *v : none);
    };
    p.friends = relation("friends");
    p.blocked = relation("blocked");
    p.alwaysAlly = relation("always_ally");
    // The counters are not kept here, but a record that carries nonsense in them is not one
    // of ours to trust.
    for (const char *counter : {"wins", "games", "kills", "hexes", "duration"})
        optionalCount(record, counter);
    return p;
}

std::int64_t LeagueStats::score() const { return rankScore(wins, games, killScore, hexes); }

// Strict for the id and the counters, lenient for texts: a league or player name of the wrong type
// becomes "" instead of rejecting the row.
LeagueStats LeagueStats::fromJson(const Json &row)
{
    if (!row.is_object())
        throw RecordFormatError("statistics row is not an object");
    LeagueStats s;
    s.id = requiredId(row);
    s.league = lenientText(row, "league");
    if (const Json *expand = member(row, "expand")) {
        if (const Json *player = member(*expand, "player")) {
            s.displayName = lenientText(*player, "display_name");
            s.playerId = lenientText(*player, "id");
            s.avatarUrl = lenientText(*player, "avatar_url");
        }
    }
    s.wins = optionalCount(row, "wins").value_or(0);
    s.games = optionalCount(row, "games").value_or(0);
    s.kills = optionalCount(row, "kills").value_or(0);
    s.killScore = optionalCount(row, "kill_score").value_or(0);
    s.hexes = optionalCount(row, "hexes").value_or(0);
    s.duration = optionalCount(row, "duration").value_or(0);
    return s;
}

namespace {

// Chat lines arrive as a list, or as a list written into a text by older clients.
QStringList decodeContext(const Json *value)
{
    if (!value)
        return {};
    if (value->is_array())
        return textForms(*value, false);
    if (!value->is_string())
        return {};
    const std::string &text = value->get_ref<const std::string &>();
    if (text.find_first_not_of(" \t\r\n\f\v") == std::string::npos)
        return {};
    // Unlike relationIds, this parses any text that is not blank. Text that is not JSON is kept as
    // one chat line, while valid JSON other than a list, such as {"a":1}, gives no lines.
    const auto parsed = parseJson(text);
    if (!parsed)
        return {fromStd(text)};
    return parsed->is_array() ? textForms(*parsed, false) : QStringList();
}

} // namespace

PlayerReport PlayerReport::fromJson(const Json &record)
{
    if (!record.is_object())
        throw RecordFormatError("report is not an object");
    PlayerReport r;
    r.id = optionalText(record, "id").value_or(QString());
    optionalText(record, "about"); // checked, not kept
    // Passing the field's own value as the fallback keeps the default from the struct when the
    // member is absent or null. A text that is present but empty replaces it.
    r.byName = optionalText(record, "by_name").value_or(r.byName);
    r.aboutName = optionalText(record, "about_name").value_or(r.aboutName);
    r.reason = optionalText(record, "reason").value_or(r.reason);
    r.room = optionalText(record, "room");
    r.module = optionalText(record, "module");
    r.context = decodeContext(member(record, "context"));
    if (const auto at = optionalText(record, "at"))
        r.at = parseDateLeniently(*at);
    // Only a JSON true counts; 1 or "true" leaves the report open, without an error.
    const Json *handled = member(record, "handled");
    r.handled = handled && handled->is_boolean() && handled->get<bool>();
    r.note = optionalText(record, "note").value_or(QString());
    return r;
}

// Example: 3 wins in 4 games with killScore 30 and hexes 10 give 40 × 0.75² = 22.5, which becomes
// 23.
std::int64_t rankScore(std::int64_t wins, std::int64_t games, std::int64_t killScore,
                       std::int64_t hexes)
{
    // Both operands are converted before dividing; as integers, 3 / 4 would be 0. Zero or negative
    // games give a ratio of 0.
    const double r = games > 0 ? static_cast<double>(wins) / static_cast<double>(games) : 0.0;
    // Figures come from the service: summed and scaled as doubles, so that no stored value can
    // overflow, and brought back into range before rounding.
    const double score = (static_cast<double>(killScore) + static_cast<double>(hexes)) * r * r;
    constexpr double limit = 9223372036854775808.0; // 2^63, exact in a double
    // The largest int64 has no exact double, so the comparison is with 2^63 itself and includes
    // equality. llround has no defined result outside the int64 range.
    if (score >= limit)
        return std::numeric_limits<std::int64_t>::max();
    if (score <= -limit)
        return std::numeric_limits<std::int64_t>::min();
    // llround rounds halves away from zero: 22.5 → 23.
    return std::llround(score);
}

QString formatCompact(std::int64_t n)
{
    if (n > -1000 && n < 1000)
        return QString::number(n);
    // The absolute value is taken as a double because negating the smallest int64 would overflow.
    // The sign returns through n itself: -1500 gives "-1.5k".
    const double magnitude = std::fabs(static_cast<double>(n));
    double divisor = 1e9;
    QChar suffix = QLatin1Char('b');
    if (magnitude < 1e6) {
        divisor = 1e3;
        suffix = QLatin1Char('k');
    } else if (magnitude < 1e9) {
        divisor = 1e6;
        suffix = QLatin1Char('m');
    }
    // Two decimals first, then trimmed: 999999 shows as "1000k", not "999.99k".
    QString text = QString::number(static_cast<double>(n) / divisor, 'f', 2);
    // The two decimals guarantee a point, which stops this loop before it reaches whole digits:
    // "100.00" shrinks to "100.", then loses the point, and never becomes "1".
    while (text.endsWith(QLatin1Char('0')))
        text.chop(1);
    if (text.endsWith(QLatin1Char('.')))
        text.chop(1);
    return text + suffix;
}

// Remainders are dropped, not rounded. For 3725, minutes is 62, the hours are 1 and 62 % 60 leaves
// 2, padded to "02". Hours are not split into days: 90000 gives "25h 00m".
QString formatPlaytime(std::int64_t seconds)
{
    if (seconds < 60)
        return QString::number(seconds) + QLatin1Char('s');
    const std::int64_t minutes = seconds / 60;
    if (minutes < 60)
        return QString::number(minutes) + QLatin1Char('m');
    return QStringLiteral("%1h %2m").arg(seconds / 3600).arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

} // namespace tessalor
