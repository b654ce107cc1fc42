/*
 * Fills a modal dialog's list box with a fixed table of text lines and closes it on Enter, a
 * double click or any command. ShowKeysWindow returns once the dialog is dismissed, and its result
 * is dropped, so either way of closing counts the same. The dialog procedure reads its lines from
 * KeysWindowLines, which builds the table on first use and hands out the same one afterwards.
 */
#include "shell/keys_window.h"

#include <string>

#include "platform/win/win.h"
#include "resources/ids.h"
#include "shell/node_action_texts.h"

namespace {

// Cases that break go on to WinDefDlgProc; the two that dismiss the dialog return 0 and end here.
MRESULT KeysWindowProc(HWND dlg, ULONG msg, MPARAM mp1, MPARAM mp2) {
    switch (msg) {
        case WM_INITDLG: {
            const HWND list = WinWindowFromID(dlg, IDC_KEYS_LIST);
            for (const char* line : KeysWindowLines()) {
                WinSendMsg(list, LM_INSERTITEM, MPFROMLONG(LIT_END), MPFROMP(line));
            }
            // Comes after the fill, since item 0 has to be there before it can be selected.
            WinSendMsg(list, LM_SELECTITEM, MPFROMLONG(0), MPFROMLONG(TRUE));
            break;
        }
        case WM_CONTROL:
            // The low half of mp1 is the control's id and the high half its notification code.
            if (SHORT1FROMMP(mp1) == IDC_KEYS_LIST && SHORT2FROMMP(mp1) == LN_ENTER) {
                WinDismissDlg(dlg, DID_OK);
                return 0;
            }
            break;
        case WM_COMMAND:
            // The command's id is not looked at, so a new button in this dialog would close it
            // too.
            WinDismissDlg(dlg, DID_CANCEL);
            return 0;
        default:
            break;
    }
    return WinDefDlgProc(dlg, msg, mp1, mp2);
}

}  // namespace

void ShowKeysWindow(HWND client) {
    WinDlgBox(HWND_DESKTOP, client, KeysWindowProc, NULLHANDLE, IDD_KEYS, nullptr);
}

std::span<const char* const> KeysWindowLines() {
    // Our own words; the menu's and the accelerators' keys are named as they
    // are. The actions' keys come from their table, so a new one shows here.
    static const std::string actions = KeysWindowActionLine();
    // Static, as the string above is: the span returned points into this array, and the array
    // holds the string's c_str(). Both must outlive the call, and the string must be built first
    // and stay unchanged.
    static const char* const lines[] = {
        "In the node list",
        "  Up Down PgUp PgDn Home End  select a node   Left Right  scroll",
        "  Enter or a double click     edit the node (Node Edit)",
        "  N        the next node that needs the sysop",
        "  G, 1-9   go to a node by its number",
        "  /        search: Down and Up go to the next and the previous match,",
        "           Enter keeps the node found, Esc goes back",
        "  \\ or F   only the nodes holding a text (!text: those without it);",
        "           the same key again, or Esc, shows every node",
        "  C P D    only callers / the nodes that need the sysop / nodes down",
        "  S        sort by node, needs the sysop first, oldest update, caller",
        "  I        turn the order round",
        "  Space    tag the node   A  tag every node shown   Z  clear the tags",
        actions.c_str(),
        "           on the tagged nodes when there are tags; each asks first",
        "  U        undo the last write (all of the last tagged action)",
        "  F1 or ?  this window",
        "  Alt+S Settings  Alt+X or F3 Quit  Alt+H Help  Alt+A About",
        "  F10 or Alt+O the menu   Alt+Space the window's menu",
        "",
        "Options (korvane2 --help)",
        "  --scan   read every node on each tick: for a host where one pass, a",
        "           node a tick, takes more than a few seconds",
        "  --read-only  watch only: this screen never writes the usernet file",
        "  --hung-after MIN   --trail FILE",
        "",
        "The rest: man korvane2",
    };
    return lines;
}
