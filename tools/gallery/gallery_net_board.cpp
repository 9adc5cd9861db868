// The online board, its minimap and the mine icon rendered offscreen to PNG from a busy match on
// the 60 × 45 board (ten players, all land owned, tails, a predicted capture), once in Conquest and
// once in Floor is Lava.
//   gallery_net_board <dir>

#include "app/net/net_board_painter.h"

#include "support/net_match.h"

#include <QDir>
#include <QGuiApplication>
#include <QPainter>

using namespace tessalor;
using namespace netmatch;

namespace {

// Returns the failure instead of ending the program; main() folds it into `ok` with &=, which
// still evaluates the call, so later pictures are written after a failure.
bool save(const QImage &image, const QDir &dir, const QString &name)
{
    const QString path = dir.filePath(name);
    if (!image.save(path)) {
        qWarning("could not write %s", qPrintable(path));
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc < 2) {
        qWarning("usage: gallery_net_board <dir>");
        return 2;
    }
    QDir dir(QString::fromLocal8Bit(argv[1]));
    dir.mkpath(QStringLiteral("."));

    bool ok = true;
    // Match and snapshot are rebuilt on each pass, so nothing from Conquest reaches the lava
    // picture.
    for (const bool lava : {false, true}) {
        Match m;
        SnapSpec s;
        playBusyMatch(m, s);
        // The busy match has already been played through `s`; the follow-up reuses it without
        // cells and not as a keyframe, adding just the items below.
        s.keyframe = false;
        s.cells.clear();
        // Cells are numbered column + row * 60, so these are 305 and 630.
        s.pills = {5 + 5 * 60, 30 + 10 * 60};
        s.mines = {20 + 6 * 60};
        s.explosions = {{25 + 7 * 60, 40}};
        if (lava) {
            s.mode = 3;
            // Fills the bottom row, 44 of 0 to 44: cells 2640 to 2699.
            for (std::int64_t i = 0; i < 60; ++i)
                s.lava.push_back(i + 44 * 60);
        }
        m.snap(s);
        m.frame(0.016);

        NetBoardPainter painter(*m.game);
        QImage frame(1280, 720, QImage::Format_ARGB32_Premultiplied);
        // The shift that puts the predicted player position at the middle of the 1280 × 720
        // picture, rounded to whole pixels. A player at x = 1000.4 gives -360. It is read after
        // the frame above, which may move that position.
        const QPointF camera(std::round(640 - m.game->predictedPos()->x), std::round(360 - m.game->predictedPos()->y));
        {
            // The inner block ends the painter before the image is saved.
            QPainter p(&frame);
            p.translate(camera);
            painter.paint(p, QSizeF(frame.size()));
        }
        const QString mode = lava ? QStringLiteral("lava") : QStringLiteral("conquest");
        ok &= save(frame, dir, QStringLiteral("net_board_%1.png").arg(mode));

        QImage mini(280, 210, QImage::Format_ARGB32_Premultiplied);
        {
            QPainter p(&mini);
            p.scale(2, 2);
            // Negating the camera gives the board point at the picture's top left corner, so a
            // shift of -360 means the viewport starts at x = 360. The scale of 2 maps the 140 ×
            // 105 map onto 280 × 210 pixels.
            NetMiniMapPainter(*m.game, QRectF(-camera, QSizeF(frame.size()))).paint(p, QSizeF(140, 105));
        }
        ok &= save(mini, dir, QStringLiteral("net_minimap_%1.png").arg(mode));
    }
    QImage icons(84, 42, QImage::Format_ARGB32_Premultiplied);
    icons.fill(QColor(0x20, 0x26, 0x30));
    {
        QPainter p(&icons);
        p.setRenderHint(QPainter::Antialiasing);
        NetMineIconPainter{true}.paint(p, QSizeF(42, 42));
        // Moves the origin one icon to the right, so the second icon fills the other half.
        p.translate(42, 0);
        NetMineIconPainter{false}.paint(p, QSizeF(42, 42));
    }
    ok &= save(icons, dir, QStringLiteral("net_mine_icons.png"));
    return ok ? 0 : 1;
}
