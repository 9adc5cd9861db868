/*
 * Checks the hex grid maths: conversion between offset (column, row) and axial (q, r) coordinates
 * and between cells and pixels, plus rounding, bounds, text forms, hashing, directions and range
 * walks. A table-driven slot gets its rows from the slot of the same name ending in _data, which
 * QtTest runs first. Most pixel values are for size 18, where centres in a row are 18√3 apart and
 * rows are 27 apart.
 */
#include "sim/geometry.h"
#include "sim/hex_math.h"

#include <QtTest>

#include <cmath>
#include <numbers>
#include <unordered_set>

using namespace tessalor;

// Lets the data tables carry a Hex in a column. The macro has to stand outside any namespace and
// take the full type name.
Q_DECLARE_METATYPE(tessalor::Hex)

class TestGeometry : public QObject {
    Q_OBJECT

private slots:
    // The expected values fit q = col - (row - (row & 1)) / 2 with r = row: (3,3) gives 3 - (3 -
    // 1) / 2 = 2, so Hex(2,3).
    void offsetToAxial_data()
    {
        QTest::addColumn<int>("col");
        QTest::addColumn<int>("row");
        QTest::addColumn<Hex>("expected");
        QTest::newRow("(0,1)") << 0 << 1 << Hex{0, 1};
        QTest::newRow("(0,2)") << 0 << 2 << Hex{-1, 2};
        QTest::newRow("(3,3)") << 3 << 3 << Hex{2, 3};
        QTest::newRow("(5,0)") << 5 << 0 << Hex{5, 0};
    }
    void offsetToAxial()
    {
        QFETCH(int, col);
        QFETCH(int, row);
        QFETCH(Hex, expected);
        // The tessalor:: prefix is needed because the slot of the same name hides the free
        // function inside this class.
        QCOMPARE(tessalor::offsetToAxial(col, row), expected);
    }

    void offsetRoundTripOverBoard()
    {
        const std::int64_t cols = 40, rows = 30;
        for (std::int64_t row = 0; row < rows; ++row)
            for (std::int64_t col = 0; col < cols; ++col) {
                const Hex h = tessalor::offsetToAxial(col, row);
                QVERIFY(inBounds(h, cols, rows));
                const auto [c, r] = axialToOffset(h);
                QCOMPARE(c, col);
                QCOMPARE(r, row);
            }
        // Negative rows convert the same way (exact halving for any sign).
        const auto [c, r] = axialToOffset(tessalor::offsetToAxial(4, -3));
        QCOMPARE(c, 4);
        QCOMPARE(r, -3);
    }

    void hexToPixel_data()
    {
        QTest::addColumn<Hex>("hex");
        QTest::addColumn<double>("x");
        QTest::addColumn<double>("y");
        // The rows fit x = 18√3 (q + r/2) and y = 27 r: for (-1,2) the shift of 2/2 cancels q, so
        // x is 0 and y is 54.
        QTest::newRow("(1,0)") << Hex{1, 0} << 31.17691453623979 << 0.0;
        QTest::newRow("(0,1)") << Hex{0, 1} << 15.588457268119894 << 27.0;
        QTest::newRow("(-1,2)") << Hex{-1, 2} << 0.0 << 54.0;
    }
    void hexToPixel()
    {
        QFETCH(Hex, hex);
        QFETCH(double, x);
        QFETCH(double, y);
        const Vec2 p = tessalor::hexToPixel(hex, 18);
        QVERIFY2(std::abs(p.x - x) < 1e-9, qPrintable(QString::number(p.x, 'g', 17)));
        QVERIFY(std::abs(p.y - y) < 1e-9);
    }

    void hexRound_data()
    {
        QTest::addColumn<double>("fq");
        QTest::addColumn<double>("fr");
        QTest::addColumn<Hex>("expected");
        QTest::newRow("half q") << 0.5 << 0.0 << Hex{1, 0};
        QTest::newRow("minus half q") << -0.5 << 0.0 << Hex{-1, 0};
        // q and r both tie: q is kept, r recomputed.
        QTest::newRow("half both") << 0.5 << 0.5 << Hex{1, 0};
        QTest::newRow("near centre") << 2.1 << -0.9 << Hex{2, -1};
        // The third coordinate is -0.8, so the parts round to 0, 0, -1 with errors 0.4, 0.4, 0.2.
        // They must sum to 0, and on a q-r tie r is rebuilt as 0 + 1 = 1.
        QTest::newRow("q-r tie, r recomputed") << 0.4 << 0.4 << Hex{0, 1};
    }
    void hexRound()
    {
        QFETCH(double, fq);
        QFETCH(double, fr);
        QFETCH(Hex, expected);
        QCOMPARE(tessalor::hexRound(FractionalHex{fq, fr}), expected);
    }

