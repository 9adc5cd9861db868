#pragma once
// Sections of the settings screen for the device's sound and colours. Each starts from what the
// preferences hold, says whether it was changed, and writes its values when the screen saves
// (then the game takes them up at once).

#include "app/audio/sound_settings.h"
#include "app/paint/player_palette.h"

#include <QFrame>

class QButtonGroup;
class QLabel;
class QSlider;

namespace tessalor {

class Preferences;
class ToggleSwitch;

// "Sound": master, effects and music volume (0 … 100 %), and muting while the window is not
// focused.
class SoundSection : public QFrame {
    Q_OBJECT
public:
    explicit SoundSection(const SoundSettings &initial, QWidget *parent = nullptr);

    SoundSettings settings() const { return m_settings; }
    void setSettings(const SoundSettings &settings);
    bool dirty() const { return m_settings != m_initial; }
    // Writes the levels and hands them to the sound engine; false when the store failed.
    bool save(Preferences &prefs) const;

signals:
    void changed();

private:
    void _show();

    SoundSettings m_initial;
    SoundSettings m_settings;
    QSlider *m_master = nullptr;
    QSlider *m_effects = nullptr;
    QSlider *m_music = nullptr;
    QLabel *m_masterValue = nullptr;
    QLabel *m_effectsValue = nullptr;
    QLabel *m_musicValue = nullptr;
    ToggleSwitch *m_mute = nullptr;
};

// "Colours": standard or colour-blind safe ("colour_scheme" preference).
class ColourSection : public QFrame {
    Q_OBJECT
public:
    explicit ColourSection(ColourScheme initial, QWidget *parent = nullptr);

    ColourScheme scheme() const { return m_scheme; }
    void setScheme(ColourScheme scheme);
    bool dirty() const { return m_scheme != m_initial; }
    // Writes the choice and switches the game's colours; false when the store failed.
    bool save(Preferences &prefs) const;

    // The scheme the preferences hold (standard when unset).
    static ColourScheme stored(const Preferences &prefs);

signals:
    void changed();

private:
    void _show();

    ColourScheme m_initial;
    ColourScheme m_scheme;
    QButtonGroup *m_choice = nullptr;
    QLabel *m_caption = nullptr;
};

} // namespace tessalor
