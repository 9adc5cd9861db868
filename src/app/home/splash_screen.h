#pragma once
// The first page of the run: the logo on white fading in, a point of light tracing the logo's
// outline (TracePainter) and a red progress bar (GlowBar). When the bar is full the splash
// replaces itself with the main menu, which fades in; there is no way back.
//
// All timing comes from one clock (milliseconds, monotonic) read on every frame, so tests can
// drive the splash with a clock of their own.

#include <QEasingCurve>
#include <QPixmap>
#include <QPointer>
#include <QPolygonF>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

class QPainter;

namespace tessalor {

// The game's logo (an SVG from the resources), scaled to fit `box` and centred in it.
void paintLogo(QPainter &p, const QRectF &box);
// Width / height of the logo.
double logoAspect();

// The glint running along the logo outline. `e` is the trace progress 0..1.
class TracePainter {
public:
    // The outline, in a design space of 512 × 585 units.
    static const std::vector<QPointF> &designPoints();

    struct Geometry {
        QPolygonF path;                                 // the mapped outline
        double length = 0;                              // L
        std::vector<std::pair<double, double>> pieces;  // tail stretches [from, to] along the path, i = 0 … 19
        std::optional<QPointF> head;                    // the point at e·L
    };
    // Everything the painting needs for a canvas of `size`; pieces that would be empty are left
    // out.
    static Geometry geometry(QSizeF size, double e);
    // The point at distance `d` along the polyline (clamped to its ends).
    static QPointF pointAt(const QPolygonF &path, double d);
    // The stretch of the polyline between distances `from` and `to`.
    static QPolygonF stretch(const QPolygonF &path, double from, double to);

    static void paint(QPainter &p, QSizeF size, double e);
};

// The splash's progress bar: a 208 × 6 px track that fills from the left.
class GlowBar {
public:
    static constexpr double kWidth = 208;
    static constexpr double kHeight = 6;

    static double fillWidth(double progress);
    // Paints the bar with its top-left corner at `topLeft`.
    static void paint(QPainter &p, QPointF topLeft, double progress);
};

class SplashScreen : public QWidget {
    Q_OBJECT

public:
    using Clock = std::function<qint64()>;        // milliseconds, monotonic
    using NextPage = std::function<QWidget *()>;  // what the splash becomes

    static constexpr int kProgressMs = 2800;
    static constexpr int kGlintDelayMs = 450;
    static constexpr int kGlintMs = 2300;
    static constexpr int kBoxFadeMs = 350;
    static constexpr int kNextFadeMs = 450;

    // Without a clock the splash uses the monotonic wall clock; without `next` it becomes the
    // main menu.
    explicit SplashScreen(QWidget *parent = nullptr, Clock clock = {}, NextPage next = {});
    ~SplashScreen() override;

    double progress() const { return m_progress; }     // _progress, linear 0..1
    double barProgress() const;                        // _progress through ease-in-out
    double glint() const { return m_glint; }           // _glint, 0..1
    bool glintStarted() const { return m_glintStart.has_value(); }
    double boxOpacity() const;                         // the centre box's fade-in
    bool done() const { return m_done; }

    // Reads the clock and moves every animation on; replaces the splash when the bar is full.
    // Called every frame by the splash's own timer.
    void advance();

signals:
    // The bar is full; emitted once, just before the splash is replaced.
    void finished();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QRectF _box() const;
    // Where the frames change: the box and the bar with its glow.
    QRect _animatedArea() const;
    void _finish();

    Clock m_clock;
    NextPage m_next;
    qint64 m_start = 0;
    std::optional<qint64> m_glintStart;
    double m_elapsed = 0;
    double m_progress = 0;
    double m_glint = 0;
    bool m_done = false;
    QTimer m_frame;
    QEasingCurve m_easeOut;
    QEasingCurve m_easeInOut;
    QPixmap m_logo;
};

} // namespace tessalor
