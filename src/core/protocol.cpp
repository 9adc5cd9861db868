#include "core/protocol.h"

#include <QList>
#include <QUrl>

#include <string>
#include <unordered_map>
#include <vector>

namespace tessalor {

namespace {

// The i-th member of an object: the ordered object hides the list's own indexing behind lookup
// by key.
template <typename Members>
auto &nth(Members &members, std::size_t i)
{
    return *(members.begin() + static_cast<std::ptrdiff_t>(i));
}

// Builds a JSON tree from the parser's events. The library's own builder looks up every key
// among the members already read (its ordered objects keep a plain list), which makes a wide
// object quadratic; here each open object keeps a hash index of its keys once it grows past a few
// members. Nesting beyond the limit stops the parse at the opening bracket.
class BoundedBuilder {
public:
    BoundedBuilder(Json &root, int maxDepth) : root_(root), maxDepth_(maxDepth) {}

    bool null() { return put(Json(nullptr)) != nullptr; }
    bool boolean(bool v) { return put(Json(v)) != nullptr; }
    bool number_integer(Json::number_integer_t v) { return put(Json(v)) != nullptr; }
    bool number_unsigned(Json::number_unsigned_t v) { return put(Json(v)) != nullptr; }
    bool number_float(Json::number_float_t v, const Json::string_t &) { return put(Json(v)) != nullptr; }
    bool string(Json::string_t &v) { return put(Json(std::move(v))) != nullptr; }
    bool binary(Json::binary_t &) { return false; } // never produced by JSON text
    bool start_object(std::size_t) { return open(Json::object()); }
    bool start_array(std::size_t) { return open(Json::array()); }
    bool end_object() { return close(); }
    bool end_array() { return close(); }
    bool key(Json::string_t &k)
    {
        stack_.back().key = std::move(k);
        return true;
    }
    bool parse_error(std::size_t, const std::string &, const nlohmann::detail::exception &) { return false; }

private:
    // Below this many members a scan is cheaper than keeping an index.
    static constexpr std::size_t kIndexFrom = 16;

    struct Open {
        Json *value;
        std::string key;                                   // of the member being read
        std::unordered_map<std::string, std::size_t> index; // key → position, once indexed
    };

    bool open(Json container)
    {
        if (static_cast<int>(stack_.size()) >= maxDepth_)
            return false;
        Json *placed = put(std::move(container));
        if (!placed)
            return false;
        stack_.push_back({placed, {}, {}});
        return true;
    }

    bool close()
    {
        stack_.pop_back();
        return true;
    }

    // Places a value where the parser is; the address of the placed value. Containers on the stack
    // stay put: a parent grows only after its open child has closed.
    Json *put(Json v)
    {
        if (stack_.empty()) {
            root_ = std::move(v);
            return &root_;
        }
        Open &top = stack_.back();
        if (top.value->is_array()) {
            auto &list = top.value->get_ref<Json::array_t &>();
            list.push_back(std::move(v));
            return &list.back();
        }
        auto &members = top.value->get_ref<Json::object_t &>();
        if (const auto at = position(top, members); at < members.size()) {
            Json &existing = nth(members, at).second;
            existing = std::move(v);
            return &existing;
        }
        if (!top.index.empty() || members.size() >= kIndexFrom) {
            if (top.index.empty())
                for (std::size_t i = 0; i < members.size(); ++i)
                    top.index.emplace(nth(members, i).first, i);
            top.index.emplace(top.key, members.size());
        }
        members.emplace_back(std::move(top.key), std::move(v));
        return &members.back().second;
    }

    // Where the current key already is among the members, or members.size().
    static std::size_t position(const Open &top, const Json::object_t &members)
    {
        if (!top.index.empty()) {
            const auto it = top.index.find(top.key);
            return it == top.index.end() ? members.size() : it->second;
        }
        for (std::size_t i = 0; i < members.size(); ++i)
            if (nth(members, i).first == top.key)
                return i;
        return members.size();
    }

