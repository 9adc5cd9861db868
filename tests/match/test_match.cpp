// Board bookkeeping, set-up and the core tick rules of the local match.
#include "match/test_match_fixture.h"

#include <QtTest>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <set>

using namespace tessalor;
using fixture::at;

// Runs the match core without a window and checks board counts, set-up, movement, capture, deaths,
// mines and respawns. The class has no fields: a slot builds its own GameBoard or HexaGame,
// arranges players by hand or from a fixed seed, calls rule methods such as step, movePlayer,
// paintTrailCell or kill, and compares the resulting state. Where a slot has a twin ending in
// _data, Qt Test runs the twin first and then repeats the slot once per row, with QFETCH reading
// the columns. Tests that call a rule directly bypass the tick, so they also set by hand what a
// tick would have set, such as the elapsed time or the player's cell.
class TestMatch : public QObject {
    Q_OBJECT

private slots:
    // Test mode points QStandardPaths at separate test directories, so anything stored through
    // those paths during the run stays away from the user's real settings and data. It has to be
    // on before the first match is built.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    // --- board -------------------------------------------------------------------------------

    void ownerOffBoardIsNotUnowned()
    {
        GameBoard b(5, 4);
        // Two different negative answers: -1 is a cell on the board that nobody owns, -2 is a
        // place off the board. Code that tests for free land must compare with -1, not with "less
        // than zero".
        QCOMPARE(b.owner(at(0, 0)), -1);
        QCOMPARE(b.owner(at(5, 0)), -2);
        QCOMPARE(b.owner(at(0, -1)), -2);
        b.setOwner(at(7, 7), 3); // off the board: ignored
        QCOMPARE(b.countTerritory(3), 0);
        // Cells are stored row by row, so the index is col + row * cols. On this 5 by 4 board
        // (4,3) gives 4 + 3 * 5 = 19, the last cell.
        QCOMPARE(b.cellIndex(at(4, 3)), 4 + 3 * 5);
        QCOMPARE(b.cellIndex(at(-1, 0)), -1);
    }

    void boardStartsUnowned()
    {
        const GameBoard b(6, 4);
        QCOMPARE(b.cells.size(), std::size_t(24));
        QVERIFY(std::all_of(b.cells.begin(), b.cells.end(), [](std::int64_t owner) { return owner == -1; }));
        // Free land is counted like a player's, under the key -1, so the counts in the map add up
        // to the number of cells from the start.
        QCOMPARE(b.territory, (std::map<std::int64_t, std::int64_t>{{-1, 24}}));
    }

    void territoryFollowsOwnership()
    {
        GameBoard b(40, 30);
        QCOMPARE(b.territory, (std::map<std::int64_t, std::int64_t>{{-1, 1200}}));
        b.setOwner(at(3, 3), 0);
        b.setOwner(at(3, 3), 0); // same owner: no change
        b.setOwner(at(4, 3), 0);
        b.setOwner(at(4, 3), 2);
        b.setOwner(at(4, 3), -1);
        // Cell (4,3) passes through owners 0 and 2 and ends free, which leaves 1200 - 1 = 1199
        // free cells. Player 2 keeps an entry with count 0, so a key in the map doesn't mean that
        // its player owns land.
        QCOMPARE(b.territory, (std::map<std::int64_t, std::int64_t>{{-1, 1199}, {0, 1}, {2, 0}}));
        // Asking for a player who never owned a cell gives 0.
        QCOMPARE(b.countTerritory(7), 0);
    }

    void changeLogRecordsEveryOwnerChange()
    {
        GameBoard b(4, 3);
        b.setOwner(at(1, 1), 0);
        b.setOwner(at(1, 1), 0); // not a change
        b.setOwnerAt(2, 2, 1);
        // The version counts real changes of owner: three calls, one of them repeating the same
        // owner, give 2.
        QCOMPARE(b.ownershipVersion, 2);
        QVERIFY(!b.allChanged);
        // The log holds cell indices in the order of the changes: 1 + 1 * 4 = 5 and 2 + 2 * 4 =
        // 10. Taking it also empties it, so a second reader would miss these cells.
        QCOMPARE(b.takeChangedCells(), (std::vector<std::int64_t>{5, 10}));
        QVERIFY(b.changedCells.empty());

        // Undrained for longer than the board has cells: the log gives way to "redraw all".
        for (int round = 0; round < 2; ++round)
            for (std::int64_t i = 0; i < b.cellCount(); ++i)
                b.setOwnerIndex(i, round);
        // Cell 5 already belongs to 0, so the first round makes 11 changes and the second 12. That
        // is 23 entries for a board of 12 cells, more than the log may hold.
        QVERIFY(b.allChanged);
        QVERIFY(static_cast<std::int64_t>(b.changedCells.size()) <= b.cellCount());
        // Draining also resets the "redraw all" flag; after it, single changes are logged again,
        // as the next change to cell 0 shows.
        b.takeChangedCells();
        QVERIFY(!b.allChanged);
        b.setOwnerIndex(0, 5);
        QCOMPARE(b.takeChangedCells(), (std::vector<std::int64_t>{0}));
    }

    void connectedTerritoryStaysOnOwnLand()
    {
        auto g = fixture::emptyMatch(GameMode::conquest);
        fixture::own(g, 0, {{1, 1}, {2, 1}, {3, 1}, {8, 8}});
        // The search spreads from the start cell over neighbouring cells of the same owner. (8,8)
        // belongs to player 0 too but doesn't touch the strip, so it stays out.
        auto region = g.board.connectedTerritory(at(2, 1), 0);
        // The test doesn't rely on the order in which the search finds cells, so it sorts them by
        // q, then r, before comparing.
        const auto byCoords = [](Hex a, Hex b) { return a.q != b.q ? a.q < b.q : a.r < b.r; };
        std::sort(region.begin(), region.end(), byCoords);
        QCOMPARE(region, (std::vector<Hex>{at(1, 1), at(2, 1), at(3, 1)}));
        // A start cell that the player doesn't own gives an empty region, not an error.
        QVERIFY(g.board.connectedTerritory(at(5, 5), 0).empty());
    }

