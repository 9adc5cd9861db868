#pragma once
// The one place that sets up the game's look: Fusion with a dark palette, the red accent, and the
// embedded Material icon font. Every screen takes colours and icons from here.

#include <QChar>
#include <QColor>
#include <QFont>
#include <QString>

class QApplication;

namespace tessalor::theme {

inline constexpr QRgb kAccent = 0xFFFF5252;
inline constexpr QRgb kBackground = 0xFF101217;
inline constexpr QRgb kSurface = 0xFF1A1D24;
inline constexpr QRgb kSurfaceHigh = 0xFF252933;
inline constexpr QRgb kText = 0xFFECEFF1;
inline constexpr QRgb kTextDim = 0xFF9AA0AA;
inline constexpr QRgb kGold = 0xFFFFD54F;         // victory, the hill, "stopped while you talk"
inline constexpr QRgb kBoosterGreen = 0xFFB2FF59; // boosts, allies
inline constexpr QRgb kFaint = 0x61FFFFFF;        // marks that wait for something
inline constexpr QRgb kMuted = 0xFF9E9E9E;        // a match that ended without a winner
inline constexpr QRgb kDim = 0x96000000;          // the layer that dims a match under a card
inline constexpr QRgb kOutline = 0x3CFFFFFF;      // the edge of a button on a card
inline constexpr QRgb kCardEdge = 0x1CFFFFFF;     // the edge of a card
inline constexpr QRgb kChatLine = 0xAA101217;     // behind a chat line over the board
inline constexpr QRgb kMapBackdrop = 0x5A000000;  // under the online minimap

// Applies style, palette and fonts to the application; loads the icon font. Idempotent.
void apply(QApplication &app);

// Loads the embedded icon font (also usable without a QApplication, e.g. in offscreen tools).
// Returns the family name, "Material Icons".
QString loadIconFont();

// A font of the icon family at the given pixel size.
QFont iconFont(int pixelSize);

// Material icon code points used by the game.
namespace icon {
inline constexpr char16_t home = 0xe88a;
inline constexpr char16_t flag = 0xe153;
inline constexpr char16_t shield = 0xe9e0;
inline constexpr char16_t favorite = 0xe87d;
inline constexpr char16_t whatshot = 0xe80e;
inline constexpr char16_t bolt = 0xea0b;
inline constexpr char16_t emojiEvents = 0xea23;
inline constexpr char16_t leaderboard = 0xf20c;
inline constexpr char16_t handshake = 0xebcb;
inline constexpr char16_t gavel = 0xe90e;
inline constexpr char16_t close = 0xe5cd;
inline constexpr char16_t pause = 0xe034;
inline constexpr char16_t play = 0xe037;
inline constexpr char16_t refresh = 0xe5d5;
inline constexpr char16_t exit = 0xe879;        // exit_to_app
inline constexpr char16_t settings = 0xe8b8;
inline constexpr char16_t person = 0xe7fd;
inline constexpr char16_t people = 0xe7fb;
inline constexpr char16_t map = 0xe55b;
inline constexpr char16_t expandMore = 0xe5cf;
inline constexpr char16_t expandLess = 0xe5ce;
inline constexpr char16_t arrowBack = 0xe5c4;
inline constexpr char16_t add = 0xe145;
inline constexpr char16_t remove = 0xe15b;
inline constexpr char16_t info = 0xe88e;
inline constexpr char16_t casino = 0xeb40;
inline constexpr char16_t public_ = 0xe80b;
inline constexpr char16_t chat = 0xe0b7;
inline constexpr char16_t send = 0xe163;
} // namespace icon

inline QString iconText(char16_t codePoint) { return QString(QChar(codePoint)); }

} // namespace tessalor::theme
