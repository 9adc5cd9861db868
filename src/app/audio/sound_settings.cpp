/*
 * Loads and stores the four sound preferences. Each value is judged on its own when loading, so
 * one bad entry takes its default while the others are kept.
 */
#include "app/audio/sound_settings.h"

#include "app/storage/preferences.h"

namespace tessalor {

namespace {

int percent(const Preferences &prefs, const char *key, int fallback)
{
    const auto v = prefs.getInt(QLatin1String(key));
    // Both ends count as valid: 0 and 100 are kept, while -1, 101 or an absent value gives the
    // fallback.
    return v && *v >= 0 && *v <= 100 ? static_cast<int>(*v) : fallback;
}

} // namespace

SoundSettings SoundSettings::load(const Preferences &prefs)
{
    const SoundSettings d;
    SoundSettings s;
    s.master = percent(prefs, "sound_master", d.master);
    s.effects = percent(prefs, "sound_effects", d.effects);
    s.music = percent(prefs, "sound_music", d.music);
    s.muteUnfocused = prefs.getBool(QStringLiteral("sound_mute_unfocused")).value_or(d.muteUnfocused);
    return s;
}

bool SoundSettings::save(Preferences &prefs) const
{
    // The mute flag is written only after the levels succeed, since && stops at a failure.
    return prefs.setInts({{QStringLiteral("sound_master"), master},
                          {QStringLiteral("sound_effects"), effects},
                          {QStringLiteral("sound_music"), music}})
        && prefs.setBool(QStringLiteral("sound_mute_unfocused"), muteUnfocused);
}

} // namespace tessalor
