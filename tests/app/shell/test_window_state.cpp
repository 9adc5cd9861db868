// The game's window: size, place, maximised and full-screen state kept between runs, a place
// that fell off the screens replaced by the default, F11 and the system's full-screen keys, the
// window icon.
#include "app/shell/navigator.h"
#include "app/storage/preferences.h"

#include <QAction>
#include <QFile>
#include <QStandardPaths>
#include <QTest>

using namespace tessalor;

// Lets a test column hold a list of screens. The macro has to stand at global scope, ahead of the
// first use of the type.
Q_DECLARE_METATYPE(QList<QRect>)

class TestWindowState : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        // The test-mode directory outlives the process, so a file left by an earlier run could
        // otherwise supply a saved window.
        QFile::remove(Preferences::defaultFilePath());
    }
    // Runs after each test function and each data row, so a state saved by one window is not
    // restored by the next test's.
    void cleanup() { Preferences().remove(QString::fromLatin1(TessalorApp::kWindowStateKey)); }

    // Screens are passed in as plain rectangles, so layouts with one or two monitors are checked
    // whatever the machine has.
    void placement_data()
    {
        QTest::addColumn<QRect>("restored");
        QTest::addColumn<QList<QRect>>("screens");
        QTest::addColumn<QRect>("expected");
        const QList<QRect> one{QRect(0, 0, 1920, 1080)};
        const QList<QRect> two{QRect(0, 0, 1920, 1080), QRect(1920, 0, 1280, 1024)};
        // The default 1280x800 in the middle of 1920x1080: (1920 - 1280) / 2 = 320 and (1080 -
        // 800) / 2 = 140.
        const QRect centred(320, 140, 1280, 800);
        QTest::newRow("on the screen") << QRect(100, 80, 900, 700) << one << QRect(100, 80, 900, 700);
        QTest::newRow("nothing saved") << QRect() << one << centred;
        QTest::newRow("its screen is gone") << QRect(2100, 100, 900, 700) << one << centred;
        QTest::newRow("on the second screen") << QRect(2100, 100, 900, 700) << two << QRect(2100, 100, 900, 700);
        // The lower 400 pixels would still show, yet the place is refused because the top edge
        // lies off the screen.
        QTest::newRow("top edge above the screen") << QRect(100, -300, 900, 700) << one << centred;
        // 1920 - 1800 leaves 120 pixels of width on the screen, which is enough. The next row
        // leaves 90, which is not, so the limit lies between the two.
        QTest::newRow("just grabbable at the right") << QRect(1800, 100, 900, 700) << one << QRect(1800, 100, 900, 700);
        QTest::newRow("too little at the right") << QRect(1830, 100, 900, 700) << one << centred;
        // Only 1080 - 1060 = 20 pixels of height are left.
        QTest::newRow("only the bottom shows") << QRect(100, 1060, 900, 700) << one << centred;
        // The default size is cut to the screen, 1280x800 becoming 1024x600, so the window fills
        // it from its corner.
        QTest::newRow("primary smaller than the default")
            << QRect(5000, 0, 900, 700) << QList<QRect>{QRect(0, 0, 1024, 600)} << QRect(0, 0, 1024, 600);
        // The first entry counts as the primary, wherever it lies: x = 1920 + (1280 - 1280) / 2 =
        // 1920 and y = (1024 - 800) / 2 = 112.
        QTest::newRow("centred on the primary, listed first")
            << QRect() << QList<QRect>{QRect(1920, 0, 1280, 1024), QRect(0, 0, 1920, 1080)} << QRect(1920, 112, 1280, 800);
    }
    void placement()
    {
        QFETCH(QRect, restored);
        QFETCH(QList<QRect>, screens);
        QFETCH(QRect, expected);
        QCOMPARE(placeWindow(restored, screens, TessalorApp::kDefaultSize), expected);
    }

    // A window closed in one run opens the same way in the next.
    void keptBetweenRuns_data()
    {
        QTest::addColumn<int>("state");
        QTest::newRow("normal") << int(Qt::WindowNoState);
        QTest::newRow("maximised") << int(Qt::WindowMaximized);
        QTest::newRow("full screen") << int(Qt::WindowFullScreen);
    }
    void keptBetweenRuns()
    {
        QFETCH(int, state);
        const QRect place(40, 30, 560, 420);
        {
            // The inner scope destroys the first window before the second exists, as between two
            // runs, leaving the stored preference as the only link.
            TessalorApp first;
            first.setGeometry(place);
            first.show();
            QVERIFY(QTest::qWaitForWindowExposed(&first));
            first.setWindowState(Qt::WindowStates(state));
            // The window system may apply the state later, so the test waits for it before
            // closing; otherwise the old state could be the one saved.
            QTRY_COMPARE(int(first.windowState()), state);
            QVERIFY(first.close());
        }
        // Checked apart from the restore, so a state that was not saved is told from one that was
        // not read back.
        QVERIFY(Preferences().getString(QString::fromLatin1(TessalorApp::kWindowStateKey)).has_value());
        TessalorApp next;
        next.restoreWindowState();
        QCOMPARE(int(next.windowState()), state);
        next.show();
        QVERIFY(QTest::qWaitForWindowExposed(&next));
        QCOMPARE(int(next.windowState()), state);
        // The normal geometry is the place to return to after maximised or full screen, so it must
        // survive in all three rows.
        QCOMPARE(next.normalGeometry(), place);
    }

    // Moved and resized, then the run ends without the window closing: the next run has it.
    void keptWithoutClosing()
    {
        const QRect place(60, 50, 520, 410);
        auto *first = new TessalorApp;
        first->show();
        QVERIFY(QTest::qWaitForWindowExposed(first));
        first->setGeometry(place);
        const QString key = QString::fromLatin1(TessalorApp::kWindowStateKey);
        // cleanup() removed the key, so finding it here means this window saved its state while
        // still open.
        QTRY_VERIFY(Preferences().getString(key).has_value());
        // Hiding sends no close event, and deleting a window already hidden does not close it
        // either, so the save does not depend on close().
        first->hide();
        delete first;
        TessalorApp next;
        next.restoreWindowState();
        QCOMPARE(next.geometry(), place);
    }

    void firstRunIsCentredAtTheDefaultSize()
    {
        TessalorApp window;
        window.restoreWindowState();
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        // boundedTo takes the smaller width and the smaller height, so the check also holds on a
        // screen smaller than the default size.
        QCOMPARE(window.size(), TessalorApp::kDefaultSize.boundedTo(screen.size()));
        QCOMPARE(window.geometry().center(), screen.center());
    }

    void unreadableSavedStateFallsBack()
    {
        // Storing the text succeeds, as it is an ordinary string to the preferences. Rejecting it
        // is up to restoreWindowState(), which must then place the window as on a first run.
        QVERIFY(Preferences().setString(QString::fromLatin1(TessalorApp::kWindowStateKey), QStringLiteral("bm90IGEgZ2VvbWV0cnk=")));
        TessalorApp window;
        window.restoreWindowState();
        QCOMPARE(window.windowState(), Qt::WindowNoState);
        QCOMPARE(window.geometry().center(), QGuiApplication::primaryScreen()->availableGeometry().center());
    }

    void fullScreenKeys_data()
    {
        QTest::addColumn<QKeySequence>("keys");
        QTest::newRow("F11") << QKeySequence(Qt::Key_F11);
        // The platform decides which keys these are. F11 has its row above on every platform, so
        // it is skipped here to avoid a second one.
        for (const QKeySequence &keys : QKeySequence::keyBindings(QKeySequence::FullScreen)) {
            if (keys != QKeySequence(Qt::Key_F11))
                QTest::newRow(qPrintable(keys.toString())) << keys;
        }
    }
    void fullScreenKeys()
    {
        QFETCH(QKeySequence, keys);
        TessalorApp window;
        window.show();
        window.activateWindow();
        // Key shortcuts act only in the active window, so the keys must not be sent earlier.
        QVERIFY(QTest::qWaitForWindowActive(&window));
        QVERIFY(!window.isFullScreen());
        QTest::keySequence(&window, keys);
        QTRY_VERIFY(window.isFullScreen());
        // The same keys lead back out, so the test covers both directions of the toggle. Each
        // change is waited for, since it may arrive after the key event.
        QTest::keySequence(&window, keys);
        QTRY_VERIFY(!window.isFullScreen());
    }

    void windowIconIsTheLogoAtSquareSizes()
    {
        const QIcon icon = TessalorApp::appIcon();
        QVERIFY(!icon.isNull());
        const QList<QSize> sizes = icon.availableSizes();
        // availableSizes lists what the icon really holds, so a size that could only be had by
        // scaling another fails here.
        for (const int side : {16, 32, 48, 256})
            QVERIFY2(sizes.contains(QSize(side, side)), qPrintable(QString::number(side)));
        const QImage image = icon.pixmap(QSize(48, 48)).toImage();
        QCOMPARE(image.pixelColor(0, 0).alpha(), 0);              // corner left clear
        QVERIFY(image.pixelColor(24, 24).alpha() > 0);            // the logo in the middle
        TessalorApp window;
        QVERIFY(!window.windowIcon().isNull());
    }
};

QTEST_MAIN(TestWindowState)
#include "test_window_state.moc"
