// The tick: movement, trails, capture, deaths, items.
#include "app/game_model.h"

namespace tessalor {

void HexaGame::step(double) {}
void HexaGame::setHumanDir(HexDir) {}
void HexaGame::setHumanAngle(double) {}
void HexaGame::stopHuman() {}
bool HexaGame::useBoost(Player &) { return false; }
bool HexaGame::placeMine(Player &) { return false; }
void HexaGame::movePlayer(Player &, double) {}
void HexaGame::collectBoosters(Player &) {}
Hex HexaGame::nearestInBounds(QPointF) const { return {}; }
// The result holds the start cell, so its first element can be read without an emptiness test.
std::vector<Hex> HexaGame::hexLine(Hex a, Hex) { return {a}; }
void HexaGame::paintTrailCell(Player &, Hex) {}
void HexaGame::capture(Player &) {}
void HexaGame::checkSeverance() {}
void HexaGame::checkSeveranceFor(std::int64_t) {}
void HexaGame::kill(Player &, Player &, const QString &) {}
void HexaGame::eliminate(Player &, Player *, const QString &) {}
void HexaGame::clearMines(std::int64_t) {}
void HexaGame::respawn(Player &) {}
void HexaGame::detonateMine(std::size_t, Player &) {}
std::int64_t HexaGame::mineCredit(const Player &) const { return 0; }
void HexaGame::_creditKill(Player &, std::int64_t) {}
void HexaGame::_dropLand(std::int64_t) {}

} // namespace tessalor
