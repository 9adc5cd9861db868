// Searches for an 18-colour player palette that stays apart for every colour vision: it maximises
// the smallest CIEDE2000 distance between any two entries, and between any entry and the free
// cells' colour, seen with normal vision and with simulated protanopia, deuteranopia and
// tritanopia. Entries keep a CIELAB lightness of kMinLightness or more, so that land, tails and
// the players panel's dots stand out from the game's dark board and panels. Prints the best
// palette found, most distinct entry first.
//
//   palette_search [restarts=8] [steps=60000] [seed=1]
//
// The game's colour-blind-safe palette (src/app/paint/player_palette.cpp) came from this search.
#include "app/paint/colour_vision.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

using namespace tessalor;

namespace {

constexpr std::size_t kEntries = 18;
constexpr quint32 kFreeCell = 0xFF1D2632;
constexpr double kMinLightness = 45;

bool lightEnough(quint32 rgb) { return toLab(rgb).L >= kMinLightness; }

struct Candidate {
    std::array<quint32, kEntries> rgb{};
    std::array<std::array<Lab, 4>, kEntries> seen{};
};

std::array<Lab, 4> looks(quint32 rgb)
{
    std::array<Lab, 4> out{};
    for (std::size_t v = 0; v < kVisions.size(); ++v)
        out[v] = toLab(simulate(rgb, kVisions[v]));
    return out;
}

double gap(const std::array<Lab, 4> &x, const std::array<Lab, 4> &y)
{
    double g = 1e9;
    for (std::size_t v = 0; v < 4; ++v)
        g = std::min(g, ciede2000(x[v], y[v]));
    return g;
}

// Smallest gap of entry i to the others and the free cells.
double entryGap(const Candidate &c, std::size_t i, const std::array<Lab, 4> &free)
{
    double g = gap(c.seen[i], free);
    for (std::size_t j = 0; j < kEntries; ++j)
        if (j != i)
            g = std::min(g, gap(c.seen[i], c.seen[j]));
    return g;
}

double score(const Candidate &c, const std::array<Lab, 4> &free)
{
    double g = 1e9;
    for (std::size_t i = 0; i < kEntries; ++i)
        g = std::min(g, entryGap(c, i, free));
    return g;
}

quint32 clampRgb(int r, int g, int b)
{
    const auto c = [](int x) { return static_cast<quint32>(std::clamp(x, 0, 255)); };
    return 0xFF000000u | c(r) << 16 | c(g) << 8 | c(b);
}

} // namespace

int main(int argc, char **argv)
{
    const int restarts = argc > 1 ? std::atoi(argv[1]) : 8;
    const int steps = argc > 2 ? std::atoi(argv[2]) : 60000;
    std::mt19937_64 rng(argc > 3 ? std::strtoull(argv[3], nullptr, 10) : 1);
    const auto free = looks(kFreeCell);
    std::uniform_int_distribution<int> byte(0, 255);

    Candidate best;
    double bestScore = -1;
    for (int r = 0; r < restarts; ++r) {
        Candidate c;
        for (std::size_t i = 0; i < kEntries; ++i) {
            do
                c.rgb[i] = clampRgb(byte(rng), byte(rng), byte(rng));
            while (!lightEnough(c.rgb[i]));
            c.seen[i] = looks(c.rgb[i]);
        }
        double s = score(c, free);
        for (int step = 0; step < steps; ++step) {
            // Move one of the entries of the closest pair, by less as the search settles.
            std::size_t worst = 0;
            double worstGap = 1e9;
            for (std::size_t i = 0; i < kEntries; ++i)
                if (const double g = entryGap(c, i, free); g < worstGap) {
                    worstGap = g;
                    worst = i;
                }
            const std::size_t i = rng() % 3 == 0 ? rng() % kEntries : worst;
            const int reach = 4 + static_cast<int>(60.0 * (1.0 - static_cast<double>(step) / steps));
            std::uniform_int_distribution<int> move(-reach, reach);
            const quint32 old = c.rgb[i];
            const auto oldSeen = c.seen[i];
            c.rgb[i] = clampRgb(static_cast<int>((old >> 16) & 0xFF) + move(rng),
                                static_cast<int>((old >> 8) & 0xFF) + move(rng),
                                static_cast<int>(old & 0xFF) + move(rng));
            c.seen[i] = looks(c.rgb[i]);
            const double next = lightEnough(c.rgb[i]) ? score(c, free) : -1;
            if (next >= s) {
                s = next;
            } else {
                c.rgb[i] = old;
                c.seen[i] = oldSeen;
            }
        }
        std::printf("restart %d: closest pair %.2f\n", r, s);
        std::fflush(stdout);
        if (s > bestScore) {
            bestScore = s;
            best = c;
        }
    }
    // The most distinct entry first (the human's), the rest by how far they stand from the others.
    std::array<std::size_t, kEntries> order{};
    for (std::size_t i = 0; i < kEntries; ++i)
        order[i] = i;
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return entryGap(best, a, free) > entryGap(best, b, free);
    });
    std::printf("closest pair over all four visions: %.2f\n", bestScore);
    for (std::size_t k = 0; k < kEntries; ++k)
        std::printf("0x%08X, // %.2f\n", best.rgb[order[k]], entryGap(best, order[k], free));
    return 0;
}
