#pragma once
// The message envelope shared by every server conversation (game, lobby, room browser): one JSON
// object per WebSocket text frame, its type in the string member "t".
//
// Everything here reads text that a server wrote, so nothing throws: malformed input comes back as
// an empty optional and the caller drops the frame.

#include "core/json_reader.h"
#include "sim/hex_settings.h"

// Complete JSON type: Json is registered as a Qt metatype below.
#include <nlohmann/json.hpp>

#include <QMetaType>
#include <QString>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tessalor {

// Parses UTF-8 JSON text read from outside the game: the one entry point for such text. Empty when
// the text is not valid JSON (invalid UTF-8 included) or nests deeper than kMaxJsonDepth; deeper
// text is refused while it is read, so nothing recursive ever sees it. Runs in time linear in the
// text: members are indexed as they arrive (a repeated key replaces the earlier value in its
// place), not searched among the earlier ones.
std::optional<Json> parseJson(std::string_view utf8);

// parseJson for text that must be an object.
std::optional<Json> parseJsonObject(std::string_view utf8);

// One incoming frame as an envelope: the object's members, or empty when the frame is not a JSON
// object. An empty object is a valid envelope (it has no "t", so every receiver ignores it).
std::optional<Json> decodeEnvelope(const QString &text);

// An outgoing envelope of the given type; "t" stays the first member whatever is added after it.
Json makeEnvelope(std::string_view type);

// JSON text of an envelope, ready for Transport::send. Never throws: invalid UTF-8 in a string
// member is replaced rather than rejected.
QString encodeEnvelope(const Json &envelope);

// The envelope's type, or empty when "t" is missing or not a string.
std::optional<std::string> envelopeType(const Json &envelope);

// Member `key` of an object, or nullptr when absent (null counts as present).
const Json *findMember(const Json &object, std::string_view key);

// Whether a secret (the session token in "hello") may be sent over a connection to `url`: only
// when the connection is encrypted ("wss://") or stays on this machine (wssOrLoopback in
// sim/address_policy.h). Anything else, plain "ws://" to another host among it, joins as a guest. Every
// connection that says "hello" with a token (match, lobby, room browser) asks this first.
bool tokenMayTravelTo(const QString &url);

// The WebSocket URL for a configured game-server host (trimmed; empty stays empty):
//   "ws://…", "wss://…"  unchanged          "https://h" → "wss://h"      "http://h" → "ws://h"
//   "h:port", an IPv4 literal or "localhost" → "ws://…" (a development server)
//   any other bare host → "wss://…"
// Prefix tests are case-sensitive.
QString resolveServerUrl(const QString &host);

} // namespace tessalor

Q_DECLARE_METATYPE(tessalor::Json)
