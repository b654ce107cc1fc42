// A small program on the window system, run by the end-to-end test in tmux
// and by the measurements in docs/performance.md: one dialog with an entry
// field, a line of text, OK and Cancel.
//
//   win_demo OUTPUT [--timer MS] [--ticks N] [--change] [--mark]
//
// On OK it writes "OK <typed text>" to OUTPUT, on Cancel "Cancel". With
// --timer the dialog runs a timer; --ticks ends the dialog (as Cancel) after
// that many ticks; --change rewrites the text line on every tick; --mark
// writes kMark straight to the terminal at every tick, so that a reader of
// the pty can tell what each turn of the loop sent.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/win/terminal/terminal_display.h"
#include "platform/win/win.h"
#include "probe_protocol.h"

namespace {

constexpr ULONG kDialogId = 100;
constexpr ULONG kNameField = 101;
constexpr ULONG kTickLine = 102;
constexpr ULONG kTimerId = 1;

constexpr DLGITEMTEMPLATE kItems[] = {
    {WC_STATIC, 103, "~Name:", SS_TEXT | DT_MNEMONIC | WS_VISIBLE, 8, 48, 28, 8},
    {WC_ENTRYFIELD, kNameField, "", WS_GROUP | WS_TABSTOP | ES_MARGIN | ES_AUTOSCROLL | WS_VISIBLE,
     40, 48, 112, 8},
    {WC_STATIC, kTickLine, "Ticks: 0", SS_TEXT | WS_VISIBLE, 8, 32, 144, 8},
    {WC_BUTTON, DID_OK, "OK", BS_PUSHBUTTON | BS_DEFAULT | WS_TABSTOP | WS_VISIBLE, 24, 8, 48, 14},
    {WC_BUTTON, DID_CANCEL, "Cancel", BS_PUSHBUTTON | WS_TABSTOP | WS_VISIBLE, 88, 8, 48, 14},
};

const DLGTEMPLATE kDialog = {
    kDialogId,
    "Demo Entry",
    WS_VISIBLE | WS_SAVEBITS | FS_DLGBORDER,
    FCF_TITLEBAR | FCF_SYSMENU,
    80,
    64,
    160,
    80,
    kItems,
};

struct Options {
    const char* output = nullptr;
    ULONG timerMs = 0;
    long ticks = 0;  // 0: no limit
    bool change = false;
    bool mark = false;
};

Options g_options;
HAB g_hab = NULLHANDLE;
long g_tickCount = 0;
std::string g_typed;  // the field's text (code page 437) as OK found it

MRESULT DemoDlgProc(HWND dlg, ULONG msg, MPARAM mp1, MPARAM mp2) {
    switch (msg) {
        case WM_INITDLG:
            if (g_options.timerMs > 0) WinStartTimer(g_hab, dlg, kTimerId, g_options.timerMs);
            return 0;
        case WM_TIMER:
            if (SHORT1FROMMP(mp1) != kTimerId) break;
            ++g_tickCount;
            if (g_options.mark) {
                [[maybe_unused]] const ssize_t n = write(STDOUT_FILENO, kMark, sizeof kMark - 1);
            }
            if (g_options.change) {
                WinSetDlgItemText(dlg, kTickLine,
                                  ("Ticks: " + std::to_string(g_tickCount)).c_str());
            }
            if (g_options.ticks > 0 && g_tickCount >= g_options.ticks) {
                WinStopTimer(g_hab, dlg, kTimerId);
                WinDismissDlg(dlg, DID_CANCEL);
            }
            return 0;
        case WM_COMMAND:
            if (SHORT1FROMMP(mp1) == DID_OK) {
                char text[256] = "";
                WinQueryDlgItemText(dlg, kNameField, sizeof text, text);
                g_typed = text;
            }
            WinDismissDlg(dlg, SHORT1FROMMP(mp1));
            return 0;
        default:
            break;
    }
    return WinDefDlgProc(dlg, msg, mp1, mp2);
}

bool ParseOptions(int argc, char** argv) {
    if (argc < 2) return false;
    g_options.output = argv[1];
    for (int i = 2; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--timer" && i + 1 < argc) {
            g_options.timerMs = static_cast<ULONG>(std::atol(argv[++i]));
        } else if (arg == "--ticks" && i + 1 < argc) {
            g_options.ticks = std::atol(argv[++i]);
        } else if (arg == "--change") {
            g_options.change = true;
        } else if (arg == "--mark") {
            g_options.mark = true;
        } else {
            return false;
        }
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (!ParseOptions(argc, argv)) {
        std::fprintf(stderr,
                     "usage: win_demo OUTPUT [--timer MS] [--ticks N] [--change] [--mark]\n");
        return 2;
    }
    WinUseDisplayFactory(win::CreateTerminalDisplay);
    g_hab = WinInitialize(0);
    if (g_hab == NULLHANDLE) {
        std::fprintf(stderr, "win_demo: %s\n", WinInitFailureReason());
        return 1;
    }
    const HMQ hmq = WinCreateMsgQueue(g_hab, 0);
    WinRegisterDialogTemplate(kDialog);

    const ULONG result =
        WinDlgBox(HWND_DESKTOP, HWND_DESKTOP, DemoDlgProc, NULLHANDLE, kDialogId, nullptr);
    const std::string line = result == DID_OK ? "OK " + g_typed : "Cancel";

    WinDestroyMsgQueue(hmq);
    WinTerminate(g_hab);

    if (FILE* out = std::fopen(g_options.output, "w")) {
        std::fprintf(out, "%s\n", line.c_str());
        std::fclose(out);
    }
    return 0;
}
