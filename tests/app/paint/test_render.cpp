// Board painter, minimap and shared shapes, checked on small offscreen images: a colour at a
// point proves a rule, and the cached drawing is compared pixel for pixel with drawing every cell.
#include "app/paint/board_shapes.h"
#include "app/paint/board_view.h"
#include "app/paint/hex_board_painter.h"
#include "app/paint/hill_painter.h"
#include "app/paint/mine_icon.h"
#include "app/paint/minimap_painter.h"
#include "app/paint/tail_layers.h"

#include <QtTest>

#include <QImage>
#include <QPainter>
#include <QStandardPaths>

#include <cmath>
#include <memory>

using namespace tessalor;

namespace {

constexpr double S = kHexSize;
constexpr std::int64_t kClockMs = 123456;

std::unique_ptr<HexaGame> makeGame(std::int64_t cols, std::int64_t rows, GameMode mode, std::int64_t bots,
                                   std::uint64_t seed = 7)
{
    return std::make_unique<HexaGame>(MatchOptions{.mode = mode, .cols = cols, .rows = rows, .botDifficulty = BotDifficulty::seasoned}, QStringLiteral("You"), bots, seed);
}

void play(HexaGame &g, double seconds)
{
    g.running = true;
    const int steps = static_cast<int>(seconds * 60);
    for (int i = 0; i < steps; ++i) {
        g.step(1.0 / 60.0);
        if (i % 2 == 0)
            g.updateBots();
    }
}

// A quiet small match: no boosters, the human alone on the board unless a test adds more.
struct Scene {
    std::unique_ptr<HexaGame> game;
    BoardView view;
    QSize size;

    explicit Scene(GameMode mode = GameMode::conquest, std::int64_t cols = 12, std::int64_t rows = 10,
                   std::int64_t bots = 1)
        : game(makeGame(cols, rows, mode, bots))
    {
        game->boosters.clear();
        const QRectF b = game->bounds();
        // The board's top-left corner 40 px inside the view.
        view.setOffset(QPointF(40 - b.left(), 40 - b.top()));
        size = QSize(static_cast<int>(b.width()) + 80, static_cast<int>(b.height()) + 80);
    }

    QImage render(bool cached = true, double dpr = 1.0) const
    {
        HexBoardPainter painter(*game, view);
        painter.setClock([] { return kClockMs; });
        painter.setCellCacheEnabled(cached);
        return renderWith(painter, dpr);
    }

    QImage renderWith(HexBoardPainter &painter, double dpr = 1.0) const
    {
        QImage image(size * dpr, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(dpr);
        image.fill(Qt::magenta);
        QPainter p(&image);
        painter.paint(p, QSizeF(size));
        return image;
    }

    // Colour of the pixel under the world point w (board pixels).
    QColor at(const QImage &image, QPointF w) const
    {
        const QPointF s = (w + view.offset()) * image.devicePixelRatio();
        return image.pixelColor(static_cast<int>(std::floor(s.x())), static_cast<int>(std::floor(s.y())));
    }

    Player &human() { return game->players[0]; }
    // Parks every player but the human far from the cells the tests look at, dead.
    void onlyHuman()
    {
        for (std::size_t i = 1; i < game->players.size(); ++i)
            game->players[i].alive = false;
    }
};

bool sameColour(QColor a, QColor b, int tolerance = 2)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance
           && std::abs(a.blue() - b.blue()) <= tolerance && std::abs(a.alpha() - b.alpha()) <= tolerance;
}

QString describe(QColor c) { return c.name(QColor::HexArgb); }

#define QCOMPARE_COLOUR(actual, expected)                                                                            \
    QVERIFY2(sameColour((actual), (expected)),                                                                       \
             qPrintable(describe(actual) + QStringLiteral(" != ") + describe(expected)))

// Differences between two images of the same size: count of pixels that differ at all, and the
// largest channel difference.
struct Diff {
    int pixels = 0;
    int worst = 0;
};

Diff compare(const QImage &a, const QImage &b)
{
    Diff d;
    for (int y = 0; y < a.height(); ++y) {
        const auto *la = reinterpret_cast<const QRgb *>(a.constScanLine(y));
        const auto *lb = reinterpret_cast<const QRgb *>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x) {
            if (la[x] == lb[x])
                continue;
            ++d.pixels;
            d.worst = std::max({d.worst, std::abs(qRed(la[x]) - qRed(lb[x])), std::abs(qGreen(la[x]) - qGreen(lb[x])),
                                std::abs(qBlue(la[x]) - qBlue(lb[x])), std::abs(qAlpha(la[x]) - qAlpha(lb[x]))});
        }
    }
    return d;
}

