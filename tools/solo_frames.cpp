// Frame timing of the solo match screen as the player gets it: a real window, the real 16 ms and
// 33 ms timers and the real clock. Plays a match (Huge board, 9 bots by default) with the human
// steering in wide loops, and reports the frame-to-frame intervals and where the main thread's
// time went.
//
//     solo_frames [--seconds 30] [--width 1920] [--height 1080] [--bots 9] [--cols 100] [--rows 75]
//                 [--mode conquest] [--pad]
//
// A frame is one repaint of the window (Qt's update request on the top-level widget: paint of the
// board and the display, then the flush to the screen). Run it on a display (e.g. under Xvfb) or
// offscreen.

#include "app/hud/app_theme.h"
#include "app/preferences.h"
#include "app/screens/game_screen.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>

#include <algorithm>
#include <ctime>
#include <cmath>
#include <numbers>
#include <vector>

using namespace tessalor;

namespace {

std::int64_t cpuNs(clockid_t which)
{
    timespec ts{};
    clock_gettime(which, &ts);
    return std::int64_t(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

// Times every event the match window handles, by kind, on the one UI thread.
class TimingApp : public QApplication {
public:
    using QApplication::QApplication;

    QWidget *window = nullptr;
    bool recording = false;
    std::vector<std::int64_t> frameStartsNs;   // start of each window repaint
    std::vector<std::int64_t> frameCostNs;     // its duration
    std::vector<std::int64_t> frameCpuNs;      // main-thread processor time it took
    std::int64_t timerNs = 0;                  // timer events of the window's objects
    std::int64_t otherNs = 0;
    QElapsedTimer clock;
    int depth = 0;

    // Only events handed out by the event loop count; the ones sent while handling them (the
    // paint events of a repaint, say) are part of their parent's time.
    bool notify(QObject *receiver, QEvent *event) override
    {
        if (!recording || depth > 0) {
            ++depth;
            const bool result = QApplication::notify(receiver, event);
            --depth;
            return result;
        }
        const std::int64_t start = clock.nsecsElapsed();
        const std::int64_t cpuStart = cpuNs(CLOCK_THREAD_CPUTIME_ID);
        ++depth;
        const bool result = QApplication::notify(receiver, event);
        --depth;
        const std::int64_t spent = clock.nsecsElapsed() - start;
        if (event->type() == QEvent::UpdateRequest && receiver == window) {
            frameStartsNs.push_back(start);
            frameCostNs.push_back(spent);
            frameCpuNs.push_back(cpuNs(CLOCK_THREAD_CPUTIME_ID) - cpuStart);
        } else if (event->type() == QEvent::Timer) {
            timerNs += spent;
        } else {
            otherNs += spent;
        }
        return result;
    }
};

double percentile(std::vector<double> v, double q)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const double pos = q * static_cast<double>(v.size() - 1);
    const auto lo = static_cast<std::size_t>(std::floor(pos));
    const auto hi = std::min(lo + 1, v.size() - 1);
    return v[lo] + (v[hi] - v[lo]) * (pos - static_cast<double>(lo));
}

} // namespace

int main(int argc, char *argv[])
{
    TimingApp app(argc, argv);
    theme::apply(app);

    QCommandLineParser args;
    args.addHelpOption();
    args.addOption({QStringLiteral("seconds"), QStringLiteral("Seconds to measure."), QStringLiteral("s"), QStringLiteral("30")});
    args.addOption({QStringLiteral("width"), QStringLiteral("Window width."), QStringLiteral("px"), QStringLiteral("1920")});
    args.addOption({QStringLiteral("height"), QStringLiteral("Window height."), QStringLiteral("px"), QStringLiteral("1080")});
    args.addOption({QStringLiteral("bots"), QStringLiteral("Bots."), QStringLiteral("n"), QStringLiteral("9")});
    args.addOption({QStringLiteral("cols"), QStringLiteral("Board columns."), QStringLiteral("n"), QStringLiteral("100")});
    args.addOption({QStringLiteral("rows"), QStringLiteral("Board rows."), QStringLiteral("n"), QStringLiteral("75")});
    args.addOption({QStringLiteral("mode"), QStringLiteral("conquest, elimination, captureFlag, floorIsLava, kingOfHill or nomad."),
                    QStringLiteral("mode"), QStringLiteral("conquest")});
    args.addOption({QStringLiteral("pad"), QStringLiteral("Show the direction pad.")});
    args.addOption({QStringLiteral("no-hud"), QStringLiteral("Hide the heads-up display (to see what it costs).")});
    args.process(app);

    QStandardPaths::setTestModeEnabled(true);
    QTemporaryDir prefsDir;
    Preferences::setDefaultFilePath(prefsDir.filePath(QStringLiteral("prefs.ini")));

    const QString modeName = args.value(QStringLiteral("mode"));
    GameMode mode = GameMode::conquest;
    const std::pair<const char *, GameMode> modes[] = {
        {"conquest", GameMode::conquest},     {"elimination", GameMode::elimination},
        {"captureFlag", GameMode::captureFlag}, {"floorIsLava", GameMode::floorIsLava},
        {"kingOfHill", GameMode::kingOfHill}, {"nomad", GameMode::nomad}};
    for (const auto &[n, m] : modes)
        if (modeName == QLatin1String(n))
            mode = m;

    GameScreenConfig config;
    config.mode = mode;
    config.botCount = args.value(QStringLiteral("bots")).toInt();
    config.cols = args.value(QStringLiteral("cols")).toInt();
    config.rows = args.value(QStringLiteral("rows")).toInt();
    config.playerName = QStringLiteral("Ada");
    config.difficulty = BotDifficulty::elite;
    config.directionPad = args.isSet(QStringLiteral("pad"));
    const double seconds = args.value(QStringLiteral("seconds")).toDouble();

    GameScreenHooks hooks;
    hooks.recordStats = [](const MatchRecord &) {};
    hooks.seed = 2024;
    GameScreen screen(config, nullptr, hooks);
    screen.resize(args.value(QStringLiteral("width")).toInt(), args.value(QStringLiteral("height")).toInt());
    screen.show();
    if (args.isSet(QStringLiteral("no-hud"))) {
        for (QWidget *w : screen.findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly))
            w->hide();
    }
    QObject::connect(&screen, &GameScreen::closed, &app, &QApplication::quit);
    app.window = &screen;

