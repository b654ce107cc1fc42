#include "dialogs/status_buttons.h"

namespace {

constexpr StatusButton kCollectOrder[] = {
    {405, 'A'}, {406, 'B'}, {407, 'C'}, {408, 'D'}, {409, 'E'}, {410, 'F'}, {411, 'G'},
    {421, 'H'}, {412, 'L'}, {413, 'M'}, {414, 'N'}, {415, 'O'}, {416, 'P'}, {417, 'R'},
    {418, 'S'}, {419, 'T'}, {420, 'U'}, {422, 'W'}, {423, 'X'}, {424, ' '}, {425, '0'},
};

}  // namespace

std::span<const StatusButton> StatusButtonsInCollectOrder() {
    return kCollectOrder;
}

std::optional<ULONG> StatusButtonForCode(unsigned char code) {
    for (const StatusButton& button : kCollectOrder) {
        if (button.code == code) return button.id;
    }
    return std::nullopt;
}
