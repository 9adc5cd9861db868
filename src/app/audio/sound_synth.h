#pragma once
// The game's sounds, synthesised from oscillators, noise and envelopes: mono, 48 kHz, floats in
// [-1, 1], each normalised so that its loudest sample sits at kSoundPeak. Effects last under a
// second; a music track is one loop whose end runs seamlessly into its start (notes that ring past
// the end are folded back over the beginning).
//
// Synthesis is deterministic (the noise has a fixed seed), takes a few tens of milliseconds for
// the whole bank, and is meant for the audio thread at start-up, not for a frame of the match.

#include "app/audio/sound_effects.h"

#include <array>
#include <vector>

namespace tessalor {

inline constexpr int kSoundRate = 48000;      // samples per second
inline constexpr float kSoundPeak = 0.891f;   // −1 dBFS: headroom for the mixer

using Samples = std::vector<float>;

Samples synthesizeEffect(SoundEffect effect);
// One loop of the track; empty for MusicTrack::none.
Samples synthesizeMusic(MusicTrack track);

// Scales `s` so that its largest magnitude is `peak` (silence stays silence).
void normalise(Samples &s, float peak = kSoundPeak);

// Every sound of the game, made once.
struct SoundBank {
    std::array<Samples, kSoundEffectCount> effects;
    Samples menuMusic;
    Samples matchMusic;

    static SoundBank synthesize();
    const Samples &music(MusicTrack t) const;
};

} // namespace tessalor
