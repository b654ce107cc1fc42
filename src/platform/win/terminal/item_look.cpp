#include "platform/win/terminal/item_look.h"

#include <array>

namespace win::terminal {
namespace {

struct Colours {
    int fg;
    int bg;
};

struct StyleLooks {
    Colours of256;
    Colours of16;
    Colours of8;
    std::uint8_t colourAttr;  // what the colours keep beside them
    std::uint8_t monoAttr;    // the whole look without colour
};

constexpr std::uint8_t B = kAttrBold;
constexpr std::uint8_t R = kAttrReverse;
constexpr std::uint8_t U = kAttrUnderline;
constexpr std::uint8_t D = kAttrDim;

// By ItemStyle. The list's own colours are black on white (16/231, 0/15, 0/7).
constexpr std::array<StyleLooks, kItemStyleCount> kLooks = {{
    {{16, 231}, {0, 15}, {0, 7}, 0, 0},         // Plain
    {{231, 160}, {15, 1}, {7, 1}, B, R | B},    // Alert: bold white on red
    {{16, 220}, {0, 11}, {0, 3}, 0, B | U},     // Pending: black on yellow
    {{231, 90}, {15, 5}, {7, 5}, 0, U},         // Busy: white on purple
    {{18, 231}, {4, 15}, {4, 7}, 0, B},         // Active: dark blue on white
    {{22, 231}, {2, 15}, {0, 2}, 0, 0},         // Idle: dark green on white (8: black on green)
    {{231, 240}, {15, 0}, {7, 0}, 0, D | U},    // Off: white on dark grey (16, 8: on black)
    {{16, 80}, {0, 14}, {0, 6}, 0, B | D | U},  // Odd: black on cyan
    {{244, 231}, {8, 15}, {0, 7}, D, D},        // Stale: dim grey on white
}};

// The selection bar: white on dark blue.
constexpr Colours kSelected256{231, 18};
constexpr Colours kSelected16{15, 4};
constexpr Colours kSelected8{7, 4};

}  // namespace

Look ItemLook(ItemStyle style, bool selected, int colors) {
    const auto at = static_cast<std::size_t>(style);
    const StyleLooks& looks = kLooks[at < kLooks.size() ? at : 0];
    Look look;
    if (colors <= 0) {
        look.attr = looks.monoAttr;
        if (selected) look.attr ^= kAttrReverse;
        return look;
    }
    const Colours c = colors >= 256  ? (selected ? kSelected256 : looks.of256)
                      : colors >= 16 ? (selected ? kSelected16 : looks.of16)
                                     : (selected ? kSelected8 : looks.of8);
    look.fg = c.fg;
    look.bg = c.bg;
    look.attr = looks.colourAttr;
    return look;
}

}  // namespace win::terminal
