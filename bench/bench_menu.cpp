// How long one frame of the menu background takes at 1920 × 1080, the static image already
// built (as it is on every frame but the first after a resize), and how long building it takes.
// Frames drawn in full are copied to the target whole; the window copies only what changed.
// Frames are drawn on a worker thread as in the menu, so the times are wall-clock times and
// "process_ms" is the processor time of the whole process per frame, every thread counted.
#include "app/paint/menu_background.h"
#include "app/home/splash_screen.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QRegion>

#include <benchmark/benchmark.h>

#include <ctime>

using tessalor::MenuBackground;

namespace {

constexpr QSize kFullHd(1920, 1080);

double processMs()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

// Processor time of the whole process over the timed loop, per iteration.
class ProcessTime {
public:
    explicit ProcessTime(benchmark::State &state) : m_state(state), m_start(processMs()) {}
    ~ProcessTime()
    {
        m_state.counters["process_ms"] = benchmark::Counter(processMs() - m_start, benchmark::Counter::kAvgIterations);
    }

private:
    benchmark::State &m_state;
    double m_start;
};

// A frame at time `t` into a window-sized image, as the widget's paint event does.
void frameAt(benchmark::State &state, double t)
{
    MenuBackground background;
    QImage target(kFullHd, QImage::Format_ARGB32_Premultiplied);
    {
        QPainter warm(&target);
        background.renderFrame(warm, kFullHd, t);
    }
    ProcessTime cpu(state);
    for (auto _ : state) {
        QPainter p(&target);
        background.renderFrame(p, kFullHd, t);
        p.end();
        benchmark::DoNotOptimize(target.constBits());
    }
}

// The comet in the middle of the screen: the most expensive moment of the cycle.
void BM_BackgroundFrameCometCentre(benchmark::State &state) { frameAt(state, 3.5); }
// The comet off screen: avatars only.
void BM_BackgroundFrameNoComet(benchmark::State &state) { frameAt(state, 0.5); }

// Successive frames at 60 Hz over a whole 7 s comet cycle (the average frame).
void BM_BackgroundFrameSweep(benchmark::State &state)
{
    MenuBackground background;
    QImage target(kFullHd, QImage::Format_ARGB32_Premultiplied);
    double t = 0;
    ProcessTime cpu(state);
    for (auto _ : state) {
        QPainter p(&target);
        background.renderFrame(p, kFullHd, t);
        p.end();
        benchmark::DoNotOptimize(target.constBits());
        t = std::fmod(t + 1.0 / 60, 7.0);
    }
}

// What the window does each frame: the next frame drawn into the background's image, then only
// the changed region copied to the window, over a whole comet cycle at 60 Hz.
void BM_BackgroundFrameChangedRegion(benchmark::State &state)
{
    MenuBackground background;
    QImage target(kFullHd, QImage::Format_ARGB32_Premultiplied);
    double t = 0;
    double pixels = 0;
    double rects = 0;
    ProcessTime cpu(state);
    for (auto _ : state) {
        const QRegion changed = background.advanceFrame(kFullHd, t);
        QPainter p(&target);
        p.setClipRegion(changed);
        p.drawImage(QPointF(0, 0), background.frameImage());
        p.end();
        for (const QRect &r : changed)
            pixels += double(r.width()) * r.height();
        rects += changed.rectCount();
        benchmark::DoNotOptimize(target.constBits());
        t = std::fmod(t + 1.0 / 60, 7.0);
    }
    state.counters["repainted"] = benchmark::Counter(pixels / (double(kFullHd.width()) * kFullHd.height()),
                                                     benchmark::Counter::kAvgIterations);
    // Pieces of the changed region: the window repaints and flushes each one.
    state.counters["rects"] = benchmark::Counter(rects, benchmark::Counter::kAvgIterations);
}

// The yardstick: one whole 1920 × 1080 opaque image copied to the target.
void BM_FullFrameBlit(benchmark::State &state)
{
    QImage source(kFullHd, QImage::Format_RGB32);
    source.fill(QColor(20, 29, 43));
    QImage target(kFullHd, QImage::Format_ARGB32_Premultiplied);
    ProcessTime cpu(state);
    for (auto _ : state) {
        QPainter p(&target);
        p.drawImage(QPointF(0, 0), source);
        p.end();
        benchmark::DoNotOptimize(target.constBits());
    }
}

// Laying out the scene, recording the floor and rendering the static image (once per size).
void BM_BackgroundBuild(benchmark::State &state)
{
    QImage target(kFullHd, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        MenuBackground background;
        QPainter p(&target);
        background.renderFrame(p, kFullHd, 0);
        p.end();
        benchmark::DoNotOptimize(target.constBits());
    }
}

void BM_SplashPainters(benchmark::State &state)
{
    QImage target(QSize(300, 300), QImage::Format_ARGB32_Premultiplied);
    double e = 0;
    for (auto _ : state) {
        target.fill(Qt::white);
        QPainter p(&target);
        tessalor::TracePainter::paint(p, QSizeF(300, 300), e);
        tessalor::GlowBar::paint(p, QPointF(46, 280), e);
        p.end();
        e = std::fmod(e + 0.01, 1.0);
        benchmark::DoNotOptimize(target.constBits());
    }
}

} // namespace

BENCHMARK(BM_BackgroundFrameCometCentre)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BackgroundFrameNoComet)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BackgroundFrameSweep)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BackgroundFrameChangedRegion)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FullFrameBlit)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BackgroundBuild)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_SplashPainters)->Unit(benchmark::kMicrosecond);

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