    void soloGeometryAtEighteenPixels()
    {
        // With a hex size of 18, x is 18 * sqrt(3) * (q + r / 2) and y is 27 * r, so (-1, 2) gives
        // x = 0 and y = 54.
        QCOMPARE(hexToPixel(Hex{-1, 2}), QPointF(0, 54));
        // The centre of (1, 0) lies at about x = 31.18, so a point slightly beside it must round
        // back to that cell.
        QCOMPARE(pixelToHex(QPointF(31.0, 2.0)), (Hex{1, 0}));
        const QRectF b = pixelBounds(40, 30);
        // The width is 40 columns plus the half column by which odd rows are shifted. The height
        // is 29 row steps of 27 px plus one full hex of 36 px: 783 + 36 = 819.
        QVERIFY(std::abs(b.width() - 18 * kSqrt3 * 40.5) < 1e-9);
        QCOMPARE(b.height(), 819.0);
        QCOMPARE(GameBoard(40, 30).pixelBounds(), b);
        const Rect2 atSize = GameBoard(40, 30).pixelBounds(kHexSize);
        QCOMPARE(QRectF(atSize.left, atSize.top, atSize.width(), atSize.height()), b);
        const auto corners = hexCorners(QPointF(10, 20), 18);
        // Corner 0 sits at -30 degrees and the corners go round in steps of 60. Since y grows
        // downwards, corner 2 at 90 degrees is the bottom tip, at (10, 20 + 18).
        QVERIFY(std::abs(corners[0].x() - (10 + 18 * std::cos(-std::numbers::pi / 6))) < 1e-9);
        QVERIFY(std::abs(corners[0].y() - (20 - 9)) < 1e-9);
        QVERIFY(std::abs(corners[2].x() - 10) < 1e-9);
        QVERIFY(std::abs(corners[2].y() - 38) < 1e-9);
        // The storage-layout steps agree with the axial neighbour order on both row parities.
        GameBoard board(6, 5);
        // Rows 1 and 2 cover both parities: odd rows are shifted by half a cell, so the column
        // step to an upper or lower neighbour depends on the row. Column 2 keeps all six
        // neighbours on the board.
        for (std::int64_t row = 1; row <= 2; ++row)
            for (int k = 0; k < 6; ++k) {
                const auto [col, r] = axialToOffset(neighbour(at(2, row), k));
                QCOMPARE(board.neighbourIndex(2 + row * 6, k), col + r * 6);
            }
        QCOMPARE(board.neighbourIndex(0, 3), -1); // west of the first cell: off the board
    }

    // --- set-up ------------------------------------------------------------------------------

    void setUpGivesSpawnLand_data()
    {
        QTest::addColumn<GameMode>("mode");
        QTest::addColumn<int>("landPerPlayer");
        // Seven cells make a hex and its six neighbours. In nomad mode players start without land.
        QTest::newRow("conquest") << GameMode::conquest << 7;
        QTest::newRow("nomad") << GameMode::nomad << 0;
    }
    void setUpGivesSpawnLand()
    {
        QFETCH(GameMode, mode);
        QFETCH(int, landPerPlayer);
        // Five bots and the human make six players; the last argument is the random seed, which
        // fixes the spawn cells.
        HexaGame g(MatchOptions{.mode = mode, .cols = 40, .rows = 30, .botDifficulty = BotDifficulty::seasoned}, QStringLiteral("Ann"), 5, 11);
        QCOMPARE(g.players.size(), std::size_t{6});
        for (std::size_t i = 0; i < g.players.size(); ++i) {
            const Player &p = g.players[i];
            // Ids equal positions in the players vector, and the human is always first here. Other
            // tests index players by id and depend on this.
            QCOMPARE(p.id, static_cast<std::int64_t>(i));
            QCOMPARE(p.isHuman, i == 0);
            // Bots are moving from the start, while the human stands still until a direction is
            // set.
            QCOMPARE(p.moving, i != 0);
            QCOMPARE(p.color, kPlayerColors[i]);
            // The chosen difficulty goes to the bots alone; the human's field stays at novice.
            QCOMPARE(p.difficulty, i == 0 ? BotDifficulty::novice : BotDifficulty::seasoned);
            QCOMPARE(g.board.countTerritory(p.id), landPerPlayer);
            // The flag cell is filled in from the spawn cell in these modes too, although neither
            // of them is the flag mode.
            QCOMPARE(p.flagCell, p.cell);
            QCOMPARE(p.position, hexToPixel(p.cell));
            // Spawns keep two cells away from the edge.
            const auto [col, row] = axialToOffset(p.cell);
            QVERIFY(col >= 2 && col < 38 && row >= 2 && row < 28);
        }
        QCOMPARE(g.human()->name, QStringLiteral("Ann"));
        // Building a match doesn't start it: whoever creates it sets running, as the tests that
        // play one do.
        QVERIFY(!g.running);
        // Boosters: on free land, never two within 2 cells.
        QVERIFY(!g.boosters.empty());
        for (std::size_t i = 0; i < g.boosters.size(); ++i) {
            QCOMPARE(g.board.owner(g.boosters[i].cell), -1);
            // The sum of the three axial differences is twice the distance in steps, so a sum of
            // at least 6 means three steps or more.
            for (std::size_t j = i + 1; j < g.boosters.size(); ++j)
                QVERIFY((hexDistanceSum(g.boosters[i].cell, g.boosters[j].cell) >= 6));
        }
    }

