/*
 * Builds module ids by joining mode and skill names with dots; the default id uses
 * kDefaultHexSettings.
 */
#include "sim/tessalor_module.h"

namespace tessalor {

std::string moduleId(GameMode mode, HexBotSkill skill)
{
    return "tessalor." + std::string(name(mode)) + "." + std::string(name(skill));
}

std::string tessalorModuleId()
{
    return moduleId(kDefaultHexSettings.mode, kDefaultHexSettings.botSkill);
}

} // namespace tessalor
