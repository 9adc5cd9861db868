/*
 * Drives the direction pad through its pointer methods, or through Qt events sent to it, and
 * checks what it reports to its two callbacks and shows as its state. Each behaviour test builds
 * its own Rig, whose clock moves only when the test adds to nowMs, so hold times are exact and
 * nothing has to wait. Positions come mostly from at(), measured from the pad's centre. The _data
 * functions supply the rows for the tests of the same name, and the last test paints into images
 * and compares pixels.
 */
#include "app/hud/direction_pad.h"

#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QtTest>

#include <cmath>
#include <numbers>
#include <vector>

using namespace tessalor;

namespace {

constexpr double kPi = std::numbers::pi;
const QPointF kCentre(DirectionPad::kCentreX, DirectionPad::kCentreY);

// Widget y grows downwards, so positive angles turn clockwise on screen: at(90, 40) lies 40 pixels
// below the centre and at(-60, 40) to the upper right.
QPointF at(double degrees, double radius)
{
    const double a = degrees * kPi / 180.0;
    return kCentre + QPointF(radius * std::cos(a), radius * std::sin(a));
}

// A pad with a hand-driven clock that records what it reports.
struct Rig {
    std::int64_t nowMs = 1000;
    std::vector<double> aims;
    int releases = 0;
    // Declared last because its callbacks use the members above through `this`: those are built
    // before the pad and destroyed after it.
    DirectionPad pad{[this](double a) { aims.push_back(a); }, [this] { ++releases; }, nullptr, [this] { return nowMs; }};
};

} // namespace

class TestDirectionPad : public QObject {
    Q_OBJECT

private slots:
    void angleAt_data();
    void angleAt();
    void sectorOf_data();
    void sectorOf();
    void pressAndRelease_data();
    void pressAndRelease();
    void smallTurnsAreNotReported();
    void hysteresisWrapsAroundWest();
    void deadZoneKeepsLastAngle();
    void cancelClearsWithoutStop();
    void secondPointerIgnored();
    void mouseEventsDriveThePad();
    void dialogOverThePadEndsThePress();
    void painterHighlightsTheSector();
};

void TestDirectionPad::angleAt_data()
{
    QTest::addColumn<QPointF>("pos");
    QTest::addColumn<bool>("hasAngle");
    QTest::addColumn<double>("angle");
    QTest::newRow("centre") << kCentre << false << 0.0;
    QTest::newRow("just inside dead zone") << at(45, 16.3) << false << 0.0;
    // The edge itself counts as outside the dead zone. The offset runs along x only, so no
    // rounding from sine or cosine can shift it.
    QTest::newRow("on the dead-zone radius") << kCentre + QPointF(DirectionPad::kDeadZone, 0) << true << 0.0;
    QTest::newRow("south") << at(90, 40) << true << kPi / 2;
    QTest::newRow("north-west") << at(-135, 40) << true << -3 * kPi / 4;
}

void TestDirectionPad::angleAt()
{
    QFETCH(QPointF, pos);
    QFETCH(bool, hasAngle);
    QFETCH(double, angle);
    const auto a = DirectionPad::_angleAt(pos);
    QCOMPARE(a.has_value(), hasAngle);
    // The positions went through sine and cosine, so the angle is compared with a tolerance; rows
    // without an angle carry an unused 0.
    if (hasAngle)
        QVERIFY(std::abs(*a - angle) < 1e-9);
}

// The rows describe sectors 60° wide, numbered clockwise from east: 0 lies around 0°, 1 starts at
// 30°, 2 holds 120°, and so on round to 5 at -60°.
void TestDirectionPad::sectorOf_data()
{
    QTest::addColumn<double>("degrees");
    QTest::addColumn<int>("sector");
    QTest::newRow("east") << 0.0 << 0;
    QTest::newRow("east edge below") << 29.9 << 0;
    QTest::newRow("south-east from 30") << 30.0 << 1;
    QTest::newRow("south-west") << 120.0 << 2;
    // Angles jump from 180° to -180° at west, so both sides of the jump have to give the same
    // sector.
    QTest::newRow("west, positive") << 179.0 << 3;
    QTest::newRow("west, negative") << -179.0 << 3;
    QTest::newRow("north-west") << -120.0 << 4;
    QTest::newRow("north-east") << -60.0 << 5;
    QTest::newRow("just below east") << -29.9 << 0;
}

void TestDirectionPad::sectorOf()
{
    QFETCH(double, degrees);
    QFETCH(int, sector);
    QCOMPARE(DirectionPad::sectorOf(degrees * kPi / 180.0), sector);
}