    void manyBotsRunOutOfNames()
    {
        HexaGame g(MatchOptions{.mode = GameMode::nomad, .cols = 100, .rows = 75, .botDifficulty = BotDifficulty::novice}, QStringLiteral("You"), 36, 3);
        // 36 bots need one name more than there are: bots 1 to 35 get different names from the
        // list, and the last falls back to "Bot" with its number.
        QCOMPARE(g.players.back().name, QStringLiteral("Bot 36"));
        std::set<QString> names;
        for (std::size_t i = 1; i <= 35; ++i)
            names.insert(g.players[i].name);
        QCOMPARE(names.size(), std::size_t{35});
        QVERIFY(!names.contains(QStringLiteral("Bot 35")));
        // Colours repeat as well: player 18 has the same one as player 0, so a colour can't
        // identify a player in a big match.
        QCOMPARE(g.players[18].color, g.players[0].color);
    }

    void sameSeedSameMatch()
    {
        const auto run = [](std::uint64_t seed) {
            HexaGame g(MatchOptions{.mode = GameMode::conquest, .cols = 40, .rows = 30, .botDifficulty = BotDifficulty::elite}, QStringLiteral("You"), 5, seed);
            g.running = true;
            // 300 ticks of 16 ms are 4.8 s of play, with the bots deciding on every second tick.
            // The call pattern is part of what must repeat, since it decides when the bots act.
            for (int i = 0; i < 300; ++i) {
                g.step(0.016);
                if (i % 2 == 0)
                    g.updateBots();
            }
            std::vector<double> state;
            // Positions and land counts go into one flat list, three numbers per player, so a
            // difference in any of them shows up in the comparison.
            for (const Player &p : g.players)
                state.insert(state.end(), {p.position.x(), p.position.y(), static_cast<double>(g.board.countTerritory(p.id))});
            return state;
        };
        QCOMPARE(run(5), run(5));
        // A second seed must give another match; otherwise the equality above would also hold if
        // the seed were ignored.
        QVERIFY(run(5) != run(6));
    }

    void crowdedBoardFallsBackToAnyCell()
    {
        HexaGame g(MatchOptions{.mode = GameMode::conquest, .cols = 6, .rows = 6, .botDifficulty = BotDifficulty::novice}, QStringLiteral("You"), 0, 1);
        for (std::int64_t i = 0; i < g.board.cellCount(); ++i)
            g.board.setOwnerIndex(i, 0);
        // With every cell taken, the search still has to end and return a cell on the board, not
        // loop or give a cell outside it. The caller can't take the result to be free land.
        const Hex c = g.findOpenSpawn();
        QVERIFY(g.board.inBounds(c));
        // No room anywhere: the respawn that lands there fails.
        g.players[0].alive = false;
        g.board.setOwnerIndex(0, 0);
        for (std::int64_t i = 0; i < g.board.cellCount(); ++i)
            g.board.setOwnerIndex(i, 9);
        // The whole board now belongs to 9, an id no player here has. A respawn that finds no free
        // land eliminates the player and records why, so it isn't left waiting.
        g.respawn(g.players[0]);
        QVERIFY(g.players[0].eliminated);
        QCOMPARE(g.players[0].deathCause, std::optional<QString>(QStringLiteral("no room to spawn")));
    }

    // A minute of seeded bot play in every mode keeps the books straight: land counts match the
    // board, the eliminated stay out, trails and mines belong to living players.
    void bookkeepingHoldsThroughPlay_data()
    {
        QTest::addColumn<GameMode>("mode");
        for (const GameMode m : kGameModes)
            QTest::newRow(std::string(name(m)).c_str()) << m;
    }
    void bookkeepingHoldsThroughPlay()
    {
        QFETCH(GameMode, mode);
        HexaGame g(MatchOptions{.mode = mode, .cols = 40, .rows = 30, .botDifficulty = BotDifficulty::elite}, QStringLiteral("You"), 7, 99);
        g.running = true;
        // Mixed difficulties put all three kinds of bot behaviour into the same match.
        g.players[3].difficulty = BotDifficulty::novice;
        g.players[5].difficulty = BotDifficulty::seasoned;
        std::vector<bool> wasEliminated(g.players.size(), false);
        std::int64_t captured = 0;
        // 3750 ticks of 0.016 s make the minute; a match that ends early stops the loop.
        for (int tick = 1; tick <= 3750 && !g.over; ++tick) {
            g.step(0.016);
            if (tick % 2 == 0)
                g.updateBots();
            // The books are checked every 60 ticks, about once a second, because recounting the
            // whole board on every tick would be slow.
            if (tick % 60 != 0)
                continue;
            std::map<std::int64_t, std::int64_t> counted;
            for (const std::int64_t o : g.board.cells)
                ++counted[o];
            // The running counts are compared with a fresh count of the cells. An id left in the
            // map without land still matches, because counted[id] creates a 0 for it.
            for (const auto &[id, n] : g.board.territory)
                QCOMPARE(counted[id], n);
            for (const Player &p : g.players) {
                const auto i = static_cast<std::size_t>(p.id);
                // A player must stay at the position its id names, since land, mines and the
                // checks here find players by id.
                QCOMPARE(&g.players[i], &p);
                // Elimination is final: a player seen eliminated at an earlier check may not come
                // back to life.
                if (wasEliminated[i])
                    QVERIFY(p.eliminated && !p.alive);
                wasEliminated[i] = p.eliminated;
                if (!p.alive) {
                    QVERIFY(p.trail.empty());
                    QCOMPARE(g.board.countTerritory(p.id), 0);
                }
                // In nomad mode the trail is a tail of limited length, so it may not outgrow the
                // limit from the options.
                if (mode == GameMode::nomad)
                    QVERIFY(static_cast<std::int64_t>(p.trail.size()) <= g.options().nomadTailLength);
                QVERIFY(g.board.inBounds(p.cell));
                QVERIFY(p.minesAvailable() >= 0);
                // This adds up a running total again at each check, so the sum is no count of
                // cells. It serves to show that something was captured at all.
                captured += p.capturedHexes;
            }
            for (const Landmine &m : g.mines)
                QVERIFY(g.players[static_cast<std::size_t>(m.ownerId)].alive);
        }
        if (mode != GameMode::nomad)
            QVERIFY(captured > 0); // the bots did play
    }

