#include "app/audio/sound_synth.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>

namespace tessalor {

namespace {

constexpr double kTau = 2.0 * std::numbers::pi;

enum class Wave { sine, triangle, square, saw, noise };

// One note or noise burst: starts at `at` s, lasts `length` s, sweeps exponentially from f0 to
// f1 Hz. Its envelope rises over `attack`, decays with time constant `decay` (0: holds) and fades
// out over the last `release` seconds, so every note ends at zero and no sound clicks.
struct Note {
    double at = 0;
    double length = 0.1;
    double f0 = 440;
    double f1 = 0;       // 0: same as f0
    float gain = 1;
    Wave wave = Wave::sine;
    double attack = 0.004;
    double decay = 0;
    double release = 0.01;
    double lowpass = 0;  // one-pole low-pass cut-off in Hz, 0: none
};

// Band-limited enough for these pitches: a few harmonics instead of a raw edge that would alias.
double oscillator(Wave w, double phase)
{
    switch (w) {
    case Wave::sine: return std::sin(phase);
    case Wave::triangle: {
        const double x = phase / kTau - std::floor(phase / kTau);
        return 4.0 * std::abs(x - 0.5) - 1.0;
    }
    case Wave::square: return std::tanh(2.5 * std::sin(phase));
    case Wave::saw: {
        double s = 0;
        for (int k = 1; k <= 6; ++k)
            s += std::sin(k * phase) / k;
        return s * 0.55;
    }
    case Wave::noise: return 0;
    }
    return 0;
}

// Adds `n` into `out`. With `wrap`, samples past the end continue at the start (music loops).
void add(Samples &out, const Note &n, bool wrap = false)
{
    const auto start = static_cast<std::int64_t>(std::lround(n.at * kSoundRate));
    const auto count = static_cast<std::int64_t>(std::lround(n.length * kSoundRate));
    const auto size = static_cast<std::int64_t>(out.size());
    const double f1 = n.f1 > 0 ? n.f1 : n.f0;
    const double a = n.lowpass > 0 ? 1.0 - std::exp(-kTau * n.lowpass / kSoundRate) : 1.0;
    // xorshift noise seeded by the note, so the same bank comes out every time
    std::uint32_t seed = 0x9E3779B9u ^ static_cast<std::uint32_t>(start * 2654435761u + count);
    double phase = 0;
    double filtered = 0;
    for (std::int64_t i = 0; i < count; ++i) {
        const double t = static_cast<double>(i) / kSoundRate;
        const double f = n.f0 * std::pow(f1 / n.f0, t / n.length);
        double x;
        if (n.wave == Wave::noise) {
            seed ^= seed << 13;
            seed ^= seed >> 17;
            seed ^= seed << 5;
            x = static_cast<double>(seed) / 2147483648.0 - 1.0;
        } else {
            x = oscillator(n.wave, phase);
            phase += kTau * f / kSoundRate;
        }
        filtered += a * (x - filtered);
        double env = std::min(t / n.attack, 1.0);
        if (n.decay > 0)
            env *= std::exp(-t / n.decay);
        env *= std::clamp((n.length - t) / n.release, 0.0, 1.0);
        std::int64_t at = start + i;
        if (at >= size) {
            if (!wrap)
                break;
            at %= size;
        }
        out[static_cast<std::size_t>(at)] += static_cast<float>(filtered * env * n.gain);
    }
}

Samples render(double seconds, std::initializer_list<Note> notes)
{
    Samples s(static_cast<std::size_t>(std::lround(seconds * kSoundRate)), 0.0f);
    for (const Note &n : notes)
        add(s, n);
    normalise(s);
    return s;
}

// Pitches in Hz, equal temperament from A4 = 440 Hz.
constexpr double C4 = 261.63, D4 = 293.66, Eb4 = 311.13, E4 = 329.63, F4 = 349.23, Fs4 = 369.99,
                 G4 = 392.00, A4 = 440.00, B4 = 493.88, C5 = 523.25, E5 = 659.25, G5 = 783.99,
                 C6 = 1046.50;

} // namespace

void normalise(Samples &s, float peak)
{
    float top = 0;
    for (float x : s)
        top = std::max(top, std::abs(x));
    if (top <= 0)
        return;
    const float k = peak / top;
    for (float &x : s)
        x *= k;
}

Samples synthesizeEffect(SoundEffect e)
{
    using W = Wave;
    switch (e) {
    case SoundEffect::capture: // a bright rising arpeggio
        return render(0.42, {{0.00, 0.22, C5, 0, 1.0f, W::triangle, 0.003, 0.12},
                             {0.07, 0.22, E5, 0, 0.9f, W::triangle, 0.003, 0.12},
                             {0.14, 0.28, G5, 0, 0.9f, W::triangle, 0.003, 0.14},
                             {0.14, 0.28, 2 * G5, 0, 0.25f, W::sine, 0.003, 0.10}});
    case SoundEffect::kill: // a snapping downward zap over a burst of noise
        return render(0.28, {{0.00, 0.20, 900, 220, 0.8f, W::square, 0.002, 0.08, 0.02, 5000},
                             {0.00, 0.14, 1, 0, 0.6f, W::noise, 0.001, 0.04, 0.02, 3500}});
    case SoundEffect::death: // a long fall with a thud
        return render(0.82, {{0.00, 0.80, 440, 55, 0.9f, W::saw, 0.005, 0.35, 0.1, 1800},
                             {0.00, 0.40, 1, 0, 0.7f, W::noise, 0.002, 0.15, 0.05, 800},
                             {0.00, 0.30, 110, 40, 0.8f, W::sine, 0.002, 0.12}});
    case SoundEffect::boosterTaken: // a quick chirp upwards
        return render(0.20, {{0.00, 0.14, 600, 1500, 0.9f, W::sine, 0.003, 0.10},
                             {0.06, 0.12, 1500, 2200, 0.5f, W::sine, 0.003, 0.06}});
    case SoundEffect::boosterUsed: // a whoosh that speeds up
        return render(0.50, {{0.00, 0.48, 150, 600, 0.7f, W::saw, 0.04, 0.30, 0.08, 2500},
                             {0.00, 0.48, 1, 0, 0.5f, W::noise, 0.10, 0.25, 0.10, 4000}});
    case SoundEffect::mineLaid: // a click and a low knock
        return render(0.16, {{0.00, 0.14, 180, 90, 1.0f, W::sine, 0.002, 0.04},
                             {0.00, 0.02, 1200, 0, 0.4f, W::square, 0.0005, 0.006, 0.005}});
    case SoundEffect::mineTriggered: // an explosion: rumbling noise and a falling boom
        return render(0.90, {{0.00, 0.88, 1, 0, 1.0f, W::noise, 0.002, 0.25, 0.2, 1200},
                             {0.00, 0.60, 90, 35, 0.9f, W::sine, 0.002, 0.20, 0.1}});
    case SoundEffect::hillTaken: // a fourth upwards
        return render(0.50, {{0.00, 0.18, G4, 0, 0.9f, W::triangle, 0.004, 0.12},
                             {0.14, 0.34, C5, 0, 1.0f, W::triangle, 0.004, 0.18},
                             {0.14, 0.34, 2 * C5, 0, 0.25f, W::sine, 0.004, 0.12}});
    case SoundEffect::hillLost: // and back down, darker
        return render(0.50, {{0.00, 0.18, C5, 0, 0.9f, W::triangle, 0.004, 0.12},
                             {0.14, 0.34, Fs4, 0, 1.0f, W::triangle, 0.004, 0.18}});
    case SoundEffect::flagTaken: // a short fanfare
        return render(0.56, {{0.00, 0.12, E5, 0, 0.8f, W::square, 0.003, 0.08, 0.02, 4000},
                             {0.09, 0.12, G5, 0, 0.8f, W::square, 0.003, 0.08, 0.02, 4000},
                             {0.18, 0.36, C6, 0, 1.0f, W::square, 0.003, 0.16, 0.05, 4000}});
    case SoundEffect::lavaSpread: // a low bubbling rumble
        return render(0.38, {{0.00, 0.36, 70, 45, 1.0f, W::sine, 0.02, 0.15, 0.05},
                             {0.00, 0.36, 1, 0, 0.6f, W::noise, 0.02, 0.12, 0.05, 400}});
    case SoundEffect::chatLine: // a soft double blip
        return render(0.14, {{0.00, 0.08, 1318.5, 0, 0.8f, W::sine, 0.003, 0.04},
                             {0.05, 0.08, 1760, 0, 0.7f, W::sine, 0.003, 0.04}});
    case SoundEffect::invitation: // a two-tone chime
        return render(0.42, {{0.00, 0.20, G5, 0, 0.9f, W::triangle, 0.003, 0.10},
                             {0.12, 0.28, C6, 0, 1.0f, W::triangle, 0.003, 0.12}});
    case SoundEffect::countdown: // a clock beep
        return render(0.12, {{0.00, 0.10, 880, 0, 1.0f, W::square, 0.002, 0.05, 0.02, 3000}});
    case SoundEffect::victory: // a major arpeggio to a held top note
        return render(0.95, {{0.00, 0.18, C5, 0, 0.8f, W::triangle, 0.003, 0.10},
                             {0.12, 0.18, E5, 0, 0.8f, W::triangle, 0.003, 0.10},
                             {0.24, 0.18, G5, 0, 0.8f, W::triangle, 0.003, 0.10},
                             {0.36, 0.58, C6, 0, 1.0f, W::triangle, 0.003, 0.30, 0.2},
                             {0.36, 0.58, C5, 0, 0.4f, W::sine, 0.003, 0.30, 0.2}});
    case SoundEffect::defeat: // a sinking minor line
        return render(0.95, {{0.00, 0.25, G4, 0, 0.9f, W::triangle, 0.004, 0.15},
                             {0.22, 0.25, F4, 0, 0.9f, W::triangle, 0.004, 0.15},
                             {0.44, 0.25, Eb4, 0, 0.9f, W::triangle, 0.004, 0.15},
                             {0.62, 0.32, C4, 0, 1.0f, W::triangle, 0.004, 0.20, 0.1}});
    case SoundEffect::menuButton: // a dry tick
        return render(0.05, {{0.00, 0.045, 1100, 900, 1.0f, W::sine, 0.001, 0.015, 0.01}});
    case SoundEffect::splash: // a chord that swells in with a glint on top
        return render(0.92, {{0.00, 0.90, C4, 0, 0.6f, W::sine, 0.25, 0.5, 0.3},
                             {0.00, 0.90, G4, 0, 0.5f, W::sine, 0.25, 0.5, 0.3},
                             {0.00, 0.90, C5, 0, 0.5f, W::triangle, 0.25, 0.5, 0.3},
                             {0.00, 0.90, E5, 0, 0.4f, W::sine, 0.25, 0.5, 0.3},
                             {0.30, 0.50, 2 * C6, 0, 0.2f, W::sine, 0.01, 0.2, 0.1}});
    }
    return {};
}

namespace {

// Calm: 80 beats a minute, four bars of A minor, F, C and G, held pads under a slow arpeggio.
Samples menuLoop()
{
    constexpr double beat = 60.0 / 80.0;
    Samples s(static_cast<std::size_t>(std::lround(16 * beat * kSoundRate)), 0.0f);
    const std::array<std::array<double, 3>, 4> chords{{{A4 / 2, C4, E4},
                                                       {F4 / 2, A4 / 2, C4},
                                                       {C4, E4, G4},
                                                       {G4 / 2, B4 / 2, D4}}};
    for (std::size_t bar = 0; bar < chords.size(); ++bar) {
        const double t0 = static_cast<double>(bar) * 4 * beat;
        for (double f : chords[bar])
            add(s, {t0, 4 * beat + 0.6, f, 0, 0.22f, Wave::triangle, 0.6, 0, 0.9, 1400}, true);
        add(s, {t0, 4 * beat, chords[bar][0] / 2, 0, 0.35f, Wave::sine, 0.05, 0, 0.5}, true);
        for (int i = 0; i < 8; ++i) {
            const double f = chords[bar][static_cast<std::size_t>(i % 3)] * 2;
            add(s, {t0 + i * beat / 2, 0.6, f, 0, 0.16f, Wave::sine, 0.01, 0.25, 0.1}, true);
        }
    }
    normalise(s);
    return s;
}

// Driving: 128 beats a minute, the same chords as bars of eighth-note bass, a kick on the beat,
// a hi-hat between, and a sixteenth-note lead.
Samples matchLoop()
{
    constexpr double beat = 60.0 / 128.0;
    Samples s(static_cast<std::size_t>(std::lround(16 * beat * kSoundRate)), 0.0f);
    const std::array<std::array<double, 3>, 4> chords{{{A4 / 2, C4, E4},
                                                       {F4 / 2, A4 / 2, C4},
                                                       {C4, E4, G4},
                                                       {G4 / 2, B4 / 2, D4}}};
    for (std::size_t bar = 0; bar < chords.size(); ++bar) {
        const double t0 = static_cast<double>(bar) * 4 * beat;
        for (int b = 0; b < 4; ++b) {
            const double tb = t0 + b * beat;
            add(s, {tb, 0.18, 150, 45, 0.9f, Wave::sine, 0.001, 0.06, 0.02}, true);
            add(s, {tb + beat / 2, 0.05, 1, 0, 0.18f, Wave::noise, 0.001, 0.015, 0.01}, true);
        }
        for (int i = 0; i < 8; ++i)
            add(s, {t0 + i * beat / 2, 0.2, chords[bar][0] / 2, 0, 0.45f, Wave::saw, 0.003, 0.1,
                    0.03, 900}, true);
        for (int i = 0; i < 16; ++i) {
            const double f = chords[bar][static_cast<std::size_t>((i * 2) % 3)] * 2;
            add(s, {t0 + i * beat / 4, 0.12, f, 0, 0.12f, Wave::square, 0.002, 0.05, 0.02, 3000},
                true);
        }
    }
    normalise(s);
    return s;
}

} // namespace

Samples synthesizeMusic(MusicTrack track)
{
    switch (track) {
    case MusicTrack::none: return {};
    case MusicTrack::menu: return menuLoop();
    case MusicTrack::match: return matchLoop();
    }
    return {};
}

SoundBank SoundBank::synthesize()
{
    SoundBank bank;
    for (SoundEffect e : kSoundEffects)
        bank.effects[index(e)] = synthesizeEffect(e);
    bank.menuMusic = synthesizeMusic(MusicTrack::menu);
    bank.matchMusic = synthesizeMusic(MusicTrack::match);
    return bank;
}

const Samples &SoundBank::music(MusicTrack t) const
{
    static const Samples silence;
    switch (t) {
    case MusicTrack::menu: return menuMusic;
    case MusicTrack::match: return matchMusic;
    case MusicTrack::none: break;
    }
    return silence;
}

} // namespace tessalor
