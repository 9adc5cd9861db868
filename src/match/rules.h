#pragma once
// Constants of the match rules, shared by the solo match, the game server and the online client's
// prediction. Pixel values assume the hex size of the rules, S = 18 (kHexSize in match/hex_math.h).

#include <cstdint>

namespace tessalor {

inline constexpr double kBaseSpeed = 200.0;           // px/s, doubled while boosting
inline constexpr double kBoostPerBooster = 15.0;      // s
inline constexpr double kDoubleKillBoost = 7.5;       // s, for two kills within kDoubleKillWindow
inline constexpr double kDoubleKillWindow = 3.0;      // s
inline constexpr double kRespawnDelay = 2.0;          // s
inline constexpr double kOpeningGrace = 0.6;          // s without trail cuts or mines
inline constexpr double kBoosterPickupSq = 729.0;     // (1.5 S)^2
inline constexpr double kBoosterPeriod = 5.0;         // s between booster top-ups
inline constexpr double kExplosionLifetime = 0.55;    // s
inline constexpr double kLavaStart = 6.0;             // s
inline constexpr double kLavaRebuildInterval = 0.15;  // s between distance-field rebuilds
inline constexpr std::int64_t kLavaFar = 99;          // distance-field value beyond 14 steps
inline constexpr double kMarginX = 9.0;               // 0.5 S inside the left and right edges
inline constexpr double kMarginY = 12.6;              // 0.7 S inside the upper and lower edges

} // namespace tessalor
