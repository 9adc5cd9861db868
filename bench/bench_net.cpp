// The online match on the 60 × 45 board at u = 18 with ten players, all land owned, every player
// with a tail and a predicted capture showing: one board paint into a 1920 × 1080 image under the
// screen's camera translation, one frame of the model, the capture prediction and the merge of a
// delta. The baseline is a plain copy of a full 1920 × 1080 frame.
// Run: build/bench/bench_net --benchmark_repetitions=5 --benchmark_report_aggregates_only=true

#include "app/net/net_board_painter.h"

#include "support/net_match.h"

#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QPainter>

using namespace tessalor;
using namespace netmatch;

namespace {

const QSize kFrame(1920, 1080);

void BM_BlitFullFrame(benchmark::State &state)
{
    QImage target(kFrame, QImage::Format_ARGB32_Premultiplied);
    QImage ready(kFrame, QImage::Format_ARGB32_Premultiplied);
    ready.fill(QColor(0x10, 0x16, 0x1F));
    for (auto _ : state) {
        QPainter p(&target);
        p.drawImage(0, 0, ready);
    }
}

void BM_NetBoardPaint(benchmark::State &state)
{
    Match m;
    SnapSpec s;
    playBusyMatch(m, s);
    NetBoardPainter painter(*m.game);
    painter.setCellCacheEnabled(state.range(0) == 1);
    painter.setTailCacheEnabled(state.range(0) == 1);
    QImage target(kFrame, QImage::Format_ARGB32_Premultiplied);
    // The camera centres the own marker, as the match screen does.
    const QPointF camera = QPointF(kFrame.width() / 2.0, kFrame.height() / 2.0)
                           - QPointF(m.game->predictedPos()->x, m.game->predictedPos()->y);
    const QPointF whole(std::round(camera.x()), std::round(camera.y()));
    for (auto _ : state) {
        QPainter p(&target);
        p.translate(whole);
        painter.paint(p, QSizeF(kFrame));
    }
}

// Frames as they come in play: the own marker moves every frame (its tail's head with it), and
// every third frame a snapshot moves the others' heads, and with them the ends of their tails.
// Argument 3 keeps the tail layers between frames, 7 draws every tail anew each frame.
void BM_NetBoardPaintLive(benchmark::State &state)
{
    Match m;
    SnapSpec s;
    playBusyMatch(m, s);
    m.game->steer(1.2);
    NetBoardPainter painter(*m.game);
    painter.setTailCacheEnabled(!(state.range(0) & 4));
    QImage target(kFrame, QImage::Format_ARGB32_Premultiplied);
    s.keyframe = false;
    s.cells.clear();
    int frame = 0;
    for (auto _ : state) {
        if (++frame % 3 == 0) {
            for (std::size_t i = 1; i < s.players.size(); ++i)
                s.players[i].pos = s.players[i].pos + Vec2{(frame % 6 == 0) ? 3.0 : -3.0, 0};
            m.snap(s);
        }
        m.frame(1.0 / 60);
        const Vec2 eye = *m.game->displayPos();
        QPainter p(&target);
        p.translate(std::round(kFrame.width() / 2.0 - eye.x), std::round(kFrame.height() / 2.0 - eye.y));
        painter.paint(p, QSizeF(kFrame));
    }
}

void BM_NetTick(benchmark::State &state)
{
    Match m;
    SnapSpec s;
    playBusyMatch(m, s);
    m.game->steer(0.3);
    double t = m.t;
    for (auto _ : state) {
        t += 1.0 / 60;
        m.game->_tick(t);
    }
}

void BM_NetPredictCapture(benchmark::State &state)
{
    Match m;
    SnapSpec s;
    playBusyMatch(m, s);
    for (auto _ : state)
        m.game->_predictCapture(2);
    benchmark::DoNotOptimize(m.game->predictedOwners().size());
}

// Thirty cells change hands in each delta; the model merges it (decoding included) and moves on.
void BM_NetMergeDelta(benchmark::State &state)
{
    Match m;
    SnapSpec s;
    playBusyMatch(m, s);
    s.keyframe = false;
    std::vector<QByteArray> deltas;
    for (int k = 0; k < 2; ++k) {
        s.cells.clear();
        for (std::int64_t i = 0; i < 30; ++i)
            s.cells.emplace_back(300 + i * 53, k == 0 ? (i % 10) : -1);
        deltas.push_back(snapshotBytes(s));
    }
    std::size_t k = 0;
    for (auto _ : state)
        m.game->_onSnapshot(deltas[k++ & 1]);
}

} // namespace

BENCHMARK(BM_BlitFullFrame)->Unit(benchmark::kMillisecond);
// Argument 1: with the kept cell layer and tail layers; 0: every cell and tail drawn anew.
BENCHMARK(BM_NetBoardPaint)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NetBoardPaintLive)->Arg(3)->Arg(7)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NetTick)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_NetPredictCapture)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_NetMergeDelta)->Unit(benchmark::kMicrosecond);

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
