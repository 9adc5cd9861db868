#pragma once
// Drawing of an online match from the networked match model: the whole arena in board pixels
// (NetBoardPainter; the match screen translates the canvas under its camera), the whole board in
// the minimap (NetMiniMapPainter) and the mine button's icon (NetMineIconPainter, NetMineIcon).
// They read the model and never change it. Ownership is the confirmed one with the predicted
// capture over it; the own marker and tail are the model's prediction, so they follow the player's
// input without waiting for the server.
//
// The board painter draws every cell of the board, yet keeps them between frames in tiles at the
// target's device resolution (the cell tiles of the solo board) repaired only around cells whose
// shown owner changed; each tail keeps its layers (tail_layers.h) and redraws only the piece that
// moves with its head. Both are used while the canvas maps board pixels to device pixels by a
// scale and a translation by whole device pixels (the match screen puts its camera there);
// otherwise everything is drawn anew.
//
// Sizes scale with u, the server's hex size. Colour indices map onto the one palette of the game,
// modulo 18 with a non-negative remainder.

#include "app/net/net_game.h"
#include "app/paint/mine_icon.h"
#include "app/paint/quarter_sprites.h"
#include "app/paint/tail_layers.h"

#include <QHash>
#include <QImage>
#include <QPainterPath>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

class QPainter;

namespace tessalor {

class NetBoardPainter {
public:
    // `game` must outlive the painter.
    explicit NetBoardPainter(const NetGame &game);
    ~NetBoardPainter();
    NetBoardPainter(const NetBoardPainter &) = delete;
    NetBoardPainter &operator=(const NetBoardPainter &) = delete;

    // Draws the arena in board pixels for a view of W × H; the caller has translated the canvas.
    // Nothing before the first snapshot.
    void paint(QPainter &p, QSizeF size);
    // The model notifies once per frame: every new painter repaints.
    bool shouldRepaint(const NetBoardPainter &) const { return true; }

    // Draw every cell anew each frame instead of from the kept cell layer (same picture, slower);
    // used to check the layer against the plain drawing.
    void setCellCacheEnabled(bool enabled) { m_cacheEnabled = enabled; }
    // Stroke every tail anew each frame instead of from its kept layers (the same picture up to a
    // few levels: the kept glow is a blurred mask, the stroked one a stack of soft strokes).
    void setTailCacheEnabled(bool enabled) { m_tailCacheEnabled = enabled; }

    // Keeps point j of a polyline only where it bends away by more than `tolerance` from the line
    // between the last kept point and point j + 1; the ends always stay. Fewer than 3 points come
    // back unchanged.
    static std::vector<QPointF> _simplify(const std::vector<QPointF> &points, double tolerance);

    QPointF _center(std::int64_t col, std::int64_t row) const;
    QPointF _centerIdx(std::int64_t index) const;

private:
    struct CellLayer;
    // Owner code per cell as drawn: the predicted owner where there is one, else the confirmed.
    void shownOwners(std::vector<std::int64_t> &out) const;
    void drawCells(QPainter &p, const std::vector<std::int64_t> &owners, const std::vector<std::int64_t> &cells,
                   bool withLava) const;
    void drawLava(QPainter &p, const std::vector<std::int64_t> &cells) const;
    void drawPills(QPainter &p);
    void drawFlags(QPainter &p) const;
    void drawTails(QPainter &p);
    void drawHeads(QPainter &p);
    void drawBorder(QPainter &p) const;
    void _drawMine(QPainter &p, QPointF centre) const;
    void _text(QPainter &p, const QString &text, QPointF centre, double fontSize, bool bold = false);

    const NetGame &m_game;
    double m_u = 0;
    bool m_cacheEnabled = true;
    bool m_tailCacheEnabled = true;
    std::unique_ptr<CellLayer> m_layer;
    std::unordered_map<std::string, TailLayers> m_tails; // by player key
    TailShape m_shape; // the tail being drawn, kept for its storage
    // A rendered text with its shadow, and where its image's top-left lies from the text's centre.
    struct TextPicture {
        QImage image;
        QPointF offset;
    };
    QHash<QString, TextPicture> m_texts; // by text, size and weight
    double m_textScale = 0;
    // Heads drawn once per colour, size and quarter-pixel place, at the device scale and u below.
    QuarterSprites m_heads; // by colour, own or not
    double m_headScale = 0;
    double m_headU = 0;
};

class NetMiniMapPainter {
public:
    // `viewport` is the part of the board (board pixels) the screen shows.
    NetMiniMapPainter(const NetGame &game, QRectF viewport);
    void paint(QPainter &p, QSizeF size) const;
    bool shouldRepaint(const NetMiniMapPainter &) const { return true; }

private:
    const NetGame &m_game;
    QRectF m_viewport;
};

// The mine button's icon in a 42 × 42 canvas: the solo icon at its size 14 (r = 12.6).
struct NetMineIconPainter {
    bool enabled = false;
    void paint(QPainter &p, QSizeF canvas) const { MineIconPainter{14, enabled}.paint(p, canvas); }
    bool shouldRepaint(const NetMineIconPainter &old) const { return old.enabled != enabled; }
};

class NetMineIcon : public QWidget {
    Q_OBJECT
public:
    explicit NetMineIcon(bool enabled = false, QWidget *parent = nullptr);
    bool mineEnabled() const { return m_painter.enabled; }
    // Repaints only when the value changes.
    void setMineEnabled(bool enabled);
    QSize sizeHint() const override { return {42, 42}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    NetMineIconPainter m_painter;
};

} // namespace tessalor
