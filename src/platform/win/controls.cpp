/*
 * Looks controls up by handle to tell their owner, group, kind and state, and passes on
 * notifications and the wanted caret. The lookups go through Find, so a handle that names no
 * window gives null, zero, false or an empty list. SetCaret only records a request in the shared
 * state; the composition later shows the cursor if that window has the focus and its cell is not
 * covered.
 */
#include "platform/win/controls.h"

#include <algorithm>

namespace win {

HWND OwnerOf(HWND control) {
    const Window* w = Find(control);
    if (w == nullptr) return NULLHANDLE;
    return w->owner != NULLHANDLE ? w->owner : w->parent;
}

MRESULT NotifyOwner(HWND control, USHORT code) {
    const Window* w = Find(control);
    if (w == nullptr) return 0;
    return Send(OwnerOf(control), WM_CONTROL, MPFROM2SHORT(static_cast<USHORT>(w->id), code),
                MPFROMHWND(control));
}

bool HasFocus(HWND hwnd) {
    return hwnd != NULLHANDLE && St().focus == hwnd;
}

bool IsEnabled(HWND hwnd) {
    const Window* w = Find(hwnd);
    return w != nullptr && (w->style & WS_DISABLED) == 0;
}

void SetCaret(HWND hwnd, int col, int row, bool visible) {
    Caret& caret = St().caret;
    // A control can hide only its own caret, so a late hide from one that has lost it leaves the
    // new holder's caret alone.
    if (!visible && caret.hwnd != hwnd) return;
    const Caret next{hwnd, col, row, visible};
    // A repeated request stops here, because a dirty screen makes the next composition cover every
    // cell.
    if (caret.hwnd == next.hwnd && caret.col == col && caret.row == row &&
        caret.visible == visible) {
        return;
    }
    caret = next;
    MarkScreenDirty();
}

std::vector<HWND> GroupOf(HWND control) {
    const Window* w = Find(control);
    const Window* parent = w != nullptr ? Find(w->parent) : nullptr;
    if (parent == nullptr) return {};
    const auto& siblings = parent->children;
    const auto at = std::find(siblings.begin(), siblings.end(), control);
    if (at == siblings.end()) return {};
    auto first = at;
    while (first != siblings.begin()) {
        const Window* s = Find(*first);
        if (s != nullptr && (s->style & WS_GROUP) != 0) break;
        --first;
    }
    std::vector<HWND> group{*first};
    // Starts one past the first member, whose own WS_GROUP would end the group at once. Children A
    // (WS_GROUP), B, C (WS_GROUP), D give A, B for B and C, D for C.
    for (auto it = first + 1; it != siblings.end(); ++it) {
        const Window* s = Find(*it);
        if (s != nullptr && (s->style & WS_GROUP) != 0) break;
        group.push_back(*it);
    }
    return group;
}

bool IsPushButton(HWND hwnd) {
    const Window* w = Find(hwnd);
    return w != nullptr && w->cls == WC_BUTTON && (w->style & kButtonKindMask) == BS_PUSHBUTTON;
}

bool IsRadioButton(HWND hwnd) {
    const Window* w = Find(hwnd);
    if (w == nullptr || w->cls != WC_BUTTON) return false;
    const ULONG kind = w->style & kButtonKindMask;
    return kind == BS_RADIOBUTTON || kind == BS_AUTORADIOBUTTON;
}

bool IsStatic(HWND hwnd) {
    const Window* w = Find(hwnd);
    return w != nullptr && w->cls == WC_STATIC;
}

}  // namespace win
