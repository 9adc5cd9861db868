// Time of one frame of the board painter and of the minimap on the Huge board (100 × 75) with
// ten players mid-match, into an offscreen 1920 × 1080 image (3840 × 2160 at device pixel ratio
// 2), against the cost of blitting a ready full frame of the same size.
#include "app/paint/board_view.h"
#include "app/paint/hex_board_painter.h"
#include "app/paint/minimap_painter.h"
#include "board_scenes.h"

#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

using namespace tessalor;

namespace {

const QSize kFrame(1920, 1080);

struct Scene {
    std::unique_ptr<HexaGame> game;
    BoardView view;

    explicit Scene(GameMode mode)
        : game(scenes::hugeMidMatch(mode))
    {
        follow(QPointF());
    }

    // The camera as the match screen keeps it: the human's marker in the middle of the frame.
    void follow(QPointF shift)
    {
        view.setOffset(QPointF(kFrame.width() / 2.0, kFrame.height() / 2.0) - game->players[0].position + shift);
    }
};

QImage frame(double dpr = 1.0)
{
    QImage image(kFrame * dpr, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(dpr);
    image.fill(Qt::black);
    return image;
}

// The wall clock of a screen showing 60 frames a second (or frames `frameMs` apart): each paint
// is the next frame, so the lava flickers as it would on screen.
struct FrameClock {
    double frameMs = 1000.0 / 60.0;
    double ms = 1'000'000;

    void attach(HexBoardPainter &painter)
    {
        painter.setClock([this] { return static_cast<std::int64_t>(ms); });
    }
    void next() { ms += frameMs; }
};

void paintBoard(benchmark::State &state, GameMode mode, bool cached, double dpr, double frameMs = 1000.0 / 60.0)
{
    Scene scene(mode);
    HexBoardPainter painter(*scene.game, scene.view);
    painter.setCellCacheEnabled(cached);
    FrameClock clock{frameMs};
    clock.attach(painter);
    QImage target = frame(dpr);
    {
        // The first frame draws the tiles; a match screen pays that once.
        QPainter p(&target);
        painter.paint(p, QSizeF(kFrame));
    }
    for (auto _ : state) {
        clock.next();
        QPainter p(&target);
        painter.paint(p, QSizeF(kFrame));
    }
}

void BM_BoardConquest(benchmark::State &state) { paintBoard(state, GameMode::conquest, true, 1.0); }
void BM_BoardFloorIsLava(benchmark::State &state) { paintBoard(state, GameMode::floorIsLava, true, 1.0); }
// Frames a lava step apart: every frame lays all the lava in view anew (the heavier of the two
// kinds of frame at 60 frames a second).
void BM_BoardFloorIsLavaEveryStep(benchmark::State &state)
{
    paintBoard(state, GameMode::floorIsLava, true, 1.0, 1000.0 / 30.0);
}
void BM_BoardConquestHiDpi(benchmark::State &state) { paintBoard(state, GameMode::conquest, true, 2.0); }
void BM_BoardConquestEveryCell(benchmark::State &state) { paintBoard(state, GameMode::conquest, false, 1.0); }
void BM_BoardFloorIsLavaEveryCell(benchmark::State &state) { paintBoard(state, GameMode::floorIsLava, false, 1.0); }

// The camera sliding at a boosted marker's speed (400 px/s at 60 frames per second): new tiles
// come in at the edges.
void BM_BoardConquestPanning(benchmark::State &state)
{
    Scene scene(GameMode::conquest);
    HexBoardPainter painter(*scene.game, scene.view);
    QImage target = frame();
    double shift = 0;
    for (auto _ : state) {
        shift += 400.0 / 60.0;
        if (shift > 1500)
            shift = -1500;
        scene.follow(QPointF(shift, shift / 3));
        QPainter p(&target);
        painter.paint(p, QSizeF(kFrame));
    }
}

// A match going on under the painter: every frame one step of the match (bots every other),
// so land changes hands and the tiles are repaired where it did. The step itself is timed too;
// BM_MatchStepOnly gives its share.
void BM_BoardConquestLiveMatch(benchmark::State &state)
{
    Scene scene(GameMode::conquest);
    HexBoardPainter painter(*scene.game, scene.view);
    QImage target = frame();
    int i = 0;
    for (auto _ : state) {
        scene.game->step(1.0 / 60.0);
        if (i++ % 2 == 0)
            scene.game->updateBots();
        scene.follow(QPointF());
        QPainter p(&target);
        painter.paint(p, QSizeF(kFrame));
    }
}

void BM_MatchStepOnly(benchmark::State &state)
{
    Scene scene(GameMode::conquest);
    int i = 0;
    for (auto _ : state) {
        scene.game->step(1.0 / 60.0);
        if (i++ % 2 == 0)
            scene.game->updateBots();
        benchmark::DoNotOptimize(scene.game->players.data());
    }
}

// The floor of any frame: copying a ready 1920 × 1080 picture onto the target, and one of
// 3840 × 2160 onto the target at device pixel ratio 2 (the floor of BM_BoardConquestHiDpi).
void blitFullFrame(benchmark::State &state, double dpr)
{
    QImage target = frame(dpr);
    QImage ready(kFrame * dpr, QImage::Format_ARGB32_Premultiplied);
    ready.setDevicePixelRatio(dpr);
    ready.fill(QColor(0x10, 0x16, 0x1F));
    for (auto _ : state) {
        QPainter p(&target);
        p.drawImage(0, 0, ready);
    }
}

void BM_BlitFullFrame(benchmark::State &state) { blitFullFrame(state, 1.0); }
void BM_BlitFullFrameHiDpi(benchmark::State &state) { blitFullFrame(state, 2.0); }

void BM_MiniMap(benchmark::State &state)
{
    Scene scene(state.range(0) == 0 ? GameMode::conquest : GameMode::floorIsLava);
    const QRectF viewport(-scene.view.offset(), QSizeF(kFrame));
    MiniMapPainter painter(*scene.game, viewport);
    QImage target(140, 105, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        QPainter p(&target);
        painter.paint(p, QSizeF(target.size()));
    }
}

} // namespace

BENCHMARK(BM_BoardConquest)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BoardFloorIsLava)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BoardFloorIsLavaEveryStep)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BoardConquestHiDpi)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BoardConquestEveryCell)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BoardFloorIsLavaEveryCell)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BoardConquestPanning)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BoardConquestLiveMatch)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MatchStepOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BlitFullFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BlitFullFrameHiDpi)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MiniMap)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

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
