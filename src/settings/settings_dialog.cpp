/*
 * Moves the settings between g_app.settings and three text fields, and applies them when the sysop
 * presses OK. Opening the dialog fills the fields; OK stores them in memory, saves the file,
 * checks the path and closes, in that order, because the later steps read what the earlier ones
 * stored. The only word to the main window is g_app.timerArmed: clearing it asks for a timer
 * restart.
 */
#include "settings/settings_dialog.h"

#include <cstring>

#include "app/app_state.h"
#include "app/error.h"
#include "platform/dos/doscalls.h"
#include "platform/text/decimal.h"
#include "platform/win/win.h"
#include "resources/ids.h"
#include "settings/settings_file.h"

namespace {

// Read-back lengths: 149, 3 and 5 characters (the buffer counts the NUL).
constexpr LONG kPathBuffer = 150;
constexpr LONG kPriorityBuffer = 4;
constexpr LONG kIntervalBuffer = 6;

void FillFields(HWND dlg) {
    // The limit leaves one byte of the 150 for the NUL, so a typed path can be read back whole.
    WinSendDlgItemMsg(dlg, IDC_SET_PATH, EM_SETTEXTLIMIT, MPFROMSHORT(kPathBuffer - 1), 0);
    WinSetDlgItemText(dlg, IDC_SET_PATH, g_app.settings.usernetPath);
    WinSetDlgItemText(dlg, IDC_SET_INTERVAL, FormatDecimal(g_app.settings.interval).c_str());
    WinSetDlgItemText(dlg, IDC_SET_PRIORITY, FormatDecimal(g_app.settings.priority).c_str());
}

void StoreFields(HWND dlg) {
    char path[kPathBuffer] = {};
    char priority[kPriorityBuffer] = {};
    char interval[kIntervalBuffer] = {};
    WinQueryDlgItemText(dlg, IDC_SET_PATH, kPathBuffer, path);
    WinQueryDlgItemText(dlg, IDC_SET_PRIORITY, kPriorityBuffer, priority);
    WinQueryDlgItemText(dlg, IDC_SET_INTERVAL, kIntervalBuffer, interval);

    // At most 149 characters and the NUL are copied, which just fits the 150-byte usernetPath.
    // Raising kPathBuffer alone would overrun that field.
    std::memcpy(g_app.settings.usernetPath, path, std::strlen(path) + 1);
    g_app.settings.priority = ParseDecimal(priority);
    g_app.settings.interval = ParseDecimal(interval);
}

// In the running program a new path is only used from the next start; a
// mistyped one would then stop that start, so the sysop hears of it now.
void WarnOfAPathThatCannotBeOpened() {
    // No client window means the program has not started on a path yet, and an unchanged path is
    // already in use; neither needs the probe.
    if (g_app.hwndClient == NULLHANDLE ||
        std::strcmp(g_app.settings.usernetPath, g_app.usernetPathOpened) == 0) {
        return;
    }
    HFILE probe = NULLHFILE;
    bool readOnly = false;  // a file to watch only opens too
    if (DosOpenUsernet(g_app.settings.usernetPath, &probe, &readOnly) == NO_ERROR) {
        DosClose(probe);
        return;
    }
    ShowError(
        "The new usernet path cannot be opened.\rIt is kept, and used from the next "
        "start;\rcorrect it here before then.");
}

}  // namespace

MRESULT SettingsDialogProc(HWND dlg, ULONG msg, MPARAM mp1, MPARAM mp2) {
    switch (msg) {
        case WM_INITDLG:
            FillFields(dlg);
            WinInvalidateRect(dlg, nullptr, FALSE);
            break;

        case WM_COMMAND:
            switch (SHORT1FROMMP(mp1)) {
                case DID_OK:
                    StoreFields(dlg);
                    if (SaveSettings()) {
                        g_app.timerArmed = false;  // the main window re-arms with the new interval
                    } else {
                        // The new values stay in memory after a failed save and the dialog still
                        // closes, but the timer keeps its old interval because timerArmed is left
                        // alone.
                        ShowError("Unable to open ini file.\rERROR Line 768");
                    }
                    WarnOfAPathThatCannotBeOpened();
                    WinDismissDlg(dlg, DID_OK);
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
