/*
 * Holds one scheme for the whole process and answers from it which colour a colour index gets. An
 * index is folded onto the 18 palette entries, and the same entry picks both colour and land mark,
 * so the two stay paired. Players carry a stored colour that applyColourScheme writes, so it has
 * to run again after setColourScheme, whereas displayColour and landMarksShown follow the new
 * scheme at once. drawLandMark does not look at the scheme; that check is left to the caller.
 */
#include "app/paint/player_palette.h"

#include "match/game_model.h"

#include <QPainter>
#include <QPolygonF>

#include <cmath>
#include <numbers>

namespace tessalor {

// Found by tools/palette_search (`palette_search 5 30000 4`: closest pair 12.25 over the four
// visions), most distinct entry first.
const std::array<quint32, 18> kColourBlindSafeColors{
    0xFFBBFDFF, 0xFF93B10E, 0xFF94BFCA, 0xFFD4EBCB, 0xFFF4DE1C, 0xFF5B6C85,
    0xFFF4AF87, 0xFFFDFDA2, 0xFF945B64, 0xFF9D37D3, 0xFFBB5EFD, 0xFFC5A6FF,
    0xFFBEA69F, 0xFF88868B, 0xFF6D8FB1, 0xFFC66E63, 0xFFE20005, 0xFF0B8031};

namespace {

ColourScheme g_scheme = ColourScheme::standard;

std::size_t entry(std::int64_t colourIndex)
{
    // The % operator keeps the sign of the dividend, so n is added and the remainder taken again:
    // -1 stays -1, then becomes 17, while 20 gives 2, then 20, then 2.
    constexpr std::int64_t n = 18;
    return static_cast<std::size_t>(((colourIndex % n) + n) % n);
}

} // namespace

const std::array<quint32, 18> &paletteOf(ColourScheme scheme)
{
    return scheme == ColourScheme::colourBlindSafe ? kColourBlindSafeColors : kPlayerColors;
}

void setColourScheme(ColourScheme scheme) { g_scheme = scheme; }

ColourScheme colourScheme() { return g_scheme; }

quint32 displayColour(std::int64_t colourIndex) { return paletteOf(g_scheme)[entry(colourIndex)]; }

void applyColourScheme(HexaGame &game)
{
    for (Player &p : game.players)
        p.color = displayColour(p.id);
}

QString toText(ColourScheme scheme)
{
    return scheme == ColourScheme::colourBlindSafe ? QStringLiteral("colourBlindSafe") : QStringLiteral("standard");
}

ColourScheme colourSchemeFromText(const QString &text)
{
    return text == QLatin1String("colourBlindSafe") ? ColourScheme::colourBlindSafe : ColourScheme::standard;
}

// The cast relies on LandMark listing its 18 values from 0 in palette order; inserting or moving
// one shifts the marks of the entries after it.
LandMark landMarkOf(std::int64_t colourIndex) { return static_cast<LandMark>(entry(colourIndex)); }

bool landMarksShown() { return g_scheme == ColourScheme::colourBlindSafe; }

void drawLandMark(QPainter &p, QPointF c, double size, std::int64_t colourIndex, QColor land)
{
    const LandMark mark = landMarkOf(colourIndex);
    if (mark == LandMark::plain)
        return;
    // Dark marks on light land, light ones on dark land: readable whatever the entry.
    const double luma = 0.2126 * land.redF() + 0.7152 * land.greenF() + 0.0722 * land.blueF();
    // With the safe palette, entry 0 (BBFDFF) has a luma of about 0.94 and gets the dark ink,
    // entry 16 (E20005) about 0.19 and gets the light one. Both inks are translucent, so the land
    // colour shows through.
    const QColor ink = luma > 0.45 ? QColor(0, 0, 0, 110) : QColor(255, 255, 255, 130);
    const double r = 0.36 * size;
    // Below a size of about 9.2 the stroke stops thinning and stays 1.2 wide, which keeps bars and
    // outlines visible in small cells.
    const double w = std::max(1.2, 0.13 * size);
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    const QPen pen(ink, w, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    const auto filled = [&] { p.setPen(Qt::NoPen); p.setBrush(ink); };
    const auto stroked = [&] { p.setPen(pen); p.setBrush(Qt::NoBrush); };
    const auto dot = [&](QPointF at, double radius) { filled(); p.drawEllipse(at, radius, radius); };
    // Takes offsets from the cell centre, as polygon does, whereas dot expects a point that
    // already includes c. Each helper sets pen and brush itself, so calls can be mixed in any
    // order.
    const auto line = [&](QPointF a, QPointF b) { stroked(); p.drawLine(c + a, c + b); };
    const auto polygon = [&](std::initializer_list<QPointF> corners, bool fill) {
        QPolygonF poly;
        for (QPointF k : corners)
            poly << c + k;
        fill ? filled() : stroked();
        p.drawPolygon(poly);
    };
    switch (mark) {
    case LandMark::plain: break;
    case LandMark::dot: dot(c, 0.45 * r); break;
    case LandMark::ring: stroked(); p.drawEllipse(c, 0.6 * r, 0.6 * r); break;
    case LandMark::barAcross: line({-r, 0}, {r, 0}); break;
    case LandMark::barUpright: line({0, -r}, {0, r}); break;
    case LandMark::slash: line({-0.75 * r, 0.75 * r}, {0.75 * r, -0.75 * r}); break;
    case LandMark::backslash: line({-0.75 * r, -0.75 * r}, {0.75 * r, 0.75 * r}); break;
    case LandMark::plus: line({-r, 0}, {r, 0}); line({0, -r}, {0, r}); break;
    case LandMark::cross:
        line({-0.7 * r, -0.7 * r}, {0.7 * r, 0.7 * r});
        line({-0.7 * r, 0.7 * r}, {0.7 * r, -0.7 * r});
        break;
    case LandMark::triangleUp: polygon({{0, -0.8 * r}, {0.75 * r, 0.55 * r}, {-0.75 * r, 0.55 * r}}, true); break;
    case LandMark::triangleDown: polygon({{0, 0.8 * r}, {0.75 * r, -0.55 * r}, {-0.75 * r, -0.55 * r}}, true); break;
    case LandMark::diamond: polygon({{0, -0.8 * r}, {0.6 * r, 0}, {0, 0.8 * r}, {-0.6 * r, 0}}, true); break;
    case LandMark::dotsAcross: dot(c + QPointF(-0.5 * r, 0), 0.3 * r); dot(c + QPointF(0.5 * r, 0), 0.3 * r); break;
    case LandMark::dotsUpright: dot(c + QPointF(0, -0.5 * r), 0.3 * r); dot(c + QPointF(0, 0.5 * r), 0.3 * r); break;
    case LandMark::square: polygon({{-0.5 * r, -0.5 * r}, {0.5 * r, -0.5 * r}, {0.5 * r, 0.5 * r}, {-0.5 * r, 0.5 * r}}, true); break;
    case LandMark::hollowTriangle: polygon({{0, -0.8 * r}, {0.75 * r, 0.55 * r}, {-0.75 * r, 0.55 * r}}, false); break;
    case LandMark::hollowDiamond: polygon({{0, -0.8 * r}, {0.6 * r, 0}, {0, 0.8 * r}, {-0.6 * r, 0}}, false); break;
    case LandMark::threeDots:
        for (int k = 0; k < 3; ++k) {
            // Starts at -90 degrees and steps by 120; as y grows downwards, the dots sit at the
            // top, lower right and lower left.
            const double a = -std::numbers::pi / 2 + k * 2 * std::numbers::pi / 3;
            dot(c + QPointF(std::cos(a), std::sin(a)) * 0.55 * r, 0.25 * r);
        }
        break;
    }
    p.restore();
}

} // namespace tessalor
