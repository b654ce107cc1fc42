/*
 * Runs a modal prompt and hands back what was typed. The caller's prompt and the answer travel in
 * one BroadcastAsk on AskBroadcastText's stack, which the dialog procedure reaches through g_ask;
 * the pointer must be set before WinDlgBox and hold until it returns.
 */
#include "dialogs/broadcast_dialog.h"

#include "platform/win/win.h"
#include "resources/ids.h"
#include "usernet/node_record.h"

namespace {

struct BroadcastAsk {
    std::string prompt;
    std::string text;
};

BroadcastAsk* g_ask = nullptr;  // the dialog open now; only one runs at a time

MRESULT BroadcastDialogProc(HWND dlg, ULONG msg, MPARAM mp1, MPARAM mp2) {
    switch (msg) {
        case WM_INITDLG:
            WinSetDlgItemText(dlg, IDC_BC_PROMPT, g_ask->prompt.c_str());
            WinSendDlgItemMsg(dlg, IDC_BC_MESSAGE, EM_SETTEXTLIMIT, MPFROMSHORT(kMessageMax), 0);
            return FALSE;  // the focus goes to the field, the first stop
        case WM_COMMAND:
            if (SHORT1FROMMP(mp1) == DID_OK) {
                // One byte over the field's limit, for the terminating NUL.
                char text[kMessageMax + 1] = {};
                WinQueryDlgItemText(dlg, IDC_BC_MESSAGE, sizeof text, text);
                g_ask->text = text;
                WinDismissDlg(dlg, DID_OK);
            } else if (SHORT1FROMMP(mp1) == DID_CANCEL) {
                WinDismissDlg(dlg, DID_CANCEL);
            }
            return 0;
        default:
            return WinDefDlgProc(dlg, msg, mp1, mp2);
    }
}

}  // namespace

bool AskBroadcastText(HWND owner, const std::string& prompt, std::string& text) {
    BroadcastAsk ask{prompt, {}};
    BroadcastAsk* outer = g_ask;
    g_ask = &ask;
    const ULONG result =
        WinDlgBox(HWND_DESKTOP, owner, BroadcastDialogProc, NULLHANDLE, IDD_BROADCAST, nullptr);
    g_ask = outer;
    // Any result but DID_OK, a dialog that failed to load included, leaves the caller's text as it
    // was.
    if (result != DID_OK) return false;
    text = ask.text;
    return true;
}
