// The look of a list item style on a terminal, from the looks the program
// registered for it: colours on one with 8, 16 or 256 colours, attributes
// alone on a monochrome one or under NO_COLOR.
#pragma once

#include <cstdint>

#include "platform/win/display.h"

namespace win::terminal {

struct Look {
    int fg = -1;  // palette indexes; -1 without colour
    int bg = -1;
    std::uint8_t attr =
        kAttrNone;  // kAttrBold, kAttrReverse, kAttrUnderline, kAttrDim, kAttrItalic

    bool operator==(const Look&) const = default;
};

// colors: the terminal's count, at least 8 (the looks are for 256, 16 and 8;
// a count in between takes the one below it), or 0 for attributes only,
// where a selected item has its style's attributes in reverse video.
Look ItemLook(const ItemLooks& looks, bool selected, int colors);

// The look of any cell on such a terminal: an item's registered style, the
// nearest palette colours, or (without colour) reverse video for a light
// background and an underline for an entry field.
Look CellLook(const Cell& cell, int colors);

}  // namespace win::terminal
