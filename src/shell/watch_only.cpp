/*
 * Decides whether this screen may write, and shows the answer in the menu and the note line.
 * Actions ask RefusedAsWatchOnly before they put a question.
 */
#include "shell/watch_only.h"

#include <cstddef>

#include "app/app_state.h"
#include "app/error.h"
#include "platform/tick_path.h"
#include "platform/win/win.h"
#include "resources/ids.h"
#include "shell/status_note.h"
#include "usernet/node_action_table.h"

TICK_PATH bool WatchOnly() {
    return g_app.usernetReadOnly || g_app.readOnlyAsked;
}

TICK_PATH void ShowWatchOnlyState(bool always) {
    // What was last shown, and on which frame: a new frame has a menu of its own, so it is set up
    // even when the state is the same.
    static HWND shownFor = NULLHANDLE;
    static bool shown = false;
    const bool now = WatchOnly();
    // Leaves the remembered state alone, so the first call with a frame still shows it.
    if (g_app.hwndFrame == NULLHANDLE) return;
    if (!always && shownFor == g_app.hwndFrame && shown == now) return;
    shownFor = g_app.hwndFrame;
    shown = now;
    // The commands that write: every node action, and undo.
    for (std::size_t i = 0; i < kNodeActions.size(); ++i) {
        // Relies on the menu ids running on from IDM_NODE_ACTION_FIRST in kNodeActions' order.
        WinEnableMenuItem(g_app.hwndFrame, static_cast<USHORT>(IDM_NODE_ACTION_FIRST + i),
                          now ? FALSE : TRUE);
    }
    WinEnableMenuItem(g_app.hwndFrame, IDM_UNDO, now ? FALSE : TRUE);
    // When both reasons hold, --read-only is the one named.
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
