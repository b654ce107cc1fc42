/*
 * Lays out the settings dialog: the path to the node file, the update interval and the process
 * priority, with OK and Cancel.
 */
#include "resources/resources.h"

namespace {

// Both number fields start with the text "5". They begin at x 139, clear of the longer label,
// which ends at 6 + 126 = 132. ES_AUTOSCROLL lets the path and the priority hold more text than
// their boxes show.
constexpr DLGITEMTEMPLATE kItems[] = {
    {WC_ENTRYFIELD, IDC_SET_PATH, "",
     WS_GROUP | WS_TABSTOP | ES_MARGIN | ES_AUTOSCROLL | WS_VISIBLE, 8, 82, 266, 7},
    {WC_ENTRYFIELD, IDC_SET_INTERVAL, "5", WS_TABSTOP | ES_MARGIN | ES_SBCS | WS_VISIBLE, 139, 63,
     28, 8},
    {WC_ENTRYFIELD, IDC_SET_PRIORITY, "5",
     WS_TABSTOP | ES_MARGIN | ES_AUTOSCROLL | ES_SBCS | WS_VISIBLE, 139, 48, 16, 8},
    {WC_BUTTON, DID_OK, "OK", BS_PUSHBUTTON | BS_DEFAULT | WS_TABSTOP | WS_VISIBLE, 6, 4, 51, 14},
    {WC_BUTTON, DID_CANCEL, "Cancel", BS_PUSHBUTTON | WS_TABSTOP | WS_VISIBLE, 60, 4, 51, 14},
    {WC_STATIC, 101, "Full drive filename and path to usernet.xxx",
     SS_TEXT | DT_CENTER | DT_MNEMONIC | WS_VISIBLE, 6, 93, 181, 8},
    {WC_STATIC, 102, "Update interval (milliseconds)", SS_TEXT | DT_MNEMONIC | WS_VISIBLE, 6, 64,
     126, 8},
    {WC_STATIC, 104, "Process priority (+-32)", SS_TEXT | DT_MNEMONIC | WS_VISIBLE, 7, 48, 104, 8},
};

}  // namespace

const DLGTEMPLATE kSettingsDialogTemplate = {
    IDD_SETTINGS,
    "Korvane/2 Settings",
    WS_VISIBLE | WS_CLIPSIBLINGS | WS_SAVEBITS | FS_DLGBORDER | FS_SCREENALIGN,
    FCF_TITLEBAR | FCF_SYSMENU,
    68,
    55,
    292,
    113,
    kItems,
};
