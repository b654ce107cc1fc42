#include "shell/main_window.h"

#include "app/app_state.h"
#include "app/error.h"
#include "app/failure_cause.h"
#include "app/messages.h"
#include "dialogs/about_dialog.h"
#include "dialogs/node_edit_dialog.h"
#include "monitor/node_scan.h"
#include "monitor/poller.h"
#include "monitor/scan_watch.h"
#include "platform/dos/doscalls.h"
#include "platform/tick_path.h"
#include "platform/win/win.h"
#include "resources/ids.h"
#include "settings/settings_dialog.h"
#include "settings/settings_file.h"
#include "shell/find_field.h"
#include "shell/finder_keys.h"
#include "shell/monitor_keys.h"
#include "shell/node_actions.h"
#include "shell/node_finder.h"
#include "shell/node_view.h"
#include "shell/page_alert.h"
#include "shell/watch_only.h"

namespace {

// The update timer's period as armed; --scan's moves with its file watch.
LONG g_updateTimerMs = 0;

LONG UpdateTimerMs() {
    return g_app.scanEveryNode ? ScanTimerMs() : TimerInterval(g_app.settings.interval);
}

// Starts the timer anew with the current interval when a save has asked for it.
void ArmTimerIfCleared(HWND hwnd) {
    if (g_app.timerArmed) return;
    g_updateTimerMs = UpdateTimerMs();
    WinStartTimer(g_app.hab, hwnd, TID_UPDATE, static_cast<ULONG>(g_updateTimerMs));
    g_app.timerArmed = true;
}

// --scan: the file watch lost or took up the file (it was removed, or is
// back), or a line was left not current and is read again at the interval.
TICK_PATH void KeepScanTimerAtItsPeriod(HWND hwnd) {
    if (!g_app.scanEveryNode || !g_app.timerArmed || UpdateTimerMs() == g_updateTimerMs) return;
    g_app.timerArmed = false;
    ArmTimerIfCleared(hwnd);
}

// --scan wakes on a write to the usernet file where the watch can see one.
void StartScanWakes(HWND hwnd) {
    if (!g_app.scanEveryNode) return;
    ScanWatchStart();
    WinWatchDescriptor(g_app.hab, hwnd, 0, ScanWatchDescriptor());
}

// Lines a --scan turn left for later come in on a timer of their own, a turn
// at a time, so the screen is drawn and keys are taken between them.
TICK_PATH void KeepScanLinesComing(HWND hwnd) {
    const bool pending = ScanLinesPending();
    // The flag records whether the second timer runs, so a timer call is made only when the state
    // changes. Code that stops that timer directly must clear the flag as well, or later lines
    // would wait for a timer that never starts.
    if (pending == g_app.scanLinesTimerRunning) return;  // an idle tick touches no timer
    g_app.scanLinesTimerRunning = pending;
    if (pending) {
        WinStartTimer(g_app.hab, hwnd, TID_SCAN_LINES, 1);
    } else {
        WinStopTimer(g_app.hab, hwnd, TID_SCAN_LINES);
    }
}

void QuitSequence(const char* saveFailureText) {
    WinStopTimer(g_app.hab, g_app.hwndClient, TID_UPDATE);
    WinWatchDescriptor(g_app.hab, g_app.hwndClient, 0, -1);
    ScanWatchStop();
    WinStopTimer(g_app.hab, g_app.hwndClient, TID_SCAN_LINES);
    g_app.scanLinesTimerRunning = false;
    if (g_app.usernetFile != NULLHFILE) {
        DosClose(g_app.usernetFile);
        g_app.usernetFile = NULLHFILE;
    }
    WinQueryWindowPos(g_app.hwndFrame, &g_app.settings.placement);
    if (SaveSettings()) {
        g_app.timerArmed = false;
    } else {
        ShowError(saveFailureText);
    }
}

MRESULT CreateList(HWND hwnd) {
    RECTL rect{};
    WinQueryWindowRect(hwnd, &rect);
    g_app.hwndList = WinCreateWindow(hwnd, WC_LISTBOX, "", WS_VISIBLE | LS_HORZSCROLL, 0, 0,
                                     rect.xRight - rect.xLeft, rect.yTop - rect.yBottom, hwnd,
                                     HWND_TOP, ID_NODELIST, nullptr, nullptr);
    if (g_app.hwndList == NULLHANDLE) {
        ShowError("Failed to create listbox.\rERROR Line 450");
        FatalStop();
    }
    PageAlertReset();  // a new list: no node has paged yet
    NodeFinderClear();
    NodeViewReset();
    FillNodeList();
    StartScanWakes(hwnd);  // before the first read, so no write after it goes unseen
    if (PollNextNode() == 1) {
        NoteFailureCause(g_app.usernetPathOpened, DosOpenFailureReason(g_app.usernetPathOpened));
        ShowError("Unable to read usernet file.\rERROR Line 473");
        FatalStop();
    }
    KeepScanLinesComing(hwnd);
    ShowWatchOnlyState(true);
    WinSetFocus(HWND_DESKTOP, g_app.hwndList);
    g_app.timerArmed = false;  // the timer starts on the next message
    return 0;
}

void OnListNotification(USHORT code) {
    // List positions count from 0 and nodes from 1, so the line at index 4 selects node 5. Other
    // code reads selectedNode and takes 0 as no selection.
    if (code == LN_SELECT) {
        const LONG first =
            LONGFROMMR(WinSendMsg(g_app.hwndList, LM_QUERYSELECTION, MPFROMLONG(LIT_FIRST), 0));
        // LIT_NONE (-1) becomes 0: no node selected.
        g_app.selectedNode = first < 0 ? 0 : static_cast<unsigned>(first) + 1;
    } else if (code == LN_ENTER) {
        if (g_app.selectedNode == 0) {
            ShowError("Use up/down arrows or mouse to\rselect a node before trying to edit.");
        } else {
            WinDlgBox(HWND_DESKTOP, g_app.hwndClient, NodeEditDialogProc, NULLHANDLE, IDD_NODEEDIT,
                      nullptr);
        }
    }
}

void OnCommand(HWND hwnd, USHORT command) {
    switch (command) {
        case IDM_SETTINGS:
            WinDlgBox(HWND_DESKTOP, hwnd, SettingsDialogProc, NULLHANDLE, IDD_SETTINGS, nullptr);
            // The new interval counts from OK, not from the old timer's next tick.
            ArmTimerIfCleared(hwnd);
            break;
        case IDM_ABOUT:
            WinDlgBox(HWND_DESKTOP, hwnd, AboutDialogProc, NULLHANDLE, IDD_ABOUT, nullptr);
            break;
        case IDM_HELP:
            ShowError(
                "Online help is not currently available.\r\rPlease read the printed "
                "documentation for further assistance.");
            break;
        case IDM_QUIT:
            QuitSequence("Unable to open ini file.\rERROR Line 499");
            // Sends the exit down the same path as closing the window, where WM_QUIT is posted.
            WinPostMsg(hwnd, WM_CLOSE, 0, 0);
            break;
        default:
            RunNodeActionCommand(hwnd, command);
            break;
    }
}

// Every message but the timer's, apart from the tick's pages of code.
[[gnu::noinline]] MRESULT OtherMessage(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
    switch (msg) {
        case WM_CREATE:
            g_app.hwndClient = hwnd;
            WinPostMsg(hwnd, UM_CREATELIST, 0, 0);
            return 0;

        case UM_CREATELIST:
            return CreateList(hwnd);

        case WM_SIZE:
            if (g_app.hwndList != NULLHANDLE) {
                WinSetWindowPos(g_app.hwndList, NULLHANDLE, 0, 0, SHORT1FROMMP(mp2),
                                SHORT2FROMMP(mp2), SWP_SIZE | SWP_MOVE | SWP_SHOW);
                PlaceFindField();
                return 0;
            }
            break;

        case WM_PAINT: {
            HPS hps = WinBeginPaint(hwnd, NULLHANDLE, nullptr);
            GpiErase(hps);
            WinEndPaint(hps);
            return 0;
        }

        case WM_DESCRIPTOR:  // --scan: a node wrote the usernet file, or it was replaced
            if (ScanWatchTakeEvents()) {
                ScanAfterFileEvent();
                if (!LastPollChangedNothing()) WinInvalidateRect(g_app.hwndList, nullptr, FALSE);
                KeepScanLinesComing(hwnd);
                RefreshNodeView();
                ShowWatchOnlyState();
            }
            KeepScanTimerAtItsPeriod(hwnd);
            break;

        case WM_CONTROL:
            if (SHORT1FROMMP(mp1) == ID_NODELIST) {
                OnListNotification(SHORT2FROMMP(mp1));
            } else {
                FindFieldControl(SHORT1FROMMP(mp1), SHORT2FROMMP(mp1));
            }
            break;

        case WM_COMMAND:
            OnCommand(hwnd, SHORT1FROMMP(mp1));
            break;

        case WM_CHAR:  // a key the list left: finding a node, the node actions' letters
            if (MonitorKey(hwnd, mp1, mp2)) return MRFROMLONG(TRUE);
            if (FinderKey(hwnd, mp1, mp2)) return MRFROMLONG(TRUE);
            if (const USHORT command = NodeActionCommandForKey(static_cast<ULONG>(LONGFROMMP(mp1)),
                                                               SHORT1FROMMP(mp2))) {
                WinPostMsg(hwnd, WM_COMMAND, MPFROMSHORT(command),
                           MPFROM2SHORT(CMDSRC_OTHER, FALSE));
                return MRFROMLONG(TRUE);
            }
            break;

        case WM_CLOSE:
            QuitSequence("Unable to open ini file.\rERROR Line 415");
            WinPostMsg(hwnd, WM_QUIT, 0, 0);
            break;

        default:
            break;
    }
    return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

}  // namespace

TICK_PATH MRESULT MainWindowProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
    ArmTimerIfCleared(hwnd);
    if (msg != WM_TIMER) return OtherMessage(hwnd, msg, mp1, mp2);

    if (SHORT1FROMMP(mp1) == TID_SCAN_LINES) {
        if (ShowPendingScanLines()) WinInvalidateRect(g_app.hwndList, nullptr, FALSE);
        KeepScanLinesComing(hwnd);
        RefreshNodeView();
        KeepScanTimerAtItsPeriod(hwnd);
        return WinDefWindowProc(hwnd, msg, mp1, mp2);
    }
    PollNextNode();  // a failed tick has shown its warning; the next one retries
    // A record read as its line shows it leaves nothing to paint.
    if (!LastPollChangedNothing()) WinInvalidateRect(g_app.hwndList, nullptr, FALSE);
    KeepScanLinesComing(hwnd);
    RefreshNodeView();  // filter and order follow the lines read
    ShowWatchOnlyState();
    KeepScanTimerAtItsPeriod(hwnd);
    return WinDefWindowProc(hwnd, msg, mp1, mp2);
}
