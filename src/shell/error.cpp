/*
 * Shows warning boxes, and ends the process after a critical error. The box comes first because it
 * needs the message queue and window system that the stop then tears down.
 */
#include "app/error.h"

#include <cstdlib>

#include "app/app_state.h"
#include "app/product.h"
#include "platform/dos/doscalls.h"
#include "platform/win/win.h"

void ShowError(const char* text) {
    // Owned by the client once it exists, by no window before.
    WinMessageBox(HWND_DESKTOP, g_app.hwndClient, text, kProductTitle, 0,
                  MB_OK | MB_WARNING | MB_MOVEABLE);
}

void FatalStop() {
    ShowError("A Critical Error Has Occured\rTerminating The Process");
    if (g_app.usernetFile != NULLHFILE) {
        DosClose(g_app.usernetFile);
        g_app.usernetFile = NULLHFILE;
    }
    // The queue goes before the anchor block it belongs to.
    WinDestroyMsgQueue(g_app.hmq);
    WinTerminate(g_app.hab);
    std::exit(kFatalExitStatus);
}
