#pragma once
// The player's sound levels, kept in the device preferences:
//   "sound_master", "sound_effects", "sound_music"   integers 0 … 100 (percent)
//   "sound_mute_unfocused"                            boolean: silent while the window is inactive

namespace tessalor {

class Preferences;

struct SoundSettings {
    int master = 80;
    int effects = 90;
    int music = 50;
    bool muteUnfocused = true;

    // Absent or out-of-range values read as the defaults above.
    static SoundSettings load(const Preferences &prefs);
    // False when the store could not be written.
    bool save(Preferences &prefs) const;

    bool operator==(const SoundSettings &) const = default;
};

} // namespace tessalor
