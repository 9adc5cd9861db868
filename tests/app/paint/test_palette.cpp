/*
 * Checks the colour difference formula, the simulated colour visions and the two player palettes
 * built on them. The palette tests reduce a table of seen distances to one figure, the closest
 * pair or an entry's isolation, and hold it against a limit or against other entries. Slots ending
 * in _data fill a table, and the slot of the same name then runs once per row. The colour scheme
 * is state outside the test object, so the test that switches it ends by setting the standard one
 * again.
 */
#include "app/paint/colour_vision.h"
#include "app/paint/player_palette.h"
#include "match/game_model.h"

#include <QImage>
#include <QPainter>
#include <QTest>

#include <set>

using namespace tessalor;

// Lets a Vision be the type of a test table's column, stored by the _data slot and read back by
// QFETCH.
Q_DECLARE_METATYPE(Vision)
Q_DECLARE_METATYPE(ColourScheme)

namespace {

constexpr quint32 kFreeCell = 0xFF1D2632;

// The start value lies far above any real colour difference, so the first pair measured replaces
// it; from then on a < b.
struct Closest {
    double distance = 1e9;
    std::size_t a = 0, b = 0;
};

// The whole distance table of a palette seen with `v`, reduced to its closest pair.
Closest closestPair(const std::array<quint32, 18> &palette, Vision v)
{
    Closest c;
    // Starting j after i measures each unordered pair once, 18 * 17 / 2 = 153 pairs, and never an
    // entry against itself. The strict comparison keeps the first pair on a tie.
    for (std::size_t i = 0; i < palette.size(); ++i)
        for (std::size_t j = i + 1; j < palette.size(); ++j)
            if (const double d = seenDistance(palette[i], palette[j], v); d < c.distance)
                c = {d, i, j};
    return c;
}

// An entry's smallest distance to any other, over every vision.
double isolation(const std::array<quint32, 18> &palette, std::size_t i)
{
    double d = 1e9;
    // The minimum runs across the visions too, so the worst one decides: an entry 30 away from its
    // nearest in one vision but 8 in another scores 8. Without the j != i test every score would
    // be that of an entry against itself.
    for (Vision v : kVisions)
        for (std::size_t j = 0; j < palette.size(); ++j)
            if (j != i)
                d = std::min(d, seenDistance(palette[i], palette[j], v));
    return d;
}

} // namespace

class TestPalette : public QObject {
    Q_OBJECT

private slots:
    void ciede2000MatchesPublishedPairs_data();
    void ciede2000MatchesPublishedPairs();
    void dichromatSimulationKeepsGreysAndMergesRedGreen();
    void safePaletteTable_data();
    void safePaletteTable();
    void ownPlayerHasTheMostDistinctEntry();
    void schemeChangesShownColours();
    void landMarksTellEntriesApart();
};

void TestPalette::ciede2000MatchesPublishedPairs_data()
{
    QTest::addColumn<double>("L1");
    QTest::addColumn<double>("a1");
    QTest::addColumn<double>("b1");
    QTest::addColumn<double>("L2");
    QTest::addColumn<double>("a2");
    QTest::addColumn<double>("b2");
    QTest::addColumn<double>("expected");
    // Sharma, Wu and Dalal's test data (2005): hue wrap-around, near-neutral and large distances.
    QTest::newRow("blue, 1") << 50.0 << 2.6772 << -79.7751 << 50.0 << 0.0 << -82.7485 << 2.0425;
    QTest::newRow("blue, 2") << 50.0 << 3.1571 << -77.2803 << 50.0 << 0.0 << -82.7485 << 2.8615;
    QTest::newRow("neutral") << 50.0 << 0.0 << 0.0 << 50.0 << -1.0 << 2.0 << 2.3669;
    // The hue angles are just under 360 and just under 180 degrees, so they differ by almost
    // exactly half a turn, where the choice of mean hue is most delicate.
    QTest::newRow("opposite hues") << 50.0 << 2.49 << -0.001 << 50.0 << -2.49 << 0.0009 << 7.1792;
    QTest::newRow("quarter turn") << 50.0 << 2.5 << 0.0 << 50.0 << 0.0 << -2.5 << 4.3065;
    QTest::newRow("large") << 50.0 << 2.5 << 0.0 << 73.0 << 25.0 << -18.0 << 27.1492;
    QTest::newRow("green") << 60.2574 << -34.0099 << 36.2677 << 60.4626 << -34.1751 << 39.4387 << 1.2644;
}

void TestPalette::ciede2000MatchesPublishedPairs()
{
    QFETCH(double, L1);
    QFETCH(double, a1);
    QFETCH(double, b1);
    QFETCH(double, L2);
    QFETCH(double, a2);
    QFETCH(double, b2);
    QFETCH(double, expected);
    // The expected values have four decimals, hence the tolerance. The second check swaps the
    // colours, as the difference must not depend on their order.
    QVERIFY(std::abs(ciede2000({L1, a1, b1}, {L2, a2, b2}) - expected) < 1e-4);
    QVERIFY(std::abs(ciede2000({L2, a2, b2}, {L1, a1, b1}) - expected) < 1e-4);
}

