#include "app/audio/online_sound_cues.h"

#include <algorithm>

namespace tessalor {

void OnlineSoundCues::observe(const OnlineLook &now, std::vector<SoundCue> &out)
{
    if (!m_seen) {
        m_seen = now;
        m_landHigh = now.hexes;
        return;
    }
    const OnlineLook was = *m_seen;
    const auto cue = [&](SoundEffect e, double strength = 1.0) { out.push_back({e, strength}); };
    // A prediction that the server then confirms (or a snapshot that briefly lags it) moves the
    // land up, down and up again: only land beyond the most held so far is a new capture.
    // The land a marker respawns on is given, not captured.
    if (now.alive && !was.alive)
        m_landHigh = now.hexes;
    if (now.hexes >= m_landHigh + kMinCapture && now.alive)
        cue(SoundEffect::capture, static_cast<double>(now.hexes - m_landHigh));
    if (now.kills > was.kills)
        cue(SoundEffect::kill, static_cast<double>(now.kills - was.kills));
    if (was.alive && !now.alive)
        cue(SoundEffect::death);
    if (now.holdsHill && !was.holdsHill)
        cue(SoundEffect::hillTaken);
    else if (was.holdsHill && !now.holdsHill)
        cue(SoundEffect::hillLost);
    if (now.chatLines > was.chatLines)
        cue(SoundEffect::chatLine);
    if (now.over && !was.over)
        cue(now.won ? SoundEffect::victory : SoundEffect::defeat);
    m_landHigh = now.alive ? std::max(m_landHigh, now.hexes) : now.hexes;
    m_seen = now;
}

} // namespace tessalor
