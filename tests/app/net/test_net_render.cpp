#include "app/net/net_board_painter.h"
#include "app/paint/board_shapes.h"
#include "match/game_model.h"

#include "support/net_match.h"

#include <QPainter>
#include <QtTest>

using namespace tessalor;
using namespace netmatch;

namespace {

// Cell size in which the sample offsets are measured. It has to equal the hex size of the default
// snapshot, or the points fall on other parts of the shapes.
constexpr double u = 18;

// The arena drawn into a W × H image under a camera translation, as the match screen does.
struct Shot {
    QImage image;
    QPointF offset;

    QColor at(Vec2 board) const
    {
        // floor and not a plain cast, which rounds towards zero and would put -0.5 into pixel 0.
        return image.pixelColor(QPoint(static_cast<int>(std::floor(board.x + offset.x())),
                                       static_cast<int>(std::floor(board.y + offset.y()))));
    }
};

// Magenta marks the pixels a painter leaves untouched. The default offset of 40 px brings some of
// the area beyond the top left corner of the board into view, which layersInTheirColours samples.
Shot shoot(NetBoardPainter &painter, QSize size = {640, 480}, QPointF offset = {40, 40})
{
    Shot s{QImage(size, QImage::Format_ARGB32_Premultiplied), offset};
    s.image.fill(Qt::magenta);
    QPainter p(&s.image);
    p.translate(offset);
    painter.paint(p, QSizeF(size));
    return s;
}

// The tests work out the minimap's scale again from 140 × 105, so the size here and the numbers
// there have to change together.
QImage miniMap(const NetGame &game, QRectF viewport = {})
{
    QImage image(140, 105, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::magenta);
    QPainter p(&image);
    NetMiniMapPainter(game, viewport).paint(p, QSizeF(140, 105));
    return image;
}

// Compares each channel, alpha included; a tolerance of 0 asks for equality.
bool sameColour(QColor a, QColor b, int tolerance)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance
           && std::abs(a.blue() - b.blue()) <= tolerance && std::abs(a.alpha() - b.alpha()) <= tolerance;
}

// A macro, so that a failure is reported at the line of the test and, by default, leaves the test
// slot itself. The arguments appear twice, so an expression such as shoot(painter).at(…) may paint
// more than once.
#define QCOMPARE_COLOUR(actual, expected, tolerance)                                                                 \
    QVERIFY2(sameColour((actual), (expected), (tolerance)),                                                         \
             qPrintable(QStringLiteral("%1 != %2").arg((actual).name(QColor::HexArgb), (expected).name(QColor::HexArgb))))

QColor palette(std::int64_t i) { return QColor::fromRgba(playerColor(i)); }

// What a colour at `alpha` over `under` gives.
QColor over(QColor top, double alpha, QColor under)
{
    // Mixes one channel and rounds to the nearest level. For the lava's green, 196 at 0.7 over 109
    // gives 137.2 + 32.7 = 169.9, so 170.
    const auto mix = [&](int a, int b) { return static_cast<int>(std::lround(a * alpha + b * (1 - alpha))); };
    return QColor(mix(top.red(), under.red()), mix(top.green(), under.green()), mix(top.blue(), under.blue()));
}

// Cell index on the default board of 12 columns: idx(5, 5) is 65. It does not fit a snapshot of
// another width.
std::int64_t idx(std::int64_t col, std::int64_t row) { return col + row * 12; }

// How far two pictures of one size lie apart: the largest difference of a channel, and how many
// pixels differ by more than `slack` levels.
struct Difference {
    int worst = 0;
    int pixels = 0;
};

Difference difference(const QImage &a, const QImage &b, int slack)
{
    Difference d;
    for (int y = 0; y < a.height(); ++y) {
        const auto *la = reinterpret_cast<const QRgb *>(a.constScanLine(y));
        const auto *lb = reinterpret_cast<const QRgb *>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x) {
            const int e = std::max({std::abs(qRed(la[x]) - qRed(lb[x])), std::abs(qGreen(la[x]) - qGreen(lb[x])),
                                    std::abs(qBlue(la[x]) - qBlue(lb[x])), std::abs(qAlpha(la[x]) - qAlpha(lb[x]))});
            d.worst = std::max(d.worst, e);
            d.pixels += e > slack ? 1 : 0;
        }
    }
    return d;
}

