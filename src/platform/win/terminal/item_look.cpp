/*
 * Turns a cell into the palette indexes and attributes it is drawn with. CellLook sends registered
 * item styles through ItemLook and matches other cells' colours to the palette, or to attributes
 * without colour. Neither keeps state.
 */
#include "platform/win/terminal/item_look.h"

#include <span>

#include "platform/win/item_looks.h"
#include "platform/win/terminal/palette.h"

namespace win::terminal {

Look ItemLook(const ItemLooks& looks, bool selected, int colors) {
    Look look;
    if (colors <= 0) {
        look.attr = looks.monoAttr;
        if (selected) look.attr |= kAttrReverse;
        return look;
    }
    const ItemColoursByDepth& depth = selected ? looks.selected : looks.plain;
    // A count of 88 takes the 16-colour look.
    const ItemColours& c = colors >= 256 ? depth.of256 : colors >= 16 ? depth.of16 : depth.of8;
    look.fg = c.fg;
    look.bg = c.bg;
    look.attr = c.attr;
    return look;
}

Look CellLook(const Cell& cell, int colors) {
    Look look;
    std::uint8_t attr = cell.attr;
    const std::span<const ItemLooks> styles = RegisteredItemLooks();
    // Styles count from 1, so style 1 reads styles[0]; one past the registered range falls through
    // to the cell's own colours.
    if (cell.style != kPlainItemStyle && cell.style <= styles.size()) {
        // An item's style has a look of its own on every kind of terminal.
        const Look item =
            ItemLook(styles[cell.style - 1u], (cell.attr & kAttrSelected) != 0, colors);
        // Of the cell's own attributes only underline survives; the style supplies the rest.
        attr = static_cast<std::uint8_t>((cell.attr & kAttrUnderline) | item.attr);
        look.fg = item.fg;
        look.bg = item.bg;
    } else if (colors > 0) {
        look.fg = NearestPaletteIndex(cell.fg, colors);
        look.bg = NearestPaletteIndex(cell.bg, colors);
    } else {
        // Toggled, not set: a cell already reversed returns to normal video.
        if (ReverseOnMonochrome(cell.fg, cell.bg)) attr ^= kAttrReverse;
        // Colour alone set a field apart from its dialog.
        if ((cell.attr & kAttrField) != 0) attr |= kAttrUnderline;
    }
    look.attr = static_cast<std::uint8_t>(
        attr & (kAttrBold | kAttrReverse | kAttrUnderline | kAttrDim | kAttrItalic | kAttrBlink));
    return look;
}

}  // namespace win::terminal