    // --- movement ----------------------------------------------------------------------------

    void stoppedHumanStandsWhileBoostRunsDown()
    {
        auto g = fixture::emptyMatch(GameMode::conquest, 20, 16, 2);
        Player &you = g.players[0];
        fixture::place(g, you, at(8, 8));
        fixture::place(g, g.players[1], at(3, 3));
        you.boostTime = 1.0;
        const QPointF before = you.position;
        g.step(0.02);
        QCOMPARE(you.position, before);
        // Boost time runs down with the clock even while the player stands still: 1.0 - 0.02 =
        // 0.98.
        QCOMPARE(you.boostTime, 0.98);
        const QPointF botBefore = g.players[1].position;
        g.step(0.02);
        QVERIFY(g.players[1].position != botBefore); // bots never stop

        g.setHumanDir(HexDir::e);
        QVERIFY(you.moving);
        g.step(0.02);
        // The base speed is 200 px per second, so a boosted step of 0.02 s covers 200 * 2 * 0.02 =
        // 8 px.
        QCOMPARE(you.position.x(), before.x() + 200 * 2 * 0.02); // boosted: twice the speed
        QCOMPARE(you.position.y(), before.y());
    }

    void edgesStopMovement()
    {
        auto g = fixture::emptyMatch(GameMode::conquest, 12, 10, 2);
        Player &you = g.players[0];
        fixture::place(g, you, at(0, 0));
        fixture::place(g, g.players[1], at(8, 8));
        g.setHumanAngle(-2.5); // up and to the left, into the corner
        // Thirty steps of 4 px add up to 120 px, far more than the few pixels to the corner, so
        // most steps push against both edges.
        for (int i = 0; i < 30; ++i)
            g.step(0.02);
        const QRectF b = g.bounds();
        // The centre stops 9 px from the left edge and 12.6 px from the top, and the heading stays
        // as steered, so the player moves on once it points inwards.
        QCOMPARE(you.position, QPointF(b.left() + 9, b.top() + 12.6));
        QCOMPARE(you.heading, -2.5);
    }

    void hexLineFillsJumps()
    {
        QCOMPARE(HexaGame::hexLine(Hex{0, 0}, Hex{0, 0}), (std::vector<Hex>{Hex{0, 0}}));
        QCOMPARE(HexaGame::hexLine(Hex{0, 0}, Hex{1, 0}), (std::vector<Hex>{Hex{0, 0}, Hex{1, 0}}));
        QCOMPARE(HexaGame::hexLine(Hex{0, 0}, Hex{3, 0}),
                 (std::vector<Hex>{Hex{0, 0}, Hex{1, 0}, Hex{2, 0}, Hex{3, 0}}));
        // Every cell touches the next, also where the third axial difference is the largest.
        for (const Hex to : {Hex{2, 2}, Hex{-3, -2}, Hex{4, -1}, Hex{-5, 5}}) {
            const std::vector<Hex> line = HexaGame::hexLine(Hex{0, 0}, to);
            // The line contains both ends, hence distance + 1 cells. For (2, 2) the third
            // difference is -4, so the distance is 4 and the line has 5 cells.
            QCOMPARE(static_cast<std::int64_t>(line.size()), hexDistance(Hex{0, 0}, to) + 1);
            QCOMPARE(line.back(), to);
            for (std::size_t i = 1; i < line.size(); ++i)
                QCOMPARE(hexDistance(line[i - 1], line[i]), std::int64_t{1});
        }
        auto g = fixture::emptyMatch(GameMode::conquest, 12, 10, 1);
        // A point far off the board is mapped to the closest cell on it; a point already on the
        // board keeps its own cell.
        QCOMPARE(g.nearestInBounds(QPointF(-500, -500)), at(0, 0));
        QCOMPARE(g.nearestInBounds(hexToPixel(at(4, 4))), at(4, 4));
    }

    // A long move (a slow frame) paints the skipped cells in order. A player killed by a mine on
    // one of them paints nothing more: no trail of its own, no cut of someone else's.
    void deathOnASkippedCellEndsTheMove_data()
    {
        QTest::addColumn<bool>("mineOnTheWay");
        QTest::newRow("clear way: trail over three cells") << false;
        QTest::newRow("mine on the first skipped cell") << true;
    }
    void deathOnASkippedCellEndsTheMove()
    {
        QFETCH(bool, mineOnTheWay);
        auto g = fixture::emptyMatch(GameMode::conquest, 12, 10, 3);
        Player &you = g.players[0];
        Player &miner = g.players[1];
        Player &other = g.players[2];
        fixture::own(g, 0, {{2, 5}});
        fixture::place(g, you, at(2, 5));
        fixture::place(g, miner, at(9, 1));
        fixture::place(g, other, at(9, 8));
        other.outside = true;
        // This trail lies on the second and third cells of the coming move, so whether it is cut
        // shows how far the painting got.
        other.trail = {at(4, 5), at(5, 5)};
        if (mineOnTheWay) {
            g.mines.emplace_back(at(3, 4), miner.id);
            // Its zone holds the first skipped cell only.
            QVERIFY(g.mines[0].triggers(at(3, 5)));
            QVERIFY(!g.mines[0].triggers(at(4, 5)) && !g.mines[0].triggers(at(5, 5)));
        }

        g.setHumanAngle(0); // east along row 5
        // Columns are about 31.2 px apart, so 200 px/s * 0.5 s = 100 px is a little over three
        // columns. The one call has to handle (3,5), (4,5) and (5,5).
        g.movePlayer(you, 0.5); // 100 px: from (2,5) straight into (5,5)
        // The cell is the end of the move in both cases: death on the way stops the painting, not
        // the change of position.
        QCOMPARE(you.cell, at(5, 5));

        if (mineOnTheWay) {
            QVERIFY(!you.alive);
            QCOMPARE(you.deathCause, std::optional<QString>(QStringLiteral("You hit a landmine by Bot1")));
            QVERIFY(you.trail.empty());
            QVERIFY(!you.outside);
            QVERIFY(other.alive); // (4,5) was never entered
            QCOMPARE(other.trail.size(), std::size_t{2});
        } else {
            QVERIFY(you.alive);
            QCOMPARE(you.trail, (std::vector<Hex>{at(3, 5), at(4, 5), at(5, 5)}));
            // Crossing a trail kills its owner, not the one who crosses it.
            QVERIFY(!other.alive);
            QCOMPARE(other.deathCause, std::optional<QString>(QStringLiteral("Bot2's tail crossed by You")));
        }
    }

