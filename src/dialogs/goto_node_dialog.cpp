/*
 * Reads a typed node number and selects that node in the main window's list. The dialog procedure
 * limits and prefills the field on opening, and on OK calls a helper that checks the number
 * against the current node count and sends the selection to the list. The helper's answer decides
 * whether the prompt closes or stays for another try.
 */
#include "dialogs/goto_node_dialog.h"

#include <string>

#include "app/app_state.h"
#include "app/product.h"
#include "platform/text/decimal.h"
#include "platform/win/win.h"
#include "resources/ids.h"

namespace {

// Node numbers reach 65535: five digits.
constexpr LONG kNumberBuffer = 6;

// True when the node was selected; otherwise says why, and the prompt stays.
bool SelectTypedNode(HWND dlg) {
    char typed[kNumberBuffer] = {};
    WinQueryDlgItemText(dlg, IDC_GOTO_NUMBER, kNumberBuffer, typed);
    const std::int32_t node = ParseDecimal(typed);
    // Nodes count from 1 and list items from 0: with 20 nodes, 1 to 20 pass and ask for items 0 to
    // 19, while 0 would ask for item -1.
    if (node >= 1 && static_cast<std::uint32_t>(node) <= g_app.nodeCount) {
        WinSendMsg(g_app.hwndList, LM_SELECTITEM, MPFROMLONG(node - 1), MPFROMLONG(TRUE));
        // The list is asked what it now has selected, because the answer to LM_SELECTITEM is not
        // looked at; node 7 must read back as item 6.
        const LONG selected =
            LONGFROMMR(WinSendMsg(g_app.hwndList, LM_QUERYSELECTION, MPFROMLONG(LIT_FIRST), 0));
        if (selected != node - 1) {
            // A filter of the list hides it: say so rather than do nothing.
            const std::string text = "Node " + FormatDecimal(node) +
                                     " is not shown: a filter hides it.\rEsc in the list shows "
                                     "every node.";
            WinMessageBox(HWND_DESKTOP, dlg, text.c_str(), kProductTitle, 0,
                          MB_OK | MB_WARNING | MB_MOVEABLE);
        }
        // Reached for a hidden node too: its number is valid, so the prompt closes once the
        // message is dismissed.
        return true;
    }
    const std::string text = "There is no node " + std::string(typed) + ".\rThe nodes are 1 to " +
                             FormatDecimal(static_cast<LONG>(g_app.nodeCount)) + ".";
    WinMessageBox(HWND_DESKTOP, dlg, text.c_str(), kProductTitle, 0,
                  MB_OK | MB_WARNING | MB_MOVEABLE);
    return false;
}

}  // namespace

MRESULT GotoNodeDialogProc(HWND dlg, ULONG msg, MPARAM mp1, MPARAM mp2) {
    switch (msg) {
        case WM_INITDLG: {
            WinSendDlgItemMsg(dlg, IDC_GOTO_NUMBER, EM_SETTEXTLIMIT, MPFROMSHORT(kNumberBuffer - 1),
                              0);
            const auto* first = static_cast<const char*>(PVOIDFROMMP(mp2));
            if (first != nullptr) WinSetDlgItemText(dlg, IDC_GOTO_NUMBER, first);
            break;
        }
        case WM_COMMAND:
            switch (SHORT1FROMMP(mp1)) {
                case DID_OK:
                    if (SelectTypedNode(dlg)) WinDismissDlg(dlg, DID_OK);
                    return 0;
                case DID_CANCEL:
                    WinDismissDlg(dlg, DID_CANCEL);
                    return 0;
                default:
                    return 0;
            }
        default:
            break;
    }
    return WinDefDlgProc(dlg, msg, mp1, mp2);
}
