/*
 * Maps 24-bit colours onto terminal palette entries by measuring the distance to each candidate's
 * nominal colour and keeping the closest. Candidate colours are computed from their index during
 * the search, and nothing is stored between calls. For terminals without colour, a brightness
 * comparison of text and background decides on reverse video instead.
 */
#include "platform/win/terminal/palette.h"

#include <array>
#include <limits>

namespace win::terminal {
namespace {

constexpr std::array<Rgb, 16> kClassic = {
    0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080, 0x008080, 0xC0C0C0,
    0x808080, 0xFF0000, 0x00FF00, 0xFFFF00, 0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF,
};

constexpr std::array<int, 6> kCubeLevels = {0x00, 0x5F, 0x87, 0xAF, 0xD7, 0xFF};

int Red(Rgb c) {
    return static_cast<int>((c >> 16) & 0xFF);
}
int Green(Rgb c) {
    return static_cast<int>((c >> 8) & 0xFF);
}
int Blue(Rgb c) {
    return static_cast<int>(c & 0xFF);
}

int Luminance(Rgb c) {
    return 299 * Red(c) + 587 * Green(c) + 114 * Blue(c);
}

}  // namespace

Rgb PaletteRgb(int index) {
    if (index < 0) return 0;
    if (index < 16) return kClassic[static_cast<unsigned>(index)];
    if (index < 232) {
        // Index 208 gives n = 192, whose base-6 digits 5, 2, 0 pick FF, 87 and 00: 0xFF8700.
        const int n = index - 16;
        return static_cast<Rgb>(kCubeLevels[static_cast<unsigned>(n / 36)] << 16 |
                                kCubeLevels[static_cast<unsigned>(n / 6 % 6)] << 8 |
                                kCubeLevels[static_cast<unsigned>(n % 6)]);
    }
    if (index < 256) {
        // The ramp runs from 0x08 at 232 to 0xEE at 255; pure black and white come from the cube.
        const auto grey = static_cast<Rgb>(8 + 10 * (index - 232));
        return grey << 16 | grey << 8 | grey;
    }
    return 0;
}

int ColourDistance(Rgb a, Rgb b) {
    const int dr = Red(a) - Red(b);
    const int dg = Green(a) - Green(b);
    const int db = Blue(a) - Blue(b);
    // At most 9 * 255 * 255 = 585225, well inside int.
    return 2 * dr * dr + 4 * dg * dg + 3 * db * db;
}

int NearestPaletteIndex(Rgb rgb, int colors) {
    int first = 0;
    int last = 7;
    if (colors >= 256) {
        first = 16;
        last = 255;
    } else if (colors >= 16) {
        last = 15;
    }
    int best = first;
    int bestDistance = std::numeric_limits<int>::max();
    for (int i = first; i <= last; ++i) {
        const int d = ColourDistance(rgb, PaletteRgb(i));
        // Strictly less, so the lowest index wins a tie.
        if (d < bestDistance) {
            best = i;
            bestDistance = d;
        }
    }
    return best;
}

bool ReverseOnMonochrome(Rgb fg, Rgb bg) {
    return Luminance(bg) > Luminance(fg);
}

}  // namespace win::terminal