    void pixelToHexInvertsCentresAndInteriors()
    {
        for (double size : {18.0, 11.5}) {
            for (std::int64_t q = -12; q <= 12; ++q)
                for (std::int64_t r = -12; r <= 12; ++r) {
                    const Hex h{q, r};
                    const Vec2 c = tessalor::hexToPixel(h, size);
                    QCOMPARE(pixelToHex(c, size), h);
                    // Points well inside the hexagon (within the inscribed circle) map to it too.
                    for (int k = 0; k < 6; ++k) {
                        // The inscribed circle has a radius of about 0.866 size, so a point at 0.8
                        // size is inside at every angle. The 0.2 keeps the points off the symmetry
                        // axes.
                        const double a = k * std::numbers::pi / 3 + 0.2;
                        const Vec2 p = c + Vec2{std::cos(a), std::sin(a)} * (size * 0.8);
                        QCOMPARE(pixelToHex(p, size), h);
                    }
                }
        }
    }

    void pointOffBoardRoundsToOutOfBoundsCell()
    {
        const Hex h = pixelToHex(Vec2{-200, -200}, 18);
        QVERIFY(!inBounds(h, 10, 8));
    }

    void pixelBounds()
    {
        const Rect2 b = tessalor::pixelBounds(40, 30, 18);
        // Column 0 has its even-row centres at x = 0, so the board starts half a hexagon, 9√3, to
        // the left. On the right the shifted odd rows end at 39 + 0.5 + 0.5 = 40 widths, which
        // makes 40.5 widths in all.
        QVERIFY(std::abs(b.left - (-9 * kSqrt3)) < 1e-9);
        QCOMPARE(b.top, -18.0);
        QVERIFY(std::abs(b.right - 18 * kSqrt3 * 40) < 1e-9);
        QCOMPARE(b.bottom, 27.0 * 29 + 18);
        QVERIFY(std::abs(b.width() - 18 * kSqrt3 * 40.5) < 1e-9);
        QCOMPARE(b.height(), 819.0);

        // A one-row board has no shifted row: B is (cols-1, 0), and it is 2S high.
        const Rect2 one = tessalor::pixelBounds(5, 1, 18);
        QCOMPARE(one.height(), 36.0);
        QVERIFY(std::abs(one.right - (tessalor::hexToPixel(tessalor::offsetToAxial(4, 0), 18).x + 9 * kSqrt3)) < 1e-9);
    }

    void textForms()
    {
        QCOMPARE(toText(Hex{2, -3}), std::string("Hex(2,-3)"));
        QCOMPARE(toText(Vec2{1.0, 2.5}), std::string("Vec2(1.0, 2.5)"));
        QCOMPARE(toText(HexDir::ne), std::string("HexDir.ne"));
        QCOMPARE(formatDouble(60), std::string("60.0"));
        QCOMPARE(formatDouble(0.1), std::string("0.1"));
    }

    void hexEqualityAndHash()
    {
        const Hex a{7, -4};
        const Hex b = tessalor::offsetToAxial(5, -4); // made another way, same value
        QCOMPARE(a, b);
        QCOMPARE(std::hash<Hex>{}(a), std::hash<Hex>{}(b));
        std::unordered_set<Hex> set;
        for (std::int64_t q = -20; q <= 20; ++q)
            for (std::int64_t r = -20; r <= 20; ++r)
                set.insert(Hex{q, r});
        QCOMPARE(set.size(), std::size_t(41 * 41));
        QVERIFY(set.count(Hex{-20, 20}));
    }

    void directionsMatchNeighbourOrder()
    {
        const double expected[] = {0, 300, 240, 180, 120, 60};
        for (int i = 0; i < 6; ++i) {
            const HexDir d = kHexDirs[i];
            QCOMPARE(step(d), kNeighbourSteps[i]);
            QVERIFY(std::abs(angleOf(d) - expected[i] * std::numbers::pi / 180) < 1e-12);
            // The direction's angle points at the neighbour's centre.
            const Vec2 p = tessalor::hexToPixel(step(d), 18);
            // atan2 yields angles from -180 to 180 degrees, so remainder folds the expected angle
            // into that span: 300 becomes -60.
            QVERIFY(std::abs(std::atan2(p.y, p.x) - std::remainder(angleOf(d), 2 * std::numbers::pi)) < 1e-9);
        }
    }

    void rangeEnumeration()
    {
        int count = 0;
        // A failed QVERIFY returns from the lambda alone: the walk goes on, but the test still
        // counts as failed.
        forEachInRange(Hex{3, 3}, 2, [&](Hex h) {
            ++count;
            QVERIFY(hexDistance(h, Hex{3, 3}) <= 2);
        });
        QCOMPARE(count, 19); // 1 + 6 + 12
        // |3| + |-1| + |3 - 1| = 6, which is twice the hex distance of 3.
        QCOMPARE(hexDistanceSum(Hex{0, 0}, Hex{3, -1}), 6);
    }
};

// Runs without a GUI. The moc include after it is needed because the Q_OBJECT class is defined in
// a .cpp file.
QTEST_GUILESS_MAIN(TestGeometry)
#include "test_geometry.moc"
