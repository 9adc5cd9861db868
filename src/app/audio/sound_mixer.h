#pragma once
// Mixes the effects that are sounding and the music into one mono stream, block by block.
//
// Effects are never queued behind each other: a triggered effect starts in the next block that is
// rendered. At most kMaxVoices effects sound at once and at most kMaxSameEffect of one kind (a
// burst of captures or explosions); past that, the voice that has played longest gives its place
// to the new one. Music crossfades over kCrossfadeSeconds when the track changes. Levels move
// smoothly (no clicks when a slider is dragged or the window loses focus), and the sum goes
// through a soft limiter, so the output never leaves [-1, 1].
//
// Not thread-safe: one thread (the audio thread) triggers, sets levels and renders. Rendering
// allocates nothing.

#include "app/audio/sound_synth.h"

#include <array>
#include <cstddef>
#include <memory>

namespace tessalor {

class SoundMixer {
public:
    static constexpr std::size_t kMaxVoices = 12;
    static constexpr int kMaxSameEffect = 3;
    static constexpr double kCrossfadeSeconds = 1.5;
    static constexpr double kLevelGlideSeconds = 0.03;

    explicit SoundMixer(std::shared_ptr<const SoundBank> bank);

    // `gain` scales the effect (0 … 1), `rate` its playback speed (1 as made; below 1 lower and
    // longer).
    void trigger(SoundEffect effect, float gain = 1.0f, float rate = 1.0f);
    void setMusic(MusicTrack track);
    // Each level 0 … 1; the effects and the music are each scaled by the master level too.
    void setLevels(float master, float effects, float music);

    // Fills `out` with the next `frames` samples.
    void render(float *out, std::size_t frames);

    std::size_t activeVoices() const;
    MusicTrack music() const { return m_music[0].track; }

private:
    struct Voice {
        const Samples *samples = nullptr; // null: free
        SoundEffect effect = SoundEffect::capture;
        double position = 0;
        float gain = 1;
        float rate = 1;
        std::uint64_t started = 0;        // trigger order, to find the oldest
    };
    struct MusicPlayer {
        MusicTrack track = MusicTrack::none;
        std::size_t position = 0;
        float gain = 0;                   // its place in the crossfade, 0 … 1
        float target = 0;
    };
    Voice *_freeVoiceFor(SoundEffect effect);

    std::shared_ptr<const SoundBank> m_bank;
    std::array<Voice, kMaxVoices> m_voices{};
    std::uint64_t m_triggers = 0;
    std::array<MusicPlayer, 2> m_music{}; // [0] the track asked for, [1] the one fading out
    float m_master = 0, m_effects = 0, m_musicLevel = 0;         // now
    float m_masterTarget = 0, m_effectsTarget = 0, m_musicTarget = 0;
};

} // namespace tessalor
