// Solo matches recorded step by step and played back from their files: the same end, seeking
// that agrees with straight play, and files that are refused with their reason.
#include "match/match_replay.h"

#include <QtTest>

#include <random>

using namespace tessalor;

namespace {

// The solo screen's two timers on an uneven clock (steps of 15–18 ms, bots every 33 ms of wall
// time) and a human who does something every few steps: turns, sometimes stops, boosts or lays
// a mine.
void playFor(SoloRun &run, std::int64_t steps, std::uint64_t seed, bool steadyClock = false)
{
    // The generator is seeded and drives both the inputs and the step lengths, so the same run and
    // arguments give the same play each time.
    std::mt19937_64 hand(seed);
    std::int64_t nextInput = 0;
    std::int64_t wallMs = 0;
    std::int64_t nextBotsMs = 33;
    while (run.steps() < steps && !run.game().over) {
        if (run.steps() >= nextInput) {
            // Of 20 equally likely rolls, 0 stops, 1 boosts, 2 lays a mine, 3 to 11 steer along
            // one of the six hex directions and 12 to 19 steer to a free angle of 0 to 6.282
            // radians.
            const auto roll = hand() % 20;
            if (roll == 0)
                run.stop();
            else if (roll == 1)
                run.useBoost();
            else if (roll == 2)
                run.placeMine();
            else if (roll < 12)
                run.steer(kHexDirs[hand() % 6]);
            else
                run.steer(static_cast<double>(hand() % 6283) / 1000.0);
            // The next input falls due 5 to 54 steps from now.
            nextInput = run.steps() + 5 + static_cast<std::int64_t>(hand() % 50);
        }
        // A steady clock is the 16 ms timer of a quiet machine: now and then a step of 17 ms.
        const int ms = steadyClock ? 16 + static_cast<int>(hand() % 8 == 0) : 15 + static_cast<int>(hand() % 4);
        // Bots are due by summed step time, not by step count. With steps of 15 ms the sum reaches
        // 45 on the third step, which runs the round due at 33; the next is due at 66 and runs at
        // 75. Adding 33 to the due time, instead of restarting from the current time, keeps
        // lateness from piling up.
        wallMs += ms;
        run.step(ms);
        while (wallMs >= nextBotsMs) {
            run.updateBots();
            nextBotsMs += 33;
        }
    }
}

// The match's checksum after every step of straight play.
std::vector<std::uint32_t> straightSums(const Replay &r)
{
    // Entry t is the checksum after t steps. Entry 0 is taken before any step, so a replay of n
    // steps gives n + 1 entries.
    ReplayPlayer p(r);
    std::vector<std::uint32_t> sums{matchChecksum(p.game())};
    while (!p.atEnd()) {
        p.advance(1);
        sums.push_back(matchChecksum(p.game()));
    }
    return sums;
}

// Plays a match live and returns its recording. The optional pointers receive the live game's
// checksum and a copy of its final state, for comparison with a playback. The match may end before
// `steps` is reached, so callers read the real length from the summary.
Replay recorded(GameMode mode, std::int64_t cols, std::int64_t rows, std::int64_t steps, std::uint32_t *liveSum = nullptr,
                HexaGame *liveEnd = nullptr, bool steadyClock = false)
{
    MatchOptions o{.mode = mode, .cols = cols, .rows = rows, .botDifficulty = BotDifficulty::elite};
    // The match seed varies with the mode but is fixed within it, so a failing row can be
    // repeated.
    SoloRun run(o, QStringLiteral("You"), 5, 1234 + static_cast<std::uint64_t>(mode));
    run.game().running = true;
    playFor(run, steps, 99, steadyClock);
    if (liveSum)
        *liveSum = matchChecksum(run.game());
    if (liveEnd)
        *liveEnd = run.game();
    return run.replay(1'700'000'000'000);
}

} // namespace

