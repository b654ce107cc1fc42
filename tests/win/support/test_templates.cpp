/*
 * Defines two dialogs as constant item tables and registers both under their ids. Coordinates are
 * dialog units with y counted up from the bottom edge: in the form, 104 high, the name row at 88
 * is near the top and OK at 4 sits at the bottom. The order of the items matters too, as it sets
 * the tab order.
 */
#include "support/test_templates.h"

namespace {

constexpr ULONG kLabel = SS_TEXT | DT_VCENTER | DT_MNEMONIC | WS_VISIBLE;
constexpr ULONG kField = ES_AUTOSCROLL | WS_TABSTOP | WS_VISIBLE;
// Has no WS_GROUP or WS_TABSTOP: only the Red item adds them, so the group runs from Red through
// Green and Blue until the check box opens the next.
constexpr ULONG kRadio = BS_AUTORADIOBUTTON | WS_VISIBLE;
constexpr PRESPARAM kBlue[] = {{PP_FOREGROUNDCOLOR, 0x000080}};

constexpr DLGITEMTEMPLATE kFormItems[] = {
    {WC_STATIC, IDC_NAME_LABEL, "~Name:", kLabel, 8, 88, 44, 8, kBlue},
    {WC_ENTRYFIELD, IDC_NAME, "", kField | WS_GROUP, 56, 87, 120, 8},
    {WC_STATIC, 102, "City:", kLabel, 8, 72, 44, 8},
    {WC_ENTRYFIELD, IDC_CITY, "", kField, 56, 71, 120, 8},
    {WC_STATIC, 103, "Colour", SS_TEXT | DT_CENTER | WS_VISIBLE, 8, 62, 50, 7},
    {WC_BUTTON, IDC_RED, "~Red", kRadio | WS_GROUP | WS_TABSTOP, 8, 50, 50, 10},
    {WC_BUTTON, IDC_GREEN, "Green", kRadio, 8, 41, 50, 10},
    {WC_BUTTON, IDC_BLUE, "Blue", kRadio, 8, 32, 50, 10},
    {WC_BUTTON, IDC_MAIL, "Mail waiting", BS_AUTOCHECKBOX | WS_GROUP | WS_TABSTOP | WS_VISIBLE, 96,
     41, 70, 10},
    {WC_BUTTON, DID_OK, "OK", BS_PUSHBUTTON | BS_DEFAULT | WS_GROUP | WS_TABSTOP | WS_VISIBLE, 8, 4,
     44, 14},
    {WC_BUTTON, DID_CANCEL, "Cancel", BS_PUSHBUTTON | WS_TABSTOP | WS_VISIBLE, 60, 4, 44, 14},
};

constexpr DLGITEMTEMPLATE kTextItems[] = {
    {WC_BUTTON, DID_OK, "OK", BS_PUSHBUTTON | BS_DEFAULT | WS_TABSTOP | WS_VISIBLE, 60, 4, 40, 14},
    {WC_STATIC, 110, "Drawn below:", SS_TEXT | DT_CENTER | WS_VISIBLE, 20, 50, 120, 8},
};

}  // namespace

// The header's extern declaration gives this const object external linkage; without that include
// it would be local to this file.
const DLGTEMPLATE kFormDialog = {
    kFormDialogId,
    "Test Form",
    WS_VISIBLE | WS_SAVEBITS | FS_DLGBORDER | FS_SCREENALIGN,
    FCF_TITLEBAR | FCF_SYSMENU,
    24,
    40,
    200,
    104,
    kFormItems,
};

const DLGTEMPLATE kTextDialog = {
    kTextDialogId,
    "Drawing",
    WS_VISIBLE | WS_SAVEBITS | FS_DLGBORDER | FS_SCREENALIGN,
    FCF_TITLEBAR | FCF_SYSMENU,
    40,
    60,
    160,
    80,
    kTextItems,
};

void RegisterTestTemplates() {
    WinRegisterDialogTemplate(kFormDialog);
    WinRegisterDialogTemplate(kTextDialog);
}
