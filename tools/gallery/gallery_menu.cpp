// gallery_menu <output directory>: renders the splash mid-animation, the main menu in its wide and
// narrow layouts with the solo panel open for every mode, and the about screen, as PNG files.
// Runs offscreen against a throw-away preferences store.
#include "app/hud/app_theme.h"
#include "app/storage/preferences.h"
#include "app/shell/about_screen.h"
#include "app/home/main_menu.h"
#include "app/shell/navigator.h"
#include "app/home/splash_screen.h"

#include <QApplication>
#include <QDir>
#include <QPushButton>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QElapsedTimer>

#include <cstdio>

using namespace tessalor;

namespace {

// Lets timers and animations run for `ms` milliseconds.
void wait(int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

bool save(QWidget &w, const QDir &dir, const QString &name)
{
    QCoreApplication::processEvents();
    const QString path = dir.filePath(name + QStringLiteral(".png"));
    if (!w.grab().save(path)) {
        std::fprintf(stderr, "could not write %s\n", qPrintable(path));
        return false;
    }
    std::printf("%s\n", qPrintable(path));
    return true;
}

bool splashAt(const QDir &dir, qint64 ms)
{
    qint64 now = 0;
    SplashScreen splash(nullptr, [&] { return now; }, [] { return new QWidget; });
    splash.resize(900, 640);
    splash.show();
    now = ms;
    splash.advance();
    return save(splash, dir, QStringLiteral("splash_%1ms").arg(ms));
}

bool menuShots(const QDir &dir, QSize size, const QString &tag)
{
    Navigator nav;
    nav.resize(size);
    auto *menu = new MainMenu;
    nav.push(menu);
    nav.show();
    wait(50);
    bool ok = save(nav, dir, QStringLiteral("menu_%1").arg(tag));
    menu->setSoloOpen(true);
    for (const ModeRow &m : kModeRows) {
        auto *chip = menu->findChild<QPushButton *>(QStringLiteral("modeChip_") + QString::fromLatin1(name(m.mode)));
        chip->click();
        wait(MainMenu::kPanelAnimationMs + 80);
        // In the narrow layout the panel is further down the column: show the mode's part.
        menu->findChild<QScrollArea *>(QStringLiteral("menuScroll"))->ensureWidgetVisible(chip, 0, 120);
        wait(30);
        ok = save(nav, dir, QStringLiteral("menu_%1_%2").arg(tag, QString::fromLatin1(name(m.mode)))) && ok;
    }
    return ok;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: gallery_menu <output directory>\n");
        return 2;
    }
    const QDir dir(QString::fromLocal8Bit(argv[1]));
    if (!QDir().mkpath(dir.path())) {
        std::fprintf(stderr, "cannot create %s\n", argv[1]);
        return 1;
    }
    theme::apply(app);
    QTemporaryDir store;
    Preferences::setDefaultFilePath(store.filePath(QStringLiteral("gallery.ini")));

    bool ok = true;
    for (qint64 ms : {200, 1300, 2400})
        ok = splashAt(dir, ms) && ok;
    ok = menuShots(dir, QSize(1280, 800), QStringLiteral("wide")) && ok;
    ok = menuShots(dir, QSize(800, 500), QStringLiteral("narrow")) && ok;

    AboutScreen about;
    about.resize(900, 1100);
    about.show();
    ok = save(about, dir, QStringLiteral("about")) && ok;
    return ok ? 0 : 1;
}
