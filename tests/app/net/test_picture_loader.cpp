// Players' pictures as the game loads them: a file that announces a huge image is refused before
// it is decoded, the rest are scaled to the size avatars are shown, and the kept pictures stay
// within a memory budget, the least recently used going first.

#include "app/net/picture_loader.h"

#include <QBuffer>
#include <QtTest>

using namespace tessalor;

namespace {

// A one-bit picture of that size as PNG: a few kilobytes whatever it announces.
QByteArray png(int width, int height)
{
    QImage image(width, height, QImage::Format_Mono);
    image.fill(0);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

QImage picture(int side)
{
    QImage image(side, side, QImage::Format_ARGB32);
    image.fill(Qt::red);
    return image;
}

} // namespace

class TestPictureLoader : public QObject {
    Q_OBJECT

private slots:
    void decodeKeepsToBudgetAndSize_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QSize>("expected"); // invalid: refused
        QTest::newRow("small picture as it is") << png(64, 48) << QSize(64, 48);
        QTest::newRow("wide picture scaled to fit") << png(1000, 500) << QSize(256, 128);
        QTest::newRow("at the pixel budget") << png(2048, 2048) << QSize(256, 256);
        QTest::newRow("5600 x 5600 refused unread") << png(5600, 5600) << QSize();
        QTest::newRow("thin strip past the budget") << png(20000, 300) << QSize();
        QTest::newRow("not a picture") << QByteArray("<html>hello</html>") << QSize();
        QTest::newRow("cut short") << png(64, 48).left(40) << QSize();
    }
    void decodeKeepsToBudgetAndSize()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QSize, expected);
        QVERIFY(bytes.size() < 4 * 1024 * 1024);
        const QImage decoded = decodePicture(bytes);
        QCOMPARE(decoded.isNull(), !expected.isValid());
        if (expected.isValid())
            QCOMPARE(decoded.size(), expected);
    }

    void cacheDropsTheLeastRecentlyUsed()
    {
        const qint64 one = picture(100).sizeInBytes();
        PictureCache cache(3 * one);
        cache.insert(QStringLiteral("a"), picture(100));
        cache.insert(QStringLiteral("b"), picture(100));
        cache.insert(QStringLiteral("c"), picture(100));
        QVERIFY(cache.find(QStringLiteral("a"))); // a is now the most recent
        cache.insert(QStringLiteral("d"), picture(100));
        QVERIFY(cache.find(QStringLiteral("a")));
        QVERIFY(!cache.find(QStringLiteral("b")));
        QVERIFY(cache.find(QStringLiteral("c")));
        QVERIFY(cache.find(QStringLiteral("d")));
        QVERIFY(cache.bytes() <= 3 * one);
        // A picture larger than the whole budget is not kept at all.
        cache.insert(QStringLiteral("huge"), picture(200));
        QVERIFY(!cache.find(QStringLiteral("huge")));
        QVERIFY(cache.bytes() <= 3 * one);
    }
};

QTEST_MAIN(TestPictureLoader)
#include "test_picture_loader.moc"