// A free cell (owner -1) on the board, away from every player, whose neighbours are free too.
Hex quietCell(const HexaGame &g, Hex near)
{
    for (const Hex h : g.board.allCells()) {
        if (g.board.owner(h) != -1 || hexDistance(h, near) < 3)
            continue;
        bool clear = true;
        for (const Player &p : g.players)
            clear = clear && hexDistance(p.cell, h) > 2;
        if (clear)
            return h;
    }
    return near;
}

} // namespace

class TestRender : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void visibleCells_data()
    {
        QTest::addColumn<QPointF>("offset");
        QTest::addColumn<QSizeF>("size");
        QTest::addColumn<int>("cols");
        QTest::addColumn<int>("rows");
        QTest::newRow("inside") << QPointF(-300, -200) << QSizeF(640, 480) << 40 << 30;
        QTest::newRow("whole board in view") << QPointF(100, 100) << QSizeF(3000, 2000) << 40 << 30;
        QTest::newRow("left of the board") << QPointF(5000, 0) << QSizeF(640, 480) << 40 << 30;
        QTest::newRow("below and right") << QPointF(-9000, -9000) << QSizeF(640, 480) << 40 << 30;
        QTest::newRow("far away") << QPointF(-1e15, 1e15) << QSizeF(1920, 1080) << 100 << 75;
        QTest::newRow("one cell") << QPointF(0, 0) << QSizeF(1920, 1080) << 1 << 1;
        QTest::newRow("empty view") << QPointF(-50, -50) << QSizeF(0, 0) << 10 << 10;
    }

    // Culling clamps to the board and never drops a cell whose centre the view sees.
    void visibleCells()
    {
        QFETCH(QPointF, offset);
        QFETCH(QSizeF, size);
        QFETCH(int, cols);
        QFETCH(int, rows);
        const QRectF bounds = pixelBounds(cols, rows);
        const QRectF world(-offset, size);
        const CellRange r = tessalor::visibleCells(world, bounds, cols, rows);
        QVERIFY(!r.empty());
        QVERIFY(r.colMin >= 0 && r.colMax <= cols - 1 && r.colMin <= r.colMax);
        QVERIFY(r.rowMin >= 0 && r.rowMax <= rows - 1 && r.rowMin <= r.rowMax);
        for (int row = 0; row < rows; ++row)
            for (int col = 0; col < cols; ++col) {
                const QPointF c = hexToPixel(offsetToAxial(col, row));
                // Anything drawn for a cell lies within S of its centre.
                if (QRectF(c - QPointF(S, S), QSizeF(2 * S, 2 * S)).intersects(world))
                    QVERIFY2(col >= r.colMin && col <= r.colMax && row >= r.rowMin && row <= r.rowMax,
                             qPrintable(QStringLiteral("cell %1,%2 culled").arg(col).arg(row)));
            }
    }

    void visibleCellsOfEmptyBoard() { QVERIFY(tessalor::visibleCells(QRectF(0, 0, 100, 100), QRectF(), 0, 0).empty()); }

    // Void around the board, the board colour in the gaps, free and owned cells, the border.
    void boardColours()
    {
        Scene s;
        s.onlyHuman();
        const Hex free = quietCell(*s.game, s.human().cell);
        const Hex owned = quietCell(*s.game, free);
        s.game->board.setOwner(owned, 0);
        const QImage image = s.render();
        const QRectF b = s.game->bounds();
        QCOMPARE_COLOUR(s.at(image, b.topLeft() - QPointF(20, 20)), QColor::fromRgba(boardcolor::kVoid));
        QCOMPARE_COLOUR(s.at(image, hexToPixel(free)), QColor::fromRgba(boardcolor::kUnowned));
        QCOMPARE_COLOUR(s.at(image, hexToPixel(owned)), QColor::fromRgba(s.human().color));
        // The corner between three cells shows the board rectangle.
        const QPointF corner = hexToPixel(free) + QPointF(0, S);
        QCOMPARE_COLOUR(s.at(image, corner), QColor::fromRgba(boardcolor::kBoard));
        QCOMPARE_COLOUR(s.at(image, QPointF(b.center().x(), b.top())), QColor::fromRgba(boardcolor::kBorder));
        QCOMPARE_COLOUR(s.at(image, QPointF(b.right(), b.center().y())), QColor::fromRgba(boardcolor::kBorder));
    }

    // Lava needs Floor is Lava and a non-empty lavaCells; lavaMask alone shows nothing.
    void lavaOnlyWithLavaCells_data()
    {
        QTest::addColumn<bool>("withLavaCells");
        QTest::newRow("mask only") << false;
        QTest::newRow("mask and cells") << true;
    }

    void lavaOnlyWithLavaCells()
    {
        QFETCH(bool, withLavaCells);
        Scene s(GameMode::floorIsLava);
        s.onlyHuman();
        const Hex cell = quietCell(*s.game, s.human().cell);
        s.game->lavaMask[static_cast<std::size_t>(s.game->cellIndex(cell))] = 1;
        if (withLavaCells)
            s.game->lavaCells.insert(s.game->board.cellAt(0));

        // Between the core (at most 0.75 S) and the edge the lava base shows.
        const QPointF probe = hexToPixel(cell) + QPointF(0, 0.86 * S);
        for (const bool cached : {true, false}) {
            const QColor c = s.at(s.render(cached), probe);
            if (withLavaCells) {
                QVERIFY2(c.red() >= 0xB0 && c.blue() < 0x30 && c.green() > 0x10, qPrintable(describe(c)));
            } else {
                QCOMPARE_COLOUR(c, QColor::fromRgba(boardcolor::kUnowned));
            }
        }

        QImage mini(140, 105, QImage::Format_ARGB32_Premultiplied);
        QPainter p(&mini);
        MiniMapPainter(*s.game).paint(p, QSizeF(mini.size()));
        p.end();
        const MiniMapMapping m = MiniMapMapping::fit(s.game->bounds(), QSizeF(mini.size()));
        const QPointF at = m.map(hexToPixel(cell));
        const QColor c = mini.pixelColor(static_cast<int>(at.x()), static_cast<int>(at.y()));
        // Each cell's square is only a few pixels: its middle pixel is mostly the cell's colour.
        QVERIFY2(withLavaCells ? c.red() > 0xC0 : c.red() < 0x40, qPrintable(describe(c)));
    }

    // Lava flickers with the wall clock: two moments give two colours.
    void lavaFlickersWithTheClock()
    {
        Scene s(GameMode::floorIsLava);
        s.onlyHuman();
        const Hex cell = quietCell(*s.game, s.human().cell);
        s.game->lavaMask[static_cast<std::size_t>(s.game->cellIndex(cell))] = 1;
        s.game->lavaCells.insert(cell);
        HexBoardPainter painter(*s.game, s.view);
        const QPointF probe = hexToPixel(cell) + QPointF(0, 0.86 * S);
        // A quarter of a cycle apart: whatever the cell's phase, some two differ widely.
        int lo = 255;
        int hi = 0;
        for (const std::int64_t ms : {0, 393, 785, 1178}) {
            painter.setClock([ms] { return ms; });
            const int green = s.at(s.renderWith(painter), probe).green();
            lo = std::min(lo, green);
            hi = std::max(hi, green);
        }
        QVERIFY2(hi - lo > 40, qPrintable(QStringLiteral("%1..%2").arg(lo).arg(hi)));
    }

    void mineOpacity_data()
    {
        QTest::addColumn<int>("distance");
        QTest::addColumn<bool>("own");
        QTest::addColumn<double>("expected"); // -1: skipped
        QTest::newRow("enemy at 0") << 0 << false << 1.0;
        QTest::newRow("enemy at 3") << 3 << false << 1.0;
        QTest::newRow("enemy at 4") << 4 << false << 2.0 / 3.0;
        QTest::newRow("enemy at 5") << 5 << false << 1.0 / 3.0;
        QTest::newRow("enemy at 6 is processed but invisible") << 6 << false << 0.0;
        QTest::newRow("enemy at 7 is skipped") << 7 << false << -1.0;
        QTest::newRow("own at 9") << 9 << true << 1.0;
    }

    void mineOpacity()
    {
        QFETCH(int, distance);
        QFETCH(bool, own);
        QFETCH(double, expected);
        Scene s(GameMode::conquest, 30, 20);
        const Hex from = s.human().cell;
        const Landmine mine(from + Hex{distance, 0}, own ? 0 : 1);
        const std::optional<double> a = tessalor::mineOpacity(*s.game, mine);
        if (expected < 0) {
            QVERIFY(!a.has_value());
        } else {
            QVERIFY(a.has_value());
            QVERIFY(std::abs(*a - expected) < 1e-12);
        }
    }

    // A faded enemy mine blends its red centre into the cell; a near one shows it fully.
    void mineFadesWithDistance()
    {
        Scene s(GameMode::conquest, 30, 12);
        s.onlyHuman();
        s.human().trail.clear();
        const Hex near = s.human().cell + Hex{2, 0};
        const Hex far = s.human().cell + Hex{5, 0};
        QVERIFY(s.game->board.inBounds(far));
        s.game->mines.emplace_back(near, 1);
        s.game->mines.emplace_back(far, 1);
        const QImage image = s.render();
        const QColor full = s.at(image, hexToPixel(near));
        const QColor faded = s.at(image, hexToPixel(far));
        QCOMPARE_COLOUR(full, QColor::fromRgba(boardcolor::kMineCentre));
        // One third of the way from the cell's colour to the mine's red.
        const QColor under = QColor::fromRgba(s.game->board.owner(far) < 0 ? boardcolor::kUnowned : s.human().color);
        const QColor expected = lerpColor(under, QColor::fromRgba(boardcolor::kMineCentre), 1.0 / 3.0);
        QVERIFY2(sameColour(faded, expected, 4), qPrintable(describe(faded) + " vs " + describe(expected)));
    }

    void rankingKeepsListOrderOnTies()
    {
        auto g = makeGame(30, 20, GameMode::nomad, 3); // nobody owns land in Nomad: all tie at 0
        const BoardView view;
        const HexBoardPainter painter(*g, view);
        std::vector<RankEntry> r = painter.ranking();
        QCOMPARE(r.size(), std::size_t(4));
        for (std::size_t i = 0; i < r.size(); ++i) {
            QCOMPARE(r[i].player->id, static_cast<std::int64_t>(i));
            QCOMPARE(r[i].territory, std::int64_t(0));
        }
        g->board.setOwnerAt(0, 0, 2);
        g->board.setOwnerAt(1, 0, 3);
        r = painter.ranking();
        QCOMPARE(r[0].player->id, std::int64_t(2));
        QCOMPARE(r[1].player->id, std::int64_t(3));
        QCOMPARE(r[2].player->id, std::int64_t(0));
        QCOMPARE(r[3].player->id, std::int64_t(1));
    }

    // The leader wears the crown above its head; a dead player shows no head.
    void crownAndDeadPlayer()
    {
        Scene s(GameMode::conquest, 30, 20, 1);
        Player &bot = s.game->players[1];
        // Give the bot the larger land: it leads.
        s.game->board.setOwnerAt(0, 0, 1);
        const QPointF crownAt = bot.position - QPointF(0, 0.9 * S);
        QImage image = s.render();
        QCOMPARE_COLOUR(s.at(image, crownAt), QColor::fromRgba(boardcolor::kGold));
        QCOMPARE_COLOUR(s.at(image, bot.position), QColor(Qt::white));
        QVERIFY(!sameColour(s.at(image, s.human().position - QPointF(0, 0.9 * S)), QColor::fromRgba(boardcolor::kGold), 30));

        bot.alive = false;
        image = s.render();
        QCOMPARE_COLOUR(s.at(image, bot.position), QColor::fromRgba(bot.color)); // its land, no head
        QVERIFY(!sameColour(s.at(image, crownAt), QColor::fromRgba(boardcolor::kGold), 30));
    }

    void smoothPath_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("elements");
        QTest::newRow("none") << 0 << 0;
        QTest::newRow("one") << 1 << 1;          // move
        QTest::newRow("two") << 2 << 2;          // move, line
        QTest::newRow("five") << 5 << 1 + 3 * 3 + 1; // move, three curves (3 elements each), line
    }

    // The curve passes through the midpoints between points and ends exactly on the last one.
    void smoothPath()
    {
        QFETCH(int, count);
        QFETCH(int, elements);
        std::vector<QPointF> points;
        for (int i = 0; i < count; ++i)
            points.emplace_back(i * 31.0, (i % 2) * 27.0);
        const QPainterPath path = HexBoardPainter::smoothPath(points);
        QCOMPARE(path.elementCount(), elements);
        if (count == 0)
            return;
        QCOMPARE(QPointF(path.elementAt(0)), points.front());
        QCOMPARE(QPointF(path.elementAt(path.elementCount() - 1)), points.back());
        if (count == 2)
            QVERIFY(path.elementAt(1).isLineTo());
        for (int i = 1; i + 1 < count; ++i) {
            const QPainterPath::Element end = path.elementAt(1 + 3 * (i - 1) + 2);
            QCOMPARE(QPointF(end), (points[static_cast<std::size_t>(i)] + points[static_cast<std::size_t>(i + 1)]) / 2.0);
        }
    }

    // The cached tiles must give exactly the picture of drawing every cell, also after land
    // changed hands and the camera moved, and at a device pixel ratio of 2.
    void cacheMatchesFullDrawing_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<double>("dpr");
        QTest::addColumn<QPointF>("cameraShift");
        QTest::newRow("conquest") << int(GameMode::conquest) << 1.0 << QPointF(-137.3, 61.8);
        QTest::newRow("conquest hidpi") << int(GameMode::conquest) << 2.0 << QPointF(80.25, -45.5);
        // Far enough to show the void past the board's corner, beside the tiles.
        QTest::newRow("past the corner, hidpi") << int(GameMode::conquest) << 2.0 << QPointF(450, 320);
        QTest::newRow("hill, fractional ratio") << int(GameMode::kingOfHill) << 1.5 << QPointF(-33.3, -21.7);
        QTest::newRow("floor is lava") << int(GameMode::floorIsLava) << 1.0 << QPointF(210.6, 40.1);
    }

    void cacheMatchesFullDrawing()
    {
        QFETCH(int, mode);
        QFETCH(double, dpr);
        QFETCH(QPointF, cameraShift);
        auto game = makeGame(40, 30, static_cast<GameMode>(mode), 7, 11);
        BoardView view;
        HexBoardPainter cached(*game, view);
        HexBoardPainter full(*game, view);
        std::int64_t cachedClock = kClockMs;
        std::int64_t fullClock = kClockMs;
        cached.setClock([&cachedClock] { return cachedClock; });
        full.setClock([&fullClock] { return fullClock; });
        full.setCellCacheEnabled(false);
        const QSize size(800, 600);
        // QPainter antialiases a shape cut by the image's edge a level differently along all its
        // edges, cached or not; so both are drawn with a margin wider than a cell and compared
        // inside it, where every shape is whole.
        const int margin = 40;
        const auto draw = [&](HexBoardPainter &painter) {
            QImage image((size + QSize(2 * margin, 2 * margin)) * dpr, QImage::Format_ARGB32_Premultiplied);
            image.setDevicePixelRatio(dpr);
            image.fill(Qt::magenta);
            QPainter p(&image);
            painter.paint(p, QSizeF(size + QSize(2 * margin, 2 * margin)));
            p.end();
            const int m = static_cast<int>(std::lround(margin * dpr));
            return image.copy(m, m, image.width() - 2 * m, image.height() - 2 * m);
        };
        const auto follow = [&](QPointF shift) {
            const QPointF at = game->players[0].position;
            view.setOffset(QPointF(size.width() / 2.0 + margin, size.height() / 2.0 + margin) - at + shift);
        };

        std::int64_t changes = 0;
        for (int round = 0; round < 4; ++round) {
            play(*game, round == 0 ? 12.0 : 3.0);
            if (round == 2) {
                // A large capture at once: most of the visible tiles change.
                for (std::int64_t i = 0; i < game->board.cellCount(); i += 3)
                    game->board.setOwnerIndex(i, i % 5 - 1);
            }
            follow(round % 2 ? cameraShift : QPointF());
            const std::int64_t before = game->board.ownershipVersion;
            // A frame at another moment first: lava laid then must give way to this frame's.
            // Lava is then drawn at three moments one after the other: a frame, one 2 ms later,
            // and one a lava step (33 ms) on, which must not keep the lava laid before.
            cachedClock = kClockMs + 700;
            draw(cached);
            const bool lava = mode == int(GameMode::floorIsLava);
            for (const std::int64_t later : {0, 2, 40}) {
                if (later > 0 && !lava)
                    break;
                cachedClock = fullClock = kClockMs + later;
                const QImage a = draw(cached);
                const QImage b = draw(full);
                QCOMPARE(game->board.ownershipVersion, before); // painting changes nothing
                const Diff d = compare(a, b);
                const QString what = QStringLiteral("round %1, +%2 ms: %3 pixels differ, worst by %4")
                                         .arg(round).arg(later).arg(d.pixels).arg(d.worst);
                const int pixels = a.width() * a.height();
                if (lava) {
                    // Lava flickers, so it is laid into the cached land from coverage masks, with
                    // integer blending that may round a level or two apart from QPainter's, and
                    // where a lava cell meets land the antialiased pixels between the two mix in
                    // the other order.
                    QVERIFY2(d.worst <= 3, qPrintable(what));
                } else {
                    // QPainter rasterises at absolute device positions with limited precision, so
                    // a rare edge pixel of a tile, drawn elsewhere, rounds one level apart.
                    QVERIFY2(d.worst <= 1 && d.pixels < pixels / 2000, qPrintable(what));
                }
            }
            changes += game->board.ownershipVersion;
        }
        QVERIFY(changes > 0);
        if (mode == int(GameMode::floorIsLava))
            QVERIFY(!game->lavaCells.empty());
    }

    // Boosters: a lime hexagon with the bolt on it; flags in Capture the Flag only for players
    // still in the match.
    void boostersAndFlags()
    {
        Scene s(GameMode::captureFlag, 30, 20, 1);
        Player &bot = s.game->players[1];
        // Move both markers away from their flags so the pennants are visible.
        s.human().position = hexToPixel(s.human().flagCell + Hex{3, 3});
        bot.position = hexToPixel(bot.flagCell + Hex{-3, 3});
        const Hex boosterCell = quietCell(*s.game, s.human().cell);
        s.game->boosters.push_back({boosterCell});
        // A point of the pennant: right of the pole, in the middle of its height.
        const auto pennant = [](const Player &p) {
            return hexToPixel(p.flagCell) - QPointF(0, 1.6 * S) + QPointF(0.3 * S, 0.45 * S);
        };
        QImage image = s.render();
        QCOMPARE_COLOUR(s.at(image, pennant(s.human())), QColor::fromRgba(s.human().color));
        QCOMPARE_COLOUR(s.at(image, pennant(bot)), QColor::fromRgba(bot.color));
        QCOMPARE_COLOUR(s.at(image, hexToPixel(boosterCell) + QPointF(0, 0.72 * S)), QColor::fromRgba(boardcolor::kBooster));

        bot.eliminated = true;
        bot.alive = false;
        for (std::int64_t i = 0; i < s.game->board.cellCount(); ++i)
            if (s.game->board.cells[static_cast<std::size_t>(i)] == 1)
                s.game->board.setOwnerIndex(i, -1);
        image = s.render();
        QVERIFY(!sameColour(s.at(image, pennant(bot)), QColor::fromRgba(bot.color), 20));
    }

    // A tail: faint cells, and the opaque body along the smoothed path ending on the head.
    void tailOfOneCell()
    {
        Scene s(GameMode::conquest, 30, 20);
        s.onlyHuman();
        Player &me = s.human();
        const Hex from = quietCell(*s.game, me.cell);
        me.trail = {from};
        me.position = hexToPixel(from + Hex{2, 0});
        const QImage image = s.render();
        // Middle of the straight line from the trail cell to the head: the body colour.
        const QPointF mid = (hexToPixel(from) + me.position) / 2.0 + QPointF(0, 0.2 * S);
        QCOMPARE_COLOUR(s.at(image, mid), towardsWhite(QColor::fromRgba(me.color), 0.18));
        // Off the line inside the trail cell: the faint tail fill over the free cell.
        const QPointF inCell = hexToPixel(from) + QPointF(0, 0.8 * S);
        const QColor tint = s.at(image, inCell);
        QVERIFY2(tint.red() > QColor::fromRgba(boardcolor::kUnowned).red() + 40, qPrintable(describe(tint)));

        me.trail.clear();
        const QImage none = s.render();
        QCOMPARE_COLOUR(s.at(none, mid), QColor::fromRgba(boardcolor::kUnowned));
    }

    // King of the Hill: the hill cells are tinted gold and the crown sits on the hill's middle.
    void hill()
    {
        Scene s(GameMode::kingOfHill, 30, 20);
        s.onlyHuman();
        QVERIFY(!s.game->hillCells.empty());
        QPointF sum;
        for (const Hex h : s.game->hillCells)
            sum += hexToPixel(h);
        const QPointF centre = sum / static_cast<double>(s.game->hillCells.size());
        const QImage image = s.render();
        // Inside the crown, just above its base: the crown's gold 30 % over the hill's gold 18 %.
        const QPointF probe = centre + QPointF(0, 0.5 * 0.72 * 1.6 * S - 2);
        const std::int64_t owner = s.game->board.owner(pixelToHex(probe));
        const QColor cell = owner < 0 ? QColor::fromRgba(boardcolor::kUnowned) : QColor::fromRgba(s.game->players[0].color);
        const QColor gold = QColor::fromRgba(boardcolor::kGold);
        QCOMPARE_COLOUR(s.at(image, probe), lerpColor(lerpColor(cell, gold, 0.18), gold, 0.3));
    }

    void explosionFades()
    {
        QImage image(100, 100, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::black);
        {
            QPainter p(&image);
            p.setRenderHint(QPainter::Antialiasing);
            drawExplosion(p, QPointF(50, 50), 0.05, S);
        }
        QVERIFY(image.pixelColor(50, 50).lightness() > 200); // the flash
        image.fill(Qt::black);
        {
            QPainter p(&image);
            drawExplosion(p, QPointF(50, 50), 1.0, S);
        }
        QCOMPARE(image.pixelColor(50, 50), QColor(Qt::black)); // spent: nothing left to see
    }

    // The layered glow follows the cross-section of a Gaussian-blurred stroke.
    void glowFollowsGaussianBlur()
    {
        const double width = 1.55 * S;
        const double sigma = 0.45 * S;
        QImage image(400, 200, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        {
            QPainter p(&image);
            p.setRenderHint(QPainter::Antialiasing);
            QPainterPath line;
            line.moveTo(-100, 100);
            line.lineTo(500, 100);
            strokeGlow(p, line, withOpacity(Qt::white, 0.3), width, sigma);
        }
        double worst = 0;
        for (int y = 0; y < 200; ++y) {
            const double x = std::abs(y + 0.5 - 100);
            const double expected = 0.3 * blurredStrokeProfile(x, width, sigma);
            worst = std::max(worst, std::abs(image.pixelColor(200, y).alphaF() - expected));
        }
        QVERIFY2(worst < 0.03, qPrintable(QString::number(worst)));
    }

    void tailGrownMatchesFreshTail_data()
    {
        QTest::addColumn<QList<int>>("turns");
        QTest::addColumn<int>("worst");
        QTest::addColumn<int>("pixels");
        QTest::newRow("winding") << QList<int>{0, 0, 5, 5, 0, 1, 1, 0, 0, 5, 0, 0, 1, 1, 0, 0, 5, 5, 0, 0, 0, 0} << 4
                                 << 100;
        // Where the tail crosses itself, edges of pieces laid at different times cross, and a
        // pixel both half cover is taken as half covered instead of whole: a few dozen pixels.
        QTest::newRow("crossing itself") << QList<int>{0, 0, 5, 5, 0, 1, 1, 0, 0, 5, 0, 0, 1, 2, 2, 3, 3, 4, 4, 5, 0, 0}
                                         << 40 << 300;
    }

    // A kept tail grown cell by cell looks like one drawn in one go.
    void tailGrownMatchesFreshTail()
    {
        QFETCH(QList<int>, turns);
        QFETCH(int, worst);
        QFETCH(int, pixels);
        Player p;
        p.color = kPlayerColors[1];
        std::vector<Hex> path;
        Hex at{2, 3};
        for (const int t : turns) {
            path.push_back(at);
            at = neighbour(at, t);
        }
        const QSize size(640, 400);
        const auto draw = [&](TailLayers &tail) {
            QImage image(size, QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::black);
            QPainter painter(&image);
            tail.paint(painter, p, 1.0, QPoint(0, 0), image.rect());
            return image;
        };
        TailLayers grown;
        QImage a;
        for (std::size_t n = 1; n <= path.size(); ++n) {
            p.trail.assign(path.begin(), path.begin() + static_cast<std::ptrdiff_t>(n));
            for (const double t : {0.2, 0.7}) {
                p.position = hexToPixel(path[n - 1]) + (hexToPixel(at) - hexToPixel(path[n - 1])) * t;
                a = draw(grown);
            }
        }
        TailLayers fresh;
        const QImage b = draw(fresh);
        const Diff d = compare(a, b);
        QVERIFY2(d.worst <= worst && d.pixels < pixels,
                 qPrintable(QStringLiteral("%1 pixels, worst %2").arg(d.pixels).arg(d.worst)));
        // And it is a tail: on a straight stretch, the core over the body.
        QCOMPARE_COLOUR(b.pixelColor(hexToPixel(path[1]).toPoint()),
                        towardsWhite(QColor::fromRgba(p.color), 0.55 * 0.6 + 0.18 * 0.4));
    }

    // A kept tail under a sliding camera, its moving end first only partly in view, then wholly:
    // each frame is the picture a tail drawn afresh for that view gives.
    void tailKeptUnderMovingCamera()
    {
        Player p;
        p.color = kPlayerColors[2];
        for (int q = 2; q < 12; ++q)
            p.trail.push_back(Hex{q, 3});
        p.position = hexToPixel(Hex{12, 3}) + QPointF(-9.0, 4.0);
        const QSize size(300, 200);
        const auto draw = [&](TailLayers &tail, QPoint origin) {
            QImage image(size, QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::black);
            QPainter painter(&image);
            painter.translate(origin);
            tail.paint(painter, p, 1.0, origin, image.rect());
            return image;
        };
        TailLayers kept;
        // The head lies just past the view's right edge, then comes in as the camera slides.
        const QPointF head = p.position;
        for (const int x : {-static_cast<int>(head.x()) + 290, -static_cast<int>(head.x()) + 200,
                            -static_cast<int>(head.x()) + 120}) {
            const QPoint origin(x, 100 - static_cast<int>(head.y()));
            const QImage a = draw(kept, origin);
            TailLayers fresh;
            const QImage b = draw(fresh, origin);
            const Diff d = compare(a, b);
            QVERIFY2(d.pixels == 0, qPrintable(QStringLiteral("at %1: %2 pixels, worst %3").arg(x).arg(d.pixels).arg(d.worst)));
        }
        QVERIFY(draw(kept, QPoint(-static_cast<int>(head.x()) + 150, 100 - static_cast<int>(head.y())))
                    .pixelColor(150, 100) != QColor(Qt::black));
    }

    // Beside a straight tail, outside its cells, only the glow shows: the tail's colour at 0.3
    // times the cross-section of a stroke blurred with sigma 0.45 S.
    void tailGlowFollowsGaussianBlur_data()
    {
        QTest::addColumn<double>("distance");
        QTest::newRow("19 px") << 19.0;
        QTest::newRow("22 px") << 22.0;
        QTest::newRow("26 px") << 26.0;
    }

    void tailGlowFollowsGaussianBlur()
    {
        QFETCH(double, distance);
        Player p;
        p.color = 0xFFFF0000;
        for (int q = 0; q < 14; ++q)
            p.trail.push_back(Hex{q, 4});
        p.position = hexToPixel(Hex{14, 4});
        QImage image(560, 220, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::black);
        {
            QPainter painter(&image);
            TailLayers tail;
            tail.paint(painter, p, 1.0, QPoint(0, 0), image.rect());
        }
        const QPointF mid = hexToPixel(Hex{7, 4});
        const double expected = 255.0 * 0.3 * blurredStrokeProfile(distance, 1.55 * S, 0.45 * S);
        for (const double side : {-1.0, 1.0}) {
            const int red = image.pixelColor(QPoint(static_cast<int>(mid.x()), static_cast<int>(mid.y() + side * distance))).red();
            QVERIFY2(std::abs(red - expected) <= 3, qPrintable(QStringLiteral("%1 vs %2").arg(red).arg(expected)));
        }
    }

    void blurredDiscProfile()
    {
        // Far inside a big disc the blur changes nothing; on its rim half the light is left;
        // a disc much smaller than the blur spreads thin.
        QVERIFY(std::abs(tessalor::blurredDiscProfile(0, 100, 2) - 1.0) < 1e-6);
        QVERIFY(std::abs(tessalor::blurredDiscProfile(100, 100, 2) - 0.5) < 0.01);
        const double small = tessalor::blurredDiscProfile(0, 1, 8);
        QVERIFY(std::abs(small - (1 - std::exp(-1.0 / 128.0))) < 1e-4);
    }

    void miniMap_data()
    {
        QTest::addColumn<int>("cols");
        QTest::addColumn<int>("rows");
        QTest::addColumn<QSize>("size");
        QTest::newRow("wide board, bands above and below") << 60 << 20 << QSize(140, 105);
        QTest::newRow("tall board, bands left and right") << 10 << 30 << QSize(140, 105);
    }

    // The board is centred in the minimap; owned cells, players and the viewport show.
    void miniMap()
    {
        QFETCH(int, cols);
        QFETCH(int, rows);
        QFETCH(QSize, size);
        auto g = makeGame(cols, rows, GameMode::conquest, 1);
        const QRectF b = g->bounds();
        const MiniMapMapping m = MiniMapMapping::fit(b, QSizeF(size));
        const QPointF tl = m.map(b.topLeft());
        const QPointF br = m.map(b.bottomRight());
        QVERIFY(std::abs(tl.x() - (size.width() - br.x())) < 1e-9);
        QVERIFY(std::abs(tl.y() - (size.height() - br.y())) < 1e-9);
        QVERIFY(std::abs(tl.x()) < 1e-9 || std::abs(tl.y()) < 1e-9);

        // Own the whole board so that any point of it shows the human's colour.
        for (std::int64_t i = 0; i < g->board.cellCount(); ++i)
            g->board.setOwnerIndex(i, 0);
        const QRectF viewport(b.left() + b.width() / 4, b.top() + b.height() / 4, b.width() / 2, b.height() / 2);
        QImage image(size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::magenta);
        QPainter p(&image);
        MiniMapPainter(*g, viewport).paint(p, QSizeF(size));
        p.end();
        const QPointF corner = cols > rows ? QPointF(size.width() / 2.0, 1) : QPointF(1, size.height() / 2.0);
        QCOMPARE_COLOUR(image.pixelColor(corner.toPoint()), QColor::fromRgba(boardcolor::kMiniMap));
        const QPointF v0 = m.map(viewport.topLeft());
        const QPointF v1 = m.map(viewport.bottomRight());
        const QColor edge = image.pixelColor(QPoint(static_cast<int>((v0.x() + v1.x()) / 2), static_cast<int>(v0.y())));
        QVERIFY2(edge.lightness() > 150, qPrintable(describe(edge)));
        const QPointF dot = m.map(g->players[1].position);
        QCOMPARE_COLOUR(image.pixelColor(static_cast<int>(dot.x()), static_cast<int>(dot.y())),
                        QColor::fromRgba(g->players[1].color));
    }

    void mineIcon_data()
    {
        QTest::addColumn<bool>("enabled");
        QTest::newRow("enabled") << true;
        QTest::newRow("disabled") << false;
    }

    void mineIcon()
    {
        QFETCH(bool, enabled);
        QImage image(42, 42, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::black);
        QPainter p(&image);
        MineIconPainter{14, enabled}.paint(p, QSizeF(42, 42));
        p.end();
        const QColor centre = image.pixelColor(21, 21);
        const QColor spike = image.pixelColor(21 + 11, 21); // on the 0° spike, outside the body
        if (enabled) {
            QCOMPARE_COLOUR(centre, QColor::fromRgba(boardcolor::kMineCentre));
            QCOMPARE_COLOUR(spike, QColor::fromRgba(0xFF9E9E9E));
        } else {
            // Body and dot both pale: two layers of white 24 % in the middle, one on a spike.
            QCOMPARE_COLOUR(centre, lerpColor(Qt::black, Qt::white, 1 - 0.76 * 0.76));
            QCOMPARE_COLOUR(spike, lerpColor(Qt::black, Qt::white, 0.24));
        }
        const MineIconPainter now{14, enabled};
        QVERIFY(now.shouldRepaint(MineIconPainter{14, !enabled}));
        QVERIFY(!now.shouldRepaint(MineIconPainter{14, enabled}));
    }
};

QTEST_MAIN(TestRender)
#include "test_render.moc"
