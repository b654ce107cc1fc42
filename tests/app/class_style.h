// A display class's item style and its look on a terminal, as the shell hands
// them to the window system: what the screen tests compare cells with.
#pragma once

#include "platform/win/terminal/item_look.h"
#include "shell/item_style.h"
#include "usernet/display_class.h"

inline win::ItemStyle ClassStyle(DisplayClass displayClass) {
    return static_cast<win::ItemStyle>(ItemStyleOf(displayClass));
}

inline win::terminal::Look ClassLook(DisplayClass displayClass, bool selected, int colors) {
    return win::terminal::ItemLook(ItemLooksOf(displayClass), selected, colors);
}
