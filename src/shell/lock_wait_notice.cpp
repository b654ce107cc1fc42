#include "shell/lock_wait_notice.h"

#include <string>

#include "app/app_state.h"
#include "app/settings_record.h"
#include "monitor/poller.h"
#include "platform/win/win.h"
#include "usernet/node_record.h"

namespace {

// A wait over by then (a node finishing its write) shows nothing.
constexpr std::int64_t kShowAfterMs = 250;
constexpr LONG kLineHeightPx = 16;  // one row

HWND g_line = NULLHANDLE;
std::int64_t g_secondsShown = -1;
std::int64_t g_nextPollMs = -1;  // into the wait; -1 before its first pause

// The node whose record starts at the offset, or 0 for none of the open file's.
unsigned NodeAt(const WAITNOTE& note) {
    if (note.file != g_app.usernetFile || g_app.nodeCount == 0) return 0;
    const std::uint64_t base = RecordOffset(g_app.nodeCount, 1);
    if (note.offset < base || (note.offset - base) % kRecordSize != 0) return 0;
    const std::uint64_t k = (note.offset - base) / kRecordSize + 1;
    return k <= g_app.nodeCount ? static_cast<unsigned>(k) : 0;
}

std::string LineText(const WAITNOTE& note, std::int64_t seconds) {
    const unsigned k = NodeAt(note);
    const std::string whose = k != 0 ? "node " + std::to_string(k) + "'s" : "a record's";
    const std::string left = ": " + std::to_string(seconds) + " s left";
    if (note.changing) return "Waiting for " + whose + " record to stop changing" + left;
    return "Waiting for " + whose + " lock" + left;
}

// Shows or updates the line; true when it changed.
bool ShowLine(const WAITNOTE& note) {
    const std::int64_t seconds = (note.msLeft + 999) / 1000;
    if (g_line != NULLHANDLE && seconds == g_secondsShown) return false;  // once a second
    const std::string text = LineText(note, seconds);
    if (g_line == NULLHANDLE) {
        // The bottom row of the screen, over whatever is there, in front.
        static constexpr PRESPARAM kColours[] = {{PP_FOREGROUNDCOLOR, 0xFFFFFF},
                                                 {PP_BACKGROUNDCOLOR, 0x0000AA}};
        PRESPARAMS colours{2, kColours};
        g_line =
            WinCreateWindow(HWND_DESKTOP, WC_STATIC, text.c_str(), WS_VISIBLE | SS_TEXT | DT_CENTER,
                            0, 0, WinQuerySysValue(HWND_DESKTOP, SV_CXSCREEN), kLineHeightPx,
                            g_app.hwndClient, HWND_TOP, 0, nullptr, &colours);
        if (g_line == NULLHANDLE) return false;
    } else {
        WinSetWindowText(g_line, text.c_str());
    }
    g_secondsShown = seconds;
    return true;
}

// The list goes on at the timer's interval, as the poller can without the
// loop: one node a tick.
bool PollAtTheInterval(const WAITNOTE& note) {
    const std::int64_t interval = TimerInterval(g_app.settings.interval);
    if (g_nextPollMs < 0) g_nextPollMs = interval;
    if (g_app.hwndList == NULLHANDLE || note.msWaited < g_nextPollMs) return false;
    g_nextPollMs = note.msWaited + interval;
    PollNextNodeDuringWait();
    if (LastPollChangedNothing()) return false;
    WinInvalidateRect(g_app.hwndList, nullptr, FALSE);
    return true;
}

void Hide() {
    if (g_line != NULLHANDLE) WinDestroyWindow(g_line);
    g_line = NULLHANDLE;
    g_secondsShown = -1;
    g_nextPollMs = -1;
}

}  // namespace

void ShowLockWait(const WAITNOTE& note) {
    if (note.over) {
        Hide();
        return;
    }
    if (g_app.hwndClient == NULLHANDLE) return;
    bool changed = PollAtTheInterval(note);
    if (note.msWaited >= kShowAfterMs && ShowLine(note)) changed = true;
    // The loop will not run until the wait is over: what changed goes out now.
    if (changed) WinUpdateWindow(HWND_DESKTOP);
}
