// Players steered from outside: steering by id, seats that join and leave a running match,
// alliances, and what ends a match under the solo and the server policy.
#include "match/test_match_fixture.h"

#include <QtTest>

#include <cmath>
#include <numbers>

using namespace tessalor;
using fixture::at;

// Tests a match driven from outside through player ids: steering and stopping, joining, leaving
// and taking over a seat, alliances, and the ways a match ends under each policy. Some tests seat
// players one by one with addPlayer and addBots and then set running themselves; the others start
// from the fixture's empty match and place everyone by hand. An id is also the index into players,
// and a seat is kept when its player leaves, so ids stay valid for the whole match. The metatype
// lets a data row carry the policy.
Q_DECLARE_METATYPE(tessalor::MatchPolicy)

namespace {

// Sets only mode, size and policy; every other option keeps its default unless the caller changes
// it afterwards, as the time limit test does.
MatchOptions serverOptions(GameMode mode, std::int64_t cols, std::int64_t rows)
{
    return MatchOptions{.mode = mode, .cols = cols, .rows = rows, .policy = MatchPolicy::server};
}

// Positions are sums of small floating-point moves, so they are compared within a tolerance and
// not for exact equality.
bool near(QPointF a, QPointF b)
{
    return std::abs(a.x() - b.x()) < 1e-9 && std::abs(a.y() - b.y()) < 1e-9;
}

} // namespace

