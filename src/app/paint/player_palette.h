#pragma once
// The player colours the game shows, in one of two schemes, and the land marks that go with the
// colour-blind-safe one.
//
// Standard: the match's own palette (kPlayerColors). Colour-blind safe: 18 entries whose closest
// pair, seen with normal vision and with simulated protanopia, deuteranopia and tritanopia, stays
// above kSafeClosestPair in CIEDE2000 (colour_vision.h), every entry also that far from the free
// cells' colour, and none darker than CIELAB lightness 45 so that all stand out from the dark
// board. Entry 0, the own player's, is the one farthest from all others. On land every entry also
// carries its own mark (nothing for entry 0, a dot, a ring, bars, crosses, triangles…), so that
// colour is never the only thing that tells two players apart.
//
// The scheme is one choice for the whole game (the "colour_scheme" preference), set on the UI
// thread while no match is drawn.

#include <QColor>
#include <QString>

#include <array>
#include <cstdint>

class QPainter;
class QPointF;

namespace tessalor {

class HexaGame;

enum class ColourScheme { standard, colourBlindSafe };

// CIEDE2000 that the safe palette's closest pair stays above, for every vision.
inline constexpr double kSafeClosestPair = 12.0;

extern const std::array<quint32, 18> kColourBlindSafeColors;

const std::array<quint32, 18> &paletteOf(ColourScheme scheme);

void setColourScheme(ColourScheme scheme);
ColourScheme colourScheme();

// The shown colour of a colour index (any integer; non-negative remainder mod 18) in the scheme
// in use.
quint32 displayColour(std::int64_t colourIndex);

// Gives every player of a match the colour of its id in the scheme in use (solo play, where the
// colour index is the player id); the board, minimap and panels read the players' colours.
void applyColourScheme(HexaGame &game);

// Preference text: "standard" or "colourBlindSafe"; anything else reads as standard.
QString toText(ColourScheme scheme);
ColourScheme colourSchemeFromText(const QString &text);

// The marks of the safe scheme, one per palette entry.
enum class LandMark {
    plain, dot, ring, barAcross, barUpright, slash, backslash, plus, cross,
    triangleUp, triangleDown, diamond, dotsAcross, dotsUpright, square, hollowTriangle,
    hollowDiamond, threeDots
};
LandMark landMarkOf(std::int64_t colourIndex);
// Whether land marks are drawn: only in the safe scheme.
bool landMarksShown();
// Draws the mark of `colourIndex` in a cell of size `size` (centre to corner) around `c`, in a
// shade that stands out from the land colour `land`.
void drawLandMark(QPainter &p, QPointF c, double size, std::int64_t colourIndex, QColor land);

} // namespace tessalor
