/*
 * Turns server text into JSON values and back, and chooses and vets the addresses that connections
 * go to. Incoming text takes one path: decodeEnvelope makes UTF-8 of it, parseJsonObject insists
 * on an object and parseJson applies the depth limit, so a failure at any stage comes out as an
 * empty optional. The functions share no state and can be called in any order.
 */
#include "core/protocol.h"

#include "core/json_reader.h"
#include "sim/address_policy.h"

#include <QList>
#include <QUrl>

#include <string>

namespace tessalor {

namespace {

bool isDigits(QStringView s)
{
    // Empty text is not a number, so "box:" has no port and resolveServerUrl gives it wss.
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
    return json_reader::read<Json>(utf8, kMaxJsonDepth);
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
    // The view passed on points into this buffer, which therefore has to live until the parse
    // returns.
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
    return wssOrLoopback(QUrl(url.trimmed(), QUrl::StrictMode));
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
