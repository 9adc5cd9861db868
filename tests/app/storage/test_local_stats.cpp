/*
 * Checks how single-player results are added up per difficulty and read back through LocalStats,
 * with Preferences files as the store. Most tests take a new file from freshStore(), record
 * matches into it and compare either the raw keys or the totals from loadAll(). The raw keys are
 * built here on their own, so a renamed key fails even if recording and loading still agree with
 * each other. The last tests cover the default store and stores that refuse writes, where a match
 * must count whole or not at all.
 */
#include "app/storage/local_stats.h"
#include "app/storage/preferences.h"

#include <QtTest>

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>

using namespace tessalor;

namespace {

// Also the order of the entries loadAll() returns: index 0 is novice, 1 seasoned and 2 elite.
const QStringList kDifficulties{QStringLiteral("novice"), QStringLiteral("seasoned"),
                                QStringLiteral("elite")};
// The expected lists and the numbering in loadAllReadsEveryField depend on this order. It differs
// from that of the LocalStats members, where wins comes before games.
const QStringList kFields{QStringLiteral("games"),     QStringLiteral("wins"),
                          QStringLiteral("kills"),     QStringLiteral("killscore"),
                          QStringLiteral("hexes"),     QStringLiteral("duration")};

// For example, elite and games give "local_elite_games".
QString key(const QString &difficulty, const QString &field)
{
    return QStringLiteral("local_%1_%2").arg(difficulty, field);
}

} // namespace

class TestLocalStats : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    // Gives every store a file name not used before in this run, so no test sees values left by
    // another, on disk or shared in memory.
    int m_files = 0;
    std::unique_ptr<Preferences> freshStore()
    {
        return std::make_unique<Preferences>(m_dir.filePath(QStringLiteral("stats-%1.ini").arg(++m_files)));
    }

