#pragma once
// Behind the main menu: a dark hexagonal arena floor seen in perspective, with coloured
// territories baked into it, four avatars gliding along looping paths with fading trails (and
// sparks when two pass close), and a blazing comet crossing every 7 seconds. Purely decorative:
// it takes no input.
//
// Speed: everything that does not move (gradient, floor in perspective, top shade, vignette) is
// rendered once per size into one image; a frame is that image plus the moving parts. The shades
// lie above the moving parts, so each moving part is dimmed by the shade where it stands.
// Frames are drawn on a worker of the global thread pool into one of two images while the window
// shows the other: the menu's own thread only copies what changed. Drawn from a pool thread the
// raster engine also fills each shape by itself instead of handing every small fill out to the
// pool, whose hand-offs cost more than these fills.
//
// Lengths of the scene are in scene pixels; the scene is 2.2 × 2.4 times the menu area and is
// seen through the perspective transform about the area's centre.

#include "app/paint/player_palette.h"

#include <QColor>
#include <QElapsedTimer>
#include <QImage>
#include <QPainterPath>
#include <QPicture>
#include <QPointF>
#include <QRegion>
#include <QSizeF>
#include <QTimer>
#include <QTransform>
#include <QWidget>

#include <cstdint>
#include <future>
#include <optional>
#include <vector>

class QPainter;

namespace tessalor {

// A small deterministic generator for the fixed layouts (seed 7, the comet's sparks): uniform
// doubles in [0, 1).
class SceneRandom {
public:
    explicit SceneRandom(std::uint64_t seed)
        : m_state(seed)
    {
    }
    double next();

private:
    std::uint64_t m_state;
};

struct Territory {
    QPointF centre;
    double radius = 0;
    QRgb color = 0;
};

struct Avatar {
    QPointF origin;
    double radiusX = 0;
    double radiusY = 0;
    double speed = 0;      // rad/s
    double phase = 0;      // rad
    double wobble = 0;
    double wobbleRate = 0; // rad/s
    QRgb color = 0;

    QPointF posAt(double t) const;
};

class ArenaScene {
public:
    std::optional<QSizeF> sceneSize;
    QPicture floor;        // the static floor, recorded once per size and colour scheme
    bool floorRecorded = false;
    ColourScheme scheme = ColourScheme::standard; // the colours it was built in
    double unit = 30;
    std::vector<Territory> territories;
    std::vector<Avatar> avatars;
    QPointF centre;

    // Lays the scene out and records the floor when `size` differs from the last one. Returns
    // true when it did.
    bool ensureBuilt(QSizeF size);
    int builds() const { return m_builds; }

    // The colour of the territory at a scene point, or 0 (transparent) for empty floor.
    QRgb territoryAt(QPointF p) const;
    // Pointy-top hexagon of circumradius `r`.
    static QPainterPath hexPath(QPointF c, double r);

    // Closeness of two avatars `distance` apart for their sparks: none at 2.6u or farther.
    static std::optional<double> sparkCloseness(double distance, double unit);
    // Where the comet's head is at path parameter `s` (0 enters at the left, 1 leaves at the
    // right).
    QPointF headAt(double s) const;

private:
    void _layout(QSizeF size);
    void _bakeFloor(QSizeF size);

    int m_builds = 0;
};

// How the scene is seen from the menu area: scene → area through the perspective transform,
// and the local linear approximation of it that moving parts are drawn with.
class ArenaView {
public:
    static constexpr double kPerspective = 0.0013;
    static constexpr double kTilt = 1.02; // rad

    ArenaView() = default;
    ArenaView(QSizeF area, QSizeF scene);

    QSizeF area() const { return m_area; }
    QSizeF scene() const { return m_scene; }
    // Perspective divisor at a scene point; at or below 0 the point is behind the viewer.
    double depthAt(QPointF scenePoint) const;
    QPointF map(QPointF scenePoint) const;
    // The projective transform (scene → area), for replaying the floor.
    QTransform transform() const;
    // Affine transform that draws local coordinates around `scenePoint` where it lands.
    QTransform localAt(QPointF scenePoint) const;
    // The fraction of light the top shade and the vignette let through at an area point.
    double transmission(QPointF areaPoint) const;

private:
    QSizeF m_area;
    QSizeF m_scene;
};

// Adds `glow` scaled up four times with bilinear filtering (as a smooth scaled drawing in Plus
// mode would) into the pixels of `rect` of `frame`, an opaque 32-bit image; pixels of `frame`
// map to `glow` pixel by pixel at a quarter, and beyond its edges `glow` repeats its border.
void addScaledGlow(QImage &frame, const QImage &glow, const QRect &rect);

class MenuBackground : public QWidget {
    Q_OBJECT

public:
    static constexpr double kPeriodSeconds = 600;
    static constexpr int kGlowScale = 4;          // glow layer: one pixel per 4 × 4 area pixels
    static constexpr double kGlowMinExtent = 20;  // area px; softer shapes than this stay sharp
    static constexpr double kMinDepth = 0.2;      // perspective divisor below which nothing is drawn

