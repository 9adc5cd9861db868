// Watching replays: the viewer keeps to the chosen speed, pauses, steps, seeks back to the same
// picture a fresh viewer shows, follows any player and says when a replay no longer plays as
// recorded; the list shows every kept file with what can be done with it.
#include "app/home/replays_screen.h"
#include "app/hud/screen_parts.h"
#include "app/match/replay_screen.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QTemporaryDir>
#include <QtTest>

using namespace tessalor;

namespace {

// Plays a real match and returns its recording. Each pass steps 16 ms, so 1500 steps are 24 s of
// play; the loop ends sooner if the match is over, so a test that needs an exact length checks
// summary.steps.
Replay sampleReplay(GameMode mode = GameMode::conquest, std::int64_t steps = 1500)
{
    SoloRun run(MatchOptions{.mode = mode, .cols = 40, .rows = 30}, QStringLiteral("Ada"), 4, 11);
    run.game().running = true;
    for (std::int64_t i = 0; i < steps && !run.game().over; ++i) {
        // A new heading every 40 steps, which is 0.64 s: i = 0 takes direction 0, i = 40 direction
        // 1, and i = 240 is back at 0.
        if (i % 40 == 0)
            run.steer(kHexDirs[static_cast<std::size_t>(i / 40 % 6)]);
        run.step(16);
        if (i % 2 == 1)
            run.updateBots();
    }
    return run.replay(1'700'000'000'000);
}

// A screen on a clock that the test moves by hand, so playback needs no real time. The clock
// callback holds `this`, so a Viewer must stay where it was built.
struct Viewer {
    std::int64_t nowUs = 5'000'000;
    std::unique_ptr<ReplayScreen> screen;

    explicit Viewer(Replay r)
    {
        screen = std::make_unique<ReplayScreen>(std::move(r), nullptr, [this] { return nowUs; });
        screen->resize(900, 600);
        screen->show();
    }
    void run(double seconds, int frames)
    {
        for (int i = 0; i < frames; ++i) {
            // Truncated to whole microseconds: 2 s in 120 frames is 16666 a frame and 1,999,920 in
            // all, 80 short of the time asked for. The clock moves before _frame(), so that the
            // frame sees the new time.
            nowUs += static_cast<std::int64_t>(seconds * 1e6 / frames);
            screen->_frame();
        }
    }
    QImage picture()
    {
        QImage img(screen->size(), QImage::Format_ARGB32_Premultiplied);
        screen->render(&img);
        return img;
    }
};

} // namespace

