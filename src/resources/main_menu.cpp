/*
 * Defines the main frame's menu and its accelerator table, which meet in the command ids: a menu
 * item and its key send the same IDM value.
 */
#include "resources/resources.h"

namespace {

// The text after the tab only shows a key. The Alt keys work through kAccels, so change both
// together; the single letters of the node actions have no entry there.
constexpr MENUITEMTEMPLATE kOptionsItems[] = {
    {"~Settings\tAlt+S", IDM_SETTINGS, MIS_TEXT, 0},
    {"~Quit\tAlt+X", IDM_QUIT, MIS_TEXT, 0},
    {"~Help\tAlt+H", IDM_HELP, MIS_TEXT, 0},
    {"", 0, MIS_SEPARATOR, MIA_DISABLED},
    {"~About\tAlt+A", IDM_ABOUT, MIS_TEXT, 0},
    // Ours, after the items above: the one-key actions on the selected node.
    {"", 0, MIS_SEPARATOR, MIA_DISABLED},
    {"Drop to DOS now\tX", IDM_DROP_NOW, MIS_TEXT, 0},
    {"Drop after the call\tW", IDM_DROP_AFTER, MIS_TEXT, 0},
    {"Take offline\tO", IDM_OFFLINE, MIS_TEXT, 0},
    {"Recycle\tR", IDM_RECYCLE, MIS_TEXT, 0},
    {"Send a message\tM", IDM_BROADCAST, MIS_TEXT, 0},
    {"Undo the last write\tU", IDM_UNDO, MIS_TEXT, 0},
};

constexpr MENUITEMTEMPLATE kMenuBar[] = {
    {"~Options", IDM_OPTIONS, MIS_TEXT | MIS_SUBMENU, 0, kOptionsItems},
};

// Characters are matched by case, so each letter is listed twice to work with Shift or Caps Lock
// too.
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
