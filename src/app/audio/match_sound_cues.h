#pragma once
// What the own player hears of a match: compares the match with how it stood at the last look
// and names the moments that sound. The screens look once per frame after stepping the match and
// pass the cues to the sound engine.
//
// Heard: own capture (with the number of cells), own kill, own death, a booster taken and one
// used, a mine laid by the own player, any mine going off, the hill taken and lost, an enemy
// flag's land taken, the lava spreading (at most once every kLavaQuietSeconds of match time: it
// creeps on almost every tick), the last seconds of the hill's grace time and of a match time
// limit, and the end (victory when the own player won, defeat otherwise).

#include "app/audio/sound_effects.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace tessalor {

class HexaGame;

struct SoundCue {
    SoundEffect effect;
    double strength = 1.0; // captures: cells taken; kills: players knocked out

    bool operator==(const SoundCue &) const = default;
};

class MatchSoundCues {
public:
    static constexpr double kLavaQuietSeconds = 3.0;
    static constexpr int kHillCountdown = 3;   // beeps before the hill's grace time runs out
    static constexpr int kLimitCountdown = 5;  // and before a match time limit

    // Appends the cues since the last look to `out`. The first look after construction or
    // forget() only takes note of the match.
    void observe(const HexaGame &game, std::vector<SoundCue> &out);
    // Forgets the last look (a new match).
    void forget() { m_seen.reset(); }

private:
    struct Seen {
        std::int64_t humanId = -1;
        bool alive = false;
        std::int64_t captured = 0;
        std::int64_t kills = 0;
        std::int64_t stored = 0;
        std::int64_t minesPlaced = 0;
        double boostTime = 0;
        std::int64_t hillHolder = -1;
        std::size_t lava = 0;
        bool over = false;
        double elapsed = 0;
        std::vector<bool> eliminated;
        std::vector<double> explosionAges;
    };
    static Seen _look(const HexaGame &game);

    std::optional<Seen> m_seen;
    double m_lastLavaCue = -1e9;
};

} // namespace tessalor
