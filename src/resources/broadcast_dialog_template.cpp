// The text of a broadcast message to one node: a prompt naming the node, one
// entry field as long as the record's message, OK and Cancel.
#include "resources/resources.h"

namespace {

constexpr DLGITEMTEMPLATE kItems[] = {
    {WC_ENTRYFIELD, IDC_BC_MESSAGE, "",
     WS_GROUP | WS_TABSTOP | ES_MARGIN | ES_AUTOSCROLL | WS_VISIBLE, 8, 24, 232, 8},
    {WC_BUTTON, DID_OK, "OK", BS_PUSHBUTTON | BS_DEFAULT | WS_TABSTOP | WS_VISIBLE, 6, 4, 51, 14},
    {WC_BUTTON, DID_CANCEL, "Cancel", BS_PUSHBUTTON | WS_TABSTOP | WS_VISIBLE, 62, 4, 51, 14},
    {WC_STATIC, IDC_BC_PROMPT, "", SS_TEXT | DT_MNEMONIC | WS_VISIBLE, 6, 40, 236, 8},
};

}  // namespace

const DLGTEMPLATE kBroadcastDialogTemplate = {
    IDD_BROADCAST,
    "Korvane/2 Message",
    WS_VISIBLE | WS_CLIPSIBLINGS | WS_SAVEBITS | FS_DLGBORDER | FS_SCREENALIGN,
    FCF_TITLEBAR | FCF_SYSMENU,
    60,
    60,
    248,
    56,
    kItems,
};
