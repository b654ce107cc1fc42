#include "shell/startup.h"

#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>

#include "app/app_state.h"
#include "app/error.h"
#include "app/failure_cause.h"
#include "app/product.h"
#include "monitor/monitor_calls.h"
#include "monitor/poller.h"
#include "platform/dos/doscalls.h"
#include "platform/tick_path.h"
#include "platform/win/win.h"
#include "resources/ids.h"
#include "resources/resources.h"
#include "settings/settings_dialog.h"
#include "settings/settings_file.h"
#include "shell/failure_box.h"
#include "shell/item_style.h"
#include "shell/lock_wait_notice.h"
#include "shell/main_window.h"
#include "shell/node_list.h"
#include "usernet/write_trail.h"

namespace {

constexpr ULONG kFrameFlags = FCF_TITLEBAR | FCF_SYSMENU | FCF_MENU | FCF_SIZEBORDER |
                              FCF_MINBUTTON | FCF_MAXBUTTON | FCF_SHELLPOSITION | FCF_TASKLIST |
                              FCF_ICON | FCF_ACCELTABLE;
constexpr ULONG kPlaceFlags = SWP_SIZE | SWP_MOVE | SWP_SHOW | SWP_ACTIVATE;

// The node list the engine fills is the shell's own.
constexpr MonitorCalls kShellCalls{
    .appendLines = NodeListAppendLines,
    .replaceLine = NodeListReplace,
    .setLineClass = NodeListSetClass,
    .noteUnchanged = NodeListNoteUnchanged,
    .topLine = NodeListTopLine,
    .clearLines = NodeListClear,
};

int StartupBeepAndExit() {
    DosBeep(60, 100);
    return 1;
}

bool OpenUsernetFile() {
    std::memcpy(g_app.usernetPathOpened, g_app.settings.usernetPath,
                sizeof g_app.usernetPathOpened);
    g_app.usernetPathOpened[sizeof g_app.usernetPathOpened - 1] = '\0';
    if (DosOpenUsernet(g_app.usernetPathOpened, &g_app.usernetFile, &g_app.usernetReadOnly) != 0) {
        g_app.usernetFile = NULLHFILE;
        NoteFailureCause(g_app.usernetPathOpened, DosOpenFailureReason(g_app.usernetPathOpened));
        return false;
    }
    ForgetFailureCause();
    return true;
}

// True when the sysop pressed OK (the dialog has saved the settings).
bool RunSettingsDialog() {
    return WinDlgBox(HWND_DESKTOP, HWND_DESKTOP, SettingsDialogProc, NULLHANDLE, IDD_SETTINGS,
                     nullptr) == DID_OK;
}

// A path that cannot be opened would otherwise end every start with the same
// message, with no way left to reach Settings. After the message the Settings
// dialog opens with the values as they are, until a path opens; Cancel ends
// as the message always did.
void OpenUsernetFileOrAsk(const char* failureText, bool confirmed) {
    while (!OpenUsernetFile()) {
        ShowError(failureText);
        if (!confirmed || !RunSettingsDialog()) FatalStop();
    }
}

// A file that opens but is no usernet file (a wrong path, an empty file)
// gets the same way back: after the header's own message, the Settings
// dialog, until a file with a good header opens; Cancel ends as before.
void ReadUsernetHeaderOrAsk(const char* openFailureText, bool confirmed) {
    while (!TryReadUsernetHeader()) {
        if (!confirmed || !RunSettingsDialog()) FatalStop();
        DosClose(g_app.usernetFile);
        g_app.usernetFile = NULLHFILE;
        OpenUsernetFileOrAsk(openFailureText, true);
    }
    ForgetFailureCause();
    // The list may have been built meanwhile (the dialogs' loops run the
    // main window), for the file before.
    if (g_app.hwndList != NULLHANDLE &&
        LONGFROMMR(WinSendMsg(g_app.hwndList, LM_QUERYITEMCOUNT, 0, 0)) !=
            static_cast<LONG>(g_app.nodeCount)) {
        NodeListClear();
        FillNodeList();
    }
}

// The program's loop, which every tick passes through; the start-up around
// it stays off the tick's pages of code.
TICK_PATH [[gnu::noinline]] void RunMessageLoop() {
    QMSG qmsg{};
    while (WinGetMsg(g_app.hab, &qmsg, NULLHANDLE, 0, 0)) WinDispatchMsg(g_app.hab, &qmsg);
}

}  // namespace