    void boostersAreCollected_data()
    {
        QTest::addColumn<bool>("inventory"); // the match's
        QTest::addColumn<int>("own");        // the player's own choice: -1 none, 0 instant, 1 inventory
        QTest::addColumn<double>("boostBefore");
        QTest::addColumn<double>("boostAfter");
        QTest::addColumn<int>("stored");
        // A booster is worth 15 s, added to what is left: 2 + 15 = 17. With an inventory it is
        // stored only while another boost runs; an idle player starts it at once.
        QTest::newRow("plain") << false << -1 << 0.0 << 15.0 << 0;
        QTest::newRow("plain, stacking") << false << -1 << 2.0 << 17.0 << 0;
        QTest::newRow("inventory, idle") << true << -1 << 0.0 << 15.0 << 0;
        QTest::newRow("inventory, boosting") << true << -1 << 2.0 << 2.0 << 1;
        QTest::newRow("own inventory in a plain match") << false << 1 << 2.0 << 2.0 << 1;
        QTest::newRow("own instant in an inventory match") << true << 0 << 2.0 << 17.0 << 0;
    }
    void boostersAreCollected()
    {
        QFETCH(bool, inventory);
        QFETCH(int, own);
        QFETCH(double, boostBefore);
        QFETCH(double, boostAfter);
        QFETCH(int, stored);
        auto g = fixture::emptyMatch(
            MatchOptions{.mode = GameMode::conquest, .cols = 12, .rows = 10, .boostInventory = inventory}, 1);
        Player &you = g.players[0];
        // At -1 the player's own setting stays unset and the match's option applies; otherwise the
        // player's choice overrides it in either direction.
        if (own >= 0)
            you.boostInventory = own == 1;
        fixture::place(g, you, at(5, 5));
        you.boostTime = boostBefore;
        g.boosters = {Booster{at(6, 5)}, Booster{at(9, 5)}};
        g.collectBoosters(you); // 31 px to the first: within 27 px? no
        QCOMPARE(g.boosters.size(), std::size_t{2});
        // Pickup goes by pixel distance, not by cell: five pixels closer gives about 26.2 px,
        // within 27. The second booster is over 100 px away and stays.
        you.position += QPointF(5, 0);
        g.collectBoosters(you);
        QCOMPARE(g.boosters.size(), std::size_t{1});
        QCOMPARE(you.boostTime, boostAfter);
        QCOMPARE(you.storedBoosts, stored);
        // Using a boost works only when the inventory applies to this player and holds something;
        // in the other cases the call returns false.
        QCOMPARE(g.useBoost(you.id), (own >= 0 ? own == 1 : inventory) && stored > 0);
    }

    // --- trails and capture ------------------------------------------------------------------

    void loopCapturesInteriorAndEncirclesEnemy()
    {
        auto g = fixture::emptyMatch(GameMode::conquest, 12, 10, 3);
        Player &you = g.players[0];
        Player &inside = g.players[1];
        Player &far = g.players[2];
        const Hex centre = at(6, 5);
        const auto loop = fixture::ring(centre, 2);
        g.board.setOwner(loop[0], 0);
        fixture::place(g, you, loop[0]);
        g.board.setOwner(centre, 1);
        fixture::place(g, inside, centre);
        fixture::own(g, 2, {{0, 0}, {1, 0}});
        fixture::place(g, far, at(0, 0));
        g.board.setOwner(centre + Hex{1, 0}, 2); // a far player's lone cell inside the loop

        for (std::size_t i = 1; i < loop.size(); ++i) {
            // Painting a cell doesn't stand for moving there, so the test sets the player's cell
            // itself after each step.
            g.paintTrailCell(you, loop[i]);
            you.cell = loop[i];
        }
        QVERIFY(you.outside);
        // The ring of radius 2 has 12 cells. Its first is own land and doesn't join the trail,
        // which leaves 11.
        QCOMPARE(you.trail.size(), loop.size() - 1);
        // Stepping back onto own land closes the loop: the trail becomes land and whatever it
        // encloses is taken, whoever owned it.
        g.paintTrailCell(you, loop[0]);

        QVERIFY(!you.outside);
        QVERIFY(you.trail.empty());
        // 12 ring cells, 6 around the centre and the centre itself make 19. The starting cell was
        // owned before, so 18 count as captured.
        QCOMPARE(g.board.countTerritory(0), 19);
        QCOMPARE(you.capturedHexes, 18); // 11 trail cells + 7 enclosed
        QVERIFY(!inside.alive);
        QCOMPARE(inside.deathCause, std::optional<QString>(QStringLiteral("encircled by You")));
        QCOMPARE(inside.respawnTimer, 2.0);
        QVERIFY(far.alive); // lost a cell but still owns land and stands outside
        QCOMPARE(g.board.countTerritory(2), 2);
        QCOMPARE(you.kills, 1);
        QCOMPARE(you.killScore, 0); // the victim's cell was taken before it died
    }