class TestReplay : public QObject {
    Q_OBJECT

private slots:
    void replaysEndWhereTheMatchEnded_data()
    {
        // The mode travels as an int and is turned back by indexing kGameModes, which relies on
        // each mode's value being its position in that list.
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("cols");
        QTest::addColumn<int>("rows");
        for (GameMode m : kGameModes) {
            QTest::addRow("%s small", std::string(name(m)).c_str()) << static_cast<int>(m) << 24 << 18;
            QTest::addRow("%s large", std::string(name(m)).c_str()) << static_cast<int>(m) << 60 << 45;
        }
    }
    void replaysEndWhereTheMatchEnded()
    {
        QFETCH(int, mode);
        QFETCH(int, cols);
        QFETCH(int, rows);
        std::uint32_t liveSum = 0;
        // Only a placeholder to assign into; recorded() overwrites it with the finished match.
        HexaGame live(MatchOptions{}, std::uint64_t{1});
        const Replay r = recorded(kGameModes[static_cast<std::size_t>(mode)], cols, rows, 60 * 60, &liveSum, &live);
        QVERIFY(!r.events.empty());
        // A recording may lack checksums only if the match ended before the first one was due.
        QVERIFY(!r.checksums.empty() || r.summary.steps < kChecksumEvery);

        // Starts as an error so that the check for none below proves a successful decode resets
        // it.
        ReplayFile::Error error = ReplayFile::Error::damaged;
        const auto back = ReplayFile::decode(ReplayFile::encode(r), &error);
        QVERIFY(back);
        QCOMPARE(error, ReplayFile::Error::none);
        QCOMPARE(back->events, r.events);
        QCOMPARE(back->summary.seconds, r.summary.seconds);

        ReplayPlayer player(*back);
        // Asks for 100 steps too many: playback must stop at the last recorded step by itself.
        player.advance(r.summary.steps + 100);
        QVERIFY(player.atEnd());
        QVERIFY(!player.diverged());
        QCOMPARE(player.step(), r.summary.steps);
        QCOMPARE(matchChecksum(player.game()), liveSum);
        QCOMPARE(player.game().over, live.over);
        QCOMPARE(player.game().winnerId, live.winnerId);
        // A failed QCOMPARE leaves the test function, so the loop below never indexes past the
        // shorter list.
        QCOMPARE(player.game().players.size(), live.players.size());
        for (std::size_t i = 0; i < live.players.size(); ++i) {
            QCOMPARE(player.game().players[i].position, live.players[i].position);
            QCOMPARE(player.game().players[i].kills, live.players[i].kills);
        }
        QCOMPARE(player.game().board.cells, live.board.cells);
    }

    // Seeking backwards, forwards past kept copies and to both ends shows what straight play shows.
    void seekAndStepAgreeWithStraightPlay()
    {
        const Replay r = recorded(GameMode::floorIsLava, 40, 30, 40 * 60);
        const std::vector<std::uint32_t> sums = straightSums(r);
        QCOMPARE(static_cast<std::int64_t>(sums.size()), r.summary.steps + 1);
        ReplayPlayer p(r, 120);
        std::mt19937_64 pick(5);
        for (int i = 0; i < 40; ++i) {
            // The modulus is steps + 1, so both the start and the very end can be drawn.
            const auto t = static_cast<std::int64_t>(pick() % static_cast<std::uint64_t>(r.summary.steps + 1));
            p.seek(t);
            QCOMPARE(p.step(), t);
            QCOMPARE(matchChecksum(p.game()), sums[static_cast<std::size_t>(t)]);
            // Stepping on after a seek shows that the restored state also continues correctly, not
            // just that it looks right. At the end there is no entry t + 1 to compare with.
            if (!p.atEnd()) {
                p.advance(1);
                QCOMPARE(matchChecksum(p.game()), sums[static_cast<std::size_t>(t + 1)]);
            }
        }
        // Targets outside the match are clamped to its first and last step.
        p.seek(-5);
        QCOMPARE(p.step(), 0);
        p.seek(r.summary.steps + 5);
        QVERIFY(p.atEnd());
        QCOMPARE(matchChecksum(p.game()), sums.back());
        QVERIFY(!p.diverged());
    }

