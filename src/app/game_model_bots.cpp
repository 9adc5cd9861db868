// Bot decisions.
#include "app/game_model.h"

namespace tessalor {

// The difficulty is not read, so every level shares one default-built set. It is created on the
// first call and lives until exit, so callers may keep the reference.
const BotParams &botParams(BotDifficulty)
{
    static const BotParams params{};
    return params;
}

void HexaGame::updateBots() {}
void HexaGame::aiStep(Player &) {}
void HexaGame::nomadAiStep(Player &, bool, bool, bool, bool, bool) {}
std::optional<RouteStep> HexaGame::homeRoute(Player &) { return {}; }
// An empty result means there is no heading to offer. Callers must test for it rather than fall
// back on 0, which is itself a valid angle.
std::optional<double> HexaGame::dirTowardOwnTerritory(Player &) { return {}; }
std::optional<double> HexaGame::dirToSafeArea(Player &) { return {}; }
bool HexaGame::tailCutImminent(const Player &, std::int64_t) const { return false; }
bool HexaGame::enemyNearTail(const Player &, double) const { return false; }
std::optional<double> HexaGame::huntDir(const Player &) const { return {}; }
std::optional<double> HexaGame::enemyFlagDir(const Player &) const { return {}; }
std::optional<double> HexaGame::defendFlagDir(const Player &) const { return {}; }
std::optional<double> HexaGame::nearestEnemyAngle(const Player &, double) const { return {}; }
double HexaGame::nearestEnemyDist(const Player &) const { return 0; }
bool HexaGame::inEnemyMineZone(Hex, std::int64_t) const { return false; }
std::optional<double> HexaGame::headingAwayFromWalls(const Player &) const { return {}; }
void HexaGame::markTail(const Player &) {}
void HexaGame::_ensureSearchArrays() {}
bool HexaGame::_hazard(const Player &, Hex, bool) const { return false; }
double HexaGame::_roamChoice(Player &, bool, std::optional<double>, double, double, bool, bool *) { return 0; }

} // namespace tessalor
