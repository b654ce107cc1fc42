#include "platform/win/terminal/item_look.h"

#include <array>

#include "platform/win/terminal/palette.h"

namespace win::terminal {
namespace {

struct Colours {
    int fg;
    int bg;
};

struct ColourLook {
    Colours colours;
    std::uint8_t attr;
};

struct ByDepth {
    ColourLook of256;
    ColourLook of16;
    ColourLook of8;
};

struct StyleLooks {
    ByDepth plain;
    ByDepth selected;
    std::uint8_t monoAttr;  // the whole look without colour
};

constexpr std::uint8_t B = kAttrBold;
constexpr std::uint8_t U = kAttrUnderline;
constexpr std::uint8_t D = kAttrDim;
constexpr std::uint8_t I = kAttrItalic;
constexpr std::uint8_t K = kAttrBlink;

// By ItemStyle. The list's own colours are black on white (16/231, 0/15,
// 0/7). A selected line keeps its style's colours where they read well
// (turned round and underlined, so the bar shows where the selection is):
// a paging line stays red when selected. Where they would not read well
// on 8 colours the selection bar (white on blue) carries an attribute of
// its own instead, so no two selected styles look alike either.
//
// Without colour, bold, underline and italic (the attributes a stock xterm
// shows) tell the classes apart, dim added where a terminal shows it too;
// reverse video is the selection, on top of the class's own attributes.
constexpr std::array<StyleLooks, kItemStyleCount> kLooks = {{
    // Plain
    {{{{16, 231}, 0}, {{0, 15}, 0}, {{0, 7}, 0}}, {{{231, 18}, 0}, {{15, 4}, 0}, {{7, 4}, 0}}, 0},
    // Alert: bold white on red
    {{{{231, 160}, B}, {{15, 1}, B}, {{7, 1}, B}},
     {{{160, 231}, B | U}, {{1, 15}, B | U}, {{1, 7}, B | U}},
     B | U | I},
    // Pending: black on yellow
    {{{{16, 220}, 0}, {{0, 11}, 0}, {{0, 3}, 0}},
     {{{220, 16}, B | U}, {{11, 0}, B | U}, {{3, 0}, B | U}},
     B | I},
    // Busy: white on purple
    {{{{231, 90}, 0}, {{15, 5}, 0}, {{7, 5}, 0}},
     {{{90, 231}, B | U}, {{5, 15}, B | U}, {{5, 7}, B | U}},
     U | I},
    // Active: dark blue on white
    {{{{18, 231}, 0}, {{4, 15}, 0}, {{4, 7}, 0}},
     {{{231, 18}, B | U}, {{15, 4}, B | U}, {{7, 4}, B | U}},
     B},
    // Idle: dark green on white (8: black on green)
    {{{{22, 231}, 0}, {{2, 15}, 0}, {{0, 2}, 0}},
     {{{231, 22}, B | U}, {{15, 2}, B | U}, {{7, 4}, U}},
     0},
    // Off: white on dark grey (16, 8: on black)
    {{{{231, 240}, 0}, {{15, 0}, 0}, {{7, 0}, 0}},
     {{{240, 231}, B | U}, {{0, 15}, B | U}, {{0, 7}, B | U}},
     I},
    // Odd: black on cyan
    {{{{16, 80}, 0}, {{0, 14}, 0}, {{0, 6}, 0}},
     {{{80, 16}, B | U}, {{14, 0}, B | U}, {{7, 4}, B}},
     B | U},
    // Stale: dim grey on white; selected, the selection bar, dim
    {{{{244, 231}, D}, {{8, 15}, D}, {{0, 7}, D}},
     {{{231, 18}, D}, {{15, 4}, D}, {{7, 4}, D}},
     U | D},
    // Stuck: orange on black (16, 8: olive on black); without colour a
    // caller's bold, blinking, so a terminal that cannot blink shows a caller
    {{{{208, 16}, 0}, {{3, 0}, 0}, {{3, 0}, 0}},
     {{{16, 208}, B | U}, {{0, 3}, B | U}, {{0, 3}, B | U}},
     B | K},
}};

}  // namespace

Look ItemLook(ItemStyle style, bool selected, int colors) {
    const auto at = static_cast<std::size_t>(style);
    const StyleLooks& looks = kLooks[at < kLooks.size() ? at : 0];
    Look look;
    if (colors <= 0) {
        look.attr = looks.monoAttr;
        if (selected) look.attr |= kAttrReverse;
        return look;
    }
    const ByDepth& depth = selected ? looks.selected : looks.plain;
    const ColourLook& c = colors >= 256 ? depth.of256 : colors >= 16 ? depth.of16 : depth.of8;
    look.fg = c.colours.fg;
    look.bg = c.colours.bg;
    look.attr = c.attr;
    return look;
}

Look CellLook(const Cell& cell, int colors) {
    Look look;
    std::uint8_t attr = cell.attr;
    if (cell.style != ItemStyle::Plain) {
        // An item's style has a look of its own on every kind of terminal.
        const Look item = ItemLook(cell.style, (cell.attr & kAttrSelected) != 0, colors);
        attr = static_cast<std::uint8_t>((cell.attr & kAttrUnderline) | item.attr);
        look.fg = item.fg;
        look.bg = item.bg;
    } else if (colors > 0) {
        look.fg = NearestPaletteIndex(cell.fg, colors);
        look.bg = NearestPaletteIndex(cell.bg, colors);
    } else {
        if (ReverseOnMonochrome(cell.fg, cell.bg)) attr ^= kAttrReverse;
        // Colour alone set a field apart from its dialog.
        if ((cell.attr & kAttrField) != 0) attr |= kAttrUnderline;
    }
    look.attr = static_cast<std::uint8_t>(
        attr & (kAttrBold | kAttrReverse | kAttrUnderline | kAttrDim | kAttrItalic | kAttrBlink));
    return look;
}

}  // namespace win::terminal
