#include "shell/finder_keys.h"

#include "app/app_state.h"
#include "dialogs/goto_node_dialog.h"
#include "platform/win/win.h"
#include "resources/ids.h"
#include "shell/node_view.h"

bool FinderKey(HWND client, MPARAM mp1, MPARAM mp2) {
    const ULONG flags = static_cast<ULONG>(LONGFROMMP(mp1));
    if ((flags & KC_CHAR) == 0 || (flags & (KC_ALT | KC_CTRL)) != 0) return false;
    if (g_app.hwndList == NULLHANDLE) return false;
    const USHORT ch = SHORT1FROMMP(mp2);
    if (ch == 'n' || ch == 'N') {
        // From the line after the one selected, round to the top.
        const int after = static_cast<int>(g_app.selectedNode) - 1;
        const int next = NodeViewNextNeedingSysop(after);  // in the order shown
        // With none, nothing moves: a bell here would sound like a page.
        if (next >= 0) {
            WinSendMsg(g_app.hwndList, LM_SELECTITEM, MPFROMLONG(next), MPFROMLONG(TRUE));
        }
        return true;
    }
    if (ch == 'g' || ch == 'G' || (ch >= '1' && ch <= '9')) {
        // A number never starts with 0, which stays free for other keys.
        char first[2] = {static_cast<char>(ch), '\0'};
        WinDlgBox(HWND_DESKTOP, client, GotoNodeDialogProc, NULLHANDLE, IDD_GOTONODE,
                  (ch >= '1' && ch <= '9') ? first : nullptr);
        return true;
    }
    return false;
}