    void lastCellTakenKillsItsOwner()
    {
        auto g = fixture::emptyMatch(GameMode::conquest, 12, 10, 2);
        Player &you = g.players[0];
        Player &bot = g.players[1];
        const auto loop = fixture::ring(at(6, 5), 1);
        g.board.setOwner(loop[0], 0);
        fixture::place(g, you, loop[0]);
        g.board.setOwner(at(6, 5), 1); // its only land, enclosed
        fixture::place(g, bot, at(1, 8));
        bot.outside = true;
        // The bot is far from the loop, out on its own trail, so the loss of its last land must be
        // what kills it, not where it stands.
        bot.trail = {at(1, 8)};
        for (std::size_t i = 1; i < loop.size(); ++i)
            fixture::walk(g, you, {axialToOffset(loop[i])});
        fixture::walk(g, you, {axialToOffset(loop[0])});
        QVERIFY(!bot.alive);
        QCOMPARE(bot.deathCause, std::optional<QString>(QStringLiteral("encircled by You")));
        QVERIFY(bot.trail.empty());
    }

    void trailHomeWithoutEnclosureStillBecomesLand()
    {
        auto g = fixture::emptyMatch(GameMode::conquest, 12, 10, 1);
        Player &you = g.players[0];
        fixture::own(g, 0, {{2, 4}, {3, 4}});
        fixture::place(g, you, at(2, 4));
        fixture::walk(g, you, {{2, 5}, {2, 5}, {3, 5}});
        QCOMPARE(you.trail.size(), std::size_t{3}); // stepping twice into a cell lists it twice
        fixture::walk(g, you, {{3, 4}});
        // The trail has three entries but two different cells, and captures are counted by cell: 2
        // new ones plus the 2 owned make 4.
        QCOMPARE(you.capturedHexes, 2);
        QCOMPARE(g.board.countTerritory(0), 4);
    }

    void edgePocketNeedsOwnBorderCells_data()
    {
        QTest::addColumn<bool>("ownEdgeColumn");
        QTest::addColumn<int>("captured");
        QTest::newRow("edge cells own: pocket enclosed") << true << 24;
        QTest::newRow("edge cells free: pocket stays outside") << false << 12;
    }
    void edgePocketNeedsOwnBorderCells()
    {
        QFETCH(bool, ownEdgeColumn);
        QFETCH(int, captured);
        auto g = fixture::emptyMatch(GameMode::conquest, 12, 10, 1);
        Player &you = g.players[0];
        // The walk leaves column 0 at row 2 and returns at row 7, and the board's edge closes the
        // fourth side. The edge itself is no wall: with cells (0,3) to (0,6) free, the pocket is
        // open to the outside.
        if (ownEdgeColumn)
            for (int row = 0; row < 10; ++row)
                fixture::own(g, 0, {{0, row}});
        else
            fixture::own(g, 0, {{0, 2}, {0, 7}});
        fixture::place(g, you, at(0, 2));
        fixture::walk(g, you, {{1, 2}, {2, 2}, {3, 2}, {4, 2}, {4, 3}, {4, 4}, {4, 5}, {4, 6}, {4, 7},
                               {3, 7}, {2, 7}, {1, 7}, {0, 7}});
        // The trail has 12 cells, and the pocket covers columns 1 to 3 in rows 3 to 6, another 12.
        // Enclosed, that makes 24; open, the trail alone counts.
        QCOMPARE(you.capturedHexes, captured);
        QCOMPARE(g.board.owner(at(2, 4)), ownEdgeColumn ? 0 : -1);
        QCOMPARE(g.board.owner(at(0, 4)), ownEdgeColumn ? 0 : -1);
    }

    void severedLandIsLostOnlyUnderfoot_data()
    {
        QTest::addColumn<bool>("standsOnOwnLand");
        QTest::addColumn<int>("landAfter");
        QTest::newRow("on its land: keeps its part") << true << 2;
        QTest::newRow("outside: stays split") << false << 4;
    }
    void severedLandIsLostOnlyUnderfoot()
    {
        QFETCH(bool, standsOnOwnLand);
        QFETCH(int, landAfter);
        auto g = fixture::emptyMatch(GameMode::conquest, 12, 10, 2);
        Player &you = g.players[0];
        Player &bot = g.players[1];
        for (int row = 0; row < 10; ++row) {
            fixture::own(g, 0, {{0, row}});
            fixture::own(g, 1, {{2, row}});
        }
        fixture::place(g, you, at(0, 2));
        fixture::place(g, bot, standsOnOwnLand ? at(2, 9) : at(6, 9));
        // The loop cuts the bot's column in two: rows 2 to 7 are taken, leaving rows 0 and 1 above
        // and 8 and 9 below, four cells in two parts.
        fixture::walk(g, you, {{1, 2}, {2, 2}, {3, 2}, {4, 2}, {4, 3}, {4, 4}, {4, 5}, {4, 6}, {4, 7},
                               {3, 7}, {2, 7}, {1, 7}, {0, 7}});
        QVERIFY(bot.alive);
        // Standing on (2,9), the bot keeps the part under its feet, two cells. Standing on no
        // part, it has none to prefer, and all four remain.
        QCOMPARE(g.board.countTerritory(1), landAfter);
        QCOMPARE(g.board.owner(at(2, 9)), 1);
        // The part that is dropped becomes free land; it doesn't go to the player who cut it off.
        QCOMPARE(g.board.owner(at(2, 0)), standsOnOwnLand ? -1 : 1);
    }

