/*
 * Sums two music players and a fixed set of effect voices into a mono block. Triggering fills a
 * voice slot, while track and level changes mostly set targets that render() then glides towards.
 * Each block is built in order: music with its levels moving per sample, then the voices on top,
 * then the limiter over the whole sum.
 */
#include "app/audio/sound_mixer.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace tessalor {

namespace {

// Moves `now` towards `target` by at most `step`.
float glide(float now, float target, float step)
{
    // The min and max stop exactly at the target, so a glide cannot overshoot and swing around it.
    if (now < target)
        return std::min(now + step, target);
    return std::max(now - step, target);
}

// Linear below 0.6, then bends smoothly towards ±1 without reaching it.
float softLimit(float x)
{
    constexpr float knee = 0.6f;
    const float a = std::abs(x);
    if (a <= knee)
        return x;
    // An input of 1.0 gives over = 1 and comes out as 0.8; 3.0 gives over = 6 and comes out near
    // 0.94. The sign is put back afterwards.
    const float over = (a - knee) / (1.0f - knee);
    const float bent = knee + (1.0f - knee) * over / (1.0f + over);
    return std::copysign(bent, x);
}

} // namespace

SoundMixer::SoundMixer(std::shared_ptr<const SoundBank> bank) : m_bank(std::move(bank)) {}

SoundMixer::Voice *SoundMixer::_freeVoiceFor(SoundEffect effect)
{
    Voice *free = nullptr;
    Voice *oldest = nullptr;
    Voice *oldestSame = nullptr;
    int same = 0;
    for (Voice &v : m_voices) {
        if (!v.samples) {
            if (!free)
                free = &v;
            continue;
        }
        if (!oldest || v.started < oldest->started)
            oldest = &v;
        if (v.effect == effect) {
            ++same;
            if (!oldestSame || v.started < oldestSame->started)
                oldestSame = &v;
        }
    }
    // The limit per effect is tested before free slots: a fourth capture replaces the oldest
    // capture even when other voices are idle. Without a free slot all voices are in use, so
    // oldest is set and the result is never null.
    if (same >= kMaxSameEffect)
        return oldestSame;
    return free ? free : oldest;
}

void SoundMixer::trigger(SoundEffect effect, float gain, float rate)
{
    const Samples &samples = m_bank->effects[index(effect)];
    // Written as negated comparisons so that NaN is refused too. Refusing empty samples also keeps
    // the size() - 1 in render() from wrapping around.
    if (samples.empty() || !(gain > 0) || !(rate > 0))
        return;
    Voice *v = _freeVoiceFor(effect);
    *v = Voice{&samples, effect, 0.0, std::min(gain, 1.0f), std::clamp(rate, 0.25f, 4.0f), ++m_triggers};
}

void SoundMixer::setMusic(MusicTrack track)
{
    if (track == m_music[0].track)
        return;
    // The track asked for before fades out from where it is; a track coming back while it still
    // fades out carries on from its place instead of restarting.
    if (m_music[1].track == track && track != MusicTrack::none) {
        // The swap keeps position and gain: a track that had faded to 0.4 climbs again from 0.4.
        std::swap(m_music[0], m_music[1]);
    } else {
        m_music[1] = m_music[0];
        // Starts silent at the first sample; the target set below makes render() fade it in.
        m_music[0] = MusicPlayer{track, 0, 0.0f, 0.0f};
    }
    m_music[0].target = track == MusicTrack::none ? 0.0f : 1.0f;
    m_music[1].target = 0.0f;
}

void SoundMixer::setLevels(float master, float effects, float music)
{
    m_masterTarget = std::clamp(master, 0.0f, 1.0f);
    m_effectsTarget = std::clamp(effects, 0.0f, 1.0f);
    m_musicTarget = std::clamp(music, 0.0f, 1.0f);
}

std::size_t SoundMixer::activeVoices() const
{
    return static_cast<std::size_t>(
        std::count_if(m_voices.begin(), m_voices.end(), [](const Voice &v) { return v.samples; }));
}

void SoundMixer::render(float *out, std::size_t frames)
{
    // Change per sample that crosses the full range in the glide time, so a smaller move ends
    // sooner: 0.8 to 0.5 takes 0.009 seconds.
    const float levelStep = 1.0f / static_cast<float>(kLevelGlideSeconds * kSoundRate);
    const float fadeStep = 1.0f / static_cast<float>(kCrossfadeSeconds * kSoundRate);
    std::fill(out, out + frames, 0.0f);

    // Levels and the crossfade glide sample by sample; the music is summed on the way.
    for (std::size_t i = 0; i < frames; ++i) {
        m_master = glide(m_master, m_masterTarget, levelStep);
        m_effects = glide(m_effects, m_effectsTarget, levelStep);
        m_musicLevel = glide(m_musicLevel, m_musicTarget, levelStep);
        float sum = 0;
        for (MusicPlayer &m : m_music) {
            m.gain = glide(m.gain, m.target, fadeStep);
            const Samples &loop = m_bank->music(m.track);
            // Also guards the modulo below against a zero length, as for the silent track.
            if (loop.empty())
                continue;
            if (m.gain > 0)
                sum += loop[m.position] * m.gain * m_musicLevel;
            // Advances whatever the gain or levels are, so muted music keeps running and is
            // further along when it is heard again.
            m.position = (m.position + 1) % loop.size();
        }
        out[i] = sum * m_master;
    }
    // Once faded out, the track loses its place, and asking for it again starts it from the
    // beginning.
    if (m_music[1].gain <= 0)
        m_music[1] = MusicPlayer{};

    for (Voice &v : m_voices) {
        if (!v.samples)
            continue;
        const Samples &s = *v.samples;
        // Interpolation reads the sample after the current one, so a voice must stay below the
        // last index.
        const double last = static_cast<double>(s.size() - 1);
        // The levels as the block ends: a glide outlasts a block by a few samples at most.
        const float k = v.gain * m_effects * m_master;
        std::size_t i = 0;
        for (; i < frames && v.position < last; ++i) {
            const auto at = static_cast<std::size_t>(v.position);
            // At position 10.25 the result is sample 10 plus a quarter of the step to sample 11;
            // this is what lets the rate be fractional.
            const float f = static_cast<float>(v.position - static_cast<double>(at));
            out[i] += (s[at] + (s[at + 1] - s[at]) * f) * k;
            v.position += v.rate;
        }
        // Clearing the pointer frees the slot for the next trigger.
        if (v.position >= last)
            v.samples = nullptr;
    }
    // Runs last because the limit must hold for the sum, not for each source.
    for (std::size_t i = 0; i < frames; ++i)
        out[i] = softLimit(out[i]);
}

} // namespace tessalor