PlayerSpec player(std::string key, std::int64_t id, std::int64_t color, Vec2 pos, double pct = 0)
{
    return {.key = std::move(key), .id = id, .color = color, .name = "P" + std::to_string(id), .pos = pos, .pct = pct};
}

} // namespace

class TestNetRender : public QObject {
    Q_OBJECT

private slots:
    void nothingBeforeTheFirstSnapshot()
    {
        Match m;
        // The game has not joined, so it has no board to draw. Both painters have to return
        // without touching a pixel, and the magenta stays.
        NetBoardPainter painter(*m.game);
        const Shot s = shoot(painter);
        QCOMPARE(s.image.pixelColor(100, 100), QColor(Qt::magenta));
        QCOMPARE(miniMap(*m.game).pixelColor(70, 50), QColor(Qt::magenta));
    }

    // Pixels of every fixed colour, well inside their shapes.
    void layersInTheirColours()
    {
        Match m;
        // Cell (3, 2) gets owner 19, which is past the end of the palette, to see the index
        // wrapped when the cell is painted.
        SnapSpec s{{player("me", 1, 2, centre(9, 7))}, {{idx(2, 2), 2}, {idx(3, 2), 19}}};
        s.lava = {idx(5, 5)};
        s.pills = {idx(7, 2)};
        s.mines = {idx(2, 7)};
        QVERIFY(m.join(s));
        NetBoardPainter painter(*m.game);
        const Shot shot = shoot(painter);
        const Rect2 b = *m.game->bounds();
        QCOMPARE_COLOUR(shot.at({b.left - 20, b.top - 20}), QColor::fromRgba(boardcolor::kVoid), 0);
        // Between two cells of the top row, clear of the border's glow.
        QCOMPARE_COLOUR(shot.at({(centre(0, 0).x + centre(1, 0).x) / 2, b.top + 6}), QColor::fromRgba(boardcolor::kBoard), 0);
        QCOMPARE_COLOUR(shot.at(centre(1, 1)), QColor::fromRgba(boardcolor::kUnowned), 0);
        QCOMPARE_COLOUR(shot.at(centre(2, 2)), palette(2), 0);
        QCOMPARE_COLOUR(shot.at(centre(3, 2)), palette(1), 0); // colour index 19
        // The middle of a lava cell is the lighter colour at 0.7 over the base, hence the
        // tolerance of 1 for rounding. 0.7u (12.6 px) to the side only the base colour is left.
        QCOMPARE_COLOUR(shot.at(centre(5, 5)), over(QColor::fromRgba(0xFFFFC400), 0.7, QColor::fromRgba(0xFFFF6D00)), 1);
        QCOMPARE_COLOUR(shot.at(centre(5, 5) + Vec2{0.7 * u, 0}), QColor::fromRgba(0xFFFF6D00), 0);
        QCOMPARE_COLOUR(shot.at(centre(7, 2) + Vec2{0, 0.7 * u}), QColor::fromRgba(boardcolor::kBooster), 0);
        QCOMPARE_COLOUR(shot.at(centre(2, 7)), QColor::fromRgba(boardcolor::kMineCentre), 0);
        QCOMPARE_COLOUR(shot.at({(b.left + b.right) / 2, b.top}), QColor::fromRgba(boardcolor::kBorder), 0);
        QCOMPARE_COLOUR(shot.at({b.right, (b.top + b.bottom) / 2}), QColor::fromRgba(boardcolor::kBorder), 0);
        // The own head: white rim, colour, white dot.
        QCOMPARE_COLOUR(shot.at(centre(9, 7) + Vec2{0.45 * u, 0}), palette(2), 0);
        QCOMPARE_COLOUR(shot.at(centre(9, 7)), QColor(Qt::white), 0);
    }