// One press from down to up: where it starts, how far it moves, how long it is held.
void TestDirectionPad::pressAndRelease_data()
{
    QTest::addColumn<QPointF>("down");
    QTest::addColumn<QPointF>("move");   // null: no move
    QTest::addColumn<int>("heldMs");
    QTest::addColumn<int>("aims");
    QTest::addColumn<int>("releases");

    // No direction was ever reported, so even a long hold has nothing to stop.
    QTest::newRow("inside dead zone: nothing") << at(10, 8) << QPointF() << 600 << 0 << 0;
    // A tap reports its direction and no release, which leaves that direction in force.
    QTest::newRow("quick tap keeps moving") << at(0, 40) << QPointF() << 120 << 1 << 0;
    QTest::newRow("249 ms is still a tap") << at(0, 40) << QPointF() << 249 << 1 << 0;
    QTest::newRow("held 250 ms stops") << at(0, 40) << QPointF() << 250 << 1 << 1;
    // Turning 3° at radius 40 moves about 2 pixels: far enough in angle for a second report, too
    // short in distance to count as a drag.
    QTest::newRow("small wiggle within 18 px is a tap") << at(0, 40) << at(3, 40) << 100 << 2 << 0;
    // From (30, 0) to (0, 30) is about 42 pixels, so the release stops although only 100 ms have
    // passed.
    QTest::newRow("quick drag beyond 18 px stops") << at(0, 30) << at(90, 30) << 100 << 2 << 1;
}

void TestDirectionPad::pressAndRelease()
{
    QFETCH(QPointF, down);
    QFETCH(QPointF, move);
    QFETCH(int, heldMs);
    QFETCH(int, aims);
    QFETCH(int, releases);

    Rig rig;
    rig.pad.pointerDown(7, down);
    // A default QPointF marks a row without a move; the rows that do move give points away from
    // the origin.
    if (!move.isNull())
        rig.pad.pointerMove(7, move);
    rig.nowMs += heldMs;
    rig.pad.pointerUp(7);

    QCOMPARE(int(rig.aims.size()), aims);
    QCOMPARE(rig.releases, releases);
    // Angle and pointer are cleared after every press, whether or not the release was reported.
    QVERIFY(!rig.pad.currentAngle());
    QVERIFY(!rig.pad.activePointer());
}

void TestDirectionPad::smallTurnsAreNotReported()
{
    Rig rig;
    rig.pad.pointerDown(1, at(0, 40));
    rig.pad.pointerMove(1, at(1.0, 40));  // 1°: below 1.5°
    rig.pad.pointerMove(1, at(1.4, 40));  // still within 1.5° of the reported 0°
    QCOMPARE(int(rig.aims.size()), 1);
    // Only 0.2° from the previous position but 1.6° from the last reported angle, and the latter
    // is what counts. Otherwise a slow turn in small steps would never be reported.
    rig.pad.pointerMove(1, at(1.6, 40));
    QCOMPARE(int(rig.aims.size()), 2);
    QVERIFY(std::abs(rig.aims.back() - 1.6 * kPi / 180) < 1e-9);
}

// 179.5° and -179.5° are 1° apart across the wrap; a naive difference would see 359°.
void TestDirectionPad::hysteresisWrapsAroundWest()
{
    Rig rig;
    rig.pad.pointerDown(1, at(179.5, 40));
    rig.pad.pointerMove(1, at(-179.5, 40));
    QCOMPARE(int(rig.aims.size()), 1);
    // 3° past the reported 179.5°, so this one is a real turn.
    rig.pad.pointerMove(1, at(-177.5, 40));
    QCOMPARE(int(rig.aims.size()), 2);
}

void TestDirectionPad::deadZoneKeepsLastAngle()
{
    Rig rig;
    rig.pad.pointerDown(1, at(100, 40));
    // Less than 3 pixels from the centre. Its own direction would be 45°, sector 1, so the sector
    // 2 found below must come from the kept 100°.
    rig.pad.pointerMove(1, kCentre + QPointF(2, 2));
    QCOMPARE(int(rig.aims.size()), 1);
    QVERIFY(rig.pad.currentAngle());
    QCOMPARE(rig.pad.highlightedSector(), std::optional<int>(2));
    // Back out on the same side: within 1.5° of the kept angle, nothing new.
    rig.pad.pointerMove(1, at(100.5, 30));
    QCOMPARE(int(rig.aims.size()), 1);
}

