// The looks the program registered for its list item styles, for the list
// box (which styles there are) and the back ends (how each is shown).
#pragma once

#include <span>

#include "platform/win/display.h"

namespace win {

// Of styles 1 to size(): element i is style i + 1.
std::span<const ItemLooks> RegisteredItemLooks();

// Changes whenever looks are registered, so that a back end knows when what
// it made of them is out of date: one load, for a look-up made per cell.
inline unsigned g_itemLooksGeneration = 0;
inline unsigned ItemLooksGeneration() {
    return g_itemLooksGeneration;
}

}  // namespace win
