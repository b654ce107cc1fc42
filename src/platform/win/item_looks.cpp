/*
 * Keeps one copy of the program's item looks; each registration replaces it whole, so a span
 * fetched earlier must be fetched again.
 */
#include "platform/win/item_looks.h"

#include <vector>

#include "platform/win/win.h"

namespace {

std::vector<win::ItemLooks>& Looks() {
    static std::vector<win::ItemLooks> looks;
    return looks;
}

}  // namespace

void WinSetItemLooks(std::span<const win::ItemLooks> looks) {
    Looks().assign(looks.begin(), looks.end());
    ++win::g_itemLooksGeneration;
}

namespace win {

std::span<const ItemLooks> RegisteredItemLooks() {
    return Looks();
}

}  // namespace win
