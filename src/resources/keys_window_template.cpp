#include "resources/resources.h"

namespace {

// A list of the keys that scrolls, and a button to close it; Esc closes it too.
constexpr DLGITEMTEMPLATE kItems[] = {
    {WC_LISTBOX, IDC_KEYS_LIST, "", WS_GROUP | WS_TABSTOP | WS_VISIBLE, 4, 20, 288, 136},
    {WC_BUTTON, DID_CANCEL, "Close", BS_PUSHBUTTON | BS_DEFAULT | WS_TABSTOP | WS_VISIBLE, 6, 4, 51,
     14},
    {WC_STATIC, 101, "Up, Down, PgUp and PgDn scroll; Esc closes", SS_TEXT | WS_VISIBLE, 70, 6, 200,
     8},
};

}  // namespace

const DLGTEMPLATE kKeysWindowTemplate = {
    IDD_KEYS,
    "Korvane/2 keys",
    WS_VISIBLE | WS_CLIPSIBLINGS | WS_SAVEBITS | FS_DLGBORDER | FS_SCREENALIGN,
    FCF_TITLEBAR | FCF_SYSMENU,
    8,
    16,
    296,
    168,
    kItems,
};
