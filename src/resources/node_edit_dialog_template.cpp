/*
 * Lays out the node editor: four text fields with labels, a group of status radio buttons, a mail
 * checkbox and a line for the last update. The radio buttons are built at compile time from the
 * status table and the code-to-button pairing, so neither labels nor ids are repeated here. Item
 * order matters, since WS_GROUP marks where each group of controls begins.
 */
#include "resources/resources.h"
#include "resources/status_buttons.h"
#include "usernet/status_table.h"

namespace {

constexpr ULONG kField = ES_AUTOSCROLL | ES_SBCS | WS_TABSTOP | WS_VISIBLE;
constexpr ULONG kLabel = SS_TEXT | DT_VCENTER | DT_MNEMONIC | WS_VISIBLE;
// Leaves out WS_GROUP and WS_TABSTOP, which only the first radio button adds. WS_GROUP on every
// button would make each a group of its own, and choosing one would no longer clear the others.
constexpr ULONG kRadio = BS_AUTORADIOBUTTON | WS_VISIBLE;

// A status radio button: its label comes from the status table, its id from
// the button that sets the code.
consteval DLGITEMTEMPLATE StatusRadio(unsigned char code, ULONG style, LONG x, LONG y, LONG cx,
                                      LONG cy) {
    const StatusEntry& entry = StatusEntryOf(code);
    // Code 'H', for example, gets id IDC_NE_MAIL (421) and the label of the table's 'H' row. A
    // code without a button would get id 0.
    return {WC_BUTTON, StatusButtonId(code), entry.buttonLabel, style, x, y, cx, cy};
}

// The 21 radio buttons stand in two columns, 11 at x 176 and 10 at x 246, with y falling because
// it counts up from the bottom. They must stay together: the group runs until the next WS_GROUP,
// on OK. The plain label ids need to be unique only within this dialog.
constexpr DLGITEMTEMPLATE kItems[] = {
    {WC_ENTRYFIELD, IDC_NE_NAME, "", kField | WS_GROUP, 6, 113, 135, 9},
    {WC_ENTRYFIELD, IDC_NE_CITY, "", kField, 6, 92, 130, 9},
    {WC_ENTRYFIELD, IDC_NE_OPERATION, "", kField, 6, 72, 155, 8},
    {WC_ENTRYFIELD, IDC_NE_MESSAGE, "", kField, 6, 51, 156, 8},
    // The status radio group; the first button starts the group and is its tab stop.
    StatusRadio('O', kRadio | WS_GROUP | WS_TABSTOP, 176, 115, 58, 10),
    StatusRadio('L', kRadio, 176, 106, 61, 10),
    StatusRadio('G', kRadio, 176, 97, 62, 10),
    StatusRadio('T', kRadio, 176, 88, 56, 10),
    StatusRadio('D', kRadio, 176, 79, 50, 10),
    StatusRadio('M', kRadio, 176, 70, 64, 10),
    StatusRadio('E', kRadio, 176, 61, 59, 10),
    StatusRadio('A', kRadio, 176, 52, 55, 10),
    StatusRadio(' ', kRadio, 176, 42, 64, 10),
    StatusRadio('0', kRadio, 176, 33, 50, 10),
    StatusRadio('H', kRadio, 176, 24, 69, 10),
    StatusRadio('U', kRadio, 246, 115, 66, 10),
    StatusRadio('P', kRadio, 246, 106, 64, 10),
    StatusRadio('C', kRadio, 246, 97, 64, 10),
    StatusRadio('F', kRadio, 246, 88, 57, 10),
    StatusRadio('S', kRadio, 246, 79, 65, 10),
    StatusRadio('N', kRadio, 246, 70, 50, 10),
    StatusRadio('W', kRadio, 246, 61, 63, 10),
    StatusRadio('X', kRadio, 246, 52, 67, 10),
    StatusRadio('B', kRadio, 246, 43, 62, 10),
    StatusRadio('R', kRadio, 246, 34, 62, 10),
    {WC_BUTTON, DID_OK, "OK", BS_PUSHBUTTON | BS_DEFAULT | WS_GROUP | WS_TABSTOP | WS_VISIBLE, 6, 4,
     51, 14},
    {WC_BUTTON, DID_CANCEL, "Cancel", BS_PUSHBUTTON | WS_TABSTOP | WS_VISIBLE, 62, 4, 51, 14},
    {WC_STATIC, 101, "Name:", kLabel, 6, 122, 45, 6},
    {WC_STATIC, 102, "City:", kLabel, 6, 102, 45, 7},
    {WC_STATIC, 103, "Operation:", kLabel, 6, 81, 45, 8},
    {WC_STATIC, 104, "Message:", kLabel, 6, 60, 45, 8},
    {WC_STATIC, 126, "Flag:", kLabel, 176, 124, 24, 7},
    {WC_BUTTON, IDC_NE_MAILWAITING, "Mail Waiting", BS_AUTOCHECKBOX | WS_TABSTOP | WS_VISIBLE, 6,
     22, 65, 10},
    {WC_STATIC, IDC_NE_LASTUPDATE, "Last Update:", kLabel | DT_CENTER, 125, 4, 53, 8},
};

}  // namespace

const DLGTEMPLATE kNodeEditDialogTemplate = {
    IDD_NODEEDIT,
    "Korvane/2 Node Edit",
    WS_VISIBLE | WS_CLIPSIBLINGS | WS_SAVEBITS | FS_DLGBORDER | FS_SCREENALIGN,
    FCF_TITLEBAR | FCF_SYSMENU,
    53,
    35,
    320,
    133,
    kItems,
};
