/*
 * Shows the start page: a logo that fades in, a glint that runs along its outline and a bar that
 * fills, after which the next page takes over. A timer calls advance, which works out all progress
 * from the time elapsed and asks for a repaint; paintEvent then draws from that stored state.
 * TracePainter and GlowBar keep no state and draw from the progress passed in. The logo, the trace
 * and the repaint area share one box and one set of proportions, so a change to one of them must
 * be carried to the others.
 */
#include "app/home/splash_screen.h"

#include "app/audio/sound_engine.h"

#include "app/paint/menu_background.h"
#include "app/paint/soft_shapes.h"
#include "app/home/main_menu.h"
#include "app/shell/navigator.h"

#include <QElapsedTimer>
#include <QPainter>
#include <QPainterPath>
#include <QSvgRenderer>

#include <algorithm>
#include <cmath>

// Resources of a static library must be registered explicitly, from the global namespace.
static void initMenuAssets() { Q_INIT_RESOURCE(menu_assets); }

namespace tessalor {

namespace {

// Loads the drawing on first use and keeps it for the life of the process. The resource has to be
// registered before the renderer opens its path, or nothing would be found there.
QSvgRenderer &logoRenderer()
{
    static QSvgRenderer *renderer = [] {
        initMenuAssets();
        return new QSvgRenderer(QStringLiteral(":/images/logo.svg"));
    }();
    return *renderer;
}

// The curve starts at (0, 0) by itself and is closed at (1, 1), so only the two control points
// vary.
QEasingCurve cubicCurve(QPointF c1, QPointF c2)
{
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(c1, c2, QPointF(1, 1));
    return curve;
}

double segmentLength(QPointF a, QPointF b) { return std::hypot(b.x() - a.x(), b.y() - a.y()); }

} // namespace

// Fits the logo inside the box without distortion and centres it. The full width is tried first:
// with an aspect of 512 / 585, a 300 by 300 box would need a height of about 343, so the height is
// set to 300 and the width becomes about 263.
void paintLogo(QPainter &p, const QRectF &box)
{
    QSvgRenderer &svg = logoRenderer();
    const double aspect = logoAspect();
    QSizeF size(box.width(), box.width() / aspect);
    if (size.height() > box.height())
        size = QSizeF(box.height() * aspect, box.height());
    const QRectF target(box.center().x() - size.width() / 2, box.center().y() - size.height() / 2,
                        size.width(), size.height());
    svg.render(&p, target);
}

double logoAspect()
{
    const QSizeF size = logoRenderer().defaultSize();
    // An image that did not load has no height; the design proportions then avoid a division by
    // zero.
    return size.height() > 0 ? size.width() / size.height() : 512.0 / 585.0;
}

// --- TracePainter ---------------------------------------------------------------------------

const std::vector<QPointF> &TracePainter::designPoints()
{
    // Corners in a space 512 wide and 585 high, the numbers that geometry scales by. The line is
    // open: the last point is not joined to the first.
    static const std::vector<QPointF> points{
        {255, 45},  {35, 168},  {35, 418},  {255, 555}, {440, 415}, {432, 385},
        {417, 340}, {397, 295}, {376, 255}, {352, 215}, {330, 175}, {308, 125},
        {293, 175}, {287, 235}, {287, 320}, {287, 405}, {282, 458}};
    return points;
}

// Walks the path and uses up d segment by segment. With segments of 10 and 20, d = 15 leaves 5 for
// the second, a quarter of the way along it. Distances outside the path give its first or last
// point.
QPointF TracePainter::pointAt(const QPolygonF &path, double d)
{
    if (path.isEmpty())
        return {};
    if (d <= 0)
        return path.first();
    for (int i = 1; i < path.size(); ++i) {
        const double len = segmentLength(path[i - 1], path[i]);
        // The test for a positive length skips repeated points, which would otherwise divide by
        // zero.
        if (d <= len && len > 0)
            return path[i - 1] + (path[i] - path[i - 1]) * (d / len);
        d -= len;
    }
    return path.last();
}

// Cuts out the part between two distances. Corners strictly inside are kept so the piece bends
// with the path, and one lying exactly on an end is not added twice.
QPolygonF TracePainter::stretch(const QPolygonF &path, double from, double to)
{
    QPolygonF out;
    if (path.isEmpty() || to <= from)
        return out;
    out << pointAt(path, from);
    double at = 0;
    for (int i = 1; i < path.size(); ++i) {
        at += segmentLength(path[i - 1], path[i]);
        if (at > from && at < to)
            out << path[i];
    }
    out << pointAt(path, to);
    return out;
}

// Places the design points in a box with a margin of 1/28 of its width. Only the width is used, so
// the box is expected to be square. At 280 the margin is 10, the scale 260 / 585, and the drawing
// is centred across the remaining 260.
TracePainter::Geometry TracePainter::geometry(QSizeF size, double e)
{
    Geometry g;
    const double w = size.width();
    const double m = w / 28.0;
    const double inner = w - 2 * m;
    const double k = inner / 585.0;
    for (const QPointF &pt : designPoints())
        g.path << QPointF((inner - 512 * k) / 2 + m + pt.x() * k, m + pt.y() * k);
    for (int i = 1; i < g.path.size(); ++i)
        g.length += segmentLength(g.path[i - 1], g.path[i]);

    const double L = g.length;
    const double headAt = e * L;
    // The trail covers 13% of the path behind the head, in 20 pieces with piece 0 nearest the
    // head. On a length of 1000 with the head at 100, piece 0 runs from 93.5 to 100, piece 15 is
    // cut to 0 to 2.5, and piece 16 is empty. Empty ones are stored too, because paint reads all
    // 20 by index.
    for (int i = 0; i < 20; ++i) {
        const double from = std::clamp(headAt - (i + 1) / 20.0 * 0.13 * L, 0.0, L);
        const double to = std::clamp(headAt - i / 20.0 * 0.13 * L, 0.0, L);
        if (to > from)
            g.pieces.emplace_back(from, to);
        else
            g.pieces.emplace_back(0.0, 0.0);
    }
    if (headAt >= 0 && headAt <= L)
        g.head = pointAt(g.path, headAt);
    return g;
}

void TracePainter::paint(QPainter &p, QSizeF size, double e)
{
    const Geometry g = geometry(size, e);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // Overlapping strokes add up to more light. The save and restore around the body keep this
    // mode away from the caller's later drawing.
    p.setCompositionMode(QPainter::CompositionMode_Plus);
    for (int i = 0; i < 20; ++i) {
        const auto [from, to] = g.pieces[static_cast<std::size_t>(i)];
        if (to <= from)
            continue;
        // Falls from 1 at the head to 0.05 at the tail, and is squared so the trail thins and
        // fades quickly. Piece 10 has o = 0.5, an opacity of 0.225 and a width of 1.25.
        const double o = 1.0 - i / 20.0;
        QColor c(Qt::white);
        c.setAlphaF(std::clamp(0.9 * o * o, 0.0, 1.0));
        // The blur of a hair-thin stroke is under a pixel: a slightly wider, fainter underlay
        // stands in for it.
        const double width = 2.6 * o * o + 0.6;
        const double sigma = 0.6 * o + 0.3;
        QPen under(QColor(255, 255, 255, int(c.alpha() * 0.35)), width + 2 * sigma, Qt::SolidLine,
                   Qt::RoundCap, Qt::RoundJoin);
        p.setPen(under);
        const QPolygonF piece = stretch(g.path, from, to);
        p.drawPolyline(piece);
        p.setPen(QPen(c, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPolyline(piece);
    }
    if (g.head) {
        const QPointF h = *g.head;
        glow::softDisc(p, h, 4, 2.5, QColor(255, 255, 255, int(0.3 * 255)));
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        p.drawEllipse(h, 1.7, 1.7);
        // Pulses between 0.55 and 1, seven times over the whole run, which moves the arms of the
        // star between 7.2 and 9.
        const double s = (std::sin(14 * M_PI * e) * 0.5 + 0.5) * 0.45 + 0.55;
        const double half = 4 * s + 5;
        QColor strong(Qt::white);
        strong.setAlphaF(0.7 * s);
        p.setPen(QPen(strong, 1.1, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(h + QPointF(-half, 0), h + QPointF(half, 0));
        p.drawLine(h + QPointF(0, -half), h + QPointF(0, half));
        QColor faint(Qt::white);
        faint.setAlphaF(0.35 * s);
        p.setPen(QPen(faint, 0.9, Qt::SolidLine, Qt::RoundCap));
        const double d = 0.6 * half;
        p.drawLine(h + QPointF(-d, -d), h + QPointF(d, d));
        p.drawLine(h + QPointF(-d, d), h + QPointF(d, -d));
    }
    p.restore();
}

// --- GlowBar --------------------------------------------------------------------------------

double GlowBar::fillWidth(double progress) { return std::clamp(kWidth * progress, 0.0, kWidth); }

void GlowBar::paint(QPainter &p, QPointF topLeft, double progress)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor::fromRgba(0xFFEDEDED));
    p.drawRoundedRect(QRectF(topLeft, QSizeF(kWidth, kHeight)), 6, 6);
    const double w = fillWidth(progress);
    // At zero progress both the fill and its glow are left out, so just the empty track shows.
    if (w > 0) {
        const QRectF fill(topLeft, QSizeF(w, kHeight));
        // The glow: a shadow of blur radius 12 spread 0.5, as stacked translucent outlines.
        for (int i = 6; i >= 1; --i) {
            // Drawn from the largest outline, 12.5 beyond the fill, to the smallest at 2.5. The
            // opacities rise from 0.02 to 0.12 and add up, so the glow is strongest next to the
            // bar.
            const double grow = 0.5 + i * 2.0;
            QColor c = QColor::fromRgba(0xFFFF5252);
            c.setAlphaF(0.75 * 0.16 * (1.0 - (i - 1) / 6.0));
            p.setBrush(c);
            p.drawRoundedRect(fill.adjusted(-grow, -grow, grow, grow), 6 + grow, 6 + grow);
        }
        QLinearGradient g(fill.topLeft(), fill.topRight());
        g.setColorAt(0, QColor::fromRgba(0xFFFF7B7B));
        g.setColorAt(0.5, QColor::fromRgba(0xFFFF5252));
        g.setColorAt(1, QColor::fromRgba(0xFFE53935));
        p.setBrush(g);
        // A fill narrower than 12 gets a smaller horizontal radius, so a width of 4 uses 2.
        p.drawRoundedRect(fill, std::min(6.0, w / 2), 6);
    }
    p.restore();
}

// --- SplashScreen ---------------------------------------------------------------------------

SplashScreen::SplashScreen(QWidget *parent, Clock clock, NextPage next)
    : QWidget(parent)
    , m_clock(std::move(clock))
    , m_next(std::move(next))
    , m_easeOut(cubicCurve({0.0, 0.0}, {0.58, 1.0}))
    , m_easeInOut(cubicCurve({0.42, 0.0}, {0.58, 1.0}))
{
    setObjectName(QStringLiteral("splash"));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);
    // The default clock counts milliseconds. The function shares ownership of its timer, so the
    // timer lives as long as any copy of the clock.
    if (!m_clock) {
        auto timer = std::make_shared<QElapsedTimer>();
        timer->start();
        m_clock = [timer] { return timer->elapsed(); };
    }
    if (!m_next)
        m_next = [] { return new MainMenu; };
    // Has to follow the choice of clock; advance measures from this reading.
    m_start = m_clock();
    m_frame.setInterval(16);
    m_frame.setTimerType(Qt::PreciseTimer);
    connect(&m_frame, &QTimer::timeout, this, &SplashScreen::advance);
    m_frame.start();
    playSound(SoundEffect::splash);
}

SplashScreen::~SplashScreen() = default;

// Eases the linear m_progress for display only; advance decides the end by the linear value.
double SplashScreen::barProgress() const { return m_easeInOut.valueForProgress(m_progress); }

double SplashScreen::boxOpacity() const
{
    return m_easeOut.valueForProgress(std::clamp(m_elapsed / kBoxFadeMs, 0.0, 1.0));
}

// Derives everything from the clock and not from the number of ticks, so late or dropped ticks
// make the picture jump ahead but do not lengthen the splash.
void SplashScreen::advance()
{
    if (m_done)
        return;
    m_elapsed = double(m_clock() - m_start);
    m_progress = std::clamp(m_elapsed / kProgressMs, 0.0, 1.0);
    if (!m_glintStart && m_elapsed >= kGlintDelayMs)
        m_glintStart = kGlintDelayMs;
    if (m_glintStart)
        m_glint = std::clamp((m_elapsed - double(*m_glintStart)) / kGlintMs, 0.0, 1.0);
    // Only the box and the bar change; the white page around them stays as it is.
    update(_animatedArea());
    if (m_progress >= 1.0)
        _finish();
}

void SplashScreen::_finish()
{
    // Set before the signal and the page change, so an advance called from either of them returns
    // at once and cannot finish twice.
    m_done = true;
    m_frame.stop();
    emit finished();
    // Without a navigator the next page is not created, and finished is the only sign of the end.
    if (Navigator *nav = Navigator::of(this))
        nav->replaceAll(m_next(), kNextFadeMs);
}

QRect SplashScreen::_animatedArea() const
{
    const QRectF box = _box();
    // The bar's glow reaches its blur radius (12) beyond it.
    const QRectF bar(box.center().x() - GlowBar::kWidth / 2 - 16, box.bottom() + 28 - 16, GlowBar::kWidth + 32,
                     GlowBar::kHeight + 32);
    // Rounds outwards and adds 2 px, so smoothed edges are not left behind by the partial repaint.
    return box.united(bar).toAlignedRect().adjusted(-2, -2, 2, 2);
}

// 34% of the shorter side, from 140 to 300: an 800 by 600 window gives 204, a 400 px one is raised
// from 136 to 140. The box sits 24 above the middle to leave room for the bar.
QRectF SplashScreen::_box() const
{
    const double side = std::clamp(std::min(width(), height()) * 0.34, 140.0, 300.0);
    return QRectF((width() - side) / 2, (height() - side) / 2 - 24, side, side);
}

void SplashScreen::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // Stays in force for the logo, the glint and the bar, so all of them fade in together.
    p.setOpacity(boxOpacity());
    const QRectF box = _box();
    // The logo keeps the design space's proportions so the trace lies on its outline.
    const double k = box.width() * (1 - 2.0 / 28) / 585.0;
    // The margin and scale repeat those in TracePainter::geometry and must change with them, or
    // the glint leaves the outline.
    const double m = box.width() / 28.0;
    const QRectF logo(box.left() + (box.width() - 2 * m - 512 * k) / 2 + m, box.top() + m, 512 * k, 585 * k);
    // The logo is drawn from its picture, made once per size (the image is a vector drawing).
    const double dpr = devicePixelRatioF();
    const QSize logoPixels = (logo.size() * dpr).toSize();
    // Compared in device pixels, so a move to a screen with another scale also redraws the
    // picture.
    if (m_logo.size() != logoPixels || m_logo.devicePixelRatio() != dpr) {
        m_logo = QPixmap(logoPixels);
        m_logo.setDevicePixelRatio(dpr);
        m_logo.fill(Qt::transparent);
        QPainter lp(&m_logo);
        lp.setRenderHint(QPainter::Antialiasing);
        lp.setRenderHint(QPainter::SmoothPixmapTransform);
        paintLogo(lp, QRectF(QPointF(0, 0), logo.size()));
    }
    p.drawPixmap(logo.topLeft(), m_logo);
    if (m_glintStart) {
        p.save();
        // Set before the translation, because the box is in widget coordinates while the trace is
        // drawn from (0, 0).
        p.setClipRect(box);
        p.translate(box.topLeft());
        TracePainter::paint(p, box.size(), m_glint);
        p.restore();
    }
    // The offset of 28 is repeated in _animatedArea; if they differ, parts of the bar may not be
    // repainted.
    GlowBar::paint(p, QPointF(box.center().x() - GlowBar::kWidth / 2, box.bottom() + 28), barProgress());
}

} // namespace tessalor