void TestDirectionPad::cancelClearsWithoutStop()
{
    Rig rig;
    rig.pad.pointerDown(3, at(-60, 40));
    QCOMPARE(rig.pad.highlightedSector(), std::optional<int>(5));
    rig.nowMs += 2000; // a long hold would stop on release ...
    rig.pad.pointerCancel(3); // ... but a cancel never does
    QCOMPARE(rig.releases, 0);
    QVERIFY(!rig.pad.highlightedSector());
    QVERIFY(!rig.pad.activePointer());
    // The pad takes the next press normally.
    rig.pad.pointerDown(4, at(0, 40));
    QCOMPARE(rig.pad.activePointer(), std::optional<int>(4));
}

void TestDirectionPad::secondPointerIgnored()
{
    Rig rig;
    rig.pad.pointerDown(1, at(0, 40));
    rig.pad.pointerDown(2, at(180, 40));
    rig.pad.pointerMove(2, at(90, 40));
    // Long enough that the second pointer's release would be reported if the pad took it for its
    // own.
    rig.nowMs += 500;
    rig.pad.pointerUp(2);
    QCOMPARE(int(rig.aims.size()), 1);
    QCOMPARE(rig.releases, 0);
    QCOMPARE(rig.pad.activePointer(), std::optional<int>(1));
    // The first pointer has now been down for 500 ms, so its release is a stop.
    rig.pad.pointerUp(1);
    QCOMPARE(rig.releases, 1);
}

void TestDirectionPad::mouseEventsDriveThePad()
{
    Rig rig;
    rig.pad.show();
    const QPointF down = at(0, 40);
    QMouseEvent press(QEvent::MouseButtonPress, down, rig.pad.mapToGlobal(down), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(&rig.pad, &press);
    // QWidget's default handler ignores a mouse press, so an accepted one shows that the pad
    // handled it.
    QVERIFY(press.isAccepted());
    QCOMPARE(rig.pad.activePointer(), std::optional<int>(DirectionPad::kMousePointer));
    // Past the 250 ms limit for a tap, so the release below has to be reported.
    rig.nowMs += 400;
    QMouseEvent release(QEvent::MouseButtonRelease, down, rig.pad.mapToGlobal(down), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(&rig.pad, &release);
    QCOMPARE(int(rig.aims.size()), 1);
    QCOMPARE(rig.releases, 1);
}

// A dialog popping up mid-press swallows the release; the pad must not stay pressed for good.
void TestDirectionPad::dialogOverThePadEndsThePress()
{
    Rig rig;
    rig.pad.pointerDown(DirectionPad::kMousePointer, at(0, 40));
    rig.nowMs += 1000;
    // Qt sends this event to a window that a modal dialog blocks; sending it directly spares
    // opening one.
    QEvent blocked(QEvent::WindowBlocked);
    QApplication::sendEvent(&rig.pad, &blocked);
    QVERIFY(!rig.pad.activePointer());
    // After 1000 ms a normal release would have been reported, so the press was cancelled and not
    // ended.
    QCOMPARE(rig.releases, 0);
    // The same pointer presses again. Had the old press still been active, this one would not add
    // a second report.
    rig.pad.pointerDown(DirectionPad::kMousePointer, at(180, 40));
    QCOMPARE(int(rig.aims.size()), 2);
}

void TestDirectionPad::painterHighlightsTheSector()
{
    const QSize size(118, 136);
    const auto render = [&](std::optional<int> sector) {
        QImage img(size, QImage::Format_ARGB32_Premultiplied);
        img.fill(Qt::black);
        QPainter p(&img);
        PadPainter(sector).paint(p, QSizeF(DirectionPad::kWidth, DirectionPad::kHeight));
        return img;
    };
    // A point in sector 1 (south-east, 60°) between the centre dot and the arrowhead.
    const QPoint probe = at(60, 0.3 * DirectionPad::kRadius).toPoint();
    const QImage plain = render(std::nullopt);
    const QImage lit = render(1);
    const QImage other = render(4);
    // The highlight has to be clearly visible, not just a rounding difference in the red channel.
    QVERIFY(qRed(lit.pixel(probe)) > qRed(plain.pixel(probe)) + 60);
    // Sector 4 lies opposite sector 1, so lighting it must leave the probed pixel exactly as it
    // was.
    QCOMPARE(other.pixel(probe), plain.pixel(probe));
    // A new sector needs a repaint; the same sector must not cause one.
    QVERIFY(PadPainter(1).shouldRepaint(PadPainter(2)));
    QVERIFY(!PadPainter(1).shouldRepaint(PadPainter(1)));
}

// Creates the application object that widgets need before any Rig is built, then runs the slots.
QTEST_MAIN(TestDirectionPad)
#include "test_direction_pad.moc"
