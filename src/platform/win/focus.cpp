// Focus, activation and z-order.
#include <algorithm>

#include "platform/win/paint.h"
#include "platform/win/window_ops.h"

namespace win {

namespace {

bool IsModal(HWND hwnd) {
    const auto& modal = St().modal;
    return std::find(modal.begin(), modal.end(), hwnd) != modal.end();
}

// Where keyboard focus goes in a top-level window that gets it.
HWND FocusTargetIn(HWND top) {
    WinState& s = St();
    auto it = s.savedFocus.find(top);
    if (it != s.savedFocus.end() && Find(it->second) != nullptr && IsAncestor(top, it->second)) {
        return it->second;
    }
    if (HWND client = WinWindowFromID(top, FID_CLIENT)) return client;
    return top;
}

}  // namespace

void RaiseToTop(HWND hwnd) {
    Window* w = Find(hwnd);
    if (w == nullptr) return;
    Window* parent = Find(w->parent);
    if (parent == nullptr) return;
    auto& order = parent->children;
    std::erase(order, hwnd);
    auto at = order.end();
    if (w->parent == HWND_DESKTOP && !IsModal(hwnd)) {
        // An ordinary window never covers a modal one.
        at = std::find_if(order.begin(), order.end(), [](HWND h) { return IsModal(h); });
    }
    order.insert(at, hwnd);
    MarkScreenDirty();
}

void Activate(HWND topLevel, bool moveFocus) {
    WinState& s = St();
    if (Find(topLevel) == nullptr) return;
    if (s.active != topLevel) {
        const HWND previous = s.active;
        s.active = topLevel;
        // Frames draw their title bar in the active or inactive colours; the
        // rest of the frame keeps what was drawn on it.
        for (HWND frame : {previous, topLevel}) {
            if (const Window* w = Find(frame)) InvalidateCells(frame, {0, 0, w->surface.Cols(), 1});
        }
        RaiseToTop(topLevel);
    }
    if (moveFocus && !IsAncestor(topLevel, s.focus)) SetFocusTo(FocusTargetIn(topLevel));
}

void SetFocusTo(HWND hwnd) {
    WinState& s = St();
    if (s.focus == hwnd) return;
    const HWND old = s.focus;
    s.focus = hwnd;
    if (Find(old) != nullptr) Send(old, WM_SETFOCUS, MPFROMHWND(hwnd), FALSE);
    if (Find(hwnd) == nullptr || s.focus != hwnd) return;
    const HWND top = TopLevelOf(hwnd);
    s.savedFocus[top] = hwnd;
    Activate(top, false);
    Send(hwnd, WM_SETFOCUS, MPFROMHWND(old), TRUE);
    MarkScreenDirty();
}

}  // namespace win

BOOL WinSetFocus(HWND, HWND hwnd) {
    win::WinState* s = win::State();
    if (s == nullptr) return FALSE;
    if (hwnd != NULLHANDLE && win::Find(hwnd) == nullptr) return FALSE;
    if (hwnd != NULLHANDLE && !s->modal.empty() && !win::IsAncestor(s->modal.back(), hwnd)) {
        // Input belongs to the modal window; this window gets the focus when
        // the modal one closes.
        s->savedFocus[win::TopLevelOf(hwnd)] = hwnd;
        return TRUE;
    }
    win::SetFocusTo(hwnd);
    return TRUE;
}

HWND WinQueryFocus(HWND) {
    win::WinState* s = win::State();
    return s != nullptr ? s->focus : NULLHANDLE;
}
