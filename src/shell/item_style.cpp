#include "shell/item_style.h"

#include <array>
#include <cstddef>

namespace {

struct ClassLooks {
    DisplayClass displayClass;
    win::ItemLooks looks;
};

constexpr std::uint8_t B = win::kAttrBold;
constexpr std::uint8_t U = win::kAttrUnderline;
constexpr std::uint8_t D = win::kAttrDim;
constexpr std::uint8_t I = win::kAttrItalic;
constexpr std::uint8_t K = win::kAttrBlink;

// In kDisplayClasses' order: {plain 256, 16, 8}, {selected 256, 16, 8}, and
// the attributes without colour. The list's own colours are black on white
// (16/231, 0/15, 0/7). A selected line keeps its class's colours where they
// read well (turned round and underlined, so the bar shows where the
// selection is): a paging line stays red when selected. Where they would not
// read well on 8 colours the selection bar (white on blue) carries an
// attribute of its own instead, so no two selected classes look alike either.
//
// Without colour, bold, underline and italic (the attributes a stock xterm
// shows) tell the classes apart, dim added where a terminal shows it too;
// reverse video is the selection, on top of the class's own attributes.
// Every look sets both colours, so none depends on the terminal's own
// background, light or dark.
constexpr std::array<ClassLooks, kDisplayClassCount> kClassLooks = {{
    // bold white on red
    {DisplayClass::NeedsSysop,
     {{{231, 160, B}, {15, 1, B}, {7, 1, B}},
      {{160, 231, B | U}, {1, 15, B | U}, {1, 7, B | U}},
      B | U | I}},
    // black on yellow
    {DisplayClass::ActionPending,
     {{{16, 220, 0}, {0, 11, 0}, {0, 3, 0}},
      {{220, 16, B | U}, {11, 0, B | U}, {3, 0, B | U}},
      B | I}},
    // white on purple
    {DisplayClass::SysopBusy,
     {{{231, 90, 0}, {15, 5, 0}, {7, 5, 0}},
      {{90, 231, B | U}, {5, 15, B | U}, {5, 7, B | U}},
      U | I}},
    // dark blue on white
    {DisplayClass::CallerOnLine,
     {{{18, 231, 0}, {4, 15, 0}, {4, 7, 0}}, {{231, 18, B | U}, {15, 4, B | U}, {7, 4, B | U}}, B}},
    // dark green on white (8: black on green)
    {DisplayClass::Free,
     {{{22, 231, 0}, {2, 15, 0}, {0, 2, 0}}, {{231, 22, B | U}, {15, 2, B | U}, {7, 4, U}}, 0}},
    // white on dark grey (16, 8: on black)
    {DisplayClass::Down,
     {{{231, 240, 0}, {15, 0, 0}, {7, 0, 0}},
      {{240, 231, B | U}, {0, 15, B | U}, {0, 7, B | U}},
      I}},
    // black on cyan
    {DisplayClass::Unknown,
     {{{16, 80, 0}, {0, 14, 0}, {0, 6, 0}}, {{80, 16, B | U}, {14, 0, B | U}, {7, 4, B}}, B | U}},
    // dim grey on white; selected, the selection bar, dim
    {DisplayClass::NotCurrent,
     {{{244, 231, D}, {8, 15, D}, {0, 7, D}}, {{231, 18, D}, {15, 4, D}, {7, 4, D}}, U | D}},
    // orange on black (16, 8: olive on black); without colour a caller's
    // bold, blinking, so a terminal that cannot blink shows a caller
    {DisplayClass::ProbablyHung,
     {{{208, 16, 0}, {3, 0, 0}, {3, 0, 0}},
      {{16, 208, B | U}, {0, 3, B | U}, {0, 3, B | U}},
      B | K}},
}};

constexpr bool InTheClassesOrder() {
    for (std::size_t i = 0; i < kClassLooks.size(); ++i) {
        if (kClassLooks[i].displayClass != kDisplayClasses[i].displayClass) return false;
    }
    return true;
}
static_assert(InTheClassesOrder(), "one look per display class, in kDisplayClasses' order");

constexpr std::array<win::ItemLooks, kClassLooks.size()> LooksOnly() {
    std::array<win::ItemLooks, kClassLooks.size()> looks{};
    for (std::size_t i = 0; i < kClassLooks.size(); ++i) looks[i] = kClassLooks[i].looks;
    return looks;
}
constexpr std::array<win::ItemLooks, kClassLooks.size()> kLooks = LooksOnly();

std::size_t IndexOf(DisplayClass displayClass) {
    const auto at = static_cast<std::size_t>(displayClass);
    return at < kClassLooks.size() ? at : 0;
}

}  // namespace

ULONG ItemStyleOf(DisplayClass displayClass) {
    return static_cast<ULONG>(IndexOf(displayClass) + 1);
}

const win::ItemLooks& ItemLooksOf(DisplayClass displayClass) {
    return kLooks[IndexOf(displayClass)];
}

void RegisterItemLooks() {
    WinSetItemLooks(kLooks);
}
