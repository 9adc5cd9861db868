#pragma once
// Answers of the account service, shared by its source files.

#include "core/json_reader.h"
#include "accounts/account_store.h"
#include "accounts/http_server.h"

#include <QString>

namespace tessalor::accounts::replies {

inline HttpResponse json(int status, const Json &body)
{
    HttpResponse r;
    r.status = status;
    r.body = QByteArray::fromStdString(body.dump(-1, ' ', false, Json::error_handler_t::replace));
    return r;
}

inline HttpResponse error(int status, const QString &sentence)
{
    Json body = Json::object();
    body["error"] = sentence.toStdString();
    return json(status, body);
}

inline HttpResponse noContent()
{
    HttpResponse r;
    r.status = 204;
    return r;
}

inline HttpResponse serverFault()
{
    return error(500, QStringLiteral("Something went wrong on the server. Please try again."));
}

// 405 with the methods the address does take.
inline HttpResponse notAllowed(const QByteArray &allow)
{
    HttpResponse r = error(405, QStringLiteral("This request is not supported here."));
    r.headers.append({"Allow", allow});
    return r;
}

inline HttpResponse notFound() { return error(404, QStringLiteral("Not found.")); }

inline HttpResponse signInFirst() { return error(401, QStringLiteral("Please sign in first.")); }

// The body as a JSON object, or nullopt (a 400 answer) for anything else.
inline std::optional<Json> objectBody(const QByteArray &body)
{
    // Bodies come from anyone: read with the depth limit, in linear time.
    auto parsed = json_reader::read<Json>(std::string_view(body.constData(), static_cast<std::size_t>(body.size())),
                                          kMaxJsonDepth);
    if (!parsed || !parsed->is_object())
        return std::nullopt;
    return parsed;
}

inline QString text(const Json &obj, const char *key)
{
    auto it = obj.find(key);
    return it != obj.end() && it->is_string() ? QString::fromStdString(it->get<std::string>())
                                              : QString();
}

} // namespace tessalor::accounts::replies
