// Bot decisions of the local match.
#include "match/test_match_fixture.h"

#include <QtTest>

#include <cmath>
#include <cstring>
#include <numbers>

using namespace tessalor;
using fixture::at;

namespace {

Hex probeCell(const Player &bot, double angle, double distance = 45)
{
    return pixelToHex(bot.position + QPointF(std::cos(angle), std::sin(angle)) * distance);
}

bool onTrail(const Player &p, Hex c)
{
    return std::find(p.trail.begin(), p.trail.end(), c) != p.trail.end();
}

// Plays a seeded match of bots of every strength for `seconds` of match time, as the match screen
// drives it, and folds every decision (target heading, urgency) and the final state into one
// number: the same seed must give the same number as long as the bots decide the same.
std::uint64_t decisionPrint(GameMode mode, std::uint64_t seed, double seconds)
{
    HexaGame g = fixture::botMatch(mode, seed);
    std::uint64_t h = 1469598103934665603ull;
    const auto fold = [&h](std::uint64_t v) {
        for (int i = 0; i < 8; ++i) {
            h ^= (v >> (8 * i)) & 0xFF;
            h *= 1099511628211ull;
        }
    };
    const auto bits = [](double d) {
        std::uint64_t u = 0;
        std::memcpy(&u, &d, sizeof u);
        return u;
    };
    int tick = 0;
    while (!g.over && g.elapsed < seconds) {
        g.step(0.016);
        if (++tick % 2 == 0) {
            g.updateBots();
            for (const Player &p : g.players) {
                fold(bits(p.targetHeading));
                fold(p.urgentTurn ? 1 : 0);
            }
        }
    }
    for (const Player &p : g.players) {
        fold(bits(p.position.x()));
        fold(bits(p.position.y()));
        fold(static_cast<std::uint64_t>(p.kills));
        fold(static_cast<std::uint64_t>(g.board.countTerritory(p.id)));
    }
    fold(g.mines.size());
    return h;
}

} // namespace

Q_DECLARE_METATYPE(tessalor::BotDifficulty)

