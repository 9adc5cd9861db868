/*
 * Builds the first message of a room conversation and takes typed members out of received JSON.
 * The object from greetingParams is what helloEnvelope wraps together with the token and the
 * module id. The readers in wire keep two cases apart, a member that is missing and one of the
 * wrong type, except flag, which answers false to both.
 */
#include "app/net/lobby_wire.h"

#include "app/net/guest_id.h"
#include "sim/player_text.h"
#include "sim/tessalor_module.h"

namespace tessalor {

TransportOpener defaultTransportOpener()
{
    return [](QString url, std::chrono::milliseconds limit) { return IoTransport::connect(std::move(url), limit); };
}

Json greetingParams(const QString &name, const std::string &token)
{
    Json params = Json::object();
    params["name"] = cleanPlayerText(name, kMaxPlayerNameChars).toStdString();
    if (token.empty())
        if (const auto guest = cachedGuestId())
            params["guest"] = guest->toStdString();
    return params;
}

Json helloEnvelope(const std::string &token, Json params)
{
    Json hello = makeEnvelope("hello");
    hello["token"] = token;
    hello["module"] = tessalorModuleId();
    hello["params"] = std::move(params);
    return hello;
}

std::string clipText(const std::string &utf8, qsizetype maxChars)
{
    if (static_cast<qsizetype>(utf8.size()) <= maxChars) // bytes ≥ characters
        return utf8;
    // The limit counts UTF-16 units, so a character outside the basic plane uses up two of them.
    QString s = QString::fromStdString(utf8);
    if (s.size() <= maxChars)
        return utf8;
    s.truncate(maxChars);
    // The cut may fall inside a surrogate pair: two letters and an emoji make 4 units, a limit of
    // 3 leaves half the emoji, and dropping that half returns just the letters.
    if (!s.isEmpty() && s.back().isHighSurrogate())
        s.chop(1);
    return s.toStdString();
}

namespace wire {

std::optional<std::string> text(const Json &object, const char *key, const std::string &fallback)
{
    const Json *m = findMember(object, key);
    if (!m || m->is_null())
        return fallback;
    if (!m->is_string())
        return std::nullopt;
    return m->get<std::string>();
}

// The outer optional tells whether the member could be read, the inner one whether it held a text.
std::optional<std::optional<std::string>> optionalText(const Json &object, const char *key)
{
    const Json *m = findMember(object, key);
    if (!m || m->is_null())
        return std::optional<std::string>{};
    if (!m->is_string())
        return std::nullopt;
    return std::optional<std::string>{m->get<std::string>()};
}

std::optional<std::int64_t> count(const Json &object, const char *key, std::int64_t fallback)
{
    const Json *m = findMember(object, key);
    if (!m || m->is_null())
        return fallback;
    return jsonToInt(*m);
}

bool flag(const Json &object, const char *key)
{
    const Json *m = findMember(object, key);
    return m && m->is_boolean() && m->get<bool>();
}

} // namespace wire

} // namespace tessalor
