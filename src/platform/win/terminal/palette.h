// The window system's 24-bit colours on a terminal's palette.
#pragma once

#include "platform/win/display.h"

namespace win::terminal {

// The nominal colour of palette entry `index`: 0-15 the classic sixteen
// colours, 16-231 the 6x6x6 cube and 232-255 the grey ramp of 256-colour
// terminals.
Rgb PaletteRgb(int index);

// The palette entry nearest to `rgb` on a terminal that offers `colors`
// colours. With 256 or more the cube and the grey ramp are used, whose values
// are the same on every such terminal; entries 0-15 are left out because
// users retheme them. With 16 the classic sixteen, with 8 the first eight.
int NearestPaletteIndex(Rgb rgb, int colors);

// A perceptual-ish distance, weighted towards green as the eye is.
int ColourDistance(Rgb a, Rgb b);

// On a terminal without colour, a cell whose background is lighter than its
// text is drawn in reverse video, so that a highlighted line (light text on a
// dark bar) still stands apart from ordinary dark-on-light text.
bool ReverseOnMonochrome(Rgb fg, Rgb bg);

}  // namespace win::terminal
