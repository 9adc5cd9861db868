// Pictures of the solo match screen for looking at it without playing: mid-match with the panels
// open and collapsed, paused, King of the Hill, the game-over card won and lost, the "Leave
// game?" dialog, the smallest windows and the wait for a respawn. Renders offscreen on a simulated clock, so the pictures are the same every run.
//
//     gallery_solo <output directory>

#include "app/hud/app_theme.h"
#include "app/hud/collapsible_panel.h"
#include "app/hud/leave_dialog.h"
#include "app/storage/preferences.h"
#include "app/match/game_screen.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QPainter>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>

#include <cmath>
#include <cstdio>
#include <memory>
#include <numbers>

using namespace tessalor;

namespace {

constexpr QSize kWindow{1280, 800};

struct Shot {
    std::int64_t nowUs = 0;
    std::unique_ptr<GameScreen> screen;

    explicit Shot(GameScreenConfig config, std::uint64_t seed)
    {
        GameScreenHooks hooks;
        hooks.wallClockUs = [this] { return nowUs; };
        hooks.recordStats = [](const MatchRecord &) {};
        hooks.seed = seed;
        screen = std::make_unique<GameScreen>(std::move(config), nullptr, hooks);
        // Driven by hand below: the pictures must not depend on how fast this machine is.
        screen->stepTimer()->stop();
        screen->botTimer()->stop();
        screen->resize(kWindow);
        screen->show();
        settle();
    }

    // Plays `seconds` of match time, the human turning in wide loops so it claims some land.
    void play(double seconds)
    {
        const int ticks = static_cast<int>(seconds / 0.016);
        for (int i = 0; i < ticks; ++i) {
            if (i % 90 == 0) {
                const double a = (i / 90) * 1.9;
                screen->game().setHumanAngle(std::remainder(a, 2 * std::numbers::pi));
            }
            nowUs += 16'000;
            screen->_stepTick();
            if (i % 2 == 0)
                screen->_botTick();
            if (screen->game().over)
                break;
        }
        settle();
    }

    static void settle()
    {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 300)
            QApplication::processEvents(QEventLoop::AllEvents, 20);
    }

    bool save(const QDir &dir, const QString &name) const
    {
        const QString path = dir.filePath(name + QStringLiteral(".png"));
        const bool ok = screen->grab().save(path);
        QTextStream(stdout) << (ok ? "wrote " : "FAILED ") << path << '\n';
        return ok;
    }
};

GameScreenConfig baseConfig(GameMode mode)
{
    GameScreenConfig c;
    c.mode = mode;
    c.botCount = 7;
    c.cols = 60;
    c.rows = 45;
    c.playerName = QStringLiteral("Ada");
    c.difficulty = BotDifficulty::seasoned;
    c.directionPad = true;
    c.boostInventory = true;
    c.hillGraceSeconds = 6;
    return c;
}

void toggle(GameScreen &screen, const char *panelKey)
{
    if (auto *panel = screen.findChild<CollapsiblePanel *>(QLatin1String(panelKey)))
        panel->toggle();
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    theme::apply(app);
    if (argc < 2) {
        std::fprintf(stderr, "usage: gallery_solo <output directory>\n");
        return 2;
    }
    QDir out(QString::fromLocal8Bit(argv[1]));
    if (!out.mkpath(QStringLiteral(".")))
        return 1;

    // Never touch the real profile: the panels' collapsed flags go to a throw-away file.
    QStandardPaths::setTestModeEnabled(true);
    QTemporaryDir prefsDir;
    Preferences::setDefaultFilePath(prefsDir.filePath(QStringLiteral("prefs.ini")));

    bool ok = true;
    {
        Shot s(baseConfig(GameMode::conquest), 11);
        s.play(25);
        s.screen->game().human()->minesEarned = std::max<std::int64_t>(s.screen->game().human()->minesEarned, 2);
        s.screen->game().human()->storedBoosts = 2;
        s.play(0.1);
        ok &= s.save(out, QStringLiteral("solo_midmatch"));

        toggle(*s.screen, "hud_players_collapsed");
        toggle(*s.screen, "hud_map_collapsed");
        Shot::settle();
        ok &= s.save(out, QStringLiteral("solo_collapsed"));
        toggle(*s.screen, "hud_players_collapsed");
        toggle(*s.screen, "hud_map_collapsed");
        Shot::settle();

        s.screen->findChild<QAbstractButton *>(QStringLiteral("pauseButton"))->click();
        Shot::settle();
        ok &= s.save(out, QStringLiteral("solo_paused"));
        s.screen->findChild<QAbstractButton *>(QStringLiteral("pauseButton"))->click();

        // The dialog opens inside the game window, over the dimmed board.
        s.screen->_confirmExit();
        Shot::settle();
        if (auto *dialog = s.screen->findChild<LeaveGameDialog *>()) {
            ok &= s.save(out, QStringLiteral("solo_leave_dialog"));
            dialog->reject();
            Shot::settle();
        } else {
            ok = false;
        }
    }
    {
        Shot s(baseConfig(GameMode::kingOfHill), 5);
        s.play(14);
        ok &= s.save(out, QStringLiteral("solo_hill"));
    }
    {
        Shot s(baseConfig(GameMode::conquest), 23);
        s.play(12);
        HexaGame &g = s.screen->game();
        g.over = true;
        g.winner = g.human()->name;
        g.winnerId = g.human()->id;
        s.play(0.05);
        ok &= s.save(out, QStringLiteral("solo_gameover_won"));
    }
    {
        Shot s(baseConfig(GameMode::elimination), 31);
        s.play(12);
        HexaGame &g = s.screen->game();
        g.over = true;
        g.winner = g.players[2].name;
        g.winnerId = 2;
        g.human()->deathCause = g.human()->name + QStringLiteral("'s tail crossed by ") + g.players[2].name;
        s.play(0.05);
        ok &= s.save(out, QStringLiteral("solo_gameover_lost"));
    }
    {
        // The smallest windows: the panel keeps clear of the buttons and the pad.
        GameScreenConfig c = baseConfig(GameMode::kingOfHill);
        c.botCount = 9;
        Shot s(c, 41);
        s.screen->resize(800, 420);
        s.play(6);
        ok &= s.save(out, QStringLiteral("solo_small_800x420"));
        s.screen->resize(480, 400);
        s.play(0.05);
        ok &= s.save(out, QStringLiteral("solo_small_480x400"));
    }
    {
        // Waiting to respawn: why and when, at the top.
        Shot s(baseConfig(GameMode::conquest), 43);
        s.play(8);
        HexaGame &g = s.screen->game();
        g.kill(*g.human(), g.players[3], g.human()->name + QStringLiteral("'s tail crossed by ") + g.players[3].name);
        s.play(0.2);
        ok &= s.save(out, QStringLiteral("solo_respawn"));
    }
    return ok ? 0 : 1;
}