class TestReplayScreen : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void keepsToTheChosenSpeed_data()
    {
        QTest::addColumn<int>("speedIndex");
        for (int i = 0; i < static_cast<int>(ReplayScreen::kSpeeds.size()); ++i)
            QTest::addRow("%gx", ReplayScreen::kSpeeds[static_cast<std::size_t>(i)]) << i;
    }
    void keepsToTheChosenSpeed()
    {
        QFETCH(int, speedIndex);
        Viewer v(sampleReplay());
        v.screen->setSpeedIndex(speedIndex);
        v.run(2.0, 120);
        // The recording lasts at most 24 s, so at a high speed the expected place can be its end.
        // The tolerance is just over one 16 ms step: at speed 1, 1.99992 s falls just before step
        // 125, and step 124 stands at 1.984 s, 0.016 s from the 2.0 wanted.
        const double want = std::min(2.0 * v.screen->speed(), v.screen->player().secondsAt(v.screen->player().length()));
        QVERIFY2(std::abs(v.screen->player().seconds() - want) <= 0.017, qPrintable(QString::number(v.screen->player().seconds())));
    }

    void pausesStepsAndEnds()
    {
        Viewer v(sampleReplay(GameMode::conquest, 300));
        // No setPlaying(true) comes first: a new viewer is already playing, and Space pauses it.
        QTest::keyClick(v.screen.get(), Qt::Key_Space);
        QVERIFY(!v.screen->playing());
        const std::int64_t at = v.screen->player().step();
        v.run(1.0, 60);
        QCOMPARE(v.screen->player().step(), at);
        QTest::keyClick(v.screen.get(), Qt::Key_Period);
        QCOMPARE(v.screen->player().step(), at + 1);
        v.screen->setPlaying(true);
        v.screen->setSpeedIndex(5);
        v.run(3.0, 180);
        QVERIFY(v.screen->player().atEnd());
        QVERIFY(!v.screen->playing());
        // Play at the end starts over.
        v.screen->setPlaying(true);
        QCOMPARE(v.screen->player().step(), 0);
    }

    // The bar and the keys seek; a seek back shows exactly what a viewer that came straight there
    // shows (the painter's kept layers must not show the later match).
    void seekBackShowsTheEarlierMatch()
    {
        const Replay r = sampleReplay(GameMode::conquest, 1500);
        // Guards the seeks below: a match that ended early might have no step 1400.
        QCOMPARE(r.summary.steps, 1500);
        Viewer v(r);
        v.screen->setPlaying(false);
        auto *bar = v.screen->findChild<QSlider *>(QStringLiteral("replayBar"));
        QVERIFY(bar);
        bar->setValue(1400);
        QCOMPARE(v.screen->player().step(), 1400);
        (void)v.picture();
        // The picture just drawn at step 1400 fills the painter's layers with the later match;
        // without it this seek back would have nothing stale to show.
        bar->setValue(350);
        QCOMPARE(v.screen->player().step(), 350);
        QTest::keyClick(v.screen.get(), Qt::Key_Right);
        const std::int64_t after = v.screen->player().step();
        // Right moves 5 s ahead: step 350 is at 5.6 s, so 10.6 s is wanted. That is 662.5 steps,
        // between two whole ones, hence the tolerance, and hence `after` is read from the player
        // for the fresh viewer.
        QVERIFY(std::abs(v.screen->player().seconds() - (350 * 0.016 + 5)) < 0.02);

        Viewer fresh(r);
        fresh.screen->setPlaying(false);
        fresh.screen->findChild<QSlider *>(QStringLiteral("replayBar"))->setValue(static_cast<int>(after));
        QCOMPARE(v.picture(), fresh.picture());
    }

    void cameraFollowsAnyPlayer()
    {
        Viewer v(sampleReplay());
        QCOMPARE(v.screen->followed(), 0);
        QTest::keyClick(v.screen.get(), Qt::Key_BracketRight);
        QCOMPARE(v.screen->followed(), 1);
        QTest::keyClick(v.screen.get(), Qt::Key_BracketLeft);
        QTest::keyClick(v.screen.get(), Qt::Key_BracketLeft);
        QCOMPARE(v.screen->followed(), 4); // round to the last of five players
        auto *name = v.screen->findChild<QLabel *>(QStringLiteral("replayCamera"));
        QCOMPARE(name->text(), v.screen->player().game().players[4].name);
    }

    void saysWhenTheReplayNoLongerPlaysAsRecorded()
    {
        Replay r = sampleReplay();
        QVERIFY(!r.checksums.empty());
        // Flipping one bit is sure to change the checksum while the recorded events stay as they
        // were, so the match still plays and only the comparison fails.
        r.checksums.begin()->second ^= 1u;
        Viewer v(r);
        auto *notice = v.screen->findChild<QLabel *>(QStringLiteral("replayNotice"));
        QVERIFY(notice->isHidden());
        v.screen->setSpeedIndex(5);
        v.run(3.0, 60);
        QVERIFY(notice->isVisible());
        QVERIFY(notice->text().contains(QStringLiteral("no longer plays")));
    }

    void theListShowsEveryFileWithWhatItCanDo()
    {
        QTemporaryDir dir;
        ReplayStore store(dir.path());
        const Replay good = sampleReplay();
        Replay other = good;
        // Encoded like the good replay, yet refused by the list because its rules version is one
        // ahead.
        other.rulesVersion = kRulesVersion + 1;
        QVERIFY(store.save(QByteArrayLiteral("not a replay at all"), QDateTime::currentDateTimeUtc().addSecs(-30)));
        QVERIFY(store.save(ReplayFile::encode(other), QDateTime::currentDateTimeUtc().addSecs(-20)));
        QVERIFY(store.save(ReplayFile::encode(good), QDateTime::currentDateTimeUtc().addSecs(-10)));

        std::vector<Replay> watched;
        QString exportedTo = dir.path() + QStringLiteral("/out.tsrp");
        // The callbacks stand in for opening a viewer and asking for a file name. They hold
        // references to `watched` and `exportedTo`, which are declared first and so outlive the
        // list.
        ReplaysScreen list(store, nullptr,
                           {.watch = [&](const Replay &r) { watched.push_back(r); },
                            .exportPath = [&](const QString &) { return exportedTo; }});
        QCOMPARE(list.rowCount(), 3);
        const auto watch = list.findChildren<QPushButton *>(QStringLiteral("replayWatch"));
        const auto details = list.findChildren<QLabel *>(QStringLiteral("replayRowDetail"));
        QCOMPARE(watch.size(), 3);
        // Newest first: the good one, then the one of other rules, then the stranger.
        QVERIFY(watch[0]->isEnabled());
        QVERIFY(!watch[1]->isEnabled());
        QVERIFY(details[1]->text().contains(ReplayFile::errorText(ReplayFile::Error::otherRules)));
        QVERIFY(!watch[2]->isEnabled());
        QVERIFY(details[2]->text().contains(ReplayFile::errorText(ReplayFile::Error::notAReplay)));
        watch[0]->click();
        QCOMPARE(int(watched.size()), 1);
        QCOMPARE(watched.front().events, good.events);

        list.findChildren<QPushButton *>(QStringLiteral("replayExport"))[0]->click();
        QCOMPARE(ReplayStore::read(exportedTo), std::optional<QByteArray>(ReplayFile::encode(good)));
    }

    void anEmptyListSaysSo()
    {
        QTemporaryDir dir;
        // The folder does not exist, which must read as an empty list and not as a failure.
        ReplaysScreen list(ReplayStore(dir.path() + QStringLiteral("/none")));
        QCOMPARE(list.rowCount(), 0);
        QVERIFY(list.findChild<Message *>());
    }
};

QTEST_MAIN(TestReplayScreen)
#include "test_replay_screen.moc"