    // --- deaths ------------------------------------------------------------------------------

    void openingGraceSparesTrailsAndMines_data()
    {
        QTest::addColumn<double>("elapsed");
        QTest::addColumn<bool>("cut");
        QTest::newRow("0.3 s") << 0.3 << false;
        QTest::newRow("0.6 s") << 0.6 << true;
    }
    void openingGraceSparesTrailsAndMines()
    {
        QFETCH(double, elapsed);
        QFETCH(bool, cut);
        auto g = fixture::emptyMatch(GameMode::conquest, 12, 10, 3);
        // The clock is set by hand, because the grace period depends on the match's elapsed time
        // and walking alone is no way to choose it.
        g.elapsed = elapsed;
        Player &you = g.players[0];
        Player &bot = g.players[1];
        Player &miner = g.players[2];
        fixture::place(g, you, at(5, 5));
        fixture::place(g, bot, at(8, 8));
        bot.trail = {at(6, 5), at(7, 5)};
        bot.outside = true;
        fixture::place(g, miner, at(1, 1));
        g.mines.emplace_back(at(5, 7), miner.id);

        fixture::walk(g, you, {{6, 5}});
        QCOMPARE(bot.alive, !cut);
        if (cut)
            QCOMPARE(bot.deathCause, std::optional<QString>(QStringLiteral("Bot1's tail crossed by You")));
        fixture::walk(g, you, {{5, 6}}); // inside the mine's zone
        QCOMPARE(you.alive, !cut);
        // A mine is used up only when it kills. During the grace period the player walks into its
        // zone and the mine stays for later.
        QCOMPARE(g.mines.empty(), cut);
    }

    void quickDoubleKillBoosts_data()
    {
        QTest::addColumn<double>("gap");
        QTest::addColumn<double>("boostBefore");
        QTest::addColumn<double>("boostAfter");
        QTest::newRow("2.5 s apart") << 2.5 << 0.0 << 7.5;
        QTest::newRow("3.5 s apart") << 3.5 << 0.0 << 0.0;
        QTest::newRow("longer boost kept") << 1.0 << 10.0 << 10.0;
    }
    void quickDoubleKillBoosts()
    {
        QFETCH(double, gap);
        QFETCH(double, boostBefore);
        QFETCH(double, boostAfter);
        auto g = fixture::emptyMatch(GameMode::conquest, 12, 10, 3);
        Player &you = g.players[0];
        you.boostTime = boostBefore;
        g.elapsed = 10;
        g.kill(g.players[1], you, QStringLiteral("x"));
        // Kills are timed by the match clock, so moving it between two direct calls sets the gap.
        g.elapsed = 10 + gap;
        g.kill(g.players[2], you, QStringLiteral("x"));
        QCOMPARE(you.kills, 2);
        // Two kills within 3 s raise the boost to 7.5 s but don't add to it: a player with 10 s
        // left keeps 10, not 17.5.
        QCOMPARE(you.boostTime, boostAfter);
        QCOMPARE(you.recentKills.empty(), gap <= 3); // a double kill starts the count afresh
    }

    void eliminationModeKillsForGood()
    {
        auto g = fixture::emptyMatch(GameMode::elimination, 12, 10, 3);
        Player &you = g.players[0];
        fixture::own(g, 1, {{8, 8}, {9, 8}});
        g.kill(g.players[1], you, QStringLiteral("Bot1's tail crossed by You"));
        QVERIFY(g.players[1].eliminated);
        QCOMPARE(you.kills, 1);
        // The score for a kill is the land the victim still held when it died, here two cells.
        QCOMPARE(you.killScore, 2);
        // 200 ticks of 16 ms are 3.2 s, longer than the 2 s respawn delay, so a respawn would have
        // shown up by now.
        for (int i = 0; i < 200; ++i)
            g.step(0.016);
        QVERIFY(!g.players[1].alive);
    }

    void minesLaidOnlyWhereAllowed_data()
    {
        QTest::addColumn<GameMode>("mode");
        QTest::addColumn<bool>("ownCell");
        QTest::addColumn<int>("credits");
        QTest::addColumn<bool>("mineThere");
        QTest::addColumn<bool>("placed");
        QTest::newRow("own land") << GameMode::conquest << true << 1 << false << true;
        QTest::newRow("no credit") << GameMode::conquest << true << 0 << false << false;
        QTest::newRow("off own land") << GameMode::conquest << false << 1 << false << false;
        // Two credits and own land make sure that the mine already in the cell is the one reason
        // for the refusal.
        QTest::newRow("cell already mined") << GameMode::conquest << true << 2 << true << false;
        QTest::newRow("nomad anywhere") << GameMode::nomad << false << 1 << false << true;
    }
    void minesLaidOnlyWhereAllowed()
    {
        QFETCH(GameMode, mode);
        QFETCH(bool, ownCell);
        QFETCH(int, credits);
        QFETCH(bool, mineThere);
        QFETCH(bool, placed);
        auto g = fixture::emptyMatch(mode, 12, 10, 2);
        Player &you = g.players[0];
        fixture::place(g, you, at(5, 5));
        if (ownCell)
            fixture::own(g, 0, {{5, 5}});
        you.minesEarned = credits;
        if (mineThere)
            g.mines.emplace_back(at(5, 5), 1);
        const auto before = g.mines.size();
        QCOMPARE(g.placeMine(you.id), placed);
        QCOMPARE(g.mines.size(), before + (placed ? 1 : 0));
        // Laying a mine doesn't lower the credits earned; it raises the count placed, and a
        // refused call must leave both that count and the mine list alone.
        QCOMPARE(you.minesPlaced, placed ? 1 : 0);
    }

