#include "shell/watch_only.h"

#include "app/app_state.h"
#include "app/error.h"
#include "platform/tick_path.h"
#include "platform/win/win.h"
#include "resources/ids.h"
#include "shell/status_note.h"

namespace {

constexpr USHORT kWriteCommands[] = {IDM_DROP_NOW, IDM_RECYCLE,   IDM_DROP_AFTER,
                                     IDM_OFFLINE,  IDM_BROADCAST, IDM_UNDO};

}  // namespace

TICK_PATH bool WatchOnly() {
    return g_app.usernetReadOnly || g_app.readOnlyAsked;
}

TICK_PATH void ShowWatchOnlyState(bool always) {
    static HWND shownFor = NULLHANDLE;
    static bool shown = false;
    const bool now = WatchOnly();
    if (g_app.hwndFrame == NULLHANDLE) return;
    if (!always && shownFor == g_app.hwndFrame && shown == now) return;
    shownFor = g_app.hwndFrame;
    shown = now;
    for (const USHORT command : kWriteCommands) {
        WinEnableMenuItem(g_app.hwndFrame, command, now ? FALSE : TRUE);
    }
    const char* note = !now                  ? ""
                       : g_app.readOnlyAsked ? "watch only (--read-only): nothing is written"
                                             : "watch only: the usernet file is read-only to you";
    SetNoteItem(NoteItem::WatchOnly, note);
}

bool RefusedAsWatchOnly() {
    if (!WatchOnly()) return false;
    ShowError(
        g_app.readOnlyAsked
            ? "Watch only: this screen was started with --read-only,\rso it writes nothing."
            : "Watch only: the usernet file is read-only to you,\rso nothing can be written.");
    return true;
}
