/*
 * Turns colour values and window kinds into RGB. A colour set on the window itself wins; without
 * one the foreground is black and the background comes from the class. ResolveColor builds on
 * these two answers for the colours that depend on the window.
 */
#include "platform/win/palette.h"

#include <array>

namespace win {

namespace {

// CLR_BLUE (1) to CLR_PALEGRAY (15); index 0 is the window background.
constexpr std::array<Rgb, 16> kIndexed = {
    theme::kWhite, 0x0000FF, 0xFF0000, 0xFF00FF, 0x00FF00, 0x00FFFF, 0xFFFF00, 0x000000,
    0x808080,      0x000080, 0x800000, 0x800080, 0x008000, 0x008080, 0x808000, 0xC0C0C0,
};

Rgb ClassBackground(const Window& w) {
    if (w.hwnd == HWND_DESKTOP) return theme::kDesktop;
    if (w.cls == WC_FRAME || w.cls == WC_MENU || w.cls == WC_TITLEBAR) return theme::kDialog;
    // Goes up through the parents until one has its own colour or another class, so a label in a
    // recoloured dialog takes the dialog's colour.
    if (w.cls == WC_STATIC || w.cls == WC_BUTTON) {
        // Labels and buttons sit on their parent's background.
        if (const Window* parent = Find(w.parent)) return WindowBackground(*parent);
        return theme::kDialog;
    }
    return theme::kWindow;
}

}  // namespace

Rgb WindowForeground(const Window& w) {
    return w.fgParam.value_or(theme::kBlack);
}

Rgb WindowBackground(const Window& w) {
    return w.bgParam ? *w.bgParam : ClassBackground(w);
}

Rgb ResolveColor(LONG color, const Window& w, bool background) {
    switch (color) {
        case CLR_DEFAULT:
            return background ? WindowBackground(w) : WindowForeground(w);
        case CLR_BACKGROUND:
            return WindowBackground(w);
        case CLR_NEUTRAL:
            return WindowForeground(w);
        case CLR_WHITE:
            return theme::kWhite;
        case CLR_BLACK:
            return theme::kBlack;
        default:
            break;
    }
    if (color >= 1 && color <= 15) return kIndexed[static_cast<std::size_t>(color)];
    // Drops the bits above the low 24, so 0x01123456 becomes 0x123456. Negative values not named
    // above fall through to the window's foreground.
    if (color >= 16) return static_cast<Rgb>(color) & 0xFFFFFF;
    return WindowForeground(w);
}

}  // namespace win