class TestBots : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void difficultyNames()
    {
        QCOMPARE(toText(BotDifficulty::elite), std::string("BotDifficulty.elite"));
        QCOMPARE(name(BotDifficulty::seasoned), std::string_view("seasoned"));
    }

    void botOnOwnLandHeadsOutButNeverOntoItsTrail()
    {
        // An elite bot values enemy land (12) above free land (8) and its own (0.5). Behind it lies
        // enemy land that is also its leftover trail; straight ahead its own land, then free land.
        auto g = fixture::emptyMatch(GameMode::conquest, 24, 16, 2);
        Player &bot = g.players[1];
        bot.difficulty = BotDifficulty::elite;
        const Hex home = at(12, 8);
        fixture::place(g, bot, home);
        fixture::place(g, g.players[0], at(1, 1));
        g.board.setOwner(home, 1);
        g.board.setOwner(neighbour(home, 0), 1);
        const QPointF centre = hexToPixel(home);
        for (std::int64_t radius = 1; radius <= 3; ++radius)
            for (const Hex c : fixture::ring(home, radius))
                if (hexToPixel(c).x() < centre.x() - 1) {
                    g.board.setOwner(c, 0);
                    bot.trail.push_back(c);
                }
        for (int i = 0; i < 100; ++i) {
            bot.heading = (g.randomUnit() - 0.5) * 2.0; // roughly east, so nothing lies ahead
            g.bots().decide(g, bot);
            QVERIFY(!bot.urgentTurn);
            const Hex target = probeCell(bot, bot.targetHeading);
            QVERIFY2(!onTrail(bot, target), qPrintable(QString::fromStdString(toText(target))));
            QCOMPARE(g.board.owner(target), -1);
        }
    }

    void botWithoutWayHomeTurnsUrgently_data()
    {
        QTest::addColumn<int>("col");
        QTest::addColumn<int>("row");
        QTest::addColumn<double>("expected"); // NaN: keeps its heading
        QTest::newRow("open board: straight on") << 12 << 8 << std::numeric_limits<double>::quiet_NaN();
        QTest::newRow("by the left wall") << 0 << 8 << 0.0;
        QTest::newRow("in the lower right corner") << 23 << 15 << std::atan2(-1.0, -1.0);
    }
    void botWithoutWayHomeTurnsUrgently()
    {
        QFETCH(int, col);
        QFETCH(int, row);
        QFETCH(double, expected);
        auto g = fixture::emptyMatch(GameMode::conquest, 24, 16, 2);
        Player &bot = g.players[1];
        fixture::place(g, g.players[0], at(2, 2));
        fixture::place(g, bot, at(col, row));
        bot.outside = true; // its land is gone
        bot.trail = {at(col, row)};
        bot.heading = 1.0;
        g.bots().decide(g, bot);
        QVERIFY(bot.urgentTurn);
        QCOMPARE(bot.targetHeading, std::isnan(expected) ? 1.0 : expected);
    }

    // A roaming bot overrides its scored choice near a wall (away from it) and before a hazard
    // ahead (home, else away from walls, else a quarter turn to either side).
    void roamingBotTurnsFromWallsAndHazards_data()
    {
        QTest::addColumn<int>("col");
        QTest::addColumn<bool>("mineAhead");
        QTest::addColumn<double>("expected"); // NaN: a quarter turn
        QTest::newRow("by the left wall") << 0 << false << 0.0;
        QTest::newRow("enemy mine ahead, open field") << 12 << true << std::numeric_limits<double>::quiet_NaN();
    }
    void roamingBotTurnsFromWallsAndHazards()
    {
        QFETCH(int, col);
        QFETCH(bool, mineAhead);
        QFETCH(double, expected);
        auto g = fixture::emptyMatch(GameMode::conquest, 24, 16, 2);
        Player &bot = g.players[1];
        fixture::place(g, g.players[0], at(22, 1));
        g.board.setOwner(at(col, 8), 1); // its only cell: no other land to head home to
        fixture::place(g, bot, at(col, 8));
        bot.heading = bot.targetHeading = 1.0;
        if (mineAhead) {
            const Hex ahead = probeCell(bot, bot.heading, 60);
            g.mines.emplace_back(ahead, 0);
        }
        g.bots().decide(g, bot);
        QVERIFY(bot.urgentTurn);
        if (std::isnan(expected)) {
            const double turn = std::remainder(bot.targetHeading - 1.0, 2 * std::numbers::pi);
            QVERIFY(std::abs(std::abs(turn) - std::numbers::pi / 2) < 1e-9);
        } else {
            QCOMPARE(bot.targetHeading, expected);
        }
    }

    void exposureBudgetShrinksWithEnemiesNear_data()
    {
        QTest::addColumn<BotDifficulty>("difficulty");
        QTest::addColumn<GameMode>("mode");
        QTest::addColumn<double>("enemyDist");
        QTest::addColumn<double>("budget");
        QTest::newRow("novice, enemy within 6 S") << BotDifficulty::novice << GameMode::conquest << 100.0 << 2.4;
        QTest::newRow("seasoned, within 6 S") << BotDifficulty::seasoned << GameMode::conquest << 100.0 << 3.4;
        QTest::newRow("elite, within 6 S") << BotDifficulty::elite << GameMode::conquest << 107.9 << 4.4;
        QTest::newRow("novice, 8 S") << BotDifficulty::novice << GameMode::conquest << 144.0 << 4.8;
        QTest::newRow("novice, 12 S") << BotDifficulty::novice << GameMode::conquest << 216.0 << 7.8;
        QTest::newRow("novice, 20 S") << BotDifficulty::novice << GameMode::conquest << 360.0 << 10.2;
        QTest::newRow("novice, far") << BotDifficulty::novice << GameMode::conquest << 432.0 << 12.0;
        QTest::newRow("novice, far, lava") << BotDifficulty::novice << GameMode::floorIsLava << 1e9 << 6.6;
    }
    void exposureBudgetShrinksWithEnemiesNear()
    {
        QFETCH(BotDifficulty, difficulty);
        QFETCH(GameMode, mode);
        QFETCH(double, enemyDist);
        QFETCH(double, budget);
        auto g = fixture::emptyMatch(mode, 12, 10, 2);
        g.players[1].difficulty = difficulty;
        QVERIFY(std::abs(g.bots().exposureBudget(g, g.players[1], enemyDist) - budget) < 1e-9);
    }

    void longTripHeadsHomeCalmly_data()
    {
        QTest::addColumn<int>("trailLength");
        QTest::addColumn<bool>("home");
        QTest::newRow("within budget") << 4 << false;
        QTest::newRow("over budget") << 12 << true;
    }
    void longTripHeadsHomeCalmly()
    {
        QFETCH(int, trailLength);
        QFETCH(bool, home);
        auto g = fixture::emptyMatch(GameMode::conquest, 40, 20, 2);
        Player &bot = g.players[1];
        fixture::place(g, g.players[0], at(38, 18)); // far away
        fixture::own(g, 1, {{10, 10}});
        fixture::place(g, bot, at(13, 10));
        bot.outside = true;
        for (int i = 0; i < trailLength; ++i)
            bot.trail.push_back(at(13 + i / 4, 3 + i % 4)); // away from the way home
        bot.heading = bot.targetHeading = std::numbers::pi / 2;
        const auto route = g.bots().homeRoute(g, bot);
        QVERIFY(route);
        QCOMPARE(route->steps, std::int64_t{3});
        int wentHome = 0;
        for (int i = 0; i < 50; ++i) {
            g.bots().decide(g, bot);
            QVERIFY(!bot.urgentTurn); // no threat: just the budget
            if (bot.targetHeading == route->angle)
                ++wentHome;
        }
        if (home)
            QCOMPARE(wentHome, 50);
        else
            QVERIFY(wentHome < 10); // about one decision in thirty-three turns back early
    }

    void homeRouteIsCachedPerCellAndTrail()
    {
        auto g = fixture::emptyMatch(GameMode::conquest, 24, 16, 2);
        Player &bot = g.players[1];
        fixture::own(g, 1, {{10, 5}});
        fixture::place(g, bot, at(7, 5));
        bot.outside = true;
        bot.trail = {at(6, 5)};
        const auto first = g.bots().homeRoute(g, bot);
        QVERIFY(first);
        QCOMPARE(first->angle, 0.0); // east: the first seed direction on a shortest way
        QCOMPARE(first->steps, std::int64_t{3});
        const auto marks = g.bots().searches();

        g.board.setOwner(at(10, 5), -1); // the land is gone, but the bot has not moved
        QCOMPARE(g.bots().homeRoute(g, bot), first);
        QCOMPARE(g.bots().searches(), marks);

        bot.trail.push_back(at(7, 5)); // a longer trail: searched anew
        QVERIFY(!g.bots().homeRoute(g, bot));
        QCOMPARE(g.bots().searches(), marks + 1);
    }

    void homeRouteNeverCrossesTheOwnTrail()
    {
        auto g = fixture::emptyMatch(GameMode::conquest, 24, 16, 2);
        Player &bot = g.players[1];
        fixture::own(g, 1, {{10, 5}});
        fixture::place(g, bot, at(7, 5));
        bot.outside = true;
        for (int row = 0; row < 16; ++row)
            bot.trail.push_back(at(9, row)); // a wall of its own trail between it and home
        QVERIFY(!g.bots().homeRoute(g, bot));
        bot.trail.pop_back();
        bot.trail.pop_back();
        const auto around = g.bots().homeRoute(g, bot);
        QVERIFY(around);
        QVERIFY(around->steps > 10);
    }

    void lavaEscapeFiresWithinTheAlarmDistance_data()
    {
        QTest::addColumn<int>("col");
        QTest::addColumn<bool>("flees");
        QTest::addColumn<bool>("boosts");
        QTest::newRow("2 cells from lava: flee and boost") << 2 << true << true;
        QTest::newRow("5 cells: flee") << 5 << true << false;
        QTest::newRow("12 cells: carry on") << 12 << false << false;
    }
    void lavaEscapeFiresWithinTheAlarmDistance()
    {
        QFETCH(int, col);
        QFETCH(bool, flees);
        QFETCH(bool, boosts);
        auto g = fixture::emptyMatch(
            MatchOptions{.mode = GameMode::floorIsLava, .cols = 40, .rows = 30, .boostInventory = true}, 2);
        g.elapsed = 6;
        g.tickLava(1e-6); // the border ring
        g.rebuildLavaField();
        Player &bot = g.players[1];
        fixture::place(g, g.players[0], at(30, 15));
        g.board.setOwner(at(col, 15), 1);
        fixture::place(g, bot, at(col, 15));
        bot.storedBoosts = 1;
        bot.heading = std::numbers::pi / 2; // along the lava, not into it
        QCOMPARE(g.lavaDistAt(bot.cell), col);
        g.bots().decide(g, bot);
        QCOMPARE(bot.urgentTurn, flees);
        if (flees)
            QVERIFY(std::cos(bot.targetHeading) > 0.4); // away from the left edge
        QCOMPARE(bot.storedBoosts, boosts ? 0 : 1);
    }

    void minesOnlyOnOwnLand_data()
    {
        QTest::addColumn<int>("cellOwner");
        QTest::addColumn<bool>("lays");
        QTest::newRow("own land") << 1 << true;
        QTest::newRow("free land") << -1 << false;
        QTest::newRow("enemy land") << 0 << false;
    }
    void minesOnlyOnOwnLand()
    {
        QFETCH(int, cellOwner);
        QFETCH(bool, lays);
        auto g = fixture::emptyMatch(GameMode::conquest, 24, 16, 2);
        Player &bot = g.players[1];
        fixture::place(g, bot, at(12, 8));
        g.board.setOwner(at(12, 8), cellOwner);
        fixture::place(g, g.players[0], at(13, 8)); // an enemy right next to it
        for (int i = 0; i < 100 && g.mines.empty(); ++i) {
            bot.minesEarned = 3;
            bot.position = hexToPixel(bot.cell);
            g.bots().decide(g, bot);
        }
        QCOMPARE(!g.mines.empty(), lays);
        if (lays)
            QCOMPARE(g.mines[0].cell, at(12, 8));
    }

    void seasonedBotGuardsItsFlag()
    {
        auto g = fixture::emptyMatch(GameMode::captureFlag, 30, 20, 2);
        Player &bot = g.players[1];
        Player &intruder = g.players[0];
        g.board.setOwner(at(10, 10), 1);
        fixture::place(g, bot, at(10, 10)); // flag here
        fixture::place(g, bot, at(15, 10)); // and now 5 cells east of it
        bot.flagCell = at(10, 10);
        bot.difficulty = BotDifficulty::seasoned;
        fixture::place(g, intruder, at(8, 8));
        intruder.outside = true;
        g.bots().decide(g, bot);
        QVERIFY(bot.urgentTurn);
        const QPointF toFlag = hexToPixel(bot.flagCell) - bot.position;
        QCOMPARE(bot.targetHeading, std::atan2(toFlag.y(), toFlag.x()));

        bot.difficulty = BotDifficulty::novice; // novices do not defend
        g.bots().decide(g, bot);
        QVERIFY(bot.targetHeading != std::atan2(toFlag.y(), toFlag.x()) || !bot.urgentTurn);
    }

    void nomadBotGoesForATailWithinReach()
    {
        auto g = fixture::emptyMatch(GameMode::nomad, 30, 20, 2);
        Player &bot = g.players[1];
        Player &prey = g.players[0];
        bot.difficulty = BotDifficulty::elite;
        fixture::place(g, bot, at(12, 10));
        bot.heading = 0;
        fixture::place(g, prey, at(12, 4));
        prey.outside = true;
        prey.trail = {at(11, 8), at(12, 8), at(13, 8)}; // two rows above the bot
        g.bots().decide(g, bot);
        QVERIFY(std::sin(bot.targetHeading) < -0.5); // upwards, into the tail
    }
    // King of the Hill by strength: a bot on its own land with the hill to the east, heading
    // north. Novices ignore the hill; seasoned bots head for hill cells they do not own; elite
    // bots do too, come back to a hill they hold once they stray, and go for the trail of
    // another holder even beyond their hunting range.
    void hillTermByStrength_data()
    {
        QTest::addColumn<BotDifficulty>("difficulty");
        QTest::addColumn<int>("holder");     // -1 nobody, 1 the bot itself, 0 the other player
        QTest::addColumn<QString>("heads");  // "ahead", "hill" or "trail"
        QTest::newRow("novice, open hill") << BotDifficulty::novice << -1 << QStringLiteral("ahead");
        QTest::newRow("novice, other holds") << BotDifficulty::novice << 0 << QStringLiteral("ahead");
        QTest::newRow("seasoned, open hill") << BotDifficulty::seasoned << -1 << QStringLiteral("hill");
        QTest::newRow("seasoned, holds it") << BotDifficulty::seasoned << 1 << QStringLiteral("ahead");
        QTest::newRow("seasoned, other holds") << BotDifficulty::seasoned << 0 << QStringLiteral("hill");
        QTest::newRow("elite, open hill") << BotDifficulty::elite << -1 << QStringLiteral("hill");
        QTest::newRow("elite, holds it from afar") << BotDifficulty::elite << 1 << QStringLiteral("hill");
        QTest::newRow("elite, other holds") << BotDifficulty::elite << 0 << QStringLiteral("trail");
    }
    void hillTermByStrength()
    {
        QFETCH(BotDifficulty, difficulty);
        QFETCH(int, holder);
        QFETCH(QString, heads);
        auto g = fixture::emptyMatch(GameMode::kingOfHill, 40, 30, 2);
        Player &bot = g.players[1];
        Player &other = g.players[0];
        bot.difficulty = difficulty;
        g.board.setOwner(at(12, 15), 1);
        fixture::place(g, bot, at(12, 15));
        fixture::place(g, other, at(3, 16));
        if (holder >= 0)
            for (const Hex h : g.hillCells)
                g.board.setOwner(h, holder);
        if (holder == 0) {
            other.outside = true;
            other.trail = {at(3, 14), at(3, 15), at(3, 16)}; // beyond the 12 S of trail hunting
        } else {
            fixture::place(g, other, at(35, 3));
        }
        g.step(0.001); // the hill's holder as the tick sees it
        QCOMPARE(g.hillHolder, std::int64_t{holder});
        const QPointF toHill = hexToPixel(g.hillCentre()) - bot.position;
        const QPointF toTrail = hexToPixel(at(3, 15)) - bot.position;
        const double expected = heads == QStringLiteral("hill") ? std::atan2(toHill.y(), toHill.x())
            : heads == QStringLiteral("trail")                  ? std::atan2(toTrail.y(), toTrail.x())
                                                                : -std::numbers::pi / 2;
        for (int i = 0; i < 20; ++i) {
            bot.position = hexToPixel(bot.cell);
            bot.heading = -std::numbers::pi / 2;
            g.bots().decide(g, bot);
            QVERIFY(!bot.urgentTurn);
            QVERIFY2(std::cos(bot.targetHeading - expected) > (heads == QStringLiteral("ahead") ? 0.95 : 0.7),
                     qPrintable(QString::number(bot.targetHeading)));
        }
    }

    // Bot decisions on fixed seeds, pinned per mode: a change in how bots are organised must not
    // change a single decision, and the hill's terms leave the other modes' decisions alone.
    void seededDecisionsStayTheSame_data()
    {
        QTest::addColumn<GameMode>("mode");
        QTest::addColumn<quint64>("print");
        QTest::newRow("conquest") << GameMode::conquest << quint64{9167014363824404667ull};
        QTest::newRow("elimination") << GameMode::elimination << quint64{13417847007563552096ull};
        QTest::newRow("capture the flag") << GameMode::captureFlag << quint64{11994114036208976697ull};
        QTest::newRow("floor is lava") << GameMode::floorIsLava << quint64{1637403551931773484ull};
        // Nomad: a death costs the mine credits for good; only later kills earn new ones.
        QTest::newRow("nomad") << GameMode::nomad << quint64{1456469771621586017ull};
        QTest::newRow("king of the hill") << GameMode::kingOfHill << quint64{3911756782118860899ull};
    }
    void seededDecisionsStayTheSame()
    {
        QFETCH(GameMode, mode);
        QFETCH(quint64, print);
        QCOMPARE(decisionPrint(mode, 5, 90), print);
    }
};

QTEST_GUILESS_MAIN(TestBots)
#include "test_bots.moc"
