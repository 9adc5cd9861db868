// Replays: the list with a kept match, a file of other rules and a stranger, and the viewer
// playing, paused at 4×, after a seek back, and following a bot. Rendered offscreen to PNG.
//   gallery_replay <output directory>   (QT_SCALE_FACTOR=2 for the HiDPI look)
#include "app/home/replays_screen.h"
#include "app/hud/app_theme.h"
#include "app/match/replay_screen.h"

#include <QApplication>
#include <QDir>
#include <QSlider>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cstdio>

using namespace tessalor;

namespace {

// Plays short matches without a window, then pictures the replay list and the replay viewer fed
// with them. The matches are stored as files for the list, while the viewer takes one of them
// straight from memory. The viewer runs on a counter that main advances by hand before each frame,
// so playback does not depend on the machine's speed.
Replay played(GameMode mode, std::int64_t steps)
{
    SoloRun run(MatchOptions{.mode = mode, .cols = 60, .rows = 45, .botDifficulty = BotDifficulty::elite},
                QStringLiteral("Ada"), 7, 21);
    run.game().running = true;
    for (std::int64_t i = 0; i < steps && !run.game().over; ++i) {
        // Steers every 45 steps, stepping back one direction each time: the index runs 0, 5, 4, 3,
        // 2, 1 and starts over.
        if (i % 45 == 0)
            run.steer(kHexDirs[static_cast<std::size_t>((i / 45) * 5 % 6)]);
        run.step(16);
        if (i % 2 == 1)
            run.updateBots();
    }
    return run.replay(QDateTime::currentMSecsSinceEpoch());
}

bool save(QWidget &w, const QDir &dir, const QString &name)
{
    const QString path = dir.filePath(name + QStringLiteral(".png"));
    const bool ok = w.grab().save(path);
    std::printf("%s %s\n", ok ? "wrote" : "FAILED", qPrintable(path));
    return ok;
}

} // namespace

int main(int argc, char *argv[])
{
    // Must come before QApplication, which picks its platform plugin when constructed. A platform
    // set by the user wins.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    theme::apply(app);
    if (argc < 2) {
        std::fprintf(stderr, "usage: gallery_replay <output directory>\n");
        return 2;
    }
    QDir out(QString::fromLocal8Bit(argv[1]));
    if (!out.mkpath(QStringLiteral(".")))
        return 1;
    QStandardPaths::setTestModeEnabled(true);

    bool ok = true;
    const Replay conquest = played(GameMode::conquest, 3000);
    {
        QTemporaryDir dir;
        ReplayStore store(dir.path());
        Replay other = played(GameMode::kingOfHill, 1200);
        // Makes an otherwise valid replay belong to other rules.
        other.rulesVersion = kRulesVersion + 1;
        // Ages of 90, 60 and 30 seconds give the stored files distinct times.
        store.save(QByteArrayLiteral("not a replay"), QDateTime::currentDateTimeUtc().addSecs(-90));
        store.save(ReplayFile::encode(other), QDateTime::currentDateTimeUtc().addSecs(-60));
        store.save(ReplayFile::encode(played(GameMode::floorIsLava, 2000)), QDateTime::currentDateTimeUtc().addSecs(-30));
        store.save(ReplayFile::encode(conquest));
        ReplaysScreen list(store);
        list.resize(1280, 720);
        list.show();
        // `&=` does not short-circuit, so a failed picture is remembered and the later ones are
        // still written.
        ok &= save(list, out, QStringLiteral("replays_list"));
        ReplaysScreen empty(ReplayStore(dir.path() + QStringLiteral("/none")));
        empty.resize(1280, 720);
        empty.show();
        ok &= save(empty, out, QStringLiteral("replays_empty"));
    }
    // Declared before the viewer, whose clock callback reads it by reference.
    std::int64_t now = 0;
    ReplayScreen viewer(conquest, nullptr, [&now] { return now; });
    viewer.resize(1280, 720);
    viewer.show();
    // 120 frames of 16'667 microseconds are about two seconds at 60 frames a second.
    for (int i = 0; i < 120; ++i) {
        now += 16'667;
        viewer._frame();
    }
    ok &= save(viewer, out, QStringLiteral("replay_playing"));
    viewer.setSpeedIndex(4);
    for (int i = 0; i < 240; ++i) {
        now += 16'667;
        viewer._frame();
    }
    viewer.setPlaying(false);
    ok &= save(viewer, out, QStringLiteral("replay_paused_4x"));
    // At 4×, the 240 frames above cover about 16 seconds of match, so playback stands near second
    // 18 and this jumps backwards.
    viewer.seekSeconds(10);
    viewer.followNext(1);
    viewer.followNext(1);
    ok &= save(viewer, out, QStringLiteral("replay_seek_follow"));
    viewer.resize(640, 420);
    ok &= save(viewer, out, QStringLiteral("replay_small"));
    return ok ? 0 : 1;
}
