// Frame timing of the solo match screen as the player gets it: a real window, the real 16 ms and
// 33 ms timers and the real clock. Plays a match (Huge board, 9 bots by default) with the human
// steering in wide loops, and reports the frame-to-frame intervals, where the main thread's time
// went and the processor time of the whole process. With --menu it shows the main menu instead,
// idle in the game's window with nothing pressed, and measures it the same way.
//
//     solo_frames [--seconds 30] [--width 1920] [--height 1080] [--bots 9] [--cols 100] [--rows 75]
//                 [--mode conquest] [--pad] [--no-hud]
//     solo_frames --menu [--seconds 20] [--width 1920] [--height 1080]
//
// Run it on a display (e.g. under Xvfb) or offscreen.

#include "frame_timing.h"

#include "app/hud/app_theme.h"
#include "app/net/corvalen.h"
#include "app/storage/preferences.h"
#include "app/match/game_screen.h"
#include "app/home/main_menu.h"
#include "app/shell/navigator.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>

#include <cmath>
#include <numbers>

using namespace tessalor;

namespace {

// The idle main menu in the game's own window. Its account service is a closed port on this
// machine, so nothing leaves it even if a session were stored.
int measureMenu(frames::TimingApp &app, QSize size, double seconds)
{
    TessalorApp window;
    auto account = std::make_unique<Account>(QStringLiteral("http://127.0.0.1:9/api"));
    window.replaceAll(new MainMenu(nullptr, MainMenu::defaultRoutes(), std::move(account)));
    window.resize(size);
    window.show();
    app.setWindow(&window);
    frames::runMeasured(app, seconds);

    QTextStream out(stdout);
    out.setRealNumberNotation(QTextStream::FixedNotation);
    out.setRealNumberPrecision(2);
    out << "idle main menu, window " << window.width() << "x" << window.height() << ", platform "
        << QApplication::platformName() << "\n";
    app.report(out);
    frames::reportBlitBaseline(out, window);
    out << "main thread share %: whole frames " << app.framesShare() << ", all timer events " << app.timersShare()
        << ", other events " << app.otherEventsShare() << "\n";
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    frames::TimingApp app(argc, argv);
    theme::apply(app);

    QCommandLineParser args;
    args.addHelpOption();
    args.addOption({QStringLiteral("seconds"), QStringLiteral("Seconds to measure (30 for a match, 20 for the menu)."),
                    QStringLiteral("s")});
    args.addOption({QStringLiteral("menu"), QStringLiteral("Measure the idle main menu instead of a match.")});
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
    const QSize size(args.value(QStringLiteral("width")).toInt(), args.value(QStringLiteral("height")).toInt());
    const bool menu = args.isSet(QStringLiteral("menu"));
    const double seconds = args.isSet(QStringLiteral("seconds")) ? args.value(QStringLiteral("seconds")).toDouble()
                                                                  : (menu ? 20.0 : 30.0);
    if (menu)
        return measureMenu(app, size, seconds);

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

    GameScreenHooks hooks;
    hooks.recordStats = [](const MatchRecord &) {};
    hooks.seed = 2024;
    GameScreen screen(config, nullptr, hooks);
    screen.resize(size);
    screen.show();
    if (args.isSet(QStringLiteral("no-hud"))) {
        for (QWidget *w : screen.findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly))
            w->hide();
    }
    QObject::connect(&screen, &GameScreen::closed, &app, &QApplication::quit);
    app.setWindow(&screen);

    // The human turns every 1.5 s, so it keeps leaving its land, closing loops and moving the camera.
    QTimer steer;
    int turn = 0;
    QObject::connect(&steer, &QTimer::timeout, &screen, [&] {
        screen.game().setHumanAngle(std::remainder(++turn * 1.9, 2 * std::numbers::pi));
        if (screen.game().over)
            screen._newGame();
    });
    steer.start(1500);

    frames::runMeasured(app, seconds, [&] { screen.takeTimings(); });

    const GameScreen::Timings t = screen.takeTimings();
    QTextStream out(stdout);
    out.setRealNumberNotation(QTextStream::FixedNotation);
    out.setRealNumberPrecision(2);
    out << "window " << screen.width() << "x" << screen.height() << ", board " << config.cols << "x" << config.rows
        << ", " << config.botCount << " bots, mode " << modeName << ", platform " << QApplication::platformName() << "\n";
    app.report(out);
    frames::reportBlitBaseline(out, screen);
    out << "main thread share %: step " << app.share(t.stepNs) << ", bots " << app.share(t.botsNs) << ", board paint "
        << app.share(t.paintNs) << ", display rebuild " << app.share(t.hudNs)
        << ", whole frames (paint of board and display + flush) " << app.framesShare() << ", all timer events "
        << app.timersShare() << ", other events " << app.otherEventsShare() << "\n";
    out << "match time " << screen.game().elapsed << " s, human land "
        << screen.game().board.countTerritory(0) << " cells\n";
    return 0;
}
