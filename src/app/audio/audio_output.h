#pragma once
// The sink that is heard: the mixer behind a Qt Multimedia audio sink that pulls 16-bit mono at
// 48 kHz from it. Created, started, fed and destroyed on the audio thread.
//
// Without an output device (none at all, or one that refuses the format) it stays silent and says
// nothing; the game plays on as before.

#include "app/audio/sound_sink.h"
#include "app/audio/sound_mixer.h"

#include <QAudioDevice>

#include <memory>
#include <optional>

class QAudioSink;

namespace tessalor {

class MixerStream;

class AudioOutput final : public SoundSink {
public:
    // Plays on `device`, or on the system's default output when none is given.
    explicit AudioOutput(std::optional<QAudioDevice> device = {});
    ~AudioOutput() override;

    bool start() override;
    void trigger(SoundEffect effect, float gain, float rate) override;
    void setMusic(MusicTrack track) override;
    void setLevels(float master, float effects, float music) override;

    bool playing() const { return m_sink != nullptr; }

private:
    std::optional<QAudioDevice> m_device;
    std::unique_ptr<SoundMixer> m_mixer;
    std::unique_ptr<MixerStream> m_stream;
    std::unique_ptr<QAudioSink> m_sink;
};

} // namespace tessalor
