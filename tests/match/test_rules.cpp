// The match rules where players meet: two markers in one tick, captures that close on or over
// someone, mines under captures, lava under trails and captures, Nomad credits across a death,
// respawns on a crowded board, and a long seeded run whose books must balance after every tick.
#include "match/test_match_fixture.h"

#include <QtTest>

#include <algorithm>
#include <map>
#include <numbers>

using namespace tessalor;
using fixture::at;

namespace {

// Lava on chosen cells, as tickLava leaves it (land under it erased).
void pourLava(HexaGame &g, std::initializer_list<Hex> cells)
{
    for (const Hex c : cells) {
        g.lavaCells.insert(c);
        g.lavaMask[static_cast<std::size_t>(g.cellIndex(c))] = 1;
        g.board.setOwner(c, -1);
    }
    g.lavaDirty = true;
}

// Walks once round the ring of `radius` around `centre`, starting and ending on ring[0] (which
// the caller made the walker's land).
void walkRing(HexaGame &g, Player &p, Hex centre, std::int64_t radius)
{
    const std::vector<Hex> loop = fixture::ring(centre, radius);
    for (std::size_t i = 1; i <= loop.size(); ++i) {
        const Hex c = loop[i % loop.size()];
        g.paintTrailCell(p, c);
        p.cell = c;
        p.position = hexToPixel(c);
    }
}

// A death names a killer unless the lava or a failed respawn caused it.
bool namesAKiller(const std::optional<QString> &cause)
{
    return cause && !cause->endsWith(QStringLiteral(" consumed by lava")) && *cause != QStringLiteral("no room to spawn");
}

} // namespace

