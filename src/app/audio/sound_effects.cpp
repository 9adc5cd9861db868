/*
 * Maps each effect and music enumerator to a fixed string spelled like the enumerator itself.
 * Neither switch has a default label, so a compiler that warns about unhandled enumerators can
 * point out one added without a string here.
 */
#include "app/audio/sound_effects.h"

namespace tessalor {

std::string_view name(SoundEffect e)
{
    switch (e) {
    case SoundEffect::capture: return "capture";
    case SoundEffect::kill: return "kill";
    case SoundEffect::death: return "death";
    case SoundEffect::boosterTaken: return "boosterTaken";
    case SoundEffect::boosterUsed: return "boosterUsed";
    case SoundEffect::mineLaid: return "mineLaid";
    case SoundEffect::mineTriggered: return "mineTriggered";
    case SoundEffect::hillTaken: return "hillTaken";
    case SoundEffect::hillLost: return "hillLost";
    case SoundEffect::flagTaken: return "flagTaken";
    case SoundEffect::lavaSpread: return "lavaSpread";
    case SoundEffect::chatLine: return "chatLine";
    case SoundEffect::invitation: return "invitation";
    case SoundEffect::countdown: return "countdown";
    case SoundEffect::victory: return "victory";
    case SoundEffect::defeat: return "defeat";
    case SoundEffect::menuButton: return "menuButton";
    case SoundEffect::splash: return "splash";
    }
    // Reached only by a value outside the enumerators, such as one cast from an integer. The view
    // stays valid because a string literal lives as long as the program.
    return "?";
}

std::string_view name(MusicTrack t)
{
    switch (t) {
    case MusicTrack::none: return "none";
    case MusicTrack::menu: return "menu";
    case MusicTrack::match: return "match";
    }
    return "?";
}

} // namespace tessalor