private slots:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        QVERIFY(m_dir.isValid());
    }

    // One match recorded on a fresh store. Expected totals are in the order of kFields;
    // -1 means the key must stay absent.
    void recordOneMatch_data()
    {
        QTest::addColumn<bool>("finished");
        QTest::addColumn<int>("duration");
        QTest::addColumn<int>("hexes");
        QTest::addColumn<int>("killscore");
        QTest::addColumn<int>("kills");
        QTest::addColumn<bool>("won");
        QTest::addColumn<QList<int>>("expected");

        // Fields that gained nothing get no key at all, so only games and duration appear.
        QTest::newRow("finished, lost, 95.4 s, nothing else")
            << true << 95 << 0 << 0 << 0 << false << QList<int>{1, -1, -1, -1, -1, 95};
        QTest::newRow("left after 0.4 s")
            << false << 0 << 0 << 0 << 0 << false << QList<int>{-1, -1, -1, -1, -1, -1};
        // Killscore alone does not make an abandoned match count: with no time played and no
        // hexes, the 12 is dropped too.
        QTest::newRow("left at once, killscore alone")
            << false << 0 << 0 << 12 << 0 << false << QList<int>{-1, -1, -1, -1, -1, -1};
        // Leaving early still adds kills, killscore, hexes and time, but no game.
        QTest::newRow("left after some play")
            << false << 41 << 230 << 57 << 2 << false << QList<int>{-1, -1, 2, 57, 230, 41};
        // The captured hexes are enough to count the match even at second 0. The duration stays
        // absent because it is zero.
        QTest::newRow("left at second 0 with a capture")
            << false << 0 << 3 << 0 << 0 << false << QList<int>{-1, -1, -1, -1, 3, -1};
        // The inputs run duration, hexes, killscore, kills, while the expected list runs the other
        // way round after games and wins, so 300, 1200, 400, 5 comes back as 5, 400, 1200, 300.
        QTest::newRow("finished and won")
            << true << 300 << 1200 << 400 << 5 << true << QList<int>{1, 1, 5, 400, 1200, 300};
        // Finishing is enough by itself to count a game, even with every other number at zero.
        QTest::newRow("finished in 0 s")
            << true << 0 << 0 << 0 << 0 << false << QList<int>{1, -1, -1, -1, -1, -1};
    }
    void recordOneMatch()
    {
        QFETCH(bool, finished);
        QFETCH(int, duration);
        QFETCH(int, hexes);
        QFETCH(int, killscore);
        QFETCH(int, kills);
        QFETCH(bool, won);
        QFETCH(QList<int>, expected);

        const auto store = freshStore();
        // Four neighbouring arguments are plain numbers, so a swapped pair would compile. The rows
        // with differing values are what catches it.
        LocalStats::record(finished, duration, hexes, killscore, kills, QStringLiteral("elite"), won,
                           store.get());
        for (int i = 0; i < kFields.size(); ++i) {
            const QString k = key(QStringLiteral("elite"), kFields[i]);
            // Absence is tested with contains(), because a stored 0 would be a written key and
            // must fail.
            if (expected[i] < 0)
                QVERIFY2(!store->contains(k), qPrintable(k));
            else
                QCOMPARE(store->getInt(k), expected[i]);
        }
        // Nothing recorded means nothing written, not even an empty file.
        if (std::all_of(expected.begin(), expected.end(), [](int v) { return v < 0; }))
            QVERIFY(!QFile::exists(store->filePath()));
    }

    void totalsAccumulatePerDifficulty()
    {
        const auto store = freshStore();
        LocalStats::record(true, 100, 50, 10, 1, QStringLiteral("seasoned"), true, store.get());
        LocalStats::record(true, 60, 20, 0, 0, QStringLiteral("seasoned"), false, store.get());
        // An unfinished match: its kill and its 5 seconds count, but it adds no game.
        LocalStats::record(false, 5, 0, 0, 1, QStringLiteral("seasoned"), false, store.get());

        for (const QString &difficulty : {QStringLiteral("novice"), QStringLiteral("elite")}) {
            for (const QString &field : kFields)
                QVERIFY2(!store->contains(key(difficulty, field)), qPrintable(key(difficulty, field)));
        }
        const auto all = LocalStats::loadAll(store.get());
        QCOMPARE(all.size(), size_t(3));
        QCOMPARE(all[1].first, QStringLiteral("seasoned"));
        // Kills are 1 + 0 + 1 = 2, hexes 50 + 20 = 70 and duration 100 + 60 + 5 = 165. Only the
        // first two matches were finished, so games is 2.
        const LocalStats expected{.wins = 1, .games = 2, .kills = 2, .killscore = 10, .hexes = 70,
                                  .duration = 165};
        QCOMPARE(all[1].second, expected);
        // Difficulties without any keys are still listed, with zero totals.
        QCOMPARE(all[0].second, LocalStats{});
        QCOMPARE(all[2].second, LocalStats{});
    }

    void loadAllOnFreshStore()
    {
        const auto store = freshStore();
        const auto all = LocalStats::loadAll(store.get());
        QCOMPARE(all.size(), size_t(3));
        for (size_t i = 0; i < all.size(); ++i) {
            QCOMPARE(all[i].first, kDifficulties[int(i)]);
            QCOMPARE(all[i].second, LocalStats{});
        }
    }

    void loadAllReadsEveryField()
    {
        // Distinct values catch a field read from the wrong key.
        const auto store = freshStore();
        // Counts on through all 18 keys: novice gets 1 to 6, seasoned 7 to 12 and elite 13 to 18.
        std::int64_t v = 1;
        for (const QString &d : kDifficulties) {
            for (const QString &f : kFields)
                QVERIFY(store->setInt(key(d, f), v++));
        }
        const auto all = LocalStats::loadAll(store.get());
        // games is 1 and wins 2 because the values were handed out in the order of kFields.
        QCOMPARE(all[0].second, (LocalStats{.wins = 2, .games = 1, .kills = 3, .killscore = 4, .hexes = 5, .duration = 6}));
        QCOMPARE(all[2].second, (LocalStats{.wins = 14, .games = 13, .kills = 15, .killscore = 16, .hexes = 17, .duration = 18}));
    }

    void defaultStoreIsUsedWithoutOne()
    {
        const QString file = m_dir.filePath(QStringLiteral("default.ini"));
        Preferences::setDefaultFilePath(file);
        LocalStats::record(true, 10, 0, 0, 0, QStringLiteral("novice"), true);
        const auto all = LocalStats::loadAll();
        // Reset before the comparisons, as a failing one returns at once and would leave later
        // tests on this file.
        Preferences::setDefaultFilePath({});
        QCOMPARE(all[0].second, (LocalStats{.wins = 1, .games = 1, .duration = 10}));
        // Opening the file by name shows that the match went there and not merely to some store
        // that loadAll() also reads.
        QCOMPARE(Preferences(file).getInt(key(QStringLiteral("novice"), QStringLiteral("games"))), 1);
    }

    void failingStoreIsQuiet()
    {
        // A regular file where the store's path needs a directory, so the store's file cannot be
        // created.
        const QString blocker = m_dir.filePath(QStringLiteral("blocker"));
        {
            QFile f(blocker);
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        Preferences store(blocker + QStringLiteral("/stats.ini"));
        // The refused write must neither throw nor crash, and the totals below must not show the
        // match.
        LocalStats::record(true, 120, 40, 3, 1, QStringLiteral("elite"), true, &store);
        const auto all = LocalStats::loadAll(&store);
        QCOMPARE(all.size(), size_t(3));
        QCOMPARE(all[2].second, LocalStats{});
    }

    void refusedMatchLeavesTotalsAsTheyWere()
    {
        // A match the store refuses is not half-counted, now or when the store recovers.
        const auto store = freshStore();
        const QString file = store->filePath();
        const QString elite = QStringLiteral("elite");
        LocalStats::record(true, 100, 10, 0, 1, elite, true, store.get());

        // The disk refuses for a while (the file moved aside, a directory in its place).
        QVERIFY(QFile::rename(file, file + QStringLiteral(".aside")));
        // A directory under the store's own name makes writes fail, while the real contents wait
        // in the file moved aside.
        QVERIFY(QDir().mkpath(file));
        LocalStats::record(true, 50, 5, 7, 2, elite, false, store.get());
        const LocalStats first{.wins = 1, .games = 1, .kills = 1, .hexes = 10, .duration = 100};
        // Read through the same store that was refused, so values kept in memory after the failed
        // write would show up here.
        QCOMPARE(LocalStats::loadAll(store.get())[2].second, first);

        QVERIFY(QDir(file).removeRecursively());
        QVERIFY(QFile::rename(file + QStringLiteral(".aside"), file));
        // This write succeeds, and would carry the refused match to disk if the store still held
        // it.
        LocalStats::record(false, 30, 0, 0, 0, elite, false, store.get());
        // Only the first and third matches, as read back from the file itself.
        Preferences reread(file + QStringLiteral(".copy"));
        // The copy has a name no store has loaded values from, so the totals come from disk. The
        // store was created before the file existed, hence the reload() after copying.
        QVERIFY(QFile::copy(file, reread.filePath()));
        reread.reload();
        // Duration is 100 + 30 = 130, without the refused 50. games stays 1 because the third
        // match was not finished.
        const LocalStats expected{.wins = 1, .games = 1, .kills = 1, .hexes = 10, .duration = 130};
        QCOMPARE(LocalStats::loadAll(&reread)[2].second, expected);
    }
};

// No widgets are involved, so a core application without a display is enough.
QTEST_GUILESS_MAIN(TestLocalStats)
#include "test_local_stats.moc"
