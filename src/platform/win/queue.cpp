// Posting, sending, getting and dispatching messages.
#include <algorithm>

#include "platform/tick_path.h"
#include "platform/win/loop.h"
#include "platform/win/window_state.h"

namespace win {

namespace {

ULONG MessageTime() {
    return static_cast<ULONG>(NowMicros() / 1000);
}

}  // namespace

TICK_PATH bool PeekNext(QMSG& qmsg) {
    WinState& s = St();
    for (;;) {
        if (!s.posted.empty()) {
            qmsg = s.posted.front();
            s.posted.pop_front();
            // A message for a window destroyed since it was posted goes nowhere.
            if (qmsg.hwnd != NULLHANDLE && Find(qmsg.hwnd) == nullptr) continue;
            return true;
        }
        if (ProcessOneInput()) continue;
        if (TakeReadyDescriptor(qmsg)) return true;
        if (!s.waitedSinceTimer && TimerDue()) {
            // Busy since the last tick (a slow file can make every tick
            // overdue): paint and show what changed, and take what the user
            // typed and any signal, before the next tick; otherwise a due
            // timer would win every turn.
            if (TakePaint(qmsg)) return true;
            s.waitedSinceTimer = true;
            ComposeAndFlush();
            s.display->PollInputNow();
            if (ProcessOneInput()) continue;
        }
        if (s.inputSinceDraw && TimerDue()) {
            // A key or a click answered on the screen before the next tick,
            // however long that tick takes (a slow share), not after it.
            if (TakePaint(qmsg)) return true;
            ComposeAndFlush();
        }
        if (TakeDueTimer(qmsg)) {
            s.waitedSinceTimer = false;
            return true;
        }
        if (TakePaint(qmsg)) return true;
        return false;
    }
}

TICK_PATH void GetNext(QMSG& qmsg) {
    WinState& s = St();
    while (!PeekNext(qmsg)) {
        ComposeAndFlush();
        const std::int64_t due = NextTimerDue();
        const std::int64_t timeout = due < 0 ? -1 : std::max<std::int64_t>(0, due - NowMicros());
        s.display->WaitInput(timeout);
        s.waitedSinceTimer = true;
        s.watchLook = true;
    }
}

}  // namespace win

using win::Find;
using win::St;

BOOL WinPostMsg(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
    if (win::State() == nullptr) return FALSE;
    if (hwnd != NULLHANDLE && Find(hwnd) == nullptr) return FALSE;
    St().posted.push_back(QMSG{hwnd, msg, mp1, mp2, win::MessageTime()});
    return TRUE;
}

MRESULT WinSendMsg(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
    if (win::State() == nullptr) return 0;
    return win::Send(hwnd, msg, mp1, mp2);
}

MRESULT WinSendDlgItemMsg(HWND dlg, ULONG id, ULONG msg, MPARAM mp1, MPARAM mp2) {
    return WinSendMsg(WinWindowFromID(dlg, id), msg, mp1, mp2);
}

TICK_PATH BOOL WinGetMsg(HAB, QMSG* qmsg, HWND, ULONG, ULONG) {
    QMSG local{};
    QMSG& out = qmsg != nullptr ? *qmsg : local;
    if (win::State() == nullptr) {
        out = QMSG{NULLHANDLE, WM_QUIT, 0, 0, 0};
        return FALSE;
    }
    win::GetNext(out);
    return out.msg == WM_QUIT ? FALSE : TRUE;
}

TICK_PATH MRESULT WinDispatchMsg(HAB, const QMSG* qmsg) {
    if (qmsg == nullptr || win::State() == nullptr) return 0;
    return win::Send(qmsg->hwnd, qmsg->msg, qmsg->mp1, qmsg->mp2);
}
