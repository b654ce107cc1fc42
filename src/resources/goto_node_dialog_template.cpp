/*
 * Lays out the prompt for a node number: one entry field, its label, OK and Cancel.
 */
#include "resources/resources.h"

namespace {

// The label shares the field's y of 26 and ends at 6 + 52 = 58, short of the field at 64.
constexpr DLGITEMTEMPLATE kItems[] = {
    {WC_ENTRYFIELD, IDC_GOTO_NUMBER, "", WS_GROUP | WS_TABSTOP | ES_MARGIN | ES_SBCS | WS_VISIBLE,
     64, 26, 28, 8},
    {WC_BUTTON, DID_OK, "OK", BS_PUSHBUTTON | BS_DEFAULT | WS_TABSTOP | WS_VISIBLE, 6, 4, 51, 14},
    {WC_BUTTON, DID_CANCEL, "Cancel", BS_PUSHBUTTON | WS_TABSTOP | WS_VISIBLE, 62, 4, 51, 14},
    {WC_STATIC, 101, "Node number:", SS_TEXT | DT_MNEMONIC | WS_VISIBLE, 6, 26, 52, 8},
};

}  // namespace

const DLGTEMPLATE kGotoNodeDialogTemplate = {
    IDD_GOTONODE,
    "Go to Node",
    WS_VISIBLE | WS_CLIPSIBLINGS | WS_SAVEBITS | FS_DLGBORDER | FS_SCREENALIGN,
    FCF_TITLEBAR | FCF_SYSMENU,
    60,
    60,
    124,
    48,
    kItems,
};
