/*
 * Checks the guest id and guest name functions against small settings files in a temporary
 * directory, looking at both the returned value and what lands in the store. The id is also cached
 * for the whole process, so the cache is reset before each test, and again inside a test to stand
 * for a new program run. One store is broken on purpose, to show that answers still come when
 * nothing can be saved.
 */
#include "app/net/guest_id.h"
#include "app/storage/preferences.h"

#include <QtTest>

#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>

using namespace tessalor;

namespace {

// Compares whole text, case included, so a name with added spaces or other capitals does not count
// as built in.
bool isBuiltInName(const QString &name)
{
    const auto &names = guestNames();
    return std::find(names.begin(), names.end(), QStringView(name)) != names.end();
}

bool looksLikeNewId(const QString &id)
{
    static const QRegularExpression form(QStringLiteral("^g_[A-Za-z0-9_-]{8}$"));
    return form.match(id).hasMatch();
}

} // namespace

class TestGuestId : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    int m_files = 0;
    // The counter goes up before it is used, giving guest-1.ini, guest-2.ini and so on, so no
    // store starts with values left by an earlier test.
    std::unique_ptr<Preferences> freshStore()
    {
        return std::make_unique<Preferences>(m_dir.filePath(QStringLiteral("guest-%1.ini").arg(++m_files)));
    }
    // A store whose file would have to live inside a regular file: every write fails.
    std::unique_ptr<Preferences> brokenStore()
    {
        const QString blocker = m_dir.filePath(QStringLiteral("blocker"));
        QFile f(blocker);
        // The blocking file is made on the first call only; later calls find it in place.
        if (!f.exists() && f.open(QIODevice::WriteOnly))
            f.close();
        return std::make_unique<Preferences>(blocker + QStringLiteral("/guest.ini"));
    }

