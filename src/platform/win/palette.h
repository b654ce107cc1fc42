// The layer's colours: the CLR_* indexes and the look of each kind of window.
#pragma once

#include "platform/win/display.h"
#include "platform/win/win.h"
#include "platform/win/window_state.h"

namespace win {

namespace theme {
inline constexpr Rgb kBlack = 0x000000;
inline constexpr Rgb kWhite = 0xFFFFFF;
inline constexpr Rgb kPaleGray = 0xC0C0C0;
inline constexpr Rgb kDarkGray = 0x808080;
inline constexpr Rgb kDarkBlue = 0x000080;
inline constexpr Rgb kDarkCyan = 0x008080;
inline constexpr Rgb kYellow = 0xFFFF00;

inline constexpr Rgb kDesktop = kDarkCyan;
inline constexpr Rgb kWindow = kWhite;     // client areas, list boxes, entry fields
inline constexpr Rgb kDialog = kPaleGray;  // dialogs, frames, menus
inline constexpr Rgb kHighlightFg = kWhite;
inline constexpr Rgb kHighlightBg = kDarkBlue;
inline constexpr Rgb kInactiveTitleBg = kDarkGray;
}  // namespace theme

// A CLR_* index as RGB; CLR_DEFAULT, CLR_BACKGROUND and CLR_NEUTRAL depend on
// the window. Values of 16 and above are taken as 0xRRGGBB.
Rgb ResolveColor(LONG color, const Window& w, bool background);

// A window's colours: its presentation parameters, else its class's.
Rgb WindowForeground(const Window& w);
Rgb WindowBackground(const Window& w);

}  // namespace win
