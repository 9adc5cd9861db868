/*
 * Turns calls made on the UI thread into closures queued to an object that lives on a worker
 * thread, where the sink is made, used and destroyed. The queue keeps order, so the creation
 * posted by the constructor runs before any later request, and a request that finds no sink does
 * nothing. Settings, window state and the chosen track stay on the calling side, which works out
 * the final levels before posting them.
 */
#include "app/audio/sound_engine.h"

#include "app/audio/audio_output.h"
#include "app/audio/sound_sink.h"

#include <QPointer>
#include <QThread>

#include <algorithm>
#include <cmath>

namespace tessalor {

namespace {

QPointer<SoundEngine> g_current;
QtMessageHandler g_nextHandler = nullptr;

void dropSoundServerComplaints(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    // Comparing 13 characters matches the category qt.multimedia and those nested under it; a
    // fatal message is not dropped for its category alone.
    const bool fromSound = text.startsWith(QLatin1String("PulseAudioService:"))
        || (context.category && qstrncmp(context.category, "qt.multimedia", 13) == 0 && type != QtFatalMsg);
    if (fromSound)
        return;
    if (g_nextHandler)
        g_nextHandler(type, context, text);
}

} // namespace

SoundEngine::SoundEngine(SinkFactory makeSink, QObject *parent)
    : QObject(parent), m_sink(std::make_shared<std::unique_ptr<SoundSink>>())
{
    if (!makeSink)
        return;
    m_thread = new QThread(this);
    m_thread->setObjectName(QStringLiteral("audio"));
    // Made without a parent because Qt refuses to move an object that has one to another thread;
    // the finished signal deletes it instead.
    m_context = new QObject;
    m_context->moveToThread(m_thread);
    connect(m_thread, &QThread::finished, m_context, &QObject::deleteLater);
    m_thread->start();
    // The sink is made, started and later destroyed on the audio thread, so the device and the
    // synthesis of the sounds never hold up the UI thread.
    QMetaObject::invokeMethod(m_context, [sink = m_sink, makeSink = std::move(makeSink)] {
        // If start() fails, the sink dies here and the holder stays empty, which _post() checks
        // before each call.
        auto made = makeSink();
        if (made && made->start())
            *sink = std::move(made);
    }, Qt::QueuedConnection);
    // Queued behind the creation, so a new sink gets its levels before any effect can be
    // triggered.
    _sendLevels();
}

SoundEngine::~SoundEngine()
{
    if (g_current == this)
        g_current = nullptr;
    if (!m_thread)
        return;
    // The sink goes on the thread that made it, before the thread stops.
    QMetaObject::invokeMethod(m_context, [sink = m_sink] { sink->reset(); }, Qt::BlockingQueuedConnection);
    // The blocking call has returned, so requests posted earlier have run and the sink is gone.
    // The wait is needed because a QThread must not be destroyed while it runs.
    m_thread->quit();
    m_thread->wait();
}

std::unique_ptr<SoundEngine> SoundEngine::forThisDevice(QObject *parent)
{
    return std::make_unique<SoundEngine>([] { return std::make_unique<AudioOutput>(); }, parent);
}

SoundEngine *SoundEngine::current() { return g_current; }

void SoundEngine::setCurrent(SoundEngine *engine) { g_current = engine; }

void SoundEngine::_post(std::function<void(SoundSink &)> call)
{
    if (!m_thread)
        return;
    // The closure shares ownership of the holder and looks inside it only when it runs, on the
    // audio thread.
    QMetaObject::invokeMethod(m_context, [sink = m_sink, call = std::move(call)] {
        if (*sink)
            call(**sink);
    }, Qt::QueuedConnection);
}

std::pair<float, float> SoundEngine::shape(SoundEffect effect, double strength)
{
    if (effect != SoundEffect::capture)
        return {1.0f, 1.0f};
    // 1 cell → 0, about 400 cells (a large part of a board) → 1, on a log scale: a player hears
    // the difference between a sliver and a district, not between 200 and 220 cells.
    const double cells = std::max(strength, 1.0);
    // For example, 20 cells give 0.5, as 20 squared is 400: gain 0.775 and rate 0.95. One cell
    // gives 0.55 and 1.1, and 400 or more give 1.0 and 0.8.
    const double size = std::clamp(std::log2(cells) / std::log2(400.0), 0.0, 1.0);
    return {static_cast<float>(0.55 + 0.45 * size), static_cast<float>(1.1 - 0.3 * size)};
}

void SoundEngine::play(SoundEffect effect, double strength)
{
    const auto [gain, rate] = shape(effect, strength);
    _post([effect, gain, rate](SoundSink &s) { s.trigger(effect, gain, rate); });
}

void SoundEngine::setMusic(MusicTrack track)
{
    if (track == m_music)
        return;
    m_music = track;
    _post([track](SoundSink &s) { s.setMusic(track); });
}

void SoundEngine::setSettings(const SoundSettings &settings)
{
    m_settings = settings;
    _sendLevels();
}

void SoundEngine::setWindowActive(bool active)
{
    if (active == m_active)
        return;
    m_active = active;
    _sendLevels();
}

void SoundEngine::_sendLevels()
{
    // Muting zeroes only the master level, so the stored settings survive and the next call with
    // an active window restores the sound.
    const bool muted = m_settings.muteUnfocused && !m_active;
    const float master = muted ? 0.0f : static_cast<float>(m_settings.master) / 100.0f;
    const float effects = static_cast<float>(m_settings.effects) / 100.0f;
    const float music = static_cast<float>(m_settings.music) / 100.0f;
    _post([master, effects, music](SoundSink &s) { s.setLevels(master, effects, music); });
}

void quietMissingSoundServer()
{
    static bool installed = false;
    // A second installation would get this same handler back as the previous one, and it would
    // then call itself without end.
    if (installed)
        return;
    installed = true;
    g_nextHandler = qInstallMessageHandler(dropSoundServerComplaints);
}

void playSound(SoundEffect effect, double strength)
{
    if (SoundEngine *e = SoundEngine::current())
        e->play(effect, strength);
}

} // namespace tessalor