private slots:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        QVERIFY(m_dir.isValid());
    }
    // Qt Test runs this before every test function and every data row. Without it an id cached by
    // one row would be returned in the next, whatever that row had stored.
    void init() { resetGuestCacheForTests(); }

    void firstRunCreatesStoresAndCachesId()
    {
        const auto store = freshStore();
        QVERIFY(!cachedGuestId());
        const QString id = localGuestId(store.get());
        QVERIFY2(looksLikeNewId(id), qPrintable(id));
        QCOMPARE(store->getString(QStringLiteral("guest_id")), id);
        QCOMPARE(cachedGuestId(), id);

        // Cached: a changed store is not looked at again during this run.
        QVERIFY(store->setString(QStringLiteral("guest_id"), QStringLiteral("g_other")));
        QCOMPARE(localGuestId(store.get()), id);

        // A new run takes the stored value.
        resetGuestCacheForTests();
        QCOMPARE(localGuestId(store.get()), QStringLiteral("g_other"));
    }

    void idsDiffer()
    {
        QSet<QString> seen;
        for (int i = 0; i < 50; ++i) {
            // Without the reset the first id would come back from the cache 50 times and the set
            // would hold one entry.
            resetGuestCacheForTests();
            const auto store = freshStore();
            seen.insert(localGuestId(store.get()));
        }
        QCOMPARE(seen.size(), 50);
    }

    void storedIdIsCheckedByPrefixOnly_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("kept");
        QTest::newRow("g_x") << "g_x" << true;
        // Nothing after the prefix is checked for a stored id: "g_" is kept although a newly made
        // id has eight more characters.
        QTest::newRow("g_ alone") << "g_" << true;
        QTest::newRow("abc") << "abc" << false;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("upper-case prefix") << "G_abcdefgh" << false;
        QTest::newRow("leading space") << " g_abcdefgh" << false;
    }
    void storedIdIsCheckedByPrefixOnly()
    {
        QFETCH(QString, stored);
        QFETCH(bool, kept);
        const auto store = freshStore();
        QVERIFY(store->setString(QStringLiteral("guest_id"), stored));
        const QString id = localGuestId(store.get());
        if (kept) {
            QCOMPARE(id, stored);
        } else {
            QVERIFY2(looksLikeNewId(id), qPrintable(id));
            // The replacement must also be written back, or the next run would make yet another
            // id.
            QCOMPARE(store->getString(QStringLiteral("guest_id")), id);
        }
    }

    void idOfAnotherTypeIsReplaced()
    {
        const auto store = freshStore();
        QVERIFY(store->setInt(QStringLiteral("guest_id"), 12));
        const QString id = localGuestId(store.get());
        QVERIFY(looksLikeNewId(id));
        QCOMPARE(store->getString(QStringLiteral("guest_id")), id);
    }

    void storedName_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("kept");
        QTest::newRow("built-in") << "Zenobia" << true;
        // Whether a name is blank is judged without its outer spaces, but the name itself comes
        // back with them.
        QTest::newRow("own, untrimmed") << "  Ada  " << true;
        QTest::newRow("spaces only") << "    " << false;
        QTest::newRow("tabs and newline") << "\t\n" << false;
        QTest::newRow("empty") << "" << false;
    }
    void storedName()
    {
        QFETCH(QString, stored);
        QFETCH(bool, kept);
        const auto store = freshStore();
        QVERIFY(store->setString(QStringLiteral("guest_name"), stored));
        const QString name = localGuestName(store.get());
        if (kept) {
            QCOMPARE(name, stored);
        } else {
            QVERIFY2(isBuiltInName(name), qPrintable(name));
            QCOMPARE(store->getString(QStringLiteral("guest_name")), name);
        }
        // A second call gives the same answer, so a replaced name is drawn once and not on each
        // call.
        QCOMPARE(localGuestName(store.get()), name);
    }

    void rerollPersistsABuiltInName()
    {
        const auto store = freshStore();
        QString previous = localGuestName(store.get());
        // With up to 8 redraws a repeat has odds of 200^-9 per reroll; without them, 1 in 200.
        for (int i = 0; i < 200; ++i) {
            const QString name = rerollGuestName(store.get());
            QVERIFY2(isBuiltInName(name), qPrintable(name));
            // Drawing evenly without redraws, 200 rerolls would show at least one repeat in about
            // 63% of runs (1 - 0.995^200), so this loop would soon notice their loss.
            QVERIFY2(name != previous, qPrintable(name));
            QCOMPARE(store->getString(QStringLiteral("guest_name")), name);
            QCOMPARE(localGuestName(store.get()), name);
            previous = name;
        }
        resetGuestCacheForTests();
        QCOMPARE(localGuestName(store.get()), previous);
    }

    void builtInNamesAreDistinctAndClean()
    {
        const auto &names = guestNames();
        QCOMPARE(int(names.size()), 200);
        QSet<QString> seen;
        for (QStringView n : names) {
            QVERIFY(!n.isEmpty());
            QCOMPARE(n.trimmed(), n);
            QVERIFY2(n.count(QLatin1Char(' ')) <= 1, qPrintable(n.toString()));
            // Folding case makes two names that differ only in capitals count as one, which would
            // leave the set below 200.
            seen.insert(n.toString().toCaseFolded());
        }
        QCOMPARE(seen.size(), 200);
    }

    void brokenStoreStillAnswers()
    {
        const auto store = brokenStore();
        // Confirms first that writing really fails here; otherwise the checks below would prove
        // nothing.
        QVERIFY(!store->setString(QStringLiteral("probe"), QStringLiteral("x")));

        const QString id = localGuestId(store.get());
        QVERIFY2(looksLikeNewId(id), qPrintable(id));
        QCOMPARE(localGuestId(store.get()), id);
        QCOMPARE(cachedGuestId(), id);
        // The id repeats because it is cached; the failed write leaves no entry behind in the
        // store.
        QVERIFY(!store->contains(QStringLiteral("guest_id")));

        const QString name = localGuestName(store.get());
        QVERIFY(isBuiltInName(name));
        QCOMPARE(localGuestName(store.get()), name);

        const QString rerolled = rerollGuestName(store.get());
        QVERIFY(isBuiltInName(rerolled));
        QCOMPARE(localGuestName(store.get()), rerolled);
        QCOMPARE(localGuestId(store.get()), id);
    }

    void defaultStoreIsUsedWithoutOne()
    {
        const QString file = m_dir.filePath(QStringLiteral("default.ini"));
        Preferences::setDefaultFilePath(file);
        const QString id = localGuestId();
        const QString name = rerollGuestName();
        // The default path is put back before the comparisons, because a failing QCOMPARE returns
        // at once and would leave it set for whatever runs later.
        Preferences::setDefaultFilePath({});
        Preferences p(file);
        QCOMPARE(p.getString(QStringLiteral("guest_id")), id);
        QCOMPARE(p.getString(QStringLiteral("guest_name")), name);
    }
};

QTEST_GUILESS_MAIN(TestGuestId)
#include "test_guest_id.moc"
