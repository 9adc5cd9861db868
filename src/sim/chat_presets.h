#pragma once
// The keys of the chat's ready-made phrases, in the order the chat shows them. A preset travels as
// its key alone; each side shows its own label for it, and a server passes on only these keys
// (guests may chat with presets only).

#include <algorithm>
#include <array>
#include <string_view>

namespace tessalor {

inline constexpr std::array<std::string_view, 6> kChatPresetKeys{"gg", "hi", "sorry", "help", "ally", "nice"};

inline bool isChatPreset(std::string_view key)
{
    return std::find(kChatPresetKeys.begin(), kChatPresetKeys.end(), key) != kChatPresetKeys.end();
}

} // namespace tessalor
