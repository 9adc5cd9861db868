/*
 * Measures how different two colours look to a viewer by sending both through the same chain:
 * decode sRGB to linear light, mix the channels with a 3 × 3 matrix for the chosen vision, encode
 * back to 8-bit sRGB, convert to CIELAB and take the CIEDE2000 difference. seenDistance runs the
 * whole chain, and its stages can also be called alone. Nothing is kept between calls, so their
 * order does not matter.
 */
#include "app/paint/colour_vision.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tessalor {

namespace {

using Matrix = std::array<std::array<double, 3>, 3>;

// Machado et al. 2009, severity 1.0.
constexpr Matrix kProtanopia{{{0.152286, 1.052583, -0.204868},
                              {0.114503, 0.786281, 0.099216},
                              {-0.003882, -0.048116, 1.051998}}};
constexpr Matrix kDeuteranopia{{{0.367322, 0.860646, -0.227968},
                                {0.280085, 0.672501, 0.047413},
                                {-0.011820, 0.042940, 0.968881}}};
constexpr Matrix kTritanopia{{{1.255528, -0.076749, -0.178779},
                              {-0.078411, 0.930809, 0.147602},
                              {0.004733, 0.691367, 0.303900}}};

double toLinear(int c8)
{
    const double c = c8 / 255.0;
    // The straight piece serves the darkest values: 10 / 255 = 0.0392 takes it, 11 / 255 = 0.0431
    // takes the power curve.
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

int fromLinear(double c)
{
    // The matrices can leave 0 … 1: pure green under protanopia gives a red of 1.05 and a negative
    // blue. Unclamped, a channel could spill into its neighbour when simulate packs the bytes.
    c = std::clamp(c, 0.0, 1.0);
    const double s = c <= 0.0031308 ? 12.92 * c : 1.055 * std::pow(c, 1.0 / 2.4) - 0.055;
    return static_cast<int>(std::lround(s * 255.0));
}

std::array<double, 3> linear(quint32 rgb)
{
    return {toLinear(static_cast<int>((rgb >> 16) & 0xFF)), toLinear(static_cast<int>((rgb >> 8) & 0xFF)),
            toLinear(static_cast<int>(rgb & 0xFF))};
}

double degrees(double rad) { return rad * 180.0 / std::numbers::pi; }
double radians(double deg) { return deg * std::numbers::pi / 180.0; }

} // namespace

const char *name(Vision v)
{
    switch (v) {
    case Vision::normal: return "normal";
    case Vision::protanopia: return "protanopia";
    case Vision::deuteranopia: return "deuteranopia";
    case Vision::tritanopia: return "tritanopia";
    }
    return "?";
}

quint32 simulate(quint32 rgb, Vision v)
{
    const Matrix *m = nullptr;
    switch (v) {
    // Normal vision skips the round trip through linear light; only the alpha is forced to opaque.
    case Vision::normal: return rgb | 0xFF000000u;
    case Vision::protanopia: m = &kProtanopia; break;
    case Vision::deuteranopia: m = &kDeuteranopia; break;
    case Vision::tritanopia: m = &kTritanopia; break;
    }
    const auto c = linear(rgb);
    std::array<int, 3> out{};
    // Row i mixes all three inputs into output channel i. Each row sums to about 1, so greys stay
    // grey.
    for (std::size_t i = 0; i < 3; ++i)
        out[i] = fromLinear((*m)[i][0] * c[0] + (*m)[i][1] * c[1] + (*m)[i][2] * c[2]);
    return 0xFF000000u | static_cast<quint32>(out[0] << 16) | static_cast<quint32>(out[1] << 8)
        | static_cast<quint32>(out[2]);
}

Lab toLab(quint32 rgb)
{
    const auto c = linear(rgb);
    // sRGB → XYZ (D65), normalised by the white point
    const double x = (0.4124564 * c[0] + 0.3575761 * c[1] + 0.1804375 * c[2]) / 0.95047;
    const double y = 0.2126729 * c[0] + 0.7151522 * c[1] + 0.0721750 * c[2];
    const double z = (0.0193339 * c[0] + 0.1191920 * c[1] + 0.9503041 * c[2]) / 1.08883;
    // The two pieces meet at t = (6/29)³, where both give 6/29. Black gives f = 4/29, so L is 116
    // · 4/29 - 16 = 0.
    const auto f = [](double t) {
        constexpr double d = 6.0 / 29.0;
        return t > d * d * d ? std::cbrt(t) : t / (3 * d * d) + 4.0 / 29.0;
    };
    return {116 * f(y) - 16, 500 * (f(x) - f(y)), 200 * (f(y) - f(z))};
}

// Sharma, Wu and Dalal's formulation (2005), with kL = kC = kH = 1.
double ciede2000(const Lab &x, const Lab &y)
{
    const double c1 = std::hypot(x.a, x.b), c2 = std::hypot(y.a, y.b);
    const double cBar = (c1 + c2) / 2;
    const double c7 = std::pow(cBar, 7);
    // Near grey g approaches 0.5, stretching a by half; for strong chroma it falls towards 0.
    const double g = 0.5 * (1 - std::sqrt(c7 / (c7 + std::pow(25.0, 7))));
    const double a1 = (1 + g) * x.a, a2 = (1 + g) * y.a;
    const double cp1 = std::hypot(a1, x.b), cp2 = std::hypot(a2, y.b);
    const auto hue = [](double b, double a) {
        // Also catches a negative zero in a, for which atan2 could return 180° instead of 0.
        if (a == 0 && b == 0)
            return 0.0;
        const double h = degrees(std::atan2(b, a));
        return h < 0 ? h + 360 : h;
    };
    const double hp1 = hue(x.b, a1), hp2 = hue(y.b, a2);

    const double dL = y.L - x.L;
    const double dC = cp2 - cp1;
    double dh = 0;
    if (cp1 * cp2 != 0) {
        // Takes the short way round the circle: hues 350 and 10 give -340, which becomes 20.
        dh = hp2 - hp1;
        if (dh > 180)
            dh -= 360;
        else if (dh < -180)
            dh += 360;
    }
    const double dH = 2 * std::sqrt(cp1 * cp2) * std::sin(radians(dh / 2));

    const double lBar = (x.L + y.L) / 2;
    const double cpBar = (cp1 + cp2) / 2;
    // If either colour is grey, its hue is 0 and the plain sum is already the other's hue.
    // Otherwise the mean lies on the shorter arc: 350 and 10 give 0, 200 and 10 give 285.
    double hBar = hp1 + hp2;
    if (cp1 * cp2 != 0) {
        if (std::abs(hp1 - hp2) <= 180)
            hBar /= 2;
        else
            hBar = hp1 + hp2 < 360 ? (hBar + 360) / 2 : (hBar - 360) / 2;
    }
    const double t = 1 - 0.17 * std::cos(radians(hBar - 30)) + 0.24 * std::cos(radians(2 * hBar))
        + 0.32 * std::cos(radians(3 * hBar + 6)) - 0.20 * std::cos(radians(4 * hBar - 63));
    const double dTheta = 30 * std::exp(-std::pow((hBar - 275) / 25, 2));
    const double cp7 = std::pow(cpBar, 7);
    const double rc = 2 * std::sqrt(cp7 / (cp7 + std::pow(25.0, 7)));
    const double sl = 1 + 0.015 * std::pow(lBar - 50, 2) / std::sqrt(20 + std::pow(lBar - 50, 2));
    const double sc = 1 + 0.045 * cpBar;
    const double sh = 1 + 0.015 * cpBar * t;
    // Couples chroma and hue differences mainly around hue 275, so the signs of dC and dH matter
    // in the final sum.
    const double rt = -std::sin(radians(2 * dTheta)) * rc;
    const double l = dL / sl, c = dC / sc, h = dH / sh;
    return std::sqrt(l * l + c * c + h * h + rt * c * h);
}

double seenDistance(quint32 x, quint32 y, Vision v)
{
    return ciede2000(toLab(simulate(x, v)), toLab(simulate(y, v)));
}

} // namespace tessalor
