#include "shell/failure_box.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/app_state.h"
#include "app/error.h"
#include "app/failure_cause.h"
#include "app/product.h"
#include "platform/dos/doscalls.h"
#include "platform/win/win.h"

namespace {

// The text of the last box, for the line a fatal stop leaves on stderr.
std::string& LastErrorText() {
    static std::string text;
    return text;
}

}  // namespace

void ShowErrorBox(const char* text) {
    LastErrorText() = text != nullptr ? text : "";
    // Owned by the client once it exists, by no window before.
    WinMessageBox(HWND_DESKTOP, g_app.hwndClient, text, kProductTitle, 0,
                  MB_OK | MB_WARNING | MB_MOVEABLE);
}

void StopWithCriticalBox() {
    const std::string cause = FailureCauseLine(LastErrorText().c_str());
    ShowErrorBox("A Critical Error Has Occured\rTerminating The Process");
    if (g_app.usernetFile != NULLHFILE) {
        DosClose(g_app.usernetFile);
        g_app.usernetFile = NULLHFILE;
    }
    WinDestroyMsgQueue(g_app.hmq);
    WinTerminate(g_app.hab);  // the terminal is back: the line stays on it
    std::fputs(cause.c_str(), stderr);
    std::exit(kFatalExitStatus);
}

FailureRoutines ShellFailureRoutines() {
    return {.showError = ShowErrorBox, .fatalStop = StopWithCriticalBox};
}