    // Frames keep to the screen's 60 Hz (intervals of 17, 17 and 16 ms) rather than a plain
    // 16 ms timer's 62.5 Hz, which draws one frame in twenty-five that is never shown.
    static constexpr qint64 kFrameRate = 60;

    explicit MenuBackground(QWidget *parent = nullptr);
    ~MenuBackground() override;

    // Draws the frame at time `t` (seconds) for an area of `size` into the frame image, building
    // what is missing, and returns the area that changed since the previous frame (where the
    // moving parts were and are). The widget's frame timer goes through here.
    QRegion advanceFrame(QSize size, double t, double devicePixelRatio = 1.0);
    // advanceFrame, then the whole frame image into `p` (tools, benchmarks, tests).
    void renderFrame(QPainter &p, QSize size, double t, double devicePixelRatio = 1.0);
    const QImage &frameImage() const { return m_front.image; }

    const ArenaScene &scene() const { return m_scene; }
    // How many times the static image was rendered (once per size).
    int baseBuilds() const { return m_baseBuilds; }
    double time() const;
    // Where the moving parts of the last frame were drawn.
    const QRegion &drawnRegion() const { return m_front.drawn; }
    // The view of the last frame (scene → area).
    const ArenaView &view() const { return m_view; }
    bool running() const { return m_frame.isActive(); }
    // Milliseconds from `now` (ms on the background's clock) to the next frame.
    static int nextFrameDelay(qint64 now);
    // Whether a frame is being drawn on the worker now.
    bool drawing() const { return m_job.valid(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    // A frame image and where the moving parts were drawn into it.
    struct Frame {
        QImage image;
        QRegion drawn;
    };

    bool _ensureBase(QSize size, double dpr); // true when it was (re)built
    // Makes both frames plain copies of the static image when the size changed; true when it did.
    bool _ensureFrames(QSize size, double dpr);
    // Draws the moving parts at `t` into the back frame (any thread; one at a time).
    void _drawBack(double t);
    // _drawBack on a worker of the global pool; `announce` shows the frame when it is done.
    void _startDrawing(double t, bool announce);
    // The back frame becomes the one shown; returns what changed in the window.
    QRegion _swap();
    // Waits for the frame on the worker, if any, and shows it.
    void _finishDrawing();
    void _paintAvatars(QPainter &p, double t);
    void _drawHead(QPainter &p, QPointF scenePos, QRgb color);
    void _drawSparks(QPainter &p, QPointF scenePos, double e, double t);
    void _paintBlazingTrail(QPainter &p, double t);
    // A soft disc at a scene point. Wide ones go to the glow layer (they are all blur, so a
    // quarter resolution loses nothing and saves most of the fill work); they add light there.
    void _soft(QPainter &p, QPointF scenePos, double r, double sigma, const QColor &color, bool additive);
    void _softStroke(const QPolygonF &areaPath, double width, const QColor &color);
    void _markGlow(const QRectF &areaRect);
    // Where a moving part was drawn this frame (area coordinates).
    void _markDrawn(const QRectF &areaRect);
    // Whether a moving part at this scene point can show in the area.
    bool _onScreen(QPointF scenePos) const;
    // The frame timer: draws the next frame and repaints what changed.
    void _tick();
    void _compositeGlow(QPainter &p);

    ArenaScene m_scene;
    ArenaView m_view;
    QImage m_base;
    QImage m_glow;          // quarter-resolution layer for wide soft light, cleared every frame
    QPainter *m_glowPainter = nullptr;
    QRegion m_glowDirty;    // glow pixels drawn into this frame
    QSize m_baseSize;
    double m_baseDpr = 0;
    int m_baseBuilds = 0;
    Frame m_front;          // the frame shown: the static image plus the moving parts
    Frame m_back;           // the frame being drawn, or the one shown before m_front
    std::vector<QRect> m_drawnRects; // moving parts of the frame being drawn (area pixels)
    std::vector<QRect> m_glowRects;  // glow pixels drawn into this frame, until they are united
    std::future<void> m_job; // the frame being drawn on the worker
    quint64 m_jobSerial = 0;
    QElapsedTimer m_clock;
    QTimer m_frame;
};

} // namespace tessalor