    // The human turns every 1.5 s, so it keeps leaving its land, closing loops and moving the camera.
    QTimer steer;
    int turn = 0;
    QObject::connect(&steer, &QTimer::timeout, &screen, [&] {
        screen.game().setHumanAngle(std::remainder(++turn * 1.9, 2 * std::numbers::pi));
        if (screen.game().over)
            screen._newGame();
    });
    steer.start(1500);

    std::int64_t processCpuStart = 0;
    // A second to settle (window mapped, caches warm), then measure.
    QTimer::singleShot(1000, &screen, [&] {
        screen.takeTimings();
        processCpuStart = cpuNs(CLOCK_PROCESS_CPUTIME_ID);
        app.clock.start();
        app.recording = true;
    });
    QTimer::singleShot(1000 + static_cast<int>(seconds * 1000), &app, &QApplication::quit);
    app.exec();
    app.recording = false;

    const double wallNs = static_cast<double>(app.clock.nsecsElapsed());
    const double processCpu = static_cast<double>(cpuNs(CLOCK_PROCESS_CPUTIME_ID) - processCpuStart);
    const GameScreen::Timings t = screen.takeTimings();
    std::vector<double> intervals;
    for (std::size_t i = 1; i < app.frameStartsNs.size(); ++i)
        intervals.push_back(static_cast<double>(app.frameStartsNs[i] - app.frameStartsNs[i - 1]) / 1e6);
    std::vector<double> costs;
    double frameTotal = 0;
    for (const std::int64_t c : app.frameCostNs) {
        costs.push_back(static_cast<double>(c) / 1e6);
        frameTotal += static_cast<double>(c);
    }
    std::vector<double> cpuCosts;
    for (const std::int64_t c : app.frameCpuNs)
        cpuCosts.push_back(static_cast<double>(c) / 1e6);

    QTextStream out(stdout);
    out.setRealNumberNotation(QTextStream::FixedNotation);
    out.setRealNumberPrecision(2);
    out << "window " << screen.width() << "x" << screen.height() << ", board " << config.cols << "x" << config.rows
        << ", " << config.botCount << " bots, mode " << modeName << ", platform " << QApplication::platformName()
        << ", " << wallNs / 1e9 << " s measured\n";
    out << "frames " << app.frameStartsNs.size() << " (" << static_cast<double>(app.frameStartsNs.size()) / (wallNs / 1e9)
        << " per second)\n";
    out << "frame interval ms: median " << percentile(intervals, 0.5) << ", p90 " << percentile(intervals, 0.9)
        << ", p99 " << percentile(intervals, 0.99) << ", max " << percentile(intervals, 1.0) << "\n";
    out << "frame cost ms (paint + flush): median " << percentile(costs, 0.5) << ", p99 " << percentile(costs, 0.99)
        << ", max " << percentile(costs, 1.0) << "\n";
    out << "frame main-thread CPU ms: median " << percentile(cpuCosts, 0.5) << ", p99 " << percentile(cpuCosts, 0.99)
        << "; whole process used " << 100.0 * processCpu / wallNs << " % of one core\n";
    const auto share = [&](double ns) { return 100.0 * ns / wallNs; };
    out << "main thread share %: step " << share(static_cast<double>(t.stepNs)) << ", bots "
        << share(static_cast<double>(t.botsNs)) << ", board paint " << share(static_cast<double>(t.paintNs))
        << ", display rebuild " << share(static_cast<double>(t.hudNs)) << ", whole frames (paint of board and display + flush) "
        << share(frameTotal) << ", all timer events " << share(static_cast<double>(app.timerNs)) << ", other events "
        << share(static_cast<double>(app.otherNs)) << "\n";
    out << "match time " << screen.game().elapsed << " s, human land "
        << screen.game().board.countTerritory(0) << " cells\n";
    return 0;
}