class TestRules : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    // --- Meetings ------------------------------------------------------------------------------

    // Two markers, each outside with its trail behind it, head for each other's last cell in the
    // same tick. Players move in list order, so the one earlier in the list cuts first and the
    // other never moves, whichever side it comes from.
    void headOnMeetingGoesToTheEarlierPlayer_data()
    {
        QTest::addColumn<bool>("firstFromTheLeft");
        QTest::newRow("first player comes from the left") << true;
        QTest::newRow("first player comes from the right") << false;
    }
    void headOnMeetingGoesToTheEarlierPlayer()
    {
        QFETCH(bool, firstFromTheLeft);
        auto g = fixture::emptyMatch(GameMode::conquest, 14, 8, 2);
        Player &first = g.players[0];
        Player &second = g.players[1];
        Player &left = firstFromTheLeft ? first : second;
        Player &right = firstFromTheLeft ? second : first;
        fixture::place(g, left, at(6, 4));
        fixture::place(g, right, at(7, 4));
        left.trail = {at(4, 4), at(5, 4), at(6, 4)};
        right.trail = {at(9, 4), at(8, 4), at(7, 4)};
        left.outside = right.outside = true;
        // Each 2 px short of the border between the two cells, facing it.
        left.position += QPointF(std::sqrt(3.0) * kHexSize / 2 - 2, 0);
        right.position -= QPointF(std::sqrt(3.0) * kHexSize / 2 - 2, 0);
        left.heading = left.targetHeading = 0;
        right.heading = right.targetHeading = std::numbers::pi;
        first.moving = true;

        g.step(0.016); // 3.2 px each, were both to move

        QVERIFY(first.alive);
        QCOMPARE(first.cell, firstFromTheLeft ? at(7, 4) : at(6, 4));
        QCOMPARE(first.kills, 1);
        QVERIFY(!second.alive);
        QCOMPARE(second.deathCause, std::optional<QString>(QStringLiteral("Bot1's tail crossed by You")));
        QCOMPARE(second.cell, firstFromTheLeft ? at(7, 4) : at(6, 4)); // it never moved
        QCOMPARE(second.kills, 0);
    }

    // Whoever stands on a cell a closing loop takes dies, on the loop's own cells as inside it.
    void closingLoopKillsWhoStandsOnIt_data()
    {
        QTest::addColumn<Hex>("standing");
        QTest::addColumn<bool>("dies");
        QTest::newRow("on a cell the loop runs through") << fixture::ring(at(6, 5), 2)[4] << true;
        QTest::newRow("inside the loop") << at(6, 5) + Hex{1, 0} << true;
        QTest::newRow("next to the loop, outside") << at(10, 5) << false;
    }
    void closingLoopKillsWhoStandsOnIt()
    {
        QFETCH(Hex, standing);
        QFETCH(bool, dies);
        auto g = fixture::emptyMatch(GameMode::conquest, 14, 10, 2);
        Player &you = g.players[0];
        Player &bot = g.players[1];
        const Hex centre = at(6, 5);
        g.board.setOwner(fixture::ring(centre, 2)[0], 0);
        fixture::place(g, you, fixture::ring(centre, 2)[0]);
        fixture::own(g, 1, {{12, 0}, {13, 0}}); // land far away: only where it stands matters
        fixture::place(g, bot, standing);

        walkRing(g, you, centre, 2);

        QCOMPARE(you.capturedHexes, 18);
        QCOMPARE(bot.alive, !dies);
        QCOMPARE(you.kills, dies ? 1 : 0);
        if (dies)
            QCOMPARE(bot.deathCause, std::optional<QString>(QStringLiteral("encircled by You")));
    }

    // The loop closes on a cell of its own land that an enemy's trail runs over: the trail is cut
    // first (the enemy dies there), then the capture takes the loop. The enemy also stands inside
    // the loop, but one death is one kill.
    void captureClosingOnAnEnemyTrailCell()
    {
        auto g = fixture::emptyMatch(GameMode::conquest, 14, 10, 2);
        Player &you = g.players[0];
        Player &bot = g.players[1];
        const Hex centre = at(6, 5);
        const std::vector<Hex> loop = fixture::ring(centre, 2);
        g.board.setOwner(loop[0], 0);
        fixture::place(g, you, loop[0]);
        fixture::own(g, 1, {{12, 0}, {13, 0}, {12, 1}});
        fixture::place(g, bot, centre);
        bot.outside = true;
        bot.trail = {loop[0] + Hex{0, 1}, loop[0], centre}; // through the cell the loop closes on

        walkRing(g, you, centre, 2);

        QVERIFY(!bot.alive);
        QCOMPARE(bot.deathCause, std::optional<QString>(QStringLiteral("Bot1's tail crossed by You")));
        QCOMPARE(you.kills, 1);
        QCOMPARE(you.killScore, 3);
        QCOMPARE(you.boostTime, 0.0);
        QCOMPARE(g.board.countTerritory(0), 19);
        QCOMPARE(g.board.countTerritory(1), 0);
    }

    // A capture that takes a flag owner's flag eliminates it once and credits one kill, however
    // the owner also fell to the same capture.
    void flagCaptureCreditsOneKill_data()
    {
        QTest::addColumn<bool>("onItsFlag");  // stands on its flag cell, inside the loop
        QTest::addColumn<bool>("otherLand");  // owns land outside the loop as well
        QTest::addColumn<bool>("waiting");    // dead already, waiting to respawn
        QTest::addColumn<int>("killScore");
        QTest::newRow("owner on its flag, all its land enclosed") << true << false << false << 0;
        QTest::newRow("owner on its flag, land elsewhere too") << true << true << false << 2;
        QTest::newRow("owner elsewhere, all its land enclosed") << false << false << false << 0;
        QTest::newRow("owner elsewhere, land elsewhere too") << false << true << false << 2;
        QTest::newRow("owner waiting to respawn") << false << false << true << 0;
    }
    void flagCaptureCreditsOneKill()
    {
        QFETCH(bool, onItsFlag);
        QFETCH(bool, otherLand);
        QFETCH(bool, waiting);
        QFETCH(int, killScore);
        auto g = fixture::emptyMatch(GameMode::captureFlag, 14, 10, 2);
        Player &you = g.players[0];
        Player &bot = g.players[1];
        const Hex centre = at(6, 5);
        g.board.setOwner(fixture::ring(centre, 2)[0], 0);
        fixture::place(g, you, fixture::ring(centre, 2)[0]);
        fixture::place(g, bot, onItsFlag ? centre : at(12, 8));
        bot.flagCell = centre;
        if (!waiting)
            g.board.setOwner(centre, 1);
        if (otherLand)
            fixture::own(g, 1, {{12, 1}, {13, 1}});
        if (waiting) {
            bot.alive = false;
            bot.respawnTimer = 1;
        }

        walkRing(g, you, centre, 2);

        QVERIFY(bot.eliminated);
        QCOMPARE(bot.deathCause, std::optional<QString>(QStringLiteral("Bot1's flag land captured by You")));
        QCOMPARE(you.kills, 1);
        QCOMPARE(you.killScore, killScore);
        QCOMPARE(you.boostTime, 0.0); // no double-kill boost out of one victim
        QCOMPARE(g.board.countTerritory(1), 0);
    }

    // --- Mines ---------------------------------------------------------------------------------

    // Where zones overlap, the first mine in the list that is not the walker's own goes off, and
    // only that one.
    void overlappingMineZones_data()
    {
        QTest::addColumn<int>("firstOwner");
        QTest::addColumn<int>("secondOwner");
        QTest::addColumn<int>("firing");  // index of the mine that goes off
        QTest::newRow("two enemies' mines: the first laid") << 1 << 2 << 0;
        QTest::newRow("one owner's two mines: the first laid") << 2 << 2 << 0;
        QTest::newRow("own mine first: the enemy's") << 0 << 1 << 1;
    }
    void overlappingMineZones()
    {
        QFETCH(int, firstOwner);
        QFETCH(int, secondOwner);
        QFETCH(int, firing);
        auto g = fixture::emptyMatch(GameMode::conquest, 14, 10, 3);
        Player &you = g.players[0];
        fixture::place(g, you, at(3, 5));
        fixture::place(g, g.players[1], at(12, 1));
        fixture::place(g, g.players[2], at(12, 8));
        // Both zones hold (5,5), neither holds (4,5).
        g.mines.emplace_back(at(6, 4), firstOwner);
        g.mines.emplace_back(at(6, 6), secondOwner);
        for (Landmine &m : g.mines)
            g.players[static_cast<std::size_t>(m.ownerId)].minesPlaced += 1;
        QVERIFY(g.mines[0].triggers(at(5, 5)) && g.mines[1].triggers(at(5, 5)));
        const Landmine fired = g.mines[static_cast<std::size_t>(firing)];
        const Landmine kept = g.mines[static_cast<std::size_t>(1 - firing)];
        Player &owner = g.players[static_cast<std::size_t>(fired.ownerId)];

        fixture::walk(g, you, {{4, 5}});
        QVERIFY(you.alive);
        fixture::walk(g, you, {{5, 5}});

        QVERIFY(!you.alive);
        QCOMPARE(you.deathCause, std::optional<QString>(QStringLiteral("You hit a landmine by ") + owner.name));
        QCOMPARE(owner.kills, 1);
        QCOMPARE(g.explosions.size(), std::size_t{1});
        QCOMPARE(g.explosions[0].cell, fired.cell);
        // The walker's death takes its own mine with it; any other mine stays where it was.
        const bool keptIsOwn = kept.ownerId == you.id;
        QCOMPARE(g.mines.size(), keptIsOwn ? std::size_t{0} : std::size_t{1});
        if (!keptIsOwn)
            QCOMPARE(g.mines[0].cell, kept.cell);
    }

    // A mine on land that another player then captures: it goes when its owner dies of the
    // capture; an owner that lives on keeps it, a trap on the capturer's new land.
    void mineOnLandThatIsCaptured_data()
    {
        QTest::addColumn<bool>("ownerKeepsLand");
        QTest::newRow("owner loses all its land") << false;
        QTest::newRow("owner keeps land elsewhere") << true;
    }
    void mineOnLandThatIsCaptured()
    {
        QFETCH(bool, ownerKeepsLand);
        auto g = fixture::emptyMatch(GameMode::conquest, 14, 10, 2);
        Player &you = g.players[0];
        Player &miner = g.players[1];
        const Hex centre = at(6, 5);
        g.board.setOwner(fixture::ring(centre, 3)[0], 0);
        fixture::place(g, you, fixture::ring(centre, 3)[0]);
        g.board.setOwner(centre, 1);
        fixture::place(g, miner, centre);
        miner.minesEarned = 1;
        QVERIFY(g.placeMine(miner.id));
        if (ownerKeepsLand)
            fixture::own(g, 1, {{13, 0}});
        fixture::place(g, miner, at(13, 9)); // away from the loop

        walkRing(g, you, centre, 3); // outside the mine's zone all the way
        QCOMPARE(g.board.owner(centre), 0);
        QCOMPARE(miner.alive, ownerKeepsLand);
        QCOMPARE(g.mines.size(), ownerKeepsLand ? std::size_t{1} : std::size_t{0});

        // Into the captured land, up to the mine.
        fixture::walk(g, you, {axialToOffset(fixture::ring(centre, 2)[0])});
        QVERIFY(you.alive);
        fixture::walk(g, you, {axialToOffset(fixture::ring(centre, 1)[0])});
        QCOMPARE(you.alive, !ownerKeepsLand);
        QCOMPARE(miner.kills, ownerKeepsLand ? 1 : 0);
    }

    // --- Lava ------------------------------------------------------------------------------------

    // Lava is never taken as land: not enclosed lava, not lava under the capturer's own trail.
    void captureLeavesLavaUnowned()
    {
        auto g = fixture::emptyMatch(GameMode::floorIsLava, 14, 10, 2);
        Player &you = g.players[0];
        const Hex centre = at(6, 5);
        const std::vector<Hex> loop = fixture::ring(centre, 2);
        g.board.setOwner(loop[0], 0);
        fixture::place(g, you, loop[0]);
        fixture::place(g, g.players[1], at(12, 8));
        pourLava(g, {centre, centre + Hex{1, 0}, loop[6]});

        walkRing(g, you, centre, 2); // over the lava on the loop: nothing runs the lava here

        QCOMPARE(you.capturedHexes, 15); // 12 + 7 cells, less the three of lava
        QCOMPARE(g.board.countTerritory(0), 16);
        for (const Hex c : {centre, centre + Hex{1, 0}, loop[6]})
            QCOMPARE(g.board.owner(c), -1);
        QCOMPARE(g.board.owner(loop[7]), 0);
    }

    // Lava does not burn the trails it reaches: a trail over lava stays whole, and whoever enters
    // it there cuts it (and is credited) before the lava consumes them at the end of the tick.
    void enteringATrailUnderLavaCutsItThenBurns()
    {
        auto g = fixture::emptyMatch(MatchOptions{.mode = GameMode::floorIsLava, .cols = 14, .rows = 8, .lavaRate = 0.1}, 2);
        g.elapsed = 7; // past the lava's start: tickLava runs in every step
        Player &you = g.players[0];
        Player &bot = g.players[1];
        fixture::place(g, you, at(6, 4));
        fixture::place(g, bot, at(11, 1));
        bot.outside = true;
        bot.trail = {at(7, 5), at(7, 4), at(7, 3)};
        pourLava(g, {at(7, 4)});
        g.step(0.016);
        QVERIFY(bot.alive); // the lava under it leaves the trail be
        QCOMPARE(bot.trail.size(), std::size_t{3});

        you.position += QPointF(std::sqrt(3.0) * kHexSize / 2 - 2, 0);
        g.steer(you.id, 0.0);
        g.step(0.016);

        QVERIFY(!bot.alive);
        QVERIFY(!bot.eliminated);
        QCOMPARE(bot.deathCause, std::optional<QString>(QStringLiteral("Bot1's tail crossed by You")));
        QCOMPARE(you.kills, 1);
        QVERIFY(you.eliminated);
        QCOMPARE(you.deathCause, std::optional<QString>(QStringLiteral("You consumed by lava")));
    }

    // --- Nomad -------------------------------------------------------------------------------------

    // Dying costs the mine credits earned so far; only kills made after it earn new ones.
    void nomadCreditsAcrossADeath()
    {
        auto g = fixture::emptyMatch(GameMode::nomad, 20, 14, 3);
        Player &you = g.players[0];
        fixture::place(g, you, at(10, 7));
        fixture::place(g, g.players[1], at(2, 2));
        fixture::place(g, g.players[2], at(17, 11));
        you.kills = 5;
        g.step(0.016);
        QCOMPARE(you.minesEarned, 2);
        QVERIFY(g.placeMine(you.id));

        g.kill(you, g.players[1], QStringLiteral("x"));
        QVERIFY(g.mines.empty());
        g.step(0.016);
        QCOMPARE(you.minesEarned, 0); // not given back while dead
        g.step(1.0);
        g.step(1.0);
        QVERIFY(you.alive);
        QCOMPARE(you.minesEarned, 0); // nor by the respawn
        QCOMPARE(you.kills, 5);       // the kill count itself stays

        you.kills += 1;
        g.step(0.016);
        QCOMPARE(you.minesEarned, 0);
        you.kills += 1;
        g.step(0.016);
        QCOMPARE(you.minesEarned, 1); // two kills since the death
        QCOMPARE(you.minesAvailable(), 1);
    }

    // --- Respawn -------------------------------------------------------------------------------

    // A respawn finds the last free cells of a crowded board, wherever they are; "no room to
    // spawn" only when no cell is left that a respawn accepts.
    void respawnFindsTheLastFreeCell_data()
    {
        QTest::addColumn<GameMode>("mode");
        QTest::addColumn<int>("col");     // the one free cell; -1 for none
        QTest::addColumn<int>("row");
        QTest::addColumn<bool>("lavaBeside");
        QTest::newRow("middle of the board") << GameMode::conquest << 31 << 22 << false;
        QTest::newRow("a corner") << GameMode::conquest << 59 << 44 << false;
        QTest::newRow("first cell") << GameMode::conquest << 0 << 0 << false;
        QTest::newRow("next to lava") << GameMode::floorIsLava << 17 << 30 << true;
        QTest::newRow("no free cell") << GameMode::conquest << -1 << -1 << false;
    }
    void respawnFindsTheLastFreeCell()
    {
        QFETCH(GameMode, mode);
        QFETCH(int, col);
        QFETCH(int, row);
        QFETCH(bool, lavaBeside);
        auto g = fixture::emptyMatch(mode, 60, 45, 3);
        Player &you = g.players[0];
        for (std::int64_t i = 0; i < g.board.cellCount(); ++i)
            g.board.setOwnerIndex(i, 2);
        if (col >= 0)
            g.board.setOwner(at(col, row), -1);
        if (lavaBeside)
            pourLava(g, {at(col + 1, row)});
        g.kill(you, g.players[1], QStringLiteral("x"));

        g.respawn(you);

        QCOMPARE(you.alive, col >= 0);
        QCOMPARE(you.eliminated, col < 0);
        if (col >= 0) {
            QCOMPARE(you.cell, at(col, row));
            QCOMPARE(g.board.owner(you.cell), 0);
        } else {
            QCOMPARE(you.deathCause, std::optional<QString>(QStringLiteral("no room to spawn")));
        }
    }

    // --- A long run ----------------------------------------------------------------------------

    // Seeded bot matches on a tiny, a default and a huge board in every mode, checked after every
    // tick: land counts equal the board, no cell comes to lie in two living trails once the
    // opening grace is over (overlaps laid down during the grace may outlive it until a trail
    // moves on), the eliminated never return, and the kills credited equal the deaths that named
    // a killer.
    void booksBalanceAfterEveryTick_data()
    {
        QTest::addColumn<GameMode>("mode");
        QTest::addColumn<int>("cols");
        QTest::addColumn<int>("rows");
        const std::pair<const char *, std::pair<int, int>> boards[] = {
            {"tiny", {16, 12}}, {"default", {60, 45}}, {"huge", {100, 75}}};
        for (const auto &[board, size] : boards)
            for (const GameMode m : kGameModes)
                QTest::newRow(qPrintable(QStringLiteral("%1, %2").arg(QLatin1String(board), QString::fromStdString(std::string(name(m))))))
                    << m << size.first << size.second;
    }
    void booksBalanceAfterEveryTick()
    {
        QFETCH(GameMode, mode);
        QFETCH(int, cols);
        QFETCH(int, rows);
        HexaGame g(MatchOptions{.mode = mode, .cols = cols, .rows = rows, .policy = MatchPolicy::server,
                                .hillHoldSeconds = 20, .hillGraceSeconds = 5},
                   std::uint64_t{1234});
        g.addPlayer(QStringLiteral("Seat"), PlayerKind::bot);
        g.addBots(7);
        g.spawnBoosters(static_cast<std::int64_t>(g.players.size()));
        for (Player &p : g.players)
            p.difficulty = static_cast<BotDifficulty>(p.id % 3);
        g.running = true;

        const std::size_t n = g.players.size();
        std::vector<bool> wasAlive(n), wasEliminated(n);
        std::int64_t named = 0;
        const auto cellCount = static_cast<std::size_t>(g.board.cellCount());
        std::vector<int> inTrail(cellCount);
        // Cells in two trails: those of the last tick, and this tick's. Trails may overlap while
        // the grace lasts; after it an overlap can only go away, never appear.
        std::vector<char> shared(cellCount), sharedBefore(cellCount);
        for (int tick = 1; tick <= 2500 && !g.over; ++tick) {
            for (std::size_t i = 0; i < n; ++i) {
                wasAlive[i] = g.players[i].alive;
                wasEliminated[i] = g.players[i].eliminated;
            }
            g.step(0.016);
            if (tick % 2 == 0)
                g.updateBots();

            std::map<std::int64_t, std::int64_t> counted;
            for (const std::int64_t o : g.board.cells)
                ++counted[o];
            std::int64_t total = 0;
            for (const auto &[id, count] : g.board.territory) {
                QCOMPARE(counted[id], count);
                total += count;
            }
            QCOMPARE(total, g.board.cellCount());

            std::int64_t kills = 0;
            std::fill(inTrail.begin(), inTrail.end(), -1);
            std::swap(shared, sharedBefore);
            std::fill(shared.begin(), shared.end(), 0);
            for (std::size_t i = 0; i < n; ++i) {
                const Player &p = g.players[i];
                kills += p.kills;
                if (wasEliminated[i])
                    QVERIFY2(p.eliminated && !p.alive, qPrintable(p.name));
                const bool died = (wasAlive[i] && !p.alive) || (!wasAlive[i] && !wasEliminated[i] && p.eliminated);
                if (died && namesAKiller(p.deathCause))
                    ++named;
                if (!p.alive)
                    continue;
                for (const Hex c : p.trail) {
                    const auto k = static_cast<std::size_t>(g.cellIndex(c));
                    if (inTrail[k] != -1 && inTrail[k] != static_cast<int>(i)) {
                        shared[k] = 1;
                        QVERIFY2(g.elapsed < kOpeningGrace || sharedBefore[k],
                                 qPrintable(QStringLiteral("tick %1: %2 in two trails").arg(tick).arg(QString::fromStdString(toText(c)))));
                    }
                    inTrail[k] = static_cast<int>(i);
                }
            }
            QCOMPARE(kills, named);
        }
        if (mode != GameMode::nomad)
            QVERIFY(std::any_of(g.players.begin(), g.players.end(), [](const Player &p) { return p.capturedHexes > 0; }));
    }
};

QTEST_GUILESS_MAIN(TestRules)
#include "test_rules.moc"
