#pragma once
// Where the sound engine's requests end up. A sink lives on the audio thread: the engine creates
// it there by calling start() and makes every later call on that thread, never on the UI thread.

#include "app/audio/sound_effects.h"

namespace tessalor {

class SoundSink {
public:
    virtual ~SoundSink() = default;
    // Prepares the output (on the audio thread). False: there is nothing to play on, and the
    // sink stays silent.
    virtual bool start() = 0;
    virtual void trigger(SoundEffect effect, float gain, float rate) = 0;
    virtual void setMusic(MusicTrack track) = 0;
    virtual void setLevels(float master, float effects, float music) = 0;
};

} // namespace tessalor
