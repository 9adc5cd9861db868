// Mode rules: lava, hill, and the end of a match.
#include "app/game_model.h"

namespace tessalor {

bool HexaGame::isLava(Hex) const { return false; }
bool HexaGame::nearLava(Hex, std::int64_t) const { return false; }
std::int64_t HexaGame::lavaDistAt(Hex) const { return kLavaFar; }
void HexaGame::buildHill() {}
void HexaGame::tickLava(double) {}
void HexaGame::tickHill(double) {}
void HexaGame::checkWin() {}
void HexaGame::rebuildLavaField() {}

} // namespace tessalor
