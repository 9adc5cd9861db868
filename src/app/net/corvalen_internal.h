#pragma once
// Helpers shared by the account client's source files: reading members of the service's records
// and placing values into request addresses without letting them change the request's meaning.

#include "sim/hex_settings.h" // Json

#include <QByteArray>
#include <nlohmann/json.hpp>

#include <QDateTime>
#include <QString>

#include <cstdint>
#include <optional>
#include <string>

namespace tessalor::corvalen_detail {

QString fromStd(const std::string &s);
// A string's own text; any other JSON value written as JSON ("3", "true").
QString textForm(const Json &v);
// The member `key` of an object; null, absent or a non-object give nullptr.
const Json *member(const Json &obj, const char *key);
// Text or absent; another type throws RecordFormatError.
std::optional<QString> optionalText(const Json &obj, const char *key);
// Text, or "" for anything else.
QString lenientText(const Json &obj, const char *key);
// A number (truncated toward zero) or absent; another type throws RecordFormatError.
std::optional<std::int64_t> optionalCount(const Json &obj, const char *key);
QString requiredId(const Json &obj);
// ISO 8601 with "T" or a space between date and time, or RFC 2822; absent otherwise.
std::optional<QDateTime> parseDateLeniently(QString text);

// An id as one path segment: every byte outside letters, digits and "-._~" percent-encoded, so
// "/", "?" and "#" stay inside the segment. Absent for "", "." and "..", which would name another
// path however they were written.
std::optional<QString> pathSegment(const QString &id);

// A value as a quoted string inside a filter expression: `"value"`. Absent when the value holds
// a character no id or league name has and that could end the string or widen a match (quotes,
// backslash, "%", control characters) — such a value is refused rather than escaped, since the
// service's escaping rules are its own.
std::optional<QString> filterString(const QString &value);

// A query value encoded as a query component: space as "+", every byte outside letters, digits
// and "-._~" percent-encoded from UTF-8.
QString queryComponent(const QString &value);

// An answered request as its result object (a non-object 2xx answer wrapped as {"data": v}), or
// a CorvalenException with the service's own error sentence, or the status's, or the one for
// an unexpected failure when the body is no JSON the game reads.
Json interpretAnswer(int status, const QByteArray &raw);

// The "items" list of a list answer; an empty list when it is absent or not a list.
const Json &items(const Json &answer);

// {key: value}. Bodies are built outside the coroutines: GCC 12 cannot keep braced lists of
// string literals alive across a suspension.
Json singleMember(const char *key, Json value);

// A list of texts as a JSON list.
Json jsonList(const QStringList &list);

} // namespace tessalor::corvalen_detail
