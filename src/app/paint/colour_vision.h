#pragma once
// How far apart two colours look, for normal colour vision and the three dichromacies.
//
// Dichromat vision is simulated with Machado, Oliveira and Fernandes' physiologically based model
// (IEEE TVCG 15(6), 2009) at full severity: a 3 × 3 matrix on linear sRGB. Distances are
// CIEDE2000 between CIELAB colours under the D65 white point; about 1 is just noticeable side by
// side, 10 and more reads as a different colour at a glance.

#include <QtGlobal>

#include <array>

namespace tessalor {

enum class Vision { normal, protanopia, deuteranopia, tritanopia };
inline constexpr std::array<Vision, 4> kVisions{Vision::normal, Vision::protanopia,
                                                Vision::deuteranopia, Vision::tritanopia};
const char *name(Vision v); // "deuteranopia"

struct Lab {
    double L = 0, a = 0, b = 0;
};

// The colour (0xAARRGGBB, alpha ignored) as someone with that vision sees it, as sRGB.
quint32 simulate(quint32 rgb, Vision v);
Lab toLab(quint32 rgb);
double ciede2000(const Lab &x, const Lab &y);
// CIEDE2000 between the two colours as seen with `v`.
double seenDistance(quint32 x, quint32 y, Vision v);

} // namespace tessalor
