#pragma once
// Pieces shared by the two room conversations with the game server, the lobby (LobbyClient) and
// the room browser (BrowseClient): how a connection is opened, the greeting, and the readers that
// take members out of what the server sent. Everything read here is outside input: a member of
// the wrong type is reported, never thrown, and texts that are kept for long are clipped.

#include "app/net/io_transport.h"
#include "core/protocol.h"

#include <QCoroTask>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tessalor {

// Opens a WebSocket to `url`, giving up after `limit`. IoTransport::connect unless a test
// replaces it.
using TransportOpener =
    std::function<QCoro::Task<IoTransport::ConnectResult>(QString url, std::chrono::milliseconds limit)>;
TransportOpener defaultTransportOpener();

// The greeting's parameters every room conversation starts with: {"name": name}, then "guest"
// with the cached guest id when there is no account token and a guest id is cached.
Json greetingParams(const QString &name, const std::string &token);

// {"t": "hello", "token": token, "module": the default module id, "params": params}.
Json helloEnvelope(const std::string &token, Json params);

// At most `maxChars` characters of UTF-8 text, never cutting a character in two.
std::string clipText(const std::string &utf8, qsizetype maxChars);

namespace wire {

// Member `key` of `object` when it is a string; `fallback` when it is absent or null; empty when
// it holds anything else.
std::optional<std::string> text(const Json &object, const char *key, const std::string &fallback);
// Same for an optional text: an empty inner value when absent or null.
std::optional<std::optional<std::string>> optionalText(const Json &object, const char *key);
// A count: a number truncated toward zero, `fallback` when absent or null, empty otherwise.
std::optional<std::int64_t> count(const Json &object, const char *key, std::int64_t fallback);
// True only when the member holds exactly the JSON value true.
bool flag(const Json &object, const char *key);

// The elements of list member `key`, each read by `read` (returning an optional item): an empty
// list when the member is absent or null; nothing when it is not a list or an element does not
// read, so the caller can drop the whole message.
template <typename T, typename Read>
std::optional<std::vector<T>> listOf(const Json &object, const char *key, Read read)
{
    std::vector<T> out;
    const Json *m = findMember(object, key);
    if (!m || m->is_null())
        return out;
    if (!m->is_array())
        return std::nullopt;
    out.reserve(m->size());
    for (const Json &element : *m) {
        auto item = read(element);
        if (!item)
            return std::nullopt;
        out.push_back(std::move(*item));
    }
    return out;
}

} // namespace wire

} // namespace tessalor