    void refusedFilesSayWhy()
    {
        const Replay r = recorded(GameMode::conquest, 24, 18, 20 * 60);
        const QByteArray good = ReplayFile::encode(r);
        ReplayFile::Error e = ReplayFile::Error::none;

        QVERIFY(!ReplayFile::decode(QByteArray("PNG\x89 not a replay at all"), &e));
        QCOMPARE(e, ReplayFile::Error::notAReplay);

        // One flipped bit near the front, in the middle or close to the end must each be noticed.
        // XOR with a nonzero mask always changes the byte, whatever it held.
        for (const qsizetype at : {qsizetype{8}, good.size() / 2, good.size() - 6}) {
            QByteArray flipped = good;
            flipped[at] = static_cast<char>(flipped[at] ^ 0x10);
            QVERIFY(!ReplayFile::decode(flipped, &e));
            QCOMPARE(e, ReplayFile::Error::damaged);
        }
        QVERIFY(!ReplayFile::decode(good.left(good.size() - 9), &e));
        QCOMPARE(e, ReplayFile::Error::damaged);

        QByteArray newer = good;
        // Byte 4 carries the format version. Changing it alone must be reported as a newer format,
        // not as damage.
        newer[4] = static_cast<char>(ReplayFile::kFormatVersion + 1);
        QVERIFY(!ReplayFile::decode(newer, &e));
        QCOMPARE(e, ReplayFile::Error::newerFormat);

        Replay older = r;
        older.rulesVersion = kRulesVersion - 1;
        // Unlike the cases above, a replay from other rules is still decoded and returned, with
        // the error set beside it. Callers therefore have to look at the error even when they get
        // a replay.
        QVERIFY(ReplayFile::decode(ReplayFile::encode(older), &e));
        QCOMPARE(e, ReplayFile::Error::otherRules);
        for (auto err : {ReplayFile::Error::notAReplay, ReplayFile::Error::damaged,
                         ReplayFile::Error::newerFormat, ReplayFile::Error::otherRules})
            QVERIFY(!ReplayFile::errorText(err).isEmpty());
    }

    // A match that plays differently from its recording is caught at the next checksum.
    void aDifferentPlaySaysWhereItParted()
    {
        Replay r = recorded(GameMode::conquest, 30, 20, 30 * 60);
        // Makes sure the match ran long enough to have checksums, since begin() is dereferenced
        // next.
        QVERIFY(r.summary.steps > 2 * kChecksumEvery);
        const std::int64_t at = r.checksums.begin()->first;
        // The play stays the same and the stored checksum is altered instead; one flipped bit is
        // enough to make the two disagree.
        r.checksums.begin()->second ^= 1u;
        ReplayPlayer p(r);
        // Stops one step short of the altered checksum, where nothing may be reported yet; the
        // single step after it reaches the comparison.
        p.advance(at - 1);
        QVERIFY(!p.diverged());
        p.advance(1);
        QVERIFY(p.diverged());
        QCOMPARE(p.divergedAt(), std::optional<std::int64_t>(at));
    }

    void aTenMinuteMatchIsAFewKilobytes()
    {
        // 37,500 steps of 16 ms are exactly 600 s; the extra millisecond in about one step of
        // eight adds roughly 4.7 s, which carries the match over the limit checked next.
        const Replay r = recorded(GameMode::conquest, 60, 45, 37'500, nullptr, nullptr, true);
        QVERIFY(r.summary.seconds > 600);
        // A byte a step, one a bot round and three a turn before compression (about 60 KB here).
        const QByteArray bytes = ReplayFile::encode(r);
        // The limit is 12,288 bytes, and a failure prints the actual size.
        QVERIFY2(bytes.size() < 12 * 1024, qPrintable(QString::number(bytes.size())));
    }
};

QTEST_GUILESS_MAIN(TestReplay)
#include "test_replay.moc"
