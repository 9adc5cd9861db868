/*
 * Connects the mixer to a Qt audio sink in pull mode: the sink reads from MixerStream, which has
 * the mixer render float samples and converts them to 16-bit. start() builds mixer, stream and
 * sink in that order, since each uses the one before. Triggers, music and levels go straight to
 * the mixer and are dropped while there is none.
 */
#include "app/audio/audio_output.h"

#include <QAudioFormat>
#include <QAudioSink>
#include <QIODevice>
#include <QMediaDevices>

#include <algorithm>
#include <cmath>
#include <vector>

namespace tessalor {

// An endless stream of the mixer's output for the audio sink to pull.
class MixerStream final : public QIODevice {
public:
    explicit MixerStream(SoundMixer &mixer) : m_mixer(mixer) { m_block.resize(4096); }

    bool isSequential() const override { return true; }
    // A constant, since the mixer renders on demand and the stream never runs dry.
    qint64 bytesAvailable() const override { return 1 << 20; }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        auto *out = reinterpret_cast<qint16 *>(data);
        // Counts whole samples, so an odd byte at the end is left out: 4097 bytes give 2048
        // samples and a return value of 4096. Requests larger than m_block are rendered in several
        // rounds.
        std::size_t frames = static_cast<std::size_t>(maxSize) / sizeof(qint16);
        const std::size_t total = frames;
        while (frames > 0) {
            const std::size_t n = std::min(frames, m_block.size());
            m_mixer.render(m_block.data(), n);
            for (std::size_t i = 0; i < n; ++i)
                out[i] = static_cast<qint16>(std::lround(m_block[i] * 32767.0f));
            out += n;
            frames -= n;
        }
        return static_cast<qint64>(total * sizeof(qint16));
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    SoundMixer &m_mixer;
    std::vector<float> m_block;
};

AudioOutput::AudioOutput(std::optional<QAudioDevice> device) : m_device(std::move(device)) {}

AudioOutput::~AudioOutput()
{
    // Stops the pulling while the stream and the mixer it reads from still exist.
    if (m_sink)
        m_sink->stop();
}

bool AudioOutput::start()
{
    const QAudioDevice device = m_device ? *m_device : QMediaDevices::defaultAudioOutput();
    if (device.isNull())
        return false;
    QAudioFormat format;
    format.setSampleRate(kSoundRate);
    format.setChannelCount(1);
    format.setSampleFormat(QAudioFormat::Int16);
    if (!device.isFormatSupported(format))
        return false;
    m_mixer = std::make_unique<SoundMixer>(std::make_shared<const SoundBank>(SoundBank::synthesize()));
    m_stream = std::make_unique<MixerStream>(*m_mixer);
    m_stream->open(QIODevice::ReadOnly);
    m_sink = std::make_unique<QAudioSink>(device, format);
    // About 60 ms in the device's buffer: short enough that an effect follows its moment closely.
    m_sink->setBufferSize(kSoundRate * static_cast<qsizetype>(sizeof(qint16)) * 60 / 1000);
    // The sink does not own the stream, which must outlive it; declaring m_sink last has it
    // destroyed first.
    m_sink->start(m_stream.get());
    if (m_sink->error() != QAudio::NoError) {
        // Dropping the sink makes playing() false. The mixer stays, so later triggers still reach
        // it but are not heard.
        m_sink.reset();
        return false;
    }
    return true;
}

void AudioOutput::trigger(SoundEffect effect, float gain, float rate)
{
    if (m_mixer)
        m_mixer->trigger(effect, gain, rate);
}

void AudioOutput::setMusic(MusicTrack track)
{
    if (m_mixer)
        m_mixer->setMusic(track);
}

void AudioOutput::setLevels(float master, float effects, float music)
{
    if (m_mixer)
        m_mixer->setLevels(master, effects, music);
}

} // namespace tessalor
