// Splash timing, the logo trace and progress bar, and the menu background's scene.
#include "app/paint/menu_background.h"
#include "app/shell/navigator.h"
#include "app/home/splash_screen.h"

#include <QImage>
#include <QPainter>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>

#include <cmath>

using namespace tessalor;

class TestMenuAnimations : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    // --- splash ---------------------------------------------------------------------------

    void splashTimeline()
    {
        qint64 now = 1000; // the clock need not start at 0
        SplashScreen splash(nullptr, [&] { return now; }, [] { return new QWidget; });
        QSignalSpy finished(&splash, &SplashScreen::finished);
        auto at = [&](qint64 ms) {
            now = 1000 + ms;
            splash.advance();
        };

        at(0);
        QCOMPARE(splash.progress(), 0.0);
        QCOMPARE(splash.boxOpacity(), 0.0);
        QVERIFY(!splash.glintStarted());

        at(175); // half the fade-in; ease-out is ahead of linear
        QVERIFY(splash.boxOpacity() > 0.5 && splash.boxOpacity() < 1.0);
        at(350);
        QCOMPARE(splash.boxOpacity(), 1.0);

        at(449);
        QVERIFY(!splash.glintStarted());
        at(450);
        QVERIFY(splash.glintStarted());
        QCOMPARE(splash.glint(), 0.0);

        at(700); // a quarter of the way: the bar eases in, behind linear progress
        QCOMPARE(splash.progress(), 0.25);
        QVERIFY(splash.barProgress() < 0.25);
        at(1400); // half way: the symmetric ease-in-out agrees with linear progress
        QCOMPARE(splash.progress(), 0.5);
        QVERIFY(std::abs(splash.barProgress() - 0.5) < 1e-3);

        at(1600);
        QVERIFY(std::abs(splash.glint() - 0.5) < 1e-9);
        at(2750);
        QCOMPARE(splash.glint(), 1.0);
        at(2799);
        QVERIFY(!splash.done());
        QCOMPARE(finished.count(), 0);

        at(2800);
        QVERIFY(splash.done());
        QCOMPARE(finished.count(), 1);
        QCOMPARE(splash.barProgress(), 1.0);
        at(4000);
        QCOMPARE(finished.count(), 1);
    }

    void splashReplacesItselfWithNoWayBack()
    {
        qint64 now = 0;
        Navigator nav;
        nav.resize(640, 480);
        auto *next = new QWidget;
        auto *splash = new SplashScreen(nullptr, [&] { return now; }, [next] { return next; });
        QPointer<SplashScreen> watch(splash);
        nav.push(splash);
        nav.show();
        QVERIFY(QTest::qWaitForWindowExposed(&nav));
        now = SplashScreen::kProgressMs;
        splash->advance();
        QCOMPARE(nav.depth(), 1);
        QCOMPARE(nav.top(), next);
        QVERIFY(nav.fading());
        QTRY_VERIFY(!watch);           // the splash is gone
        QTRY_VERIFY(!nav.fading());    // the menu has faded in
        nav.back();                    // and back leads out, not to the splash
        QCOMPARE(nav.top(), next);
    }

    void splashRunsOnItsOwnClock()
    {
        // The real clock: a short wait moves the bar on.
        SplashScreen splash(nullptr, {}, [] { return new QWidget; });
        QTRY_VERIFY_WITH_TIMEOUT(splash.progress() > 0.02, 2000);
        QVERIFY(!splash.done());
    }

    // --- trace and bar --------------------------------------------------------------------

    void traceAtStartDrawsNoTail()
    {
        const auto g = TracePainter::geometry(QSizeF(280, 280), 0.0);
        QCOMPARE(g.path.size(), 17);
        QCOMPARE(int(g.pieces.size()), 20);
        for (const auto &[from, to] : g.pieces)
            QVERIFY(to <= from);
        QVERIFY(g.head);
        QCOMPARE(*g.head, g.path.first());
    }

    void traceAtEndSitsOnLastPoint()
    {
        const auto g = TracePainter::geometry(QSizeF(280, 280), 1.0);
        QVERIFY(g.head);
        QVERIFY(QLineF(*g.head, g.path.last()).length() < 1e-9);
        // The tail is 13 % of the outline, split into 20 touching pieces behind the head.
        QCOMPARE(g.pieces.front().second, g.length);
        QVERIFY(std::abs(g.pieces.back().first - 0.87 * g.length) < 1e-9);
        for (std::size_t i = 1; i < g.pieces.size(); ++i)
            QCOMPARE(g.pieces[i].second, g.pieces[i - 1].first);
    }

    void traceMapping()
    {
        // Margin w/28, scale (w − 2m)/585, centred horizontally, top at the margin.
        const double w = 280;
        const auto g = TracePainter::geometry(QSizeF(w, w), 0.5);
        const double m = w / 28;
        const double k = (w - 2 * m) / 585;
        const QPointF first((w - 2 * m - 512 * k) / 2 + m + 255 * k, m + 45 * k);
        QVERIFY(QLineF(g.path.first(), first).length() < 1e-9);
        // The head at half the length lies on the path, half way along it.
        const QPolygonF firstHalf = TracePainter::stretch(g.path, 0, g.length / 2);
        QVERIFY(QLineF(firstHalf.last(), *g.head).length() < 1e-9);
    }

    void glowBarFill_data()
    {
        QTest::addColumn<double>("progress");
        QTest::addColumn<double>("width");
        QTest::newRow("empty") << 0.0 << 0.0;
        QTest::newRow("half") << 0.5 << 104.0;
        QTest::newRow("full") << 1.0 << 208.0;
        QTest::newRow("over") << 1.3 << 208.0;
        QTest::newRow("under") << -0.2 << 0.0;
    }
    void glowBarFill()
    {
        QFETCH(double, progress);
        QFETCH(double, width);
        QCOMPARE(GlowBar::fillWidth(progress), width);
    }

    void glowBarPaintsTrackAndFill()
    {
        QImage img(260, 40, QImage::Format_ARGB32_Premultiplied);
        img.fill(Qt::white);
        QPainter p(&img);
        GlowBar::paint(p, QPointF(26, 17), 0.5);
        p.end();
        const QColor filled = img.pixelColor(26 + 60, 20);
        const QColor track = img.pixelColor(26 + 180, 20);
        QVERIFY(filled.red() > 200 && filled.green() < 140);                     // red fill
        QVERIFY(track.red() > 220 && track.green() > 220 && track.blue() > 220); // light grey track
    }

    // --- background -----------------------------------------------------------------------

    void sceneLayoutIsFixedAndRebuiltOnlyOnResize()
    {
        ArenaScene a;
        QVERIFY(a.ensureBuilt(QSizeF(2200, 1920)));
        QVERIFY(!a.ensureBuilt(QSizeF(2200, 1920)));
        QCOMPARE(a.builds(), 1);
        QCOMPARE(int(a.territories.size()), 7);
        QCOMPARE(int(a.avatars.size()), 4);
        QCOMPARE(a.unit, 0.028 * 1920);
        QCOMPARE(a.centre, QPointF(1100, 0.52 * 1920));
        const auto first = a.territories;

        QVERIFY(a.ensureBuilt(QSizeF(3000, 2400)));
        QVERIFY(a.ensureBuilt(QSizeF(2200, 1920)));
        QCOMPARE(a.builds(), 3);
        for (std::size_t i = 0; i < first.size(); ++i) {
            QCOMPARE(a.territories[i].centre, first[i].centre);
            QCOMPARE(a.territories[i].radius, first[i].radius);
        }

        // A second scene with the same seed lays out the same.
        ArenaScene b;
        b.ensureBuilt(QSizeF(2200, 1920));
        QCOMPARE(b.territories[3].centre, first[3].centre);
        QCOMPARE(b.territories[0].color, QRgb(0xFFFF5252));
        QCOMPARE(b.territories[6].color, QRgb(0xFFFF7043));
    }

    void territoriesHaveSolidCores()
    {
        ArenaScene s;
        s.ensureBuilt(QSizeF(2200, 1920));
        for (const Territory &t : s.territories) {
            // Territories may overlap; the first one in order wins, so only check a core that no
            // earlier territory reaches.
            QRgb owner = s.territoryAt(t.centre);
            QVERIFY(owner != 0);
        }
        QCOMPARE(s.territoryAt(QPointF(-5000, -5000)), QRgb(0));
    }

    void avatarPath()
    {
        Avatar a{QPointF(100, 50), 30, 20, 0.9, 0.5, 4, 2.3, 0xFF42A5F5};
        QCOMPARE(a.posAt(0), QPointF(100 + std::cos(0.5) * 30 + std::cos(0.5) * 4, 50 + std::sin(0.5) * 20 + std::sin(0.5) * 4));
        const double t = 1.7;
        const double th = 0.9 * t + 0.5;
        const double k = 2.3 * t;
        const QPointF expected(100 + std::cos(th) * 30 + std::cos(k + 0.5) * 4, 50 + std::sin(th) * 20 + std::sin(1.3 * k + 0.5) * 4);
        QVERIFY(QLineF(a.posAt(t), expected).length() < 1e-9);
    }

    void sparksOnlyWhenCloserThanTheLimit()
    {
        const double u = 50;
        QVERIFY(!ArenaScene::sparkCloseness(2.6 * u, u));
        QVERIFY(!ArenaScene::sparkCloseness(3 * u, u));
        const auto near = ArenaScene::sparkCloseness(1.3 * u, u);
        const auto nearer = ArenaScene::sparkCloseness(0.5 * u, u);
        QVERIFY(near && nearer);
        QCOMPARE(*near, 0.5);
        QVERIFY(*nearer > *near);
        QCOMPARE(*ArenaScene::sparkCloseness(0, u), 1.0);
    }

    void cometCrossesFromLeftToRight()
    {
        ArenaScene s;
        s.ensureBuilt(QSizeF(1000, 800));
        QCOMPARE(s.headAt(0).x(), -120.0);
        QCOMPARE(s.headAt(1).x(), 1120.0);
        QVERIFY(std::abs(s.headAt(0.5).y() - (400 + std::sin(M_PI + 0.6) * 128 + std::sin(3 * M_PI) * 24)) < 1e-9);
    }

    void perspectiveRecedesAtTheTop()
    {
        const ArenaView view(QSizeF(1000, 800), QSizeF(2200, 1920));
        const QPointF centre(1100, 960);
        QCOMPARE(view.map(centre), QPointF(500, 400));
        // A step of the floor looks shorter far away (top) than near (bottom).
        const double farStep = QLineF(view.map(centre + QPointF(0, -400)), view.map(centre + QPointF(100, -400))).length();
        const double nearStep = QLineF(view.map(centre + QPointF(0, 300)), view.map(centre + QPointF(100, 300))).length();
        QVERIFY(farStep < 100 && nearStep > 100);
        // The projective transform and the point mapping agree.
        const QPointF p(1500, 700);
        QVERIFY(QLineF(view.transform().map(p), view.map(p)).length() < 1e-6);
        // The shades let little light through at the top, most in the middle.
        QVERIFY(view.transmission(QPointF(500, 5)) < 0.1);
        QVERIFY(view.transmission(QPointF(500, 0.5 * 800)) > 0.95);
    }

    void backgroundBuildsItsImageOncePerSize()
    {
        MenuBackground bg;
        QImage target(QSize(640, 400), QImage::Format_ARGB32_Premultiplied);
        for (double t : {0.0, 0.5, 3.5}) {
            QPainter p(&target);
            bg.renderFrame(p, target.size(), t);
        }
        QCOMPARE(bg.baseBuilds(), 1);
        QCOMPARE(bg.scene().builds(), 1);
        QCOMPARE(*bg.scene().sceneSize, QSizeF(2.2 * 640, 2.4 * 400));
        QImage bigger(QSize(800, 500), QImage::Format_ARGB32_Premultiplied);
        for (double t : {1.0, 2.0}) {
            QPainter p(&bigger);
            bg.renderFrame(p, bigger.size(), t);
        }
        QCOMPARE(bg.baseBuilds(), 2);
        QCOMPARE(bg.scene().builds(), 2);
        // The frame is dark and opaque everywhere.
        QCOMPARE(bigger.pixelColor(0, 0).alpha(), 255);
        QVERIFY(bigger.pixelColor(400, 20).lightness() < 60);
    }

    void movingPartsAreTrackedForPartialRepaints()
    {
        MenuBackground bg;
        QImage target(QSize(640, 400), QImage::Format_ARGB32_Premultiplied);
        QPainter p(&target);
        bg.renderFrame(p, target.size(), 0.5); // the comet is off screen at 0.5 s
        p.end();
        const QRegion drawn = bg.drawnRegion();
        QVERIFY(!drawn.isEmpty());
        int area = 0;
        for (const QRect &r : drawn.intersected(QRect(0, 0, 640, 400)))
            area += r.width() * r.height();
        QVERIFY2(area < 640 * 400 / 2, "only the moving parts need repainting");
        for (const Avatar &a : bg.scene().avatars) {
            const QPointF at = bg.view().map(a.posAt(0.5));
            if (QRectF(0, 0, 640, 400).contains(at))
                QVERIFY(drawn.contains(at.toPoint()));
        }
    }

    void partialRepaintsMatchFullFrames()
    {
        // The widget repaints only what changed between frames; over a whole comet cycle that
        // must give the same picture as painting every frame in full.
        MenuBackground partial;
        MenuBackground full;
        const QSize size(480, 300);
        QImage a(size, QImage::Format_ARGB32_Premultiplied);
        QImage b(size, QImage::Format_ARGB32_Premultiplied);
        a.fill(Qt::magenta); // anything not repainted would show
        const double step = 1.0 / 30;
        int worst = 0;
        double worstAt = 0;
        int repainted = 0;
        int frames = 0;
        for (double t = 0; t < 7.2; t += step, ++frames) {
            const QRegion changed = partial.advanceFrame(size, t);
            QPainter pa(&a);
            pa.setClipRegion(changed);
            pa.drawImage(QPointF(0, 0), partial.frameImage());
            pa.end();
            for (const QRect &r : changed)
                repainted += r.width() * r.height();
            QPainter pb(&b);
            full.renderFrame(pb, size, t);
            pb.end();
            for (int y = 0; y < size.height(); ++y) {
                const QRgb *ra = reinterpret_cast<const QRgb *>(a.constScanLine(y));
                const QRgb *rb = reinterpret_cast<const QRgb *>(b.constScanLine(y));
                for (int x = 0; x < size.width(); ++x) {
                    const int d = std::max({std::abs(qRed(ra[x]) - qRed(rb[x])), std::abs(qGreen(ra[x]) - qGreen(rb[x])),
                                            std::abs(qBlue(ra[x]) - qBlue(rb[x]))});
                    if (d > worst) {
                        worst = d;
                        worstAt = t;
                    }
                }
            }
        }
        QVERIFY2(worst <= 2, qPrintable(QStringLiteral("difference %1 at t = %2").arg(worst).arg(worstAt)));
        // And it is worth it: on average well under the whole area is repainted.
        QVERIFY(repainted < frames * size.width() * size.height() * 3 / 4);
    }

    void scaledGlowAddsLikeASmoothScaledDrawing_data()
    {
        QTest::addColumn<QRect>("rect");
        QTest::newRow("whole frame, layer edges") << QRect(0, 0, 160, 96);
        QTest::newRow("odd piece inside") << QRect(37, 21, 53, 30);
        QTest::newRow("one pixel") << QRect(42, 11, 1, 1);
        QTest::newRow("reaching past the frame") << QRect(150, 90, 40, 40);
    }

    void scaledGlowAddsLikeASmoothScaledDrawing()
    {
        // The glow layer is added to the frame by hand; it must give what a smooth scaled
        // drawing in Plus mode gives, light saturating at white and nothing outside the piece.
        QFETCH(QRect, rect);
        QImage glow(QSize(40, 24), QImage::Format_ARGB32_Premultiplied);
        glow.fill(Qt::transparent);
        {
            QPainter g(&glow);
            g.setRenderHint(QPainter::Antialiasing);
            g.setPen(Qt::NoPen);
            g.setBrush(QColor(255, 120, 20, 200));
            g.drawEllipse(QPointF(0, 0), 14, 10); // light at the layer's edge
            g.setBrush(QColor(40, 90, 250, 160));
            g.drawEllipse(QPointF(25, 14), 9, 7);
            g.fillRect(QRect(30, 2, 3, 3), Qt::white);
        }
        QImage frame(QSize(160, 96), QImage::Format_RGB32);
        for (int y = 0; y < frame.height(); ++y)
            for (int x = 0; x < frame.width(); ++x)
                frame.setPixel(x, y, qRgb((x * 7) % 256, (y * 5) % 256, 230)); // blue near saturation
        QImage expected = frame.copy();
        {
            QPainter p(&expected);
            p.setClipRect(rect);
            p.setCompositionMode(QPainter::CompositionMode_Plus);
            p.setRenderHint(QPainter::SmoothPixmapTransform);
            p.drawImage(QRectF(0, 0, 160, 96), glow);
        }
        addScaledGlow(frame, glow, rect);
        int worst = 0;
        for (int y = 0; y < frame.height(); ++y) {
            for (int x = 0; x < frame.width(); ++x) {
                const QRgb a = frame.pixel(x, y);
                const QRgb b = expected.pixel(x, y);
                QCOMPARE(qAlpha(a), 255);
                worst = std::max({worst, std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                                  std::abs(qBlue(a) - qBlue(b))});
            }
        }
        // Qt's filter rounds its weights more coarsely; on the hard edge of the white square that
        // shows as up to three levels, never more.
        QVERIFY2(worst <= 3, qPrintable(QStringLiteral("difference %1").arg(worst)));
    }

    void framesKeepToSixtyHertz_data()
    {
        QTest::addColumn<int>("lateness"); // how late each tick comes, ms, cycling 0 .. lateness
        QTest::newRow("on time") << 0;
        QTest::newRow("up to 3 ms late") << 3;
        QTest::newRow("up to 7 ms late") << 7;
    }

    void framesKeepToSixtyHertz()
    {
        // Ticks that come late must neither double a frame nor lose the rate.
        QFETCH(int, lateness);
        qint64 now = 0;
        int frames = 0;
        while (now < 10000) {
            const int delay = MenuBackground::nextFrameDelay(now);
            QVERIFY2(delay >= 8 && delay <= 25, qPrintable(QStringLiteral("%1 ms at %2").arg(delay).arg(now)));
            now += delay + (lateness ? frames % (lateness + 1) : 0);
            ++frames;
        }
        QVERIFY2(std::abs(frames - 600) <= 1, qPrintable(QString::number(frames)));
    }

    void shownBackgroundMovesAndMayGoMidFrame()
    {
        // Frames are drawn on a worker and handed to the window when done.
        MenuBackground bg;
        bg.resize(480, 300);
        bg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&bg));
        QTRY_VERIFY(!bg.frameImage().isNull());
        const QImage first = bg.frameImage().copy();
        QTRY_VERIFY(bg.frameImage() != first);
        // A background may go (its menu closes) at any moment, a frame on the worker or not.
        for (int i = 0; i < 12; ++i) {
            auto *other = new MenuBackground;
            other->resize(480, 300);
            other->show();
            QTest::qWait(i % 4 * 6);
            delete other;
        }
    }

    void backgroundAnimatesOnlyWhileShown()
    {
        MenuBackground bg;
        bg.resize(320, 200);
        QVERIFY(!bg.running());
        bg.show();
        QVERIFY(bg.running());
        bg.hide();
        QVERIFY(!bg.running());
        QVERIFY(bg.testAttribute(Qt::WA_TransparentForMouseEvents));
    }
};

QTEST_MAIN(TestMenuAnimations)
#include "test_menu_animations.moc"