    void mineCreditReturnsOnKillAndIsLostOnDeath()
    {
        auto g = fixture::emptyMatch(GameMode::conquest, 12, 10, 3);
        Player &you = g.players[0];
        Player &miner = g.players[1];
        fixture::own(g, 1, {{8, 5}});
        fixture::place(g, miner, at(8, 5));
        miner.minesEarned = 2;
        QVERIFY(g.placeMine(miner.id));
        // Available mines are those earned minus those placed: 2 - 1 = 1.
        QCOMPARE(miner.minesAvailable(), 1);
        fixture::place(g, you, at(5, 5));
        fixture::walk(g, you, {{6, 5}, {7, 5}}); // (7,5) borders the mine

        QVERIFY(!you.alive);
        QCOMPARE(you.deathCause, std::optional<QString>(QStringLiteral("You hit a landmine by Bot1")));
        QVERIFY(g.mines.empty());
        QCOMPARE(g.explosions.size(), std::size_t{1});
        QCOMPARE(g.explosions[0].cell, at(8, 5));
        // When the mine kills, it leaves the board and its credit is free again, so the miner is
        // back at 2 and also gets the kill.
        QCOMPARE(miner.minesAvailable(), 2);
        QCOMPARE(miner.kills, 1);

        // The owner of mines loses them all, with every credit and stored boost, when it dies.
        miner.storedBoosts = 2;
        QVERIFY(g.placeMine(miner.id));
        g.kill(miner, g.players[2], QStringLiteral("x"));
        QVERIFY(g.mines.empty());
        QCOMPARE(miner.minesEarned, 0);
        QCOMPARE(miner.minesPlaced, 0);
        QCOMPARE(miner.storedBoosts, 0);
    }

    void mineCreditIsAFifthOfTheBoard()
    {
        auto g = fixture::emptyMatch(GameMode::conquest, 10, 10, 2);
        Player &you = g.players[0];
        fixture::place(g, you, at(5, 5));
        // A fifth of 100 cells is 20, and 39 cells hold one full fifth, so the result rounds down
        // to 1.
        for (int i = 0; i < 39; ++i)
            g.board.setOwnerIndex(i, 0);
        g.step(0.016);
        QCOMPARE(you.minesEarned, 1);
        // 19 cells are left, less than one fifth, which would give 0 if credits were worked out
        // anew from the present land.
        for (int i = 0; i < 20; ++i)
            g.board.setOwnerIndex(i, -1);
        g.step(0.016);
        QCOMPARE(you.minesEarned, 1); // shrinking land does not take credits back
    }

    void deadPlayerRespawnsAfterTwoSeconds_data()
    {
        QTest::addColumn<GameMode>("mode");
        QTest::addColumn<bool>("onFlag");
        QTest::newRow("capture the flag: on the flag cell") << GameMode::captureFlag << true;
        QTest::newRow("conquest: anywhere free") << GameMode::conquest << false;
    }
    void deadPlayerRespawnsAfterTwoSeconds()
    {
        QFETCH(GameMode, mode);
        QFETCH(bool, onFlag);
        HexaGame g(MatchOptions{.mode = mode, .cols = 40, .rows = 30, .botDifficulty = BotDifficulty::novice}, QStringLiteral("You"), 3, 21);
        g.running = true;
        Player &you = g.players[0];
        const Hex flag = you.flagCell;
        you.kills = 3;
        g.elapsed = 2;
        g.kill(you, g.players[1], QStringLiteral("x"));
        QCOMPARE(g.board.countTerritory(0), 0);
        // Two steps of 1 s use up the 2 s delay: after the first the player is still dead, after
        // the second it is back.
        g.step(1.0);
        QVERIFY(!you.alive);
        g.step(1.0);
        QVERIFY(you.alive);
        QVERIFY(!you.deathCause);
        // The respawned human stands still until it is steered again. Kills and the flag cell
        // outlive the death, while the death cause is cleared.
        QVERIFY(!you.moving);
        QCOMPARE(you.kills, 3);
        QCOMPARE(you.flagCell, flag);
        if (onFlag)
            QCOMPARE(you.cell, flag);
        QCOMPARE(g.board.owner(you.cell), 0);
        QVERIFY(g.board.countTerritory(0) >= 1);
    }

    void capturedFlagEliminates()
    {
        auto g = fixture::emptyMatch(GameMode::captureFlag, 12, 10, 2);
        Player &you = g.players[0];
        Player &bot = g.players[1];
        const auto loop = fixture::ring(at(6, 5), 1);
        g.board.setOwner(loop[0], 0);
        fixture::place(g, you, loop[0]);
        fixture::own(g, 1, {{1, 8}});
        fixture::place(g, bot, at(1, 8));
        // The bot's land at (1,8) lies outside the loop, so it can be lost only through the flag,
        // not by being enclosed.
        bot.flagCell = at(6, 5); // dead or alive, its flag is inside the loop
        bot.alive = false;
        bot.respawnTimer = 1;
        for (std::size_t i = 1; i < loop.size(); ++i)
            fixture::walk(g, you, {axialToOffset(loop[i])});
        fixture::walk(g, you, {axialToOffset(loop[0])});
        // A captured flag eliminates even a player who is waiting to respawn, and its remaining
        // land is cleared.
        QVERIFY(bot.eliminated);
        QCOMPARE(bot.deathCause, std::optional<QString>(QStringLiteral("Bot1's flag land captured by You")));
        QCOMPARE(g.board.countTerritory(1), 0);
    }
};

// Supplies a main function with a QCoreApplication, so the tests need no display. The moc output
// is included below because the Q_OBJECT class is defined in a .cpp file, not in a header.
QTEST_GUILESS_MAIN(TestMatch)
#include "test_match.moc"