class TestPlayers : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void optionsFromRoomSettings()
    {
        HexSettings s;
        s.mode = GameMode::nomad;
        s.botSkill = HexBotSkill::elite;
        s.lavaRate = 0.4;
        s.hillHoldSeconds = 30;
        s.hillGraceSeconds = 5;
        s.nomadTailLength = 7;
        s.nomadKillTarget = 2;
        // The settings name no policy, yet the result is a server match without a boost inventory.
        // The board size comes as a separate argument.
        const MatchOptions o = MatchOptions::fromSettings(s, BoardSize{12, 9});
        QCOMPARE(o.mode, GameMode::nomad);
        QCOMPARE(o.cols, std::int64_t{12});
        QCOMPARE(o.rows, std::int64_t{9});
        QCOMPARE(o.policy, MatchPolicy::server);
        QCOMPARE(o.botDifficulty, BotDifficulty::elite);
        QCOMPARE(o.lavaRate, 0.4);
        QCOMPARE(o.hillHoldSeconds, 30.0);
        QCOMPARE(o.hillGraceSeconds, 5.0);
        QCOMPARE(o.nomadTailLength, std::int64_t{7});
        QCOMPARE(o.nomadKillTarget, std::int64_t{2});
        QVERIFY(!o.boostInventory);

        // This constructor takes only options and a seed and seats nobody. Players have to be
        // added and running set before a step can play anything.
        HexaGame g(o, 1);
        QCOMPARE(g.board.cols, std::int64_t{12});
        QVERIFY(g.players.empty());
        QVERIFY(!g.running);
    }

    // Two persons move through one step, each the way it was steered; a stopped person stands;
    // a bot cannot be stopped; unknown ids change nothing.
    void personsSteerByIdThroughOneStep()
    {
        HexaGame g(serverOptions(GameMode::conquest, 24, 14), 5);
        const std::int64_t ann = g.addPlayer(QStringLiteral("Ann"), PlayerKind::person).id;
        const std::int64_t bea = g.addPlayer(QStringLiteral("Bea"), PlayerKind::person).id;
        const std::int64_t bot = g.addPlayer(QStringLiteral("Cato"), PlayerKind::bot).id;
        g.running = true;
        g.elapsed = 1;
        // The three start well apart, so no one crosses another's trail in the two short steps.
        fixture::place(g, g.players[0], at(6, 7));
        fixture::place(g, g.players[1], at(17, 7));
        fixture::place(g, g.players[2], at(12, 2));
        QVERIFY(!g.players[0].moving); // persons stand until steered
        QVERIFY(g.players[2].moving);

        // Steering takes either an angle or a direction. Angle 0 points along +x, and w is the
        // opposite way, a heading of pi.
        g.steer(ann, 0.0);
        g.steer(bea, HexDir::w);
        // An unknown id must be ignored and not used as an index: only seats 0 to 2 exist.
        g.steer(99, 1.0);
        g.stop(bot);
        const QPointF a0 = g.players[0].position;
        const QPointF b0 = g.players[1].position;
        const QPointF c0 = g.players[2].position;
        g.step(0.02);
        // A step of 0.02 s moves a person 4 units, a speed of 200 per second. After two steps Ann
        // has moved 8, while Bea stays where she was stopped.
        QVERIFY(near(g.players[0].position, a0 + QPointF(4, 0)));
        QVERIFY(near(g.players[1].position, b0 + QPointF(-4, 0)));
        QCOMPARE(g.players[1].heading, std::numbers::pi); // persons turn at once
        QVERIFY(!near(g.players[2].position, c0));         // bots never stop

        g.stop(bea);
        const QPointF b1 = g.players[1].position;
        g.step(0.02);
        QVERIFY(near(g.players[1].position, b1));
        QVERIFY(near(g.players[0].position, a0 + QPointF(8, 0)));
        QVERIFY(!g.useBoost(99));
        QVERIFY(!g.placeMine(-1));
    }

    void playersJoinAndLeaveARunningMatch()
    {
        HexaGame g(serverOptions(GameMode::conquest, 30, 20), 3);
        g.addPlayer(QStringLiteral("Ann"), PlayerKind::person);
        g.addBots(2);
        QCOMPARE(g.players[1].difficulty, BotDifficulty::novice);
        g.running = true;
        // Plays up to the given number of ticks and lets the bots think on every second one. It
        // stops early once the match is over.
        const auto play = [&g](int ticks) {
            for (int i = 0; i < ticks && !g.over; ++i) {
                g.step(0.016);
                if (i % 2 == 1)
                    g.updateBots();
            }
        };
        play(120);

        const Player &late = g.addPlayer(QStringLiteral("Late"), PlayerKind::person);
        // Seats 0 to 2 are taken by Ann and the two bots, so the newcomer gets 3.
        QCOMPARE(late.id, std::int64_t{3});
        QCOMPARE(late.color, playerColor(3));
        QVERIFY(late.alive);
        // A newcomer starts on land of its own: its cell and the six around it.
        QCOMPARE(g.board.countTerritory(3), 7);
        QCOMPARE(g.board.owner(late.cell), std::int64_t{3});

        g.removePlayer(1);
        const Player &gone = g.players[1];
        QVERIFY(gone.left);
        QVERIFY(gone.eliminated);
        QVERIFY(!gone.alive);
        // Leaving counts as elimination but not as a death, so no cause is recorded.
        QVERIFY(!gone.deathCause);
        QVERIFY(gone.trail.empty());
        QCOMPARE(g.board.countTerritory(1), 0);
        // The seat stays in the list though its player has gone. Removing it would shift later
        // players and break the match between id and index.
        QCOMPARE(g.players.size(), std::size_t{4});

        // A person takes the other bot's seat as it stands; the bots no longer steer it.
        const std::int64_t land = g.board.countTerritory(2);
        // Succeeds only for a seat a bot still plays: the second call finds a person there, and
        // seat 1 has been left.
        QVERIFY(g.seatPerson(2, QStringLiteral("Bea")));
        QVERIFY(!g.seatPerson(2, QStringLiteral("Again")));
        QVERIFY(!g.seatPerson(1, QStringLiteral("Ghost")));
        QCOMPARE(g.players[2].name, QStringLiteral("Bea"));
        QVERIFY(g.players[2].isHuman);
        QCOMPARE(g.board.countTerritory(2), land);
        // The heading is set before updateBots runs. If the seat still counted as a bot, that call
        // could overwrite it.
        g.steer(2, 1.25);
        g.updateBots();
        QCOMPARE(g.players[2].targetHeading, 1.25);

        // Another 400 ticks, up to 6.4 s, give a wrong respawn time to show: the seat that was
        // left must stay empty and without land.
        play(400);
        QVERIFY(g.players[1].eliminated && !g.players[1].alive);
        QCOMPARE(g.board.countTerritory(1), 0);
    }

    // Allies (both asked) never kill each other and never take each other's land; one-sided
    // asking changes nothing.
    void alliesNeverKillEachOther_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("mutual");
        // Three ways to kill, each with and without a mutual alliance, make six rows. addRow is
        // used because it formats the row name.
        for (const char *how : {"trail", "mine", "capture"}) {
            QTest::addRow("%s, allied", how) << QString::fromLatin1(how) << true;
            QTest::addRow("%s, asked by one", how) << QString::fromLatin1(how) << false;
        }
    }
    void alliesNeverKillEachOther()
    {
        QFETCH(QString, how);
        QFETCH(bool, mutual);
        auto g = fixture::emptyMatch(GameMode::conquest, 14, 10, 3);
        // Player 0 always asks; only the mutual rows have player 1 ask back. Until then allied is
        // false in both directions.
        g.setAlly(0, 1, true);
        if (mutual)
            g.setAlly(1, 0, true);
        QCOMPARE(g.allied(0, 1), mutual);
        QCOMPARE(g.allied(1, 0), mutual);
        QVERIFY(!g.allied(0, 2));
        Player &you = g.players[0];
        Player &ally = g.players[1];
        fixture::own(g, 2, {{0, 0}});
        fixture::place(g, g.players[2], at(0, 0));

        if (how == QLatin1String("trail")) {
            fixture::own(g, 1, {{10, 2}});
            fixture::place(g, ally, at(10, 3));
            ally.outside = true;
            // The trail is written by hand so that the next cell player 0 enters, (6, 5), is part
            // of it. Crossing it kills its owner, never the one who crosses.
            ally.trail = {at(6, 5), at(10, 3)};
            fixture::place(g, you, at(5, 5));
            fixture::walk(g, you, {{6, 5}});
            QCOMPARE(ally.alive, mutual);
            QVERIFY(you.alive);
        } else if (how == QLatin1String("mine")) {
            fixture::own(g, 1, {{8, 5}});
            fixture::place(g, ally, at(8, 5));
            // Laying a mine needs a credit, given here directly instead of being earned in play.
            ally.minesEarned = 1;
            QVERIFY(g.placeMine(ally.id));
            fixture::place(g, you, at(5, 5));
            // The walk ends at (7, 5), one cell short of the ally. Without an alliance the mine
            // kills the walker and is used up; for an ally it stays in place.
            fixture::walk(g, you, {{6, 5}, {7, 5}});
            QCOMPARE(you.alive, mutual);
            QCOMPARE(g.mines.size(), std::size_t{mutual ? 1u : 0u});
        } else {
            // A ring of radius 2 has 12 cells and encloses 7, 19 in all. The first cell is made
            // player 0's land so that the walk starts from home and closes there.
            const auto loop = fixture::ring(at(6, 5), 2);
            g.board.setOwner(loop[0], 0);
            fixture::place(g, you, loop[0]);
            g.board.setOwner(at(6, 5), 1);
            fixture::place(g, ally, at(6, 5));
            for (std::size_t i = 1; i < loop.size(); ++i)
                fixture::walk(g, you, {axialToOffset(loop[i])});
            // Coming back to the own cell closes the loop and triggers the capture. Nothing is
            // taken before this step.
            fixture::walk(g, you, {axialToOffset(loop[0])});
            QCOMPARE(ally.alive, mutual);
            // The ally's single cell lies in the middle of the loop. When allied it is left out,
            // so player 0 gets 19 - 1 = 18 cells.
            QCOMPARE(g.board.countTerritory(1), mutual ? 1 : 0);
            QCOMPARE(g.board.owner(at(6, 5)), mutual ? 1 : 0);
            QCOMPARE(g.board.countTerritory(0), mutual ? 18 : 19); // the rest of the loop is taken
        }

        // One side is enough to end it, because allied needs both requests. In the one-sided rows
        // player 1 never asked, so nothing changes.
        g.setAlly(1, 0, false); // asking no more ends the alliance
        QVERIFY(!g.allied(0, 1));
    }

    // The human's elimination ends only a solo match; a server match goes on while two play.
    void humanOutEndsOnlySoloMatches_data()
    {
        QTest::addColumn<MatchPolicy>("policy");
        QTest::addColumn<bool>("over");
        QTest::newRow("solo") << MatchPolicy::solo << true;
        QTest::newRow("server") << MatchPolicy::server << false;
    }
    void humanOutEndsOnlySoloMatches()
    {
        QFETCH(MatchPolicy, policy);
        QFETCH(bool, over);
        auto g = fixture::emptyMatch(MatchOptions{.mode = GameMode::conquest, .cols = 14, .rows = 10, .policy = policy}, 3);
        for (std::size_t i = 0; i < g.players.size(); ++i)
            fixture::own(g, static_cast<std::int64_t>(i), {{2 + 4 * static_cast<int>(i), 5}});
        for (std::size_t i = 0; i < g.players.size(); ++i)
            fixture::place(g, g.players[i], at(2 + 4 * static_cast<int>(i), 5));
        // The fixture starts at 1.0 s and the step takes it to 1.016 s, just past the first second
        // in which a human's loss does not end a match.
        g.eliminate(g.players[0], &g.players[2], QStringLiteral("out"));
        g.step(0.016);
        QCOMPARE(g.over, over);
        // Player 1 wins although player 2 is named as the killer: the win does not go to whoever
        // removed the human.
        if (over)
            QCOMPARE(g.winnerId, std::int64_t{1});
    }

    // Under the server policy a time limit ends the match; the leader wins: most land, or most
    // kills in Nomad; eliminated players do not count.
    void serverTimeLimitCrownsTheLeader_data()
    {
        QTest::addColumn<GameMode>("mode");
        QTest::addColumn<qint64>("winner");
        // Player 2 has three cells against one for player 1, while player 1 has three kills
        // against none. Player 3 would lead in both with four cells and five kills, but is out.
        QTest::newRow("conquest: most land") << GameMode::conquest << qint64{2};
        QTest::newRow("nomad: most kills") << GameMode::nomad << qint64{1};
    }
    void serverTimeLimitCrownsTheLeader()
    {
        QFETCH(GameMode, mode);
        QFETCH(qint64, winner);
        MatchOptions o = serverOptions(mode, 20, 12);
        o.timeLimitSeconds = 5;
        auto g = fixture::emptyMatch(o, 4);
        for (std::size_t i = 0; i < g.players.size(); ++i) {
            fixture::place(g, g.players[i], at(2 + 5 * static_cast<int>(i), 6));
            g.players[i].moving = false;
        }
        g.players[1].kills = 3;
        g.players[3].kills = 5;
        if (mode != GameMode::nomad) {
            fixture::own(g, 1, {{7, 6}});
            fixture::own(g, 2, {{12, 6}, {12, 7}, {11, 7}});
            fixture::own(g, 3, {{17, 6}, {17, 7}, {16, 7}, {16, 6}});
        }
        g.eliminate(g.players[3], nullptr, QStringLiteral("out")); // led in both; out now
        // 4.9 + 0.05 = 4.95 is still short of the 5 s limit, and a further 0.06 gives 5.01 and
        // ends the match.
        g.elapsed = 4.9;
        // Standing still needs both flags: moving was cleared above, but a bot would move on
        // regardless and could change the land being counted.
        for (Player &p : g.players)
            p.isHuman = true; // persons standing still: nothing else happens
        g.step(0.05);
        QVERIFY(!g.over);
        g.step(0.06);
        QVERIFY(g.over);
        QCOMPARE(g.winnerId, winner);
        QCOMPARE(g.winner, std::optional<QString>(g.players[static_cast<std::size_t>(winner)].name));
    }
};

QTEST_GUILESS_MAIN(TestPlayers)
#include "test_players.moc"