    void paletteIndexWrapsBothWays_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<int>("entry");
        // The palette has 18 entries: 19 - 18 = 1, -1 + 18 = 17 and 36 - 2 × 18 = 0. C++'s
        // remainder of -1 stays -1, so negative indices need more than a plain %.
        QTest::newRow("19") << 19 << 1;
        QTest::newRow("-1") << -1 << 17;
        QTest::newRow("36") << 36 << 0;
    }
    void paletteIndexWrapsBothWays()
    {
        QFETCH(int, index);
        QFETCH(int, entry);
        Match m;
        QVERIFY(m.join({{player("me", 1, index, centre(4, 4))}}));
        NetBoardPainter painter(*m.game);
        QCOMPARE_COLOUR(shoot(painter).at(centre(4, 4) + Vec2{0.45 * u, 0}), palette(entry), 0);
    }

    // The own ring of land (colour 2) encloses a cell of colour 4: the predicted capture shows it
    // as the own colour on the board and on the minimap while the confirmed owner stays 4.
    void predictedOwnerWins()
    {
        Match m;
        std::vector<std::pair<std::int64_t, std::int64_t>> cells;
        // Eight cells of colour 2 around (4, 4). The own marker stands at (9, 8), away from the
        // sampled cell.
        for (std::int64_t row = 3; row <= 5; ++row)
            for (std::int64_t col = 3; col <= 5; ++col)
                cells.emplace_back(idx(col, row), col == 4 && row == 4 ? 4 : 2);
        QVERIFY(m.join({{player("me", 1, 2, centre(9, 8))}, cells}));
        NetBoardPainter painter(*m.game);
        QCOMPARE_COLOUR(shoot(painter).at(centre(4, 4)), palette(4), 0);
        const QImage before = miniMap(*m.game);

        // Runs the capture for colour 2 directly, without a walk. The same painter draws before
        // and after, so the cells it has kept must follow a change that touched no confirmed
        // owner.
        m.game->_predictCapture(2);
        QCOMPARE(m.game->ownerOf(idx(4, 4)), 4);
        QCOMPARE(m.game->predictedOwners().at(idx(4, 4)), 2);
        QCOMPARE_COLOUR(shoot(painter).at(centre(4, 4)), palette(2), 0);
        const QImage after = miniMap(*m.game);
        // The minimap square of that cell: centred on the cell's mapped centre.
        const Rect2 b = *m.game->bounds();
        // The board is scaled to fit both ways, so the smaller factor counts, and it is centred by
        // putting half of the remaining space on each side.
        const double k = std::min(140 / b.width(), 105 / b.height());
        const QPointF mc((centre(4, 4).x - b.left) * k + (140 - b.width() * k) / 2,
                         (centre(4, 4).y - b.top) * k + (105 - b.height() * k) / 2);
        QCOMPARE_COLOUR(before.pixelColor(mc.toPoint()), palette(4), 0);
        QCOMPARE_COLOUR(after.pixelColor(mc.toPoint()), palette(2), 0);
    }

    void miniMapLayers()
    {
        Match m;
        PlayerSpec me = player("me", 1, 2, centre(9, 8));
        me.trail = {idx(8, 8)};
        SnapSpec s{{me}, {{idx(1, 1), 3}}};
        s.lava = {idx(6, 6)};
        QVERIFY(m.join(s));
        const Rect2 b = *m.game->bounds();
        const double k = std::min(140 / b.width(), 105 / b.height());
        const auto mini = [&](Vec2 v) {
            return QPoint(static_cast<int>(std::floor((v.x - b.left) * k + (140 - b.width() * k) / 2)),
                          static_cast<int>(std::floor((v.y - b.top) * k + (105 - b.height() * k) / 2)));
        };
        const QImage image = miniMap(*m.game, QRectF(200, 150, 60, 40));
        QCOMPARE_COLOUR(image.pixelColor(mini(centre(1, 1))), palette(3), 0);
        QCOMPARE_COLOUR(image.pixelColor(mini(centre(6, 6))), QColor::fromRgba(0xFFFF6E40), 0);
        // Tail cells take the player's colour moved 0.35 towards white, while the dot on (9, 8)
        // has it pure. The unowned cell (4, 7) shows the minimap's background and not the kUnowned
        // of the large board.
        QCOMPARE_COLOUR(image.pixelColor(mini(centre(8, 8))), towardsWhite(palette(2), 0.35), 1);
        QCOMPARE_COLOUR(image.pixelColor(mini(centre(9, 8))), palette(2), 0); // the player's dot
        QCOMPARE_COLOUR(image.pixelColor(mini(centre(4, 7))), QColor::fromRgba(boardcolor::kMiniMap), 0);
        QCOMPARE_COLOUR(image.pixelColor(QPoint(0, 52)), QColor::fromRgba(boardcolor::kMiniMap), 0); // letterbox
    }

    // The crown (gold, 0.9u above the head) goes to the first of equal shares among the living.
    void crown_data()
    {
        QTest::addColumn<double>("firstPct");
        QTest::addColumn<double>("secondPct");
        QTest::addColumn<bool>("firstAlive");
        QTest::addColumn<int>("crowned"); // 0 first, 1 second, -1 nobody
        // With 10 against 10 the first player keeps the crown, as only a strictly larger share
        // takes it away. In the last row the 50 is passed over because its owner is dead, so 10 is
        // enough.
        QTest::newRow("equal shares: the first") << 10.0 << 10.0 << true << 0;
        QTest::newRow("strictly larger wins") << 10.0 << 10.5 << true << 1;
        QTest::newRow("a dead leader wears none") << 50.0 << 10.0 << false << 1;
    }
    void crown()
    {
        QFETCH(double, firstPct);
        QFETCH(double, secondPct);
        QFETCH(bool, firstAlive);
        QFETCH(int, crowned);
        PlayerSpec first = player("me", 1, 3, centre(3, 4), firstPct);
        first.alive = firstAlive;
        const PlayerSpec second = player("p2", 2, 4, centre(8, 4), secondPct);
        Match m;
        QVERIFY(m.join({{first, second}}));
        NetBoardPainter painter(*m.game);
        const Shot shot = shoot(painter);
        const QColor gold = QColor::fromRgba(boardcolor::kGold);
        // Samples 0.2u below the crown's height, which is 0.7u or 12.6 px above the marker. Both
        // players are checked, so a crown on the wrong one or on both fails.
        const Vec2 crownPoint{0, -0.9 * u + 0.2 * u};
        QCOMPARE(sameColour(shot.at(centre(3, 4) + crownPoint), gold, 3), crowned == 0);
        QCOMPARE(sameColour(shot.at(centre(8, 4) + crownPoint), gold, 3), crowned == 1);
    }

    void labelsOnEveryLivingPlayer()
    {
        PlayerSpec far = player("p2", 2, 4, centre(10, 8));
        PlayerSpec dead = player("p3", 3, 5, centre(6, 2));
        dead.alive = false;
        Match m;
        QVERIFY(m.join({{player("me", 1, 3, centre(1, 1)), far, dead}}));
        NetBoardPainter painter(*m.game);
        const Shot shot = shoot(painter);
        // Counts pixels instead of testing a single one, since the glyph shapes depend on the
        // font. The box is 17 × 5 pixels, and the tolerance of 40 lets channels down to 215 pass,
        // which takes in smoothed edges.
        const auto whiteIn = [&](Vec2 c) { // white text pixels in the label's box above c
            int n = 0;
            for (int dy = -24; dy <= -20; ++dy)
                for (int dx = -8; dx <= 8; ++dx)
                    n += sameColour(shot.at(c + Vec2{double(dx), double(dy)}), Qt::white, 40) ? 1 : 0;
            return n;
        };
        QVERIFY(whiteIn(centre(1, 1)) > 0);
        QVERIFY(whiteIn(centre(10, 8)) > 0); // far from the own marker: labelled all the same
        QCOMPARE(whiteIn(centre(6, 2)), 0);
    }

    void simplify_data()
    {
        QTest::addColumn<QList<QPointF>>("points");
        QTest::addColumn<QList<QPointF>>("kept");
        QList<QPointF> straight;
        for (int i = 0; i < 10; ++i)
            straight << QPointF(i * 31.18, 0);
        QTest::newRow("two points") << QList<QPointF>{{0, 0}, {31, 0}} << QList<QPointF>{{0, 0}, {31, 0}};
        QTest::newRow("straight ten") << straight << QList<QPointF>{straight.front(), straight.back()};
        QTest::newRow("one bend") << QList<QPointF>{{0, 0}, {30, 0}, {60, 0}, {60, 30}, {60, 60}}
                                  << QList<QPointF>{{0, 0}, {60, 0}, {60, 60}};
        // The test passes a tolerance of 0.3u = 5.4 px, so a point 5.3 px off the line is dropped
        // and one 5.5 px off is kept.
        QTest::newRow("within tolerance") << QList<QPointF>{{0, 0}, {30, 5.3}, {60, 0}} << QList<QPointF>{{0, 0}, {60, 0}};
        QTest::newRow("beyond tolerance") << QList<QPointF>{{0, 0}, {30, 5.5}, {60, 0}}
                                          << QList<QPointF>{{0, 0}, {30, 5.5}, {60, 0}};
        // (30, 0) is 30 px from the line between the ends and stays. The second (0, 0) is then 24
        // px from the line joining (30, 0) and (0, 40), so it stays too; without it the tail would
        // cut the corner.
        QTest::newRow("back to the start") << QList<QPointF>{{0, 0}, {30, 0}, {0, 0}, {0, 40}}
                                           << QList<QPointF>{{0, 0}, {30, 0}, {0, 0}, {0, 40}};
        // The step out is only 0.1 px, far below the tolerance, so both it and the return to the
        // start vanish.
        QTest::newRow("a tiny step back") << QList<QPointF>{{0, 0}, {0.1, 0}, {0, 0}, {0, 40}}
                                          << QList<QPointF>{{0, 0}, {0, 40}};
    }
    void simplify()
    {
        QFETCH(QList<QPointF>, points);
        QFETCH(QList<QPointF>, kept);
        // The result is copied into a QList so that it has the type of the expected column.
        const auto out = NetBoardPainter::_simplify({points.begin(), points.end()}, 0.3 * u);
        QCOMPARE(QList<QPointF>(out.begin(), out.end()), kept);
    }

    // A straight server tail is drawn through its ends; the own tail is the predicted one, ending
    // at the predicted marker.
    void tailsFollowTheirSources()
    {
        Match m;
        PlayerSpec other = player("p2", 2, 4, centre(9, 6));
        // Seven cells in one row, idx(2, 6) = 74 to idx(8, 6) = 80. If only the ends are kept, the
        // line between them still has to cover the cell sampled halfway.
        for (std::int64_t col = 2; col <= 8; ++col)
            other.trail.push_back(idx(col, 6));
        SnapSpec s{{player("me", 1, 3, centre(2, 2)), other}, {{idx(2, 2), 3}}};
        QVERIFY(m.join(s));
        // The test gives the own player no server tail, so what is drawn between columns 3 and 5
        // has to come from the cells recorded during this walk.
        QVERIFY(walkTo(m, s, centre(3, 2)));
        QVERIFY(walkTo(m, s, centre(5, 2)));
        NetBoardPainter painter(*m.game);
        const Shot shot = shoot(painter);
        // A tail is a body moved 0.18 towards white with a core on top, moved 0.55 towards white
        // and laid on at 0.6. Sampled 0.3u (5.4 px) off the middle, only the body is left.
        const QColor body4 = towardsWhite(palette(4), 0.18);
        const QColor core4 = over(towardsWhite(palette(4), 0.55), 0.6, body4);
        QCOMPARE_COLOUR(shot.at(centre(5, 6)), core4, 2); // along the straight tail
        QCOMPARE_COLOUR(shot.at(centre(5, 6) + Vec2{0, 0.3 * u}), body4, 2);
        // The own tail: the local cells (3, 2) … (5, 2), and the predicted head at (5, 2).
        const QColor core3 = over(towardsWhite(palette(3), 0.55), 0.6, towardsWhite(palette(3), 0.18));
        QCOMPARE_COLOUR(shot.at((centre(3, 2) + centre(4, 2)) * 0.5), core3, 2);
        QCOMPARE_COLOUR(shot.at(centre(7, 2)), QColor::fromRgba(boardcolor::kUnowned), 0);
    }

    // The kept cell layer against drawing every cell: the same picture on the busy board, after
    // land changed hands and with lava, under a camera translation by whole pixels.
    // The kept tail layers likewise, within a few levels where the edges of pieces laid at
    // different times meet.
    void keptLayersEqualPlainDrawing_data()
    {
        QTest::addColumn<bool>("withLava");
        QTest::addColumn<bool>("withHill");
        QTest::addColumn<bool>("tails"); // compare the tails instead of the cells
        QTest::addColumn<int>("tolerance");
        QTest::newRow("cells: land") << false << false << false << 2;
        QTest::newRow("cells: lava") << true << false << false << 2;
        QTest::newRow("cells: lava under a hill") << true << true << false << 2;
        QTest::newRow("tails") << false << false << true << 6;
    }
    void keptLayersEqualPlainDrawing()
    {
        QFETCH(bool, withLava);
        QFETCH(bool, withHill);
        QFETCH(bool, tails);
        QFETCH(int, tolerance);
        Match m;
        SnapSpec s;
        playBusyMatch(m, s);
        NetBoardPainter cached(*m.game);
        NetBoardPainter plain(*m.game);
        (tails ? cached : plain).setCellCacheEnabled(false);
        plain.setTailCacheEnabled(!tails);
        const QSize size(1920, 1080);
        const QPointF camera(-150, -80);
        (void)shoot(cached, size, camera);

        // Thirty cells change hands; lava and the hill come with the same snapshot.
        s.cells.clear();
        for (std::int64_t i = 0; i < 30; ++i)
            s.cells.emplace_back(700 + i * 37, (i % 3) - 1);
        s.keyframe = false;
        if (withLava)
            for (std::int64_t i = 0; i < 40; ++i)
                s.lava.push_back(1200 + i * 11);
        if (withHill)
            s.hill = {400, 401, 402, 461, 462};
        m.snap(s);
        m.frame(0.016);
        const QImage a = shoot(cached, size, camera).image;
        const QImage b = shoot(plain, size, camera).image;
        // Equal up to rounding: edges may land a level or two apart, as the same shapes are laid at
        // other whole-pixel offsets in the kept images than on the screen.
        const Difference d = difference(a, b, 2);
        QVERIFY2(d.worst <= tolerance, qPrintable(QString::number(d.worst)));
    }

    // A kept tail follows its trail cell by cell as it runs straight (its last point then goes
    // again with every new cell), bends and zig-zags, with the head moving between cells; when
    // the trail is gone and another begins elsewhere, the layers start anew. At every step the
    // picture is the tail drawn plainly.
    void keptTailFollowsItsTrail_data()
    {
        QTest::addColumn<bool>("own");
        QTest::addColumn<double>("scale"); // device pixels per board pixel
        QTest::newRow("another player's tail, from the snapshots") << false << 1.0;
        QTest::newRow("the own predicted tail") << true << 1.0;
        QTest::newRow("another player's tail, two device pixels a board pixel") << false << 2.0;
    }
    void keptTailFollowsItsTrail()
    {
        QFETCH(bool, own);
        QFETCH(double, scale);
        constexpr std::int64_t cols = 30;
        const auto at = [](std::int64_t col, std::int64_t row) { return col + row * cols; };
        // Straight along row 3, down column 14 (every cell a bend), straight along row 8 back to
        // the left (each new cell drops the last point and widens the curve through the corner),
        // then a zig-zag up.
        std::vector<std::pair<std::int64_t, std::int64_t>> path;
        for (std::int64_t col = 3; col <= 14; ++col)
            path.emplace_back(col, 3);
        for (std::int64_t row = 4; row <= 8; ++row)
            path.emplace_back(14, row);
        for (std::int64_t col = 13; col >= 8; --col)
            path.emplace_back(col, 8);
        path.insert(path.end(), {{8, 7}, {7, 7}, {7, 6}, {6, 6}});
        const std::vector<std::pair<std::int64_t, std::int64_t>> later{{20, 12}, {21, 12}, {22, 12}, {22, 13}};

        Match m;
        SnapSpec s{{player("me", 1, 3, centre(2, 3)), player("p2", 2, 6, centre(20, 15))}};
        s.cols = cols;
        s.rows = 20;
        s.cells = {{at(2, 3), 3}, {at(19, 12), 3}};
        QVERIFY(m.join(s));
        NetBoardPainter kept(*m.game);
        NetBoardPainter plain(*m.game);
        plain.setTailCacheEnabled(false);
        const QSize size(800, 480);
        const QPointF camera(-10, -20);
        int steps = 0;
        const auto compare = [&](const char *where) {
            // Where pieces laid at different times meet on a bend, an edge pixel or two takes the
            // larger of two partial coverages instead of their union.
            const auto draw = [&](NetBoardPainter &painter) {
                QImage image(size * scale, QImage::Format_ARGB32_Premultiplied);
                image.fill(Qt::magenta);
                QPainter p(&image);
                p.scale(scale, scale);
                p.translate(camera);
                painter.paint(p, QSizeF(size));
                return image;
            };
            const Difference d = difference(draw(kept), draw(plain), 6);
            ++steps;
            QVERIFY2(d.worst <= 40 && d.pixels <= 12,
                     qPrintable(QStringLiteral("%1, step %2: worst %3, %4 pixels").arg(where).arg(steps).arg(d.worst).arg(d.pixels)));
        };
        const auto walk = [&](const std::vector<std::pair<std::int64_t, std::int64_t>> &cells, const char *where) {
            for (std::size_t i = 0; i < cells.size(); ++i) {
                const Vec2 c = centre(cells[i].first, cells[i].second);
                if (own) {
                    QVERIFY(walkTo(m, s, c));
                } else {
                    s.players[1].trail.push_back(at(cells[i].first, cells[i].second));
                    for (const double t : {0.3, 0.8}) {
                        const Vec2 next = i + 1 < cells.size() ? centre(cells[i + 1].first, cells[i + 1].second)
                                                               : c + Vec2{10, 0};
                        s.players[1].pos = c + (next - c) * t;
                        m.snap(s);
                        compare(where);
                    }
                }
                if (own) {
                    m.frame(0.01);
                    compare(where);
                }
            }
        };
        walk(path, "first tail");
        QVERIFY(!(own ? m.game->localTrail() : m.game->snapshot()->players[1].second.trail).empty());
        // The tail is captured: it is gone, and the next one starts elsewhere.
        if (own) {
            QVERIFY(walkTo(m, s, centre(2, 3)));
            QVERIFY(m.game->localTrail().empty());
            QVERIFY(walkTo(m, s, centre(19, 12)));
        } else {
            s.players[1].trail.clear();
            m.snap(s);
        }
        compare("no tail");
        walk(later, "second tail");
    }

    void mineIcon()
    {
        QVERIFY(NetMineIconPainter{true}.shouldRepaint(NetMineIconPainter{false}));
        QVERIFY(!NetMineIconPainter{true}.shouldRepaint(NetMineIconPainter{true}));
        const auto draw = [](bool enabled) {
            QImage image(42, 42, QImage::Format_ARGB32_Premultiplied);
            // Starts out transparent, so the alpha read back below comes from the icon itself.
            image.fill(Qt::transparent);
            QPainter p(&image);
            p.setRenderHint(QPainter::Antialiasing);
            NetMineIconPainter{enabled}.paint(p, QSizeF(42, 42));
            return image;
        };
        QCOMPARE_COLOUR(draw(true).pixelColor(21, 21), QColor::fromRgba(boardcolor::kMineCentre), 0);
        const QColor off = draw(false).pixelColor(21, 21); // pale grey, no red left
        QVERIFY(off.alpha() > 0 && off.alpha() < 200);
        QCOMPARE(off.red(), off.blue());
        NetMineIcon icon;
        QCOMPARE(icon.sizeHint(), QSize(42, 42));
        icon.setMineEnabled(true);
        QVERIFY(icon.mineEnabled());
    }
};

// The labels draw text, and fonts need a GUI application, which the guiless main does not create.
QTEST_MAIN(TestNetRender)
#include "test_net_render.moc"