void TestPalette::dichromatSimulationKeepsGreysAndMergesRedGreen()
{
    // The grey is already simulated here, so the pair is compared with normal vision.
    for (Vision v : kVisions)
        for (quint32 grey : {0xFF000000u, 0xFF808080u, 0xFFFFFFFFu})
            QVERIFY(seenDistance(grey, simulate(grey, v), Vision::normal) < 1.0);
    // The standard palette's red (the own player's) and orange look alike without red or
    // green cones, while normal vision tells them apart.
    const quint32 red = kPlayerColors[0], orange = kPlayerColors[5];
    const double normal = seenDistance(red, orange, Vision::normal);
    QVERIFY(seenDistance(red, orange, Vision::deuteranopia) < normal / 2);
    // The standard palette has to miss the limit in all three visions, which shows that the limit
    // really separates the two palettes.
    for (Vision v : {Vision::protanopia, Vision::deuteranopia, Vision::tritanopia}) {
        const Closest c = closestPair(kPlayerColors, v);
        qInfo("standard palette, %s: closest pair %zu-%zu at %.2f", name(v), c.a, c.b, c.distance);
        QVERIFY(c.distance < kSafeClosestPair);
    }
}

void TestPalette::safePaletteTable_data()
{
    QTest::addColumn<Vision>("vision");
    for (Vision v : kVisions)
        QTest::newRow(name(v)) << v;
}

// Every pair of the safe palette, and every entry against the free cells, seen with the vision.
void TestPalette::safePaletteTable()
{
    QFETCH(Vision, vision);
    const auto &palette = kColourBlindSafeColors;
    const Closest c = closestPair(palette, vision);
    qInfo("%s: closest pair %zu-%zu at %.2f", name(vision), c.a, c.b, c.distance);
    // If the closest pair clears the limit, every other pair does too, so one check covers the
    // table and the message names the pair to change.
    QVERIFY2(c.distance > kSafeClosestPair,
             qPrintable(QStringLiteral("%1 and %2: %3").arg(c.a).arg(c.b).arg(c.distance)));
    for (std::size_t i = 0; i < palette.size(); ++i) {
        QVERIFY2(seenDistance(palette[i], kFreeCell, vision) > kSafeClosestPair, qPrintable(QString::number(i)));
        QVERIFY(toLab(palette[i]).L >= 45);
    }
    // A set drops repeated values, so equal sizes mean that no colour occurs twice.
    QCOMPARE(std::set<quint32>(palette.begin(), palette.end()).size(), palette.size());
}

void TestPalette::ownPlayerHasTheMostDistinctEntry()
{
    const double own = isolation(kColourBlindSafeColors, 0);
    // Ties must pass: when entry 0 and another are each other's nearest, both can have the same
    // isolation.
    for (std::size_t i = 1; i < kColourBlindSafeColors.size(); ++i)
        QVERIFY2(own >= isolation(kColourBlindSafeColors, i), qPrintable(QString::number(i)));
}

void TestPalette::schemeChangesShownColours()
{
    for (ColourScheme s : {ColourScheme::standard, ColourScheme::colourBlindSafe}) {
        setColourScheme(s);
        QCOMPARE(colourSchemeFromText(toText(s)), s);
        QCOMPARE(displayColour(0), paletteOf(s)[0]);
        // Player ids wrap round the 18 entries in both directions: -1 gives 17 and 19 gives 1. A
        // plain C++ remainder would leave -1 negative, outside the array.
        QCOMPARE(displayColour(-1), paletteOf(s)[17]);
        QCOMPARE(displayColour(19), paletteOf(s)[1]);
        QCOMPARE(landMarksShown(), s == ColourScheme::colourBlindSafe);
    }
    QCOMPARE(paletteOf(ColourScheme::standard), kPlayerColors);
    // Unknown text falls back to the standard scheme.
    QCOMPARE(colourSchemeFromText(QStringLiteral("sepia")), ColourScheme::standard);
    setColourScheme(ColourScheme::standard);
}

// Two players of the same colour would still differ by their marks: every entry draws its own
// picture on a cell (entry 0's is the plain cell).
void TestPalette::landMarksTellEntriesApart()
{
    std::set<QByteArray> pictures;
    for (std::int64_t i = 0; i < 18; ++i) {
        QImage cell(40, 40, QImage::Format_ARGB32);
        // The cell is filled with the same colour that is passed to drawLandMark, so only the
        // shape of the mark can make two pictures differ.
        cell.fill(0xFF7986CB);
        QPainter p(&cell);
        drawLandMark(p, QPointF(20, 20), 18, i, QColor::fromRgba(0xFF7986CB));
        // Painting has to be finished before the pixels are read.
        p.end();
        // QByteArray copies the pixels, so the key outlives this round's image. At 4 bytes a pixel
        // a row takes 160 bytes with no padding, so the 6400 bytes compared are all picture.
        pictures.insert(QByteArray(reinterpret_cast<const char *>(cell.constBits()), cell.sizeInBytes()));
    }
    QCOMPARE(pictures.size(), std::size_t{18});
}

QTEST_MAIN(TestPalette)
#include "test_palette.moc"
