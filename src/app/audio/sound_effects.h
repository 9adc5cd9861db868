#pragma once
// What the game can sound: the short effects of the match and the menus, and the two music loops.
// Every sound is made here in code (sound_synth.h); none is read from a file.

#include <array>
#include <cstddef>
#include <string_view>

namespace tessalor {

enum class SoundEffect {
    capture,        // own land grew (played louder and deeper for a bigger capture)
    kill,           // the own marker knocked someone out
    death,          // the own marker was knocked out
    boosterTaken,
    boosterUsed,
    mineLaid,
    mineTriggered,
    hillTaken,      // King of the Hill: the own marker holds the whole hill
    hillLost,
    flagTaken,      // Capture the Flag: the own marker took a flag's land
    lavaSpread,
    chatLine,
    invitation,
    countdown,      // one tick of a count towards zero
    victory,
    defeat,
    menuButton,
    splash,
};

inline constexpr std::array<SoundEffect, 18> kSoundEffects{
    SoundEffect::capture,    SoundEffect::kill,          SoundEffect::death,
    SoundEffect::boosterTaken, SoundEffect::boosterUsed, SoundEffect::mineLaid,
    SoundEffect::mineTriggered, SoundEffect::hillTaken,  SoundEffect::hillLost,
    SoundEffect::flagTaken,  SoundEffect::lavaSpread,    SoundEffect::chatLine,
    SoundEffect::invitation, SoundEffect::countdown,     SoundEffect::victory,
    SoundEffect::defeat,     SoundEffect::menuButton,    SoundEffect::splash};

inline constexpr std::size_t kSoundEffectCount = kSoundEffects.size();

constexpr std::size_t index(SoundEffect e) { return static_cast<std::size_t>(e); }

std::string_view name(SoundEffect e); // "mineTriggered"

// Music: a calm loop under the menus and a faster one under a match; none is silence.
enum class MusicTrack { none, menu, match };

std::string_view name(MusicTrack t);

} // namespace tessalor
