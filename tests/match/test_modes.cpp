// Mode rules of the local match: lava, hill, flags, Nomad, and the end of a match.
#include "match/test_match_fixture.h"

#include <QtTest>

#include <algorithm>

using namespace tessalor;
using fixture::at;

// Builds small positions, sets the clock, owners and timers by hand, then runs one piece of the
// game and reads its state back. Tests that go through step see movement, the mode rule and the
// win check together; those that call tickLava, tickHill or checkWin directly see one rule alone.
// The lava and hill rules depend on elapsed, so it has to be set before the first tick that should
// apply them. Games are local to the test functions, so no match state passes from one test to the
// next.
class TestModes : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs this once before the first test. Test mode redirects the writable standard
    // paths, so a run cannot touch the user's own settings or data.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    // --- Floor is Lava -----------------------------------------------------------------------

    void lavaRingAtSixSecondsBurnsPlayersOnTheBorder()
    {
        // Three players, so that two can burn and one is left to win. Players 0 and 2 stand on the
        // border, player 1 inside.
        auto g = fixture::emptyMatch(GameMode::floorIsLava, 12, 10, 3);
        Player &you = g.players[0];
        fixture::place(g, you, at(0, 5));
        fixture::place(g, g.players[1], at(5, 5));
        fixture::place(g, g.players[2], at(11, 2));
        fixture::own(g, 1, {{0, 3}, {5, 5}});
        // The two steps bracket the six-second mark: 5.9 + 0.08 = 5.98 leaves the board clear, and
        // another 0.03 gives 6.01 and lays the ring.
        g.elapsed = 5.9;
        g.step(0.08);
        QVERIFY(g.lavaCells.empty()); // 5.98 s: not yet
        g.step(0.03);

        // The border of a 12 x 10 board has 2 * 12 + 2 * 10 - 4 = 40 cells. The check is a lower
        // bound because the same tick may already spread lava inwards by chance.
        QVERIFY(g.lavaCells.size() >= 40); // the 40 border cells, perhaps a first spread
        QVERIFY(g.isLava(at(0, 0)) && g.isLava(at(11, 9)) && g.isLava(at(0, 5)));
        QVERIFY(!g.isLava(at(5, 5)));
        // Cells off the board do not count as lava here, although the distance field reads 0 for
        // them.
        QVERIFY(!g.isLava(at(-1, 0)));
        QVERIFY(you.eliminated);
        QCOMPARE(you.deathCause, std::optional<QString>(QStringLiteral("You consumed by lava")));
        QCOMPARE(g.players[2].deathCause, std::optional<QString>(QStringLiteral("Bot2 consumed by lava")));
        QVERIFY(!g.players[1].eliminated);
        QCOMPARE(g.board.owner(at(0, 3)), 1); // the ring itself keeps its owner
        // The step that burns the players also settles the match, so no further tick is needed to
        // see the winner.
        QVERIFY(g.over);
        QCOMPARE(g.winner, std::optional<QString>(QStringLiteral("Bot1")));
    }

    void spreadingLavaErasesLandAndBoosters()
    {
        auto g = fixture::emptyMatch(GameMode::floorIsLava, 12, 10, 2);
        fixture::place(g, g.players[0], at(6, 5));
        fixture::place(g, g.players[1], at(5, 5));
        fixture::own(g, 1, {{1, 3}, {2, 3}});
        g.boosters = {Booster{at(1, 5)}, Booster{at(6, 6)}};
        g.elapsed = 6;
        // This one call both lays the ring and spreads it. The spread goes one cell deep: column 1
        // touches the ring and burns, while column 2 touches only cells that turned in this same
        // call and keeps its owner.
        g.tickLava(20); // a spread chance far above 1: every neighbour of the ring turns
        QVERIFY(g.isLava(at(1, 3)));
        QCOMPARE(g.board.owner(at(1, 3)), -1);
        QCOMPARE(g.board.owner(at(2, 3)), 1);
        QCOMPARE(g.boosters.size(), std::size_t{1});
        QCOMPARE(g.boosters[0].cell, at(6, 6));
        // Lava reaches no deeper than column 1 or row 8 here, so the player at (6, 5) and the
        // booster at (6, 6) are out of its reach.
        QVERIFY(!g.players[0].eliminated);
        // Any reader of the distance field depends on this flag: without it rebuildLavaField would
        // have no sign that the lava has changed.
        QVERIFY(g.lavaDirty);
    }

    void lavaGrowsSlowerAtLowRate()
    {
        // Returns how many cells the lava gained after its first tick. The board is large so that
        // 1500 ticks of 0.016 s, 24 s of spreading, give counts big enough to compare.
        const auto grow = [](double rate) {
            auto g = fixture::emptyMatch(
                MatchOptions{.mode = GameMode::floorIsLava, .cols = 100, .rows = 75, .lavaRate = rate}, 2);
            g.elapsed = 6;
            g.tickLava(0.016);
            // The count is taken after the first tick, so the ring, which appears whole at any
            // rate, is left out of the growth.
            const auto ring = g.lavaCells.size();
            for (int i = 0; i < 1500; ++i)
                g.tickLava(0.016);
            return static_cast<double>(g.lavaCells.size() - ring);
        };
        const double full = grow(1.0);
        const double slow = grow(0.1);
        // Must come before the ratio: a failed QVERIFY leaves the test, so the next line never
        // divides by zero.
        QVERIFY(slow > 0);
        // A tenth of the rate suggests a ratio near 10, but spreading is random and new lava
        // spreads in turn, so a wide band from 6 to 15 is accepted.
        QVERIFY2(full / slow > 6 && full / slow < 15, qPrintable(QStringLiteral("%1 vs %2").arg(full).arg(slow)));
    }

    void lavaGrowsFasterTowardsTheCentre()
    {
        // Down from the top edge: the middle columns lie nearer the board's centre (1.46 × the
        // chance) than columns towards a corner that the side lava does not reach (1.16 ×).
        double middle = 0;
        double aside = 0;
        for (int round = 0; round < 3; ++round) {
            auto g = fixture::emptyMatch(GameMode::floorIsLava, 100, 75, 2);
            // The fixture seeds every match with 7, so without new seeds the three rounds would
            // repeat one another. Fixed seeds 100 to 102 keep the result reproducible.
            g.rng.seed(100 + round);
            g.elapsed = 6;
            for (int i = 0; i < 800; ++i)
                g.tickLava(0.016);
            for (std::int64_t row = 1; row < 30; ++row)
                for (std::int64_t col = 0; col < 20; ++col) {
                    // The mask is stored row by row, so a cell's index is col + row * 100 on this
                    // board. Two blocks of equal size are summed, columns 40 to 59 and 12 to 31,
                    // both over rows 1 to 29.
                    middle += g.lavaMask[static_cast<std::size_t>(40 + col + row * 100)];
                    aside += g.lavaMask[static_cast<std::size_t>(12 + col + row * 100)];
                }
        }
        // The two chances differ by 1.46 / 1.16, about 1.26. Asking for only 1.1 leaves room for
        // random scatter.
        QVERIFY2(middle > aside * 1.1, qPrintable(QStringLiteral("%1 vs %2").arg(middle).arg(aside)));
    }

    void distanceFieldCountsStepsToLava()
    {
        auto g = fixture::emptyMatch(GameMode::floorIsLava, 40, 30, 2);
        QCOMPARE(g.lavaDistAt(at(5, 5)), 99); // no field yet
        g.elapsed = 6;
        g.tickLava(0.001);
        // Lava lives in two places, the mask by cell index and the set of cells. Both must be
        // changed together, or the field and the brute-force search below could work from
        // different lava.
        g.lavaMask[static_cast<std::size_t>(g.cellIndex(at(20, 20)))] = 1; // a lone lava cell inside
        g.lavaCells.insert(at(20, 20));
        g.rebuildLavaField();
        QCOMPARE(g.lavaVersion, 1);
        // Compares the field with a plain search over all lava. For example, (20, 12) is 12 steps
        // from the top row but 8 from the lone cell at (20, 20), so 8 is expected.
        for (const Hex c : g.board.allCells()) {
            std::int64_t nearest = 1 << 20;
            for (const Hex l : g.lavaCells)
                nearest = std::min(nearest, hexDistance(c, l));
            // Distances above 14 are expected as 99, the same value that is read before a field
            // exists.
            const std::int64_t expected = nearest > 14 ? 99 : nearest;
            if (g.lavaDistAt(c) != expected)
                QFAIL(qPrintable(QString::fromStdString(toText(c))));
        }
        // A cell off the board counts as lava for distance, so leaving the board looks as deadly
        // as entering lava.
        QCOMPARE(g.lavaDistAt(at(-3, 0)), 0);
    }

    void distanceFieldRefreshIsThrottled()
    {
        auto g = fixture::emptyMatch(GameMode::floorIsLava, 40, 30, 2);
        g.elapsed = 6;
        g.tickLava(0.001);
        g.rebuildLavaField();
        QCOMPARE(g.lavaVersion, 1);
        g.rebuildLavaField(); // nothing changed
        QCOMPARE(g.lavaVersion, 1);
        // The flag is set once and never again in this test, so the refresh refused after 0.1 s
        // must stay pending for the call at 0.16 s to carry out.
        g.lavaDirty = true;
        g.elapsed += 0.1;
        g.rebuildLavaField(); // changed, but too soon
        QCOMPARE(g.lavaVersion, 1);
        g.elapsed += 0.06;
        g.rebuildLavaField();
        QCOMPARE(g.lavaVersion, 2);
        QVERIFY(!g.lavaDirty);
    }

    void spawnsAndBoostersKeepAwayFromLava()
    {
        auto g = fixture::emptyMatch(GameMode::floorIsLava, 40, 30, 2);
        g.elapsed = 6;
        g.tickLava(0.001);
        // Spawns are drawn at random, so one good cell would prove little; fifty draws give a bad
        // one a fair chance to show.
        for (int i = 0; i < 50; ++i) {
            const Hex c = g.findOpenSpawn();
            QVERIFY(!g.nearLava(c, 1));
        }
        g.spawnBoosters(20);
        for (const Booster &b : g.boosters)
            QVERIFY(!g.nearLava(b.cell, 1));
    }

    // --- King of the Hill --------------------------------------------------------------------

    void hillSizeFollowsTheBoard_data()
    {
        QTest::addColumn<int>("cols");
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("radius");
        QTest::newRow("40 x 30") << 40 << 30 << 3;
        QTest::newRow("100 x 75") << 100 << 75 << 7;
    }
    void hillSizeFollowsTheBoard()
    {
        QFETCH(int, cols);
        QFETCH(int, rows);
        QFETCH(int, radius);
        auto g = fixture::emptyMatch(GameMode::kingOfHill, cols, rows, 2);
        // A filled hex disc of radius r has 3r(r + 1) + 1 cells: 37 for radius 3 and 169 for
        // radius 7. The distance check below adds that the cells lie around the board's centre.
        QCOMPARE(static_cast<int>(g.hillCells.size()), 3 * radius * (radius + 1) + 1);
        const Hex centre = at(cols / 2, rows / 2);
        for (const Hex h : g.hillCells)
            QVERIFY(hexDistance(h, centre) <= radius);
        QVERIFY(fixture::emptyMatch(GameMode::conquest, cols, rows, 2).hillCells.empty());
    }

    void hillHoldRestartsWhenAnyHillCellChangesHands()
    {
        auto g = fixture::emptyMatch(GameMode::kingOfHill, 40, 30, 2);
        g.elapsed = 20;
        for (const Hex h : g.hillCells)
            g.board.setOwner(h, 0);
        g.tickHill(1.0);
        g.tickHill(1.0);
        QCOMPARE(g.hillHolder, 0);
        // The tick that finds a new holder already counts towards the hold, so two ticks of 1.0
        // give 2.0, not 1.0.
        QCOMPARE(g.hillHeld, 2.0);

        const Hex one = *g.hillCells.begin();
        g.board.setOwner(one, -1); // all but one: nobody holds
        g.tickHill(1.0);
        QCOMPARE(g.hillHolder, -1);
        QCOMPARE(g.hillHeld, 0.0);
        g.board.setOwner(one, 1); // two owners: still nobody
        g.tickHill(1.0);
        QCOMPARE(g.hillHolder, -1);
        g.board.setOwner(one, 0);
        g.tickHill(1.0);
        QCOMPARE(g.hillHolder, 0);
        // The earlier 2.0 seconds are lost: the count starts from zero and has only this tick in
        // it.
        QCOMPARE(g.hillHeld, 1.0);

        // The cells still belong to player 0, so the rule must look at the owner's state as well
        // as at the board.
        g.players[0].eliminated = true; // an eliminated owner holds nothing
        g.tickHill(1.0);
        QCOMPARE(g.hillHolder, -1);
    }

    void hillTimeDoesNotRunDuringGrace()
    {
        auto g = fixture::emptyMatch(MatchOptions{.mode = GameMode::kingOfHill, .cols = 40, .rows = 30,
                                                  .hillHoldSeconds = 3, .hillGraceSeconds = 15},
                                     2);
        fixture::place(g, g.players[0], at(2, 2));
        fixture::place(g, g.players[1], at(35, 25));
        for (const Hex h : g.hillCells)
            g.board.setOwner(h, 0);
        // Up to 14.9 s the holder is known but no time is counted. Counting starts at 15 s and
        // needs 3 s, so the win falls at about 18 s.
        g.elapsed = 10;
        while (g.elapsed < 14.9)
            g.step(0.02);
        QCOMPARE(g.hillHolder, 0);
        QCOMPARE(g.hillHeld, 0.0);
        QVERIFY(!g.over);
        // The bound of 30 s ends the loop with a failed check instead of a hang if nobody ever
        // wins.
        while (!g.over && g.elapsed < 30)
            g.step(0.02);
        QVERIFY(g.over);
        QCOMPARE(g.winner, std::optional<QString>(QStringLiteral("You")));
        QVERIFY(g.elapsed >= 17.99 && g.elapsed < 18.1);
    }

    void hillWinStandsWhenTheHumanFallsInTheSameTick()
    {
        // Bot2 owns the whole board, hill included, and completes its hold in the very tick the
        // human's respawn finds no room. The hill decided the match: Bot2 stays the winner.
        auto g = fixture::emptyMatch(MatchOptions{.mode = GameMode::kingOfHill, .cols = 40, .rows = 30,
                                                  .hillHoldSeconds = 3, .hillGraceSeconds = 0},
                                     3);
        for (std::int64_t i = 0; i < g.board.cellCount(); ++i)
            g.board.setOwnerIndex(i, 2);
        fixture::place(g, g.players[2], at(20, 15));
        g.players[0].alive = false;
        // The timer of 0.01 s runs out within the step of 0.02 s, and with every cell owned the
        // respawn has nowhere to go.
        g.players[0].respawnTimer = 0.01;
        g.players[1].alive = false;
        g.players[1].respawnTimer = 1.0; // waiting, not out: the first bot still in play
        g.elapsed = 20;
        // Holder and held time are set as a pair, since a change of holder would restart the
        // count. The step takes 2.99 to 3.01, past the 3 s needed.
        g.hillHolder = 2;
        g.hillHeld = 2.99;

        g.step(0.02);
        QVERIFY(g.players[0].eliminated);
        QCOMPARE(g.players[0].deathCause, std::optional<QString>(QStringLiteral("no room to spawn")));
        QVERIFY(g.over);
        QCOMPARE(g.winner, std::optional<QString>(QStringLiteral("Bot2")));
    }

    // --- Nomad -------------------------------------------------------------------------------

    void nomadTailFollowsItsOwner()
    {
        auto g = fixture::emptyMatch(
            MatchOptions{.mode = GameMode::nomad, .cols = 20, .rows = 10, .nomadTailLength = 4}, 2);
        Player &you = g.players[0];
        fixture::place(g, you, at(1, 5));
        fixture::place(g, g.players[1], at(15, 1));
        // Nine cells are entered, one call each. With a tail of four, only the last four stay,
        // oldest first and with the player's own cell at the end.
        for (int col = 2; col <= 10; ++col)
            fixture::walk(g, you, {{col, 5}});
        QCOMPARE(you.trail, (std::vector<Hex>{at(7, 5), at(8, 5), at(9, 5), at(10, 5)}));
        QVERIFY(you.outside);
        fixture::walk(g, you, {{10, 5}});
        QCOMPARE(you.trail.size(), std::size_t{4}); // the newest cell is not repeated
        // A tail in Nomad never turns into land, so the owner has no territory however far it
        // walks.
        QCOMPARE(g.board.countTerritory(0), 0);

        Player &bot = g.players[1];
        fixture::walk(g, bot, {{8, 4}, {8, 5}}); // into the tail
        QVERIFY(!you.alive);
        QCOMPARE(you.deathCause, std::optional<QString>(QStringLiteral("You's tail crossed by Bot1")));
    }

    void nomadEndsAtTheKillTarget()
    {
        auto g = fixture::emptyMatch(
            MatchOptions{.mode = GameMode::nomad, .cols = 20, .rows = 10, .nomadKillTarget = 3}, 3);
        // Kills are written directly: the target is read from the counter, so no real kill has to
        // be staged.
        g.players[2].kills = 2;
        g.step(0.016);
        QVERIFY(!g.over);
        QCOMPARE(g.players[2].minesEarned, 1); // credits come from kills in Nomad
        g.players[2].kills = 3;
        g.step(0.016);
        QVERIFY(g.over);
        QCOMPARE(g.winner, std::optional<QString>(QStringLiteral("Bot2")));
    }

    // --- end of match ------------------------------------------------------------------------

    void checkWin_data()
    {
        QTest::addColumn<double>("elapsed");
        QTest::addColumn<QList<int>>("eliminated");
        QTest::addColumn<bool>("over");
        QTest::addColumn<QString>("winner"); // empty: no winner
        QTest::newRow("all in play") << 5.0 << QList<int>{} << false << QString();
        QTest::newRow("human out after 1 s") << 1.5 << QList<int>{0, 1} << true << QStringLiteral("Bot2");
        // Before the first second has passed the human's loss does not end the match. Two bots
        // remain, so the rule of the last one in play does not end it either.
        QTest::newRow("human out within 1 s") << 0.8 << QList<int>{0} << false << QString();
        QTest::newRow("human out, no bot left") << 3.0 << QList<int>{0, 1, 2} << true << QString();
        QTest::newRow("human last") << 3.0 << QList<int>{1, 2} << true << QStringLiteral("You");
        QTest::newRow("two left") << 3.0 << QList<int>{1} << false << QString();
    }
    void checkWin()
    {
        QFETCH(double, elapsed);
        QFETCH(QList<int>, eliminated);
        QFETCH(bool, over);
        QFETCH(QString, winner);
        auto g = fixture::emptyMatch(GameMode::conquest, 12, 10, 3);
        g.elapsed = elapsed;
        // The number serves as index and as player id, because seats are numbered in order from 0.
        for (const int i : eliminated)
            g.eliminate(g.players[static_cast<std::size_t>(i)], nullptr, QStringLiteral("x"));
        g.checkWin();
        QCOMPARE(g.over, over);
        // An absent winner becomes an empty string here, which is how the rows above write it.
        QCOMPARE(g.winner.value_or(QString()), winner);
    }

    void lastTwoEliminatedTogetherLeaveNoWinner()
    {
        auto g = fixture::emptyMatch(GameMode::floorIsLava, 12, 10, 2);
        fixture::place(g, g.players[0], at(0, 4));
        fixture::place(g, g.players[1], at(11, 4));
        g.players[1].heading = g.players[1].targetHeading = 0; // pressed against the right edge
        // The step reaches 6.01 s, so the ring appears under both players in the same tick.
        g.elapsed = 5.99;
        g.step(0.02);
        QVERIFY(g.players[0].eliminated && g.players[1].eliminated);
        QVERIFY(g.over);
        QVERIFY(!g.winner);
        // Over is final: nothing moves any more.
        const double t = g.elapsed;
        g.step(0.02);
        g.updateBots();
        QCOMPARE(g.elapsed, t);
    }
};

// Runs without a GUI application, so no display is needed. The moc file has to be included after
// the class because Q_OBJECT is used in a source file.
QTEST_GUILESS_MAIN(TestModes)
#include "test_modes.moc"