    Json &root_;
    const int maxDepth_;
    std::vector<Open> stack_;
};

bool isDigits(QStringView s)
{
    if (s.isEmpty())
        return false;
    for (const QChar c : s)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    return true;
}

// "^\d{1,3}(\.\d{1,3}){3}$": four groups of one to three digits; 999.1.1.1 counts too.
bool isIpv4Literal(QStringView h)
{
    const auto parts = h.split(QLatin1Char('.'));
    if (parts.size() != 4)
        return false;
    for (const auto part : parts)
        if (part.size() > 3 || !isDigits(part))
            return false;
    return true;
}

} // namespace

std::optional<Json> parseJson(std::string_view utf8)
{
    Json parsed;
    BoundedBuilder builder(parsed, kMaxJsonDepth);
    try {
        if (!Json::sax_parse(utf8.begin(), utf8.end(), &builder))
            return std::nullopt;
    } catch (const Json::exception &) {
        return std::nullopt;
    }
    return parsed;
}

std::optional<Json> parseJsonObject(std::string_view utf8)
{
    auto parsed = parseJson(utf8);
    if (!parsed || !parsed->is_object())
        return std::nullopt;
    return parsed;
}

std::optional<Json> decodeEnvelope(const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    return parseJsonObject(std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())));
}

Json makeEnvelope(std::string_view type)
{
    Json env = Json::object();
    env["t"] = std::string(type);
    return env;
}

QString encodeEnvelope(const Json &envelope)
{
    return QString::fromStdString(envelope.dump(-1, ' ', false, Json::error_handler_t::replace));
}

std::optional<std::string> envelopeType(const Json &envelope)
{
    const Json *t = findMember(envelope, "t");
    if (!t || !t->is_string())
        return std::nullopt;
    return t->get<std::string>();
}

const Json *findMember(const Json &object, std::string_view key)
{
    if (!object.is_object())
        return nullptr;
    const auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

bool tokenMayTravelTo(const QString &url)
{
    const QUrl parsed(url.trimmed(), QUrl::StrictMode);
    if (!parsed.isValid() || parsed.host().isEmpty())
        return false;
    const QString scheme = parsed.scheme().toLower();
    if (scheme == QLatin1String("wss"))
        return true;
    if (scheme != QLatin1String("ws"))
        return false;
    const QString host = parsed.host().toLower();
    if (host == QLatin1String("localhost") || host == QLatin1String("::1"))
        return true;
    // 127.0.0.0/8, written as a dotted IPv4 literal (QUrl normalises other spellings to it).
    const auto parts = QStringView(host).split(QLatin1Char('.'));
    if (parts.size() != 4 || parts.front() != QLatin1String("127"))
        return false;
    for (const auto part : parts) {
        bool ok = false;
        const int n = part.toInt(&ok);
        if (!ok || n < 0 || n > 255 || !isDigits(part))
            return false;
    }
    return true;
}

QString resolveServerUrl(const QString &host)
{
    const QString s = host.trimmed();
    if (s.isEmpty())
        return {};
    if (s.startsWith(QLatin1String("ws://")) || s.startsWith(QLatin1String("wss://")))
        return s;
    if (s.startsWith(QLatin1String("https://")))
        return QLatin1String("wss://") + s.mid(8);
    if (s.startsWith(QLatin1String("http://")))
        return QLatin1String("ws://") + s.mid(7);

    const qsizetype colon = s.lastIndexOf(QLatin1Char(':'));
    const bool hasPort = colon >= 0 && isDigits(QStringView(s).mid(colon + 1));
    const QStringView h = hasPort ? QStringView(s).left(colon) : QStringView(s);
    const bool plain = hasPort || isIpv4Literal(h) || h == QLatin1String("localhost");
    return (plain ? QLatin1String("ws://") : QLatin1String("wss://")) + s;
}

} // namespace tessalor
