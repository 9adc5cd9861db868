#pragma once
// Module ids: the text by which a client names the game variant it wants when it greets a server.

#include "sim/hex_settings.h"

#include <string>

namespace tessalor {

// "tessalor." + mode + "." + skill, e.g. "tessalor.conquest.novice".
std::string moduleId(GameMode mode, HexBotSkill skill);

// The default id, sent by the lobby and room-browser clients in their greeting.
std::string tessalorModuleId();

} // namespace tessalor
