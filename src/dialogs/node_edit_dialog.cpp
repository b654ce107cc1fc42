/*
 * Fills a dialog from one node's record and hands the sysop's changes back for writing. Opening
 * reads the selected node into the edit copy, sets the controls from it and posts a message that
 * gets the last-update time drawn. OK gathers the controls into one set of edits and closes the
 * dialog only if the commit succeeds. The read and the commit each take the node number from
 * g_app.selectedNode, so the selection has to stay put while the dialog is open.
 */
#include "dialogs/node_edit_dialog.h"

#include "app/app_state.h"
#include "app/error.h"
#include "app/messages.h"
#include "monitor/record_update.h"
#include "platform/win/win.h"
#include "resources/ids.h"
#include "resources/status_buttons.h"
#include "usernet/node_record.h"
#include "usernet/status_table.h"
#include "usernet/time_of_day.h"

namespace {

// Parallel arrays: limit i belongs to field i. CollectEdits repeats the same four widths, so a
// changed one must be changed there too.
constexpr ULONG kTextFieldIds[] = {IDC_NE_NAME, IDC_NE_CITY, IDC_NE_OPERATION, IDC_NE_MESSAGE};
constexpr USHORT kTextLimits[] = {25, 24, 48, 79};

void InitDialog(HWND dlg) {
    if (!ReadNodeForEdit(g_app.selectedNode)) {
        // The node kept its record locked: no dialog rather than a half-written one.
        WinDismissDlg(dlg, DID_CANCEL);
        return;
    }
    const NodeRecord& record = NodeEditCopy();

    for (std::size_t i = 0; i < 4; ++i) {
        WinSendDlgItemMsg(dlg, kTextFieldIds[i], EM_SETTEXTLIMIT, MPFROMSHORT(kTextLimits[i]), 0);
    }

    // A status code missing from the table leaves every status button unchecked, and the dialog
    // still opens after the message.
    if (const StatusEntry* entry = FindStatusEntry(record.status)) {
        WinSendDlgItemMsg(dlg, StatusButtonId(entry->code), BM_SETCHECK, MPFROMSHORT(1), 0);
    } else {
        ShowError("Unknown Flag Encountered\rERROR Line 956");
    }
    if (record.mailWaiting != 0) {
        WinSendDlgItemMsg(dlg, IDC_NE_MAILWAITING, BM_SETCHECK, MPFROMSHORT(1), 0);
    }

    WinSetDlgItemText(dlg, IDC_NE_NAME, FieldText(record.name, sizeof record.name).c_str());
    WinSetDlgItemText(dlg, IDC_NE_CITY, FieldText(record.city, sizeof record.city).c_str());
    WinSetDlgItemText(dlg, IDC_NE_OPERATION,
                      FieldText(record.operation, sizeof record.operation).c_str());
    WinSetDlgItemText(dlg, IDC_NE_MESSAGE,
                      FieldText(record.message, sizeof record.message).c_str());

    WinPostMsg(dlg, UM_DRAWTEXT, 0, 0);
    WinInvalidateRect(dlg, nullptr, FALSE);
}

// Draws from the edit copy, so it needs a successful ReadNodeForEdit first. The position follows
// the screen width: 1024 pixels gives (365, 19), 800 gives (275, 16).
void DrawLastUpdate(HWND dlg) {
    const std::string text = TimeOfDayText(NodeEditCopy().lastUpdate);
    const bool wideScreen = WinQuerySysValue(HWND_DESKTOP, SV_CXSCREEN) >= 805;
    const POINTL at = wideScreen ? POINTL{365, 19} : POINTL{275, 16};
    HPS hps = WinGetPS(dlg);
    GpiSetColor(hps, CLR_DARKBLUE);
    GpiSetBackColor(hps, CLR_BACKGROUND);
    GpiSetBackMix(hps, BM_LEAVEALONE);
    GpiCharStringAt(hps, &at, static_cast<LONG>(text.size()), text.data());
    WinReleasePS(hps);
}

// The call gets one byte more than maxChars for the terminating NUL, so 25 characters need 26
// bytes. The string is then cut to the returned length, a negative one counting as empty.
std::string QueryText(HWND dlg, ULONG id, LONG maxChars) {
    std::string buffer(static_cast<std::size_t>(maxChars) + 1, '\0');
    LONG length = WinQueryDlgItemText(dlg, id, maxChars + 1, buffer.data());
    buffer.resize(static_cast<std::size_t>(length < 0 ? 0 : length));
    return buffer;
}

NodeEdits CollectEdits(HWND dlg) {
    NodeEdits edits;
    edits.name = QueryText(dlg, IDC_NE_NAME, 25);
    edits.city = QueryText(dlg, IDC_NE_CITY, 24);
    edits.operation = QueryText(dlg, IDC_NE_OPERATION, 48);
    edits.message = QueryText(dlg, IDC_NE_MESSAGE, 79);
    edits.mailWaiting =
        LONGFROMMR(WinSendDlgItemMsg(dlg, IDC_NE_MAILWAITING, BM_QUERYCHECK, 0, 0)) != 0;
    // The first checked button in table order decides the status; with none checked, the loop
    // leaves hasStatus untouched.
    for (const StatusEntry& entry : kStatusTable) {
        if (LONGFROMMR(WinSendDlgItemMsg(dlg, StatusButtonId(entry.code), BM_QUERYCHECK, 0, 0)) !=
            0) {
            edits.hasStatus = true;
            edits.status = entry.code;
            break;
        }
    }
    return edits;
}

}  // namespace

MRESULT NodeEditDialogProc(HWND dlg, ULONG msg, MPARAM mp1, MPARAM mp2) {
    switch (msg) {
        case WM_INITDLG:
            InitDialog(dlg);
            break;

        case UM_DRAWTEXT:
            DrawLastUpdate(dlg);
            return 0;

        case WM_COMMAND:
            switch (SHORT1FROMMP(mp1)) {
                case DID_OK:
                    if (CommitNodeEdit(g_app.selectedNode, CollectEdits(dlg))) {
                        WinDismissDlg(dlg, TRUE);
                    }
                    return 0;
                case DID_CANCEL:
                    // Gives the same result as OK, so the dialog's result does not tell a commit
                    // from a cancel.
                    WinDismissDlg(dlg, TRUE);
                    return 0;
                default:
                    return 0;
            }

        default:
            break;
    }
    return WinDefDlgProc(dlg, msg, mp1, mp2);
}
