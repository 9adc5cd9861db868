#pragma once
// Text that players type (match chat, room chat, display names, room names), cleaned the same
// way wherever it is sent, received or shown.
//
// Cleaning removes every character that draws nothing or rearranges its neighbours: controls,
// format characters (bidi overrides and embeddings, zero-width spaces and joiners, the byte-order
// mark, tag characters), unassigned code points, private-use characters and unpaired surrogates.
// A line break or tab becomes a space (a run of them one space), so the text stays on one line
// without gluing words together; spaces the player typed are kept as typed. The result is trimmed,
// then cut to a limit counted in code points (an emoji outside the first plane counts once and is
// never split), then trimmed again.

#include <QString>

#include <string>
#include <string_view>

namespace tessalor {

// Limits, in code points.
inline constexpr qsizetype kMaxPlayerNameChars = 24;
inline constexpr qsizetype kMaxChatChars = 200;
inline constexpr qsizetype kMaxRoomNameChars = 32;

// `text` cleaned as above, at most `maxChars` code points (maxChars ≥ 0).
QString cleanPlayerText(const QString &text, qsizetype maxChars);
// The same for UTF-8 text; a byte sequence that is not UTF-8 reads as U+FFFD.
std::string cleanPlayerText(std::string_view utf8, qsizetype maxChars);

// Code points in `text`; an unpaired surrogate counts as one.
qsizetype codePointCount(const QString &text);

} // namespace tessalor
