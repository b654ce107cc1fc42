/*
 * Lays out the product information box as constant tables: one OK button and four centred lines of
 * text, two of them with a colour of their own.
 */
#include "resources/resources.h"

namespace {

constexpr PRESPARAM kProductColour[] = {{PP_FOREGROUNDCOLOR, 0xAF00AF}};
constexpr PRESPARAM kRevisionColour[] = {{PP_FOREGROUNDCOLOR, 0x008700}};

constexpr ULONG kCentred = SS_TEXT | DT_CENTER | DT_VCENTER | DT_MNEMONIC | WS_VISIBLE;

// Each box is centred on the dialog's width of 250, so centred text lands in the middle: the
// product line starts at 79 and is 92 wide, giving 79 + 46 = 125.
constexpr DLGITEMTEMPLATE kItems[] = {
    {WC_BUTTON, IDC_ABOUT_OK, "OK", BS_PUSHBUTTON | BS_DEFAULT | WS_TABSTOP | WS_VISIBLE, 100, 8,
     51, 14},
    {WC_STATIC, IDC_ABOUT_PRODUCT, "Korvane/2 for v15.x", kCentred | WS_GROUP, 79, 110, 92, 8,
     kProductColour},
    {WC_STATIC, IDC_ABOUT_NOTICE1, "Node-status monitor for multi-node BBS hosts", kCentred, 20, 95,
     210, 8},
    {WC_STATIC, IDC_ABOUT_REVISION, "Current Revision:", kCentred, 88, 79, 75, 8, kRevisionColour},
    {WC_STATIC, IDC_ABOUT_NOTICE2, "Free for every sysop to use and share", kCentred, 30, 56, 190,
     8},
};

}  // namespace

const DLGTEMPLATE kAboutDialogTemplate = {
    IDD_ABOUT,
    "Product Information",
    WS_VISIBLE | WS_CLIPSIBLINGS | WS_SAVEBITS | FS_DLGBORDER | FS_SCREENALIGN,
    FCF_TITLEBAR | FCF_SYSMENU,
    89,
    55,
    250,
    126,
    kItems,
};
