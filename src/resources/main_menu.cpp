/*
 * Builds the main window's menu bar and accelerator table at compile time. The options submenu
 * joins a fixed list to rows generated from kNodeActions, so adding an action there lengthens the
 * menu without an edit here.
 */
#include <array>
#include <cstddef>

#include "resources/resources.h"
#include "usernet/node_action_table.h"

namespace {

constexpr MENUITEMTEMPLATE kClassicItems[] = {
    {"~Settings\tAlt+S", IDM_SETTINGS, MIS_TEXT, 0}, {"~Quit\tAlt+X", IDM_QUIT, MIS_TEXT, 0},
    {"~Help\tAlt+H", IDM_HELP, MIS_TEXT, 0},         {"", 0, MIS_SEPARATOR, MIA_DISABLED},
    {"~About\tAlt+A", IDM_ABOUT, MIS_TEXT, 0},
};
constexpr std::size_t kClassicCount = std::size(kClassicItems);

// Ours, after the items above: a separator, the one-key actions on the
// selected node from their table, and undo.
constexpr std::array<MENUITEMTEMPLATE, kClassicCount + 1 + kNodeActions.size() + 1> OptionsItems() {
    // The size must equal the entries written below: five fixed items, a separator, one row per
    // action, and undo in the last slot.
    std::array<MENUITEMTEMPLATE, kClassicCount + 1 + kNodeActions.size() + 1> items{};
    std::size_t at = 0;
    for (const MENUITEMTEMPLATE& item : kClassicItems) items[at++] = item;
    items[at++] = {"", 0, MIS_SEPARATOR, MIA_DISABLED};
    for (std::size_t i = 0; i < kNodeActions.size(); ++i) {
        // Ids follow table order: row 0 gets IDM_NODE_ACTION_FIRST, row 2 that plus 2, so
        // reordering the table renumbers the commands.
        items[at++] = {kNodeActions[i].menuText, static_cast<ULONG>(IDM_NODE_ACTION_FIRST + i),
                       MIS_TEXT, 0};
    }
    items[at] = {"Undo the last write\tU", IDM_UNDO, MIS_TEXT, 0};
    return items;
}
constexpr auto kOptionsItems = OptionsItems();

constexpr MENUITEMTEMPLATE kMenuBar[] = {
    {"~Options", IDM_OPTIONS, MIS_TEXT | MIS_SUBMENU, 0, kOptionsItems},
};

// Letters are listed in both cases because a character accelerator matches the exact code.
constexpr ACCEL kAccels[] = {
    {AF_CHAR | AF_ALT, 'a', IDM_ABOUT},    {AF_CHAR | AF_ALT, 'A', IDM_ABOUT},
    {AF_CHAR | AF_ALT, 'h', IDM_HELP},     {AF_CHAR | AF_ALT, 'H', IDM_HELP},
    {AF_CHAR | AF_ALT, 's', IDM_SETTINGS}, {AF_CHAR | AF_ALT, 'S', IDM_SETTINGS},
    {AF_CHAR | AF_ALT, 'x', IDM_QUIT},     {AF_CHAR | AF_ALT, 'X', IDM_QUIT},
    {AF_VIRTUALKEY, VK_F3, IDM_QUIT},
};

}  // namespace

const MENUTEMPLATE kMainMenu = {ID_MAINFRAME, kMenuBar};
const ACCELTABLE kMainAccelTable = {ID_MAINFRAME, kAccels};
