#pragma once
// What the own player hears of an online match, from what the screen reads of the model each
// frame: own capture (land grew; the model predicts it before the server confirms, so a capture
// is heard once however it arrives), own kill, own death, the hill taken and lost, a chat line
// from someone else, and the end (victory when the own player won).

#include "app/audio/match_sound_cues.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace tessalor {

struct OnlineLook {
    bool alive = false;
    std::int64_t kills = 0;
    std::int64_t hexes = 0;        // own land, confirmed and predicted
    bool holdsHill = false;
    std::size_t chatLines = 0;     // lines received so far
    bool over = false;
    bool won = false;
};

class OnlineSoundCues {
public:
    // Land that grows by fewer cells than this in one look is the tail's own cells being
    // confirmed, not a capture.
    static constexpr std::int64_t kMinCapture = 2;

    // Appends the cues since the last look; the first look only takes note.
    void observe(const OnlineLook &now, std::vector<SoundCue> &out);

private:
    std::optional<OnlineLook> m_seen;
    std::int64_t m_landHigh = 0; // most land held since the last death: a capture is heard once
};

} // namespace tessalor
