// The replays kept on the device: newest first, the oldest dropped past the limit, files read
// back only within their size limit, and removal only inside the store's folder.
#include "app/storage/replay_store.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace tessalor;

class TestReplayStore : public QObject {
    Q_OBJECT

private slots:
    void keepsTheNewestFifty()
    {
        QTemporaryDir dir;
        ReplayStore store(dir.path() + QStringLiteral("/replays"));
        const QDateTime start(QDate(2027, 1, 4), QTime(10, 0), Qt::UTC);
        QString newest;
        for (int i = 0; i < ReplayStore::kKept + 5; ++i) {
            // Two in the same millisecond must both be kept.
            const auto path = store.save(QByteArray::number(i), start.addSecs(i / 2));
            QVERIFY(path);
            newest = *path;
        }
        const auto all = store.list();
        QCOMPARE(static_cast<int>(all.size()), ReplayStore::kKept);
        QCOMPARE(all.front().path, newest);
        QCOMPARE(ReplayStore::read(all.front().path), std::optional<QByteArray>(QByteArray::number(ReplayStore::kKept + 4)));
        QCOMPARE(ReplayStore::read(all.back().path), std::optional<QByteArray>(QByteArray::number(5)));
    }

    void readsExportsAndRemovesSafely()
    {
        QTemporaryDir dir;
        ReplayStore store(dir.path() + QStringLiteral("/replays"));
        const auto path = store.save(QByteArrayLiteral("TSRP..."));
        QVERIFY(path);
        const QString out = dir.path() + QStringLiteral("/exported.tsrp");
        QVERIFY(ReplayStore::exportTo(*path, out));
        QCOMPARE(ReplayStore::read(out), std::optional<QByteArray>(QByteArrayLiteral("TSRP...")));

        QFile big(dir.path() + QStringLiteral("/replays/replay-big.tsrp"));
        QVERIFY(big.open(QIODevice::WriteOnly));
        QVERIFY(big.resize(ReplayStore::kMaxFileBytes + 1));
        big.close();
        QVERIFY(!ReplayStore::read(big.fileName()));
        QVERIFY(!ReplayStore::read(dir.path() + QStringLiteral("/missing.tsrp")));

        QVERIFY(!store.remove(out)); // outside the store's folder
        QVERIFY(QFile::exists(out));
        QVERIFY(store.remove(*path));
        QVERIFY(!QFile::exists(*path));
    }
};

QTEST_GUILESS_MAIN(TestReplayStore)
#include "test_replay_store.moc"