int RunKorvane() {
    // A write past the file-size limit must come back short, so that it is
    // reported ("Error updating file!"), rather than end the process.
    std::signal(SIGXFSZ, SIG_IGN);
    UseFailureRoutines(ShellFailureRoutines());
    UseMonitorCalls(kShellCalls);

    RegisterItemLooks();
    g_app.hab = WinInitialize(0);
    if (g_app.hab == NULLHANDLE) {
        // A Unix user has no other way to learn why nothing appeared.
        std::fprintf(stderr, "korvane2: %s\n", WinInitFailureReason());
        return StartupBeepAndExit();
    }
    // A lock wait ends at once on SIGTERM, SIGHUP or SIGINT, writing nothing,
    // so that the program closes when asked instead of ten seconds later.
    DosSetStopCheck([] { return WinTerminateRequested() != FALSE; });
    // The trail file that stops taking lines is told once, not left to a
    // system log that may not be there.
    TrailOnFileFailure([](const std::string&, const std::string& why) {
        if (DosStopRequested()) return;  // no message nobody may read
        const std::string text = "Unable to write the trail file\r(" + why +
                                 ").\rRecords are still written,\rbut not kept in it.";
        ShowError(text.c_str());
    });
    // Meanwhile a line says what it waits for.
    DosSetWaitNotice(ShowLockWait);
    g_app.hmq = WinCreateMsgQueue(g_app.hab, 0);
    if (g_app.hmq == NULLHANDLE) {
        DosBeep(60, 100);
        WinTerminate(g_app.hab);
        return 1;
    }
    if (!WinRegisterClass(g_app.hab, kClientClassName, MainWindowProc, 0, 0)) {
        WinTerminate(g_app.hab);  // leave the terminal as it was
        return StartupBeepAndExit();
    }
    RegisterResources();

    const bool loaded = LoadSettings();
    if (loaded) {
        OpenUsernetFileOrAsk(
            "Unable to obtain file handle.\rCheck your path under settings\rERROR Line 274", true);
    } else {
        g_app.firstRunW = WinQuerySysValue(HWND_DESKTOP, SV_CXSCREEN) - 18;
        const bool confirmed = RunSettingsDialog();
        OpenUsernetFileOrAsk(
            "Unable to obtain file handle.\rCheck your path under settings\rERROR Line 289",
            confirmed);
        ReadUsernetHeaderOrAsk(
            "Unable to obtain file handle.\rCheck your path under settings\rERROR Line 289",
            confirmed);
        g_app.firstRunH = g_app.nodeCount < 10 ? static_cast<LONG>(16 * g_app.nodeCount) : 160;
        g_app.firstRunY = 298 - g_app.firstRunH;
        g_app.firstRunX = 1;
    }

    ULONG flags = kFrameFlags;
    g_app.hwndFrame = WinCreateStdWindow(HWND_DESKTOP, 0, &flags, kClientClassName, "", 0,
                                         NULLHANDLE, ID_MAINFRAME, &g_app.hwndClient);
    if (g_app.hwndFrame == NULLHANDLE) {
        ShowError("Failed to create main window\rERROR Line 318");
        WinDestroyMsgQueue(g_app.hmq);
        WinTerminate(g_app.hab);
        return 1;
    }
    WinSetWindowText(g_app.hwndFrame, kProductTitle);

    if (loaded) {
        SWP& placement = g_app.settings.placement;
        if (placement.cx < 50) placement.cx = 50;
        if (placement.cy < 20) placement.cy = 20;
        if (!WinSetWindowPos(g_app.hwndFrame, NULLHANDLE, placement.x, placement.y, placement.cx,
                             placement.cy, kPlaceFlags)) {
            ShowError("Unable to size and position window\r ERROR Line 354");
            FatalStop();
        }
        // Maximised when it was saved: it fills the terminal again, and goes on
        // filling it as the terminal is resized.
        if ((placement.fl & SWP_MAXIMIZE) != 0) {
            WinSetWindowPos(g_app.hwndFrame, NULLHANDLE, 0, 0, 0, 0, SWP_MAXIMIZE);
        }
        ReadUsernetHeaderOrAsk(
            "Unable to obtain file handle.\rCheck your path under settings\rERROR Line 274", true);
    } else if (!WinSetWindowPos(g_app.hwndFrame, NULLHANDLE, g_app.firstRunX, g_app.firstRunY,
                                g_app.firstRunW + 12, g_app.firstRunH + 61, kPlaceFlags)) {
        ShowError("Unable to size and position window\r ERROR Line 333");
        FatalStop();
    }

    DosSetPriority(PRTYS_PROCESS, PRTYC_REGULAR, g_app.settings.priority, 0);  // result ignored

    RunMessageLoop();

    WinDestroyWindow(g_app.hwndFrame);
    WinDestroyMsgQueue(g_app.hmq);
    WinTerminate(g_app.hab);
    return 0;
}
