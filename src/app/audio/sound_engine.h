#pragma once
// The game's voice, used from the UI thread. Every request is handed to the audio thread and
// returns at once: nothing a frame of the match does waits for the sound device, and with no
// device at all every call is a silent no-op.
//
// One engine is made by main() and installed with setCurrent(); screens reach it through
// SoundEngine::current() (null in tests and tools that install none) or the playSound() helper.

#include "app/audio/sound_effects.h"
#include "app/audio/sound_settings.h"

#include <QObject>

#include <functional>
#include <memory>

class QThread;

namespace tessalor {

class SoundSink;

class SoundEngine final : public QObject {
    Q_OBJECT
public:
    using SinkFactory = std::function<std::unique_ptr<SoundSink>()>;

    // `makeSink` runs on the audio thread; a null factory makes an engine that plays nothing.
    explicit SoundEngine(SinkFactory makeSink, QObject *parent = nullptr);
    ~SoundEngine() override;

    // The heard engine: an AudioOutput on the default device.
    static std::unique_ptr<SoundEngine> forThisDevice(QObject *parent = nullptr);

    static SoundEngine *current();
    static void setCurrent(SoundEngine *engine);

    // `strength` scales what scales: for a capture the number of cells taken (a bigger capture
    // sounds fuller and deeper); other effects ignore it.
    void play(SoundEffect effect, double strength = 1.0);
    void setMusic(MusicTrack track);
    void setSettings(const SoundSettings &settings);
    // The window became active or inactive (muted while inactive when the settings say so).
    void setWindowActive(bool active);

    SoundSettings settings() const { return m_settings; }
    MusicTrack music() const { return m_music; }

    // The gain and playback rate an effect is asked for with (exposed for tests).
    static std::pair<float, float> shape(SoundEffect effect, double strength);

private:
    void _post(std::function<void(SoundSink &)> call);
    void _sendLevels();

    QThread *m_thread = nullptr;   // the audio thread; null for a silent engine
    QObject *m_context = nullptr;  // lives on the audio thread, runs what is posted
    std::shared_ptr<std::unique_ptr<SoundSink>> m_sink; // touched on the audio thread only
    SoundSettings m_settings;
    bool m_active = true;
    MusicTrack m_music = MusicTrack::none;
};

// Plays on the current engine, if there is one.
void playSound(SoundEffect effect, double strength = 1.0);

// Keeps the sound system's complaints about a missing sound server off the terminal (the game is
// silent without one and says nothing); every other message goes to the handler that was there.
// Call once from main() before the engine is made.
void quietMissingSoundServer();

} // namespace tessalor
