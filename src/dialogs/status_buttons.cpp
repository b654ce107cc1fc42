/*
 * Pairs status buttons with their codes in an array built at compile time from the first
 * kNamedStatusCount entries of kStatusTable, in table order.
 */
#include "dialogs/status_buttons.h"

#include <array>

#include "usernet/status_table.h"

namespace {

constexpr std::array<StatusButton, kNamedStatusCount> kCollectOrder = [] {
    std::array<StatusButton, kNamedStatusCount> buttons{};
    for (std::size_t i = 0; i < kNamedStatusCount; ++i) {
        buttons[i] = {kStatusTable[i].buttonId, kStatusTable[i].code};
    }
    return buttons;
}();

}  // namespace

std::span<const StatusButton> StatusButtonsInCollectOrder() {
    return kCollectOrder;
}

// A linear search: the first match wins, and a code no button carries gives nullopt.
std::optional<ULONG> StatusButtonForCode(unsigned char code) {
    for (const StatusButton& button : kCollectOrder) {
        if (button.code == code) return button.id;
    }
    return std::nullopt;
}
