// What sound costs a frame of the match (60 Hz), against the floor of any frame, blitting a
// ready 1920 × 1080 picture:
//   on the UI thread: the look at the match for its sound cues (beside the match step it
//   follows), and handing requests to the audio thread;
//   on the audio thread: mixing one frame's 800 samples with every voice busy and the music on.
#include "app/audio/match_sound_cues.h"
#include "app/audio/sound_engine.h"
#include "app/audio/sound_mixer.h"
#include "app/audio/sound_sink.h"
#include "match/game_model.h"

#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

using namespace tessalor;

namespace {

constexpr std::size_t kFrameSamples = kSoundRate / 60;

void BM_BlitFullFrame(benchmark::State &state)
{
    QImage target(1920, 1080, QImage::Format_ARGB32_Premultiplied);
    target.fill(Qt::black);
    QImage ready(target.size(), QImage::Format_ARGB32_Premultiplied);
    ready.fill(QColor(0x10, 0x16, 0x1F));
    for (auto _ : state) {
        QPainter p(&target);
        p.drawImage(0, 0, ready);
    }
}

std::unique_ptr<HexaGame> liveMatch()
{
    MatchOptions o;
    o.cols = 60;
    o.rows = 45;
    auto g = std::make_unique<HexaGame>(o, QStringLiteral("You"), 9, 11);
    g->running = true;
    return g;
}

// A running 10-player match, stepped and its bots deciding; with `cues`, looked at for sound.
void matchFrame(benchmark::State &state, bool cues)
{
    auto g = liveMatch();
    MatchSoundCues look;
    std::vector<SoundCue> heard;
    int frame = 0;
    for (auto _ : state) {
        if (g->over)
            g = liveMatch();
        g->step(1.0 / 60.0);
        if (++frame % 2 == 0)
            g->updateBots();
        if (cues) {
            heard.clear();
            look.observe(*g, heard);
            benchmark::DoNotOptimize(heard.data());
        }
    }
}

void BM_MatchFrame(benchmark::State &state) { matchFrame(state, false); }
void BM_MatchFrameWithSoundCues(benchmark::State &state) { matchFrame(state, true); }

class NullSink final : public SoundSink {
public:
    bool start() override { return true; }
    void trigger(SoundEffect, float, float) override {}
    void setMusic(MusicTrack) override {}
    void setLevels(float, float, float) override {}
};

// Four requests, a busy frame's worth, handed to the audio thread.
void BM_PlayFourEffects(benchmark::State &state)
{
    SoundEngine engine([] { return std::make_unique<NullSink>(); });
    for (auto _ : state)
        for (SoundEffect e : {SoundEffect::capture, SoundEffect::kill, SoundEffect::boosterTaken, SoundEffect::countdown})
            engine.play(e, 20);
}

void BM_MixFrameAllVoices(benchmark::State &state)
{
    SoundMixer mixer(std::make_shared<const SoundBank>(SoundBank::synthesize()));
    mixer.setLevels(0.8f, 0.9f, 0.5f);
    mixer.setMusic(MusicTrack::match);
    std::vector<float> out(kFrameSamples);
    std::size_t next = 0;
    for (auto _ : state) {
        while (mixer.activeVoices() < SoundMixer::kMaxVoices)
            mixer.trigger(kSoundEffects[next++ % kSoundEffectCount], 1.0f, 0.9f);
        mixer.render(out.data(), out.size());
        benchmark::DoNotOptimize(out.data());
    }
}

} // namespace

BENCHMARK(BM_BlitFullFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MatchFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MatchFrameWithSoundCues)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlayFourEffects)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MixFrameAllVoices)->Unit(benchmark::kMicrosecond);

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
