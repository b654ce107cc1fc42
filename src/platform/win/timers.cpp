// Timers on the loop's one clock. A WM_TIMER is made when the loop finds a
// timer due and nothing else waiting, so at most one is ever pending per timer.
#include <algorithm>

#include "platform/tick_path.h"
#include "platform/win/loop.h"
#include "platform/win/window_state.h"

namespace win {

TICK_PATH bool TakeDueTimer(QMSG& qmsg) {
    WinState& s = St();
    if (s.timers.empty()) return false;
    const std::int64_t now = NowMicros();
    Timer* first = nullptr;
    for (Timer& t : s.timers) {
        if (t.dueMicros <= now && (first == nullptr || t.dueMicros < first->dueMicros)) first = &t;
    }
    if (first == nullptr) return false;
    // Ticks missed while the program was busy are not made up.
    first->dueMicros += first->intervalMicros;
    if (first->dueMicros <= now) first->dueMicros = now + first->intervalMicros;
    qmsg = QMSG{first->hwnd, WM_TIMER, MPFROMSHORT(static_cast<USHORT>(first->id)), 0,
                static_cast<ULONG>(now / 1000)};
    return true;
}

TICK_PATH bool TimerDue() {
    const std::int64_t due = NextTimerDue();
    return due >= 0 && due <= NowMicros();
}

TICK_PATH std::int64_t NextTimerDue() {
    const WinState& s = St();
    std::int64_t due = -1;
    for (const Timer& t : s.timers) {
        if (due < 0 || t.dueMicros < due) due = t.dueMicros;
    }
    return due;
}

void DropTimersOf(HWND hwnd) {
    auto& timers = St().timers;
    std::erase_if(timers, [hwnd](const Timer& t) { return t.hwnd == hwnd; });
}

}  // namespace win

ULONG WinStartTimer(HAB, HWND hwnd, ULONG id, ULONG timeoutMs) {
    win::WinState* s = win::State();
    if (s == nullptr || (hwnd != NULLHANDLE && win::Find(hwnd) == nullptr)) return 0;
    const std::int64_t interval = std::max<std::int64_t>(timeoutMs, 1) * 1000;
    const std::int64_t due = win::NowMicros() + interval;
    for (win::Timer& t : s->timers) {
        if (t.hwnd == hwnd && t.id == id) {
            // The same timer again: the new interval counts from now.
            t.intervalMicros = interval;
            t.dueMicros = due;
            return TRUE;
        }
    }
    s->timers.push_back(win::Timer{hwnd, id, interval, due});
    return TRUE;
}

BOOL WinStopTimer(HAB, HWND hwnd, ULONG id) {
    win::WinState* s = win::State();
    if (s == nullptr) return FALSE;
    const auto removed =
        std::erase_if(s->timers, [&](const win::Timer& t) { return t.hwnd == hwnd && t.id == id; });
    return removed > 0 ? TRUE : FALSE;
}
