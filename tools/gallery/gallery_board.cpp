// Renders fixed, seeded match states to PNG files in the directory given on the command line:
// a Conquest mid-match, Floor is Lava with lava and explosions, King of the Hill, Capture the
// Flag, and the minimap with its viewport (also enlarged four times for a closer look).
#include "app/paint/board_view.h"
#include "app/paint/hex_board_painter.h"
#include "app/paint/mine_icon.h"
#include "app/paint/minimap_painter.h"
#include "app/paint/player_palette.h"
#include "board_scenes.h"

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <cstdio>

using namespace tessalor;

namespace {

const QSize kView(1280, 800);

QImage renderBoard(const HexaGame &game, QPointF centre, double dpr = 1.0)
{
    BoardView view;
    view.setOffset(QPointF(kView.width() / 2.0, kView.height() / 2.0) - centre);
    HexBoardPainter painter(game, view);
    QImage image(kView * dpr, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(dpr);
    image.fill(Qt::black);
    QPainter p(&image);
    painter.paint(p, QSizeF(kView));
    return image;
}

bool save(const QImage &image, const QDir &dir, const QString &name)
{
    const QString path = dir.filePath(name);
    if (!image.save(path)) {
        std::fprintf(stderr, "could not write %s\n", qPrintable(path));
        return false;
    }
    std::printf("%s\n", qPrintable(path));
    return true;
}

std::unique_ptr<HexaGame> conquest()
{
    auto g = scenes::newMatch(60, 45, GameMode::conquest, 7, 17);
    scenes::play(*g, 30);
    std::mt19937_64 rng(17);
    scenes::growLand(*g, 3);
    scenes::layTail(*g, g->players[0], 18, rng);
    // An enemy mine fading in at five cells and one of the human's own.
    const Hex me = g->players[0].cell;
    g->mines.emplace_back(me + Hex{5, 0}, 1);
    g->mines.emplace_back(me + Hex{-2, 3}, 0);
    return g;
}

// The player the lava picture follows: the human while it lives (it stands still and the lava
// may well have taken it), else the first living bot.
const Player &lavaFocus(const HexaGame &g)
{
    for (const Player &p : g.players)
        if (p.alive)
            return p;
    return g.players[0];
}

std::unique_ptr<HexaGame> floorIsLava()
{
    auto g = scenes::newMatch(60, 45, GameMode::floorIsLava, 7, 23);
    scenes::play(*g, 40);
    // Explosions at three moments of their life near the player in view, and an enemy mine.
    const Hex at = lavaFocus(*g).cell;
    g->explosions.push_back({at + Hex{3, -2}, 0.05});
    g->explosions.push_back({at + Hex{-4, 1}, 0.2});
    g->explosions.push_back({at + Hex{1, 4}, 0.4});
    return g;
}

std::unique_ptr<HexaGame> kingOfTheHill()
{
    auto g = scenes::newMatch(60, 45, GameMode::kingOfHill, 7, 31);
    scenes::play(*g, 25);
    return g;
}

std::unique_ptr<HexaGame> captureTheFlag()
{
    auto g = scenes::newMatch(40, 30, GameMode::captureFlag, 5, 41);
    scenes::play(*g, 20);
    return g;
}

QPointF hillCentre(const HexaGame &g)
{
    QPointF sum;
    for (const Hex h : g.hillCells)
        sum += hexToPixel(h);
    return g.hillCells.empty() ? g.bounds().center() : sum / static_cast<double>(g.hillCells.size());
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: gallery_board <output directory>\n");
        return 2;
    }
    QDir dir(QString::fromLocal8Bit(argv[1]));
    if (!dir.mkpath(QStringLiteral("."))) {
        std::fprintf(stderr, "cannot create %s\n", argv[1]);
        return 1;
    }

    bool ok = true;
    const auto c = conquest();
    ok &= save(renderBoard(*c, c->players[0].position), dir, QStringLiteral("board_conquest.png"));
    ok &= save(renderBoard(*c, c->players[0].position, 2.0), dir, QStringLiteral("board_conquest_hidpi.png"));
    const auto lava = floorIsLava();
    ok &= save(renderBoard(*lava, lavaFocus(*lava).position), dir, QStringLiteral("board_floor_is_lava.png"));
    const auto hill = kingOfTheHill();
    ok &= save(renderBoard(*hill, hillCentre(*hill)), dir, QStringLiteral("board_king_of_the_hill.png"));
    const auto flags = captureTheFlag();
    ok &= save(renderBoard(*flags, flags->bounds().center()), dir, QStringLiteral("board_capture_the_flag.png"));

    // The minimap of the Conquest match, with the viewport of the board picture above.
    const QRectF viewport(c->players[0].position - QPointF(kView.width() / 2.0, kView.height() / 2.0), QSizeF(kView));
    for (const double dpr : {1.0, 4.0}) {
        QImage mini(QSize(140, 105) * dpr, QImage::Format_ARGB32_Premultiplied);
        mini.setDevicePixelRatio(dpr);
        mini.fill(Qt::transparent);
        QPainter p(&mini);
        MiniMapPainter(*c, viewport).paint(p, QSizeF(140, 105));
        p.end();
        ok &= save(mini, dir, dpr == 1.0 ? QStringLiteral("minimap.png") : QStringLiteral("minimap_x4.png"));
    }
    QImage miniLava(QSize(140, 105) * 4, QImage::Format_ARGB32_Premultiplied);
    miniLava.setDevicePixelRatio(4);
    {
        QPainter p(&miniLava);
        MiniMapPainter(*lava, QRectF(lavaFocus(*lava).position - QPointF(640, 400), QSizeF(kView))).paint(p, QSizeF(140, 105));
    }
    ok &= save(miniLava, dir, QStringLiteral("minimap_lava_x4.png"));

    // The Conquest match and its minimap in the colour-blind-safe colours, with the land marks.
    setColourScheme(ColourScheme::colourBlindSafe);
    const auto safe = conquest();
    applyColourScheme(*safe);
    ok &= save(renderBoard(*safe, safe->players[0].position), dir, QStringLiteral("board_conquest_colour_blind_safe.png"));
    {
        QImage mini(QSize(140, 105) * 4, QImage::Format_ARGB32_Premultiplied);
        mini.setDevicePixelRatio(4);
        mini.fill(Qt::transparent);
        QPainter p(&mini);
        MiniMapPainter(*safe, viewport).paint(p, QSizeF(140, 105));
        p.end();
        ok &= save(mini, dir, QStringLiteral("minimap_colour_blind_safe_x4.png"));
    }
    setColourScheme(ColourScheme::standard);

    // The mine button's icon, armed and not, four times enlarged.
    QImage icons(QSize(84, 42) * 4, QImage::Format_ARGB32_Premultiplied);
    icons.setDevicePixelRatio(4);
    icons.fill(QColor(0x1A, 0x1D, 0x24));
    {
        QPainter p(&icons);
        MineIconPainter{14, true}.paint(p, QSizeF(42, 42));
        p.translate(42, 0);
        MineIconPainter{14, false}.paint(p, QSizeF(42, 42));
    }
    ok &= save(icons, dir, QStringLiteral("mine_icon_x4.png"));
    return ok ? 0 : 1;
}
