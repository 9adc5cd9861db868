// A NetGame against the reference game server running in this process: it joins a league match
// and steers, and its predicted marker keeps close to the marker the server confirms.

#include "app/net/net_game.h"
#include "server/game_server.h"

#include <QCoroTask>
#include <QElapsedTimer>
#include <QtTest>

#include <cmath>

using namespace tessalor;

class TestNetGameEndToEnd : public QObject {
    Q_OBJECT

private slots:
    void predictionFollowsTheServer()
    {
        ServerConfig config;
        config.port = 0; // ephemeral, on 127.0.0.1
        GameServer server(config);
        QVERIFY2(server.listen(), qPrintable(server.errorString()));

        NetGame game({{"name", "Tester"}}, "tessalor.conquest.novice", "", server.url());
        QVERIFY(QCoro::waitFor(game.connect()));
        QCOMPARE(game.status(), NetStatus::playing);
        QVERIFY(game.self() != nullptr);
        const double u = game.snapshot()->hexSize;

        // Five seconds of play, turning a little every half second; the distance between the
        // predicted and the confirmed marker is read at every frame while the own marker lives
        // and has lived for a moment (a respawn resets the prediction).
        QElapsedTimer clock;
        clock.start();
        double worst = 0;
        int samples = 0;
        double heading = 0.4;
        qint64 nextTurn = 0;
        qint64 aliveSince = -1;
        while (clock.elapsed() < 5000) {
            if (clock.elapsed() >= nextTurn) {
                heading += 0.6;
                game.steer(heading);
                nextTurn += 500;
            }
            QTest::qWait(16);
            const HexPlayerView *me = game.self();
            if (!me || !me->alive || !game.predictedPos()) {
                aliveSince = -1;
                continue;
            }
            if (aliveSince < 0)
                aliveSince = clock.elapsed();
            if (clock.elapsed() - aliveSince < 300)
                continue;
            const Vec2 p = *game.predictedPos();
            worst = std::max(worst, std::hypot(p.x - me->x, p.y - me->y));
            ++samples;
        }
        QVERIFY2(samples > 100, qPrintable(QString::number(samples)));
        QVERIFY2(worst <= 6 * u, qPrintable(QStringLiteral("%1 px (6u = %2 px)").arg(worst).arg(6 * u)));
        game.dispose();
    }

    // Two friends pick the same league row, one keeping boosters for later and one using them at
    // once: they meet in one match, each with their own boost handling.
    void friendsWithDifferentBoostHandlingMeet()
    {
        ServerConfig config;
        config.port = 0;
        GameServer server(config);
        QVERIFY2(server.listen(), qPrintable(server.errorString()));

        NetGame ann({{"name", "Ann"}, {"boost_inventory", true}}, "tessalor.nomad.elite", "", server.url());
        NetGame bo({{"name", "Bo"}, {"boost_inventory", false}}, "tessalor.nomad.elite", "", server.url());
        QVERIFY(QCoro::waitFor(ann.connect()));
        QVERIFY(QCoro::waitFor(bo.connect()));
        QCOMPARE(server.pool().matchCount(), std::int64_t(1));
        const auto sees = [](const NetGame &game, const std::string &name) {
            if (!game.snapshot())
                return false;
            for (const auto &[key, p] : game.snapshot()->players)
                if (p.name == name)
                    return true;
            return false;
        };
        QTRY_VERIFY(sees(ann, "Bo") && sees(bo, "Ann"));
        ann.dispose();
        bo.dispose();
    }
};

QTEST_GUILESS_MAIN(TestNetGameEndToEnd)
#include "test_net_game_e2e.moc"
