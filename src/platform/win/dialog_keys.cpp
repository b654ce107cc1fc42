// WinDefDlgProc: the keyboard interface of a dialog. Tab and Shift+Tab walk
// the WS_TABSTOP controls in template order, arrows move inside a WS_GROUP
// group (an automatic radio button is checked as it gets the focus), Enter
// presses the focused push button or else the default one, Esc is Cancel.
#include <algorithm>
#include <cctype>

#include "platform/win/controls.h"
#include "platform/win/frame.h"
#include "platform/win/window_ops.h"

namespace win {

namespace {

// Looks at the window's own style bits only, not at those of its parents.
bool CanFocus(HWND hwnd) {
    const Window* w = Find(hwnd);
    return w != nullptr && (w->style & WS_VISIBLE) != 0 && (w->style & WS_DISABLED) == 0 &&
           !IsStatic(hwnd);
}

// The dialog's child that holds the focus.
HWND FocusedChild(HWND dlg) {
    // Climbs from the focused window to the direct child of the dialog, so focus deep inside a
    // compound control counts as that control. Focus on the dialog itself or outside it gives
    // NULLHANDLE.
    HWND at = St().focus;
    while (at != NULLHANDLE) {
        const Window* w = Find(at);
        if (w == nullptr) return NULLHANDLE;
        if (w->parent == dlg) return at;
        at = w->parent;
    }
    return NULLHANDLE;
}

// Tab and label mnemonics enter a radio group at its checked button. If none is checked, or the
// checked one cannot take the focus, the button asked for is returned.
HWND CheckedRadioOfGroup(HWND radio) {
    for (HWND member : GroupOf(radio)) {
        if (IsRadioButton(member) && CanFocus(member) && Send(member, BM_QUERYCHECK) != 0) {
            return member;
        }
    }
    return radio;
}

void FocusControl(HWND hwnd) {
    SetFocusTo(IsRadioButton(hwnd) ? CheckedRadioOfGroup(hwnd) : hwnd);
}

void TabTo(HWND dlg, int direction) {
    const Window* w = Find(dlg);
    if (w == nullptr || w->children.empty()) return;
    const auto& kids = w->children;
    const int n = static_cast<int>(kids.size());
    const HWND current = FocusedChild(dlg);
    // With no focused child the walk starts just outside the list: -1 going forward makes the
    // first step land on 0, n going back makes it land on n - 1.
    const int from =
        current != NULLHANDLE
            ? static_cast<int>(std::find(kids.begin(), kids.end(), current) - kids.begin())
            : (direction > 0 ? -1 : n);
    // From inside a group reached by the arrows, the group's own tab stop is
    // not the next stop: the group counts as one.
    std::vector<HWND> sameGroup;
    const Window* cw = Find(current);
    if (cw != nullptr && (cw->style & WS_TABSTOP) == 0) sameGroup = GroupOf(current);
    for (int i = 1; i <= n; ++i) {
        // The remainder is taken twice because it can be negative: with 5 children, from 0 going
        // back, -1 % 5 is -1, and adding 5 gives 4. The last step, i == n, comes back to the
        // current control, so a lone tab stop keeps the focus.
        const int at = ((from + direction * i) % n + n) % n;
        const HWND candidate = kids[static_cast<std::size_t>(at)];
        const Window* c = Find(candidate);
        if (c == nullptr || (c->style & WS_TABSTOP) == 0 || !CanFocus(candidate)) continue;
        if (std::find(sameGroup.begin(), sameGroup.end(), candidate) != sameGroup.end()) continue;
        FocusControl(candidate);
        return;
    }
}

void MoveInGroup(HWND dlg, int direction) {
    const HWND current = FocusedChild(dlg);
    if (current == NULLHANDLE) return;
    std::vector<HWND> group = GroupOf(current);
    const int n = static_cast<int>(group.size());
    const int from =
        static_cast<int>(std::find(group.begin(), group.end(), current) - group.begin());
    // Stops before n, so the walk wraps round the group without returning to the current control;
    // a group of one does nothing.
    for (int i = 1; i < n; ++i) {
        const HWND candidate =
            group[static_cast<std::size_t>(((from + direction * i) % n + n) % n)];
        if (!CanFocus(candidate)) continue;
        SetFocusTo(candidate);
        const Window* c = Find(candidate);
        // Only automatic radio buttons are clicked on arrival. Any other control just gets the
        // focus, so arrowing across push buttons does not press them.
        if (c != nullptr && IsRadioButton(candidate) &&
            (c->style & kButtonKindMask) == BS_AUTORADIOBUTTON) {
            Send(candidate, BM_CLICK);
        }
        return;
    }
}

HWND DefaultButton(HWND dlg) {
    const Window* w = Find(dlg);
    if (w == nullptr) return NULLHANDLE;
    for (HWND child : w->children) {
        const Window* c = Find(child);
        if (c != nullptr && IsPushButton(child) && (c->style & BS_DEFAULT) != 0 &&
            CanFocus(child)) {
            return child;
        }
    }
    return NULLHANDLE;
}

// Alt+letter, or a letter while the focus is not in a field, picks the
// control whose label carries that ~mnemonic.
bool Mnemonic(HWND dlg, char letter) {
    // The first label with the letter decides: if its button cannot take the focus, the search
    // ends with false and later matches are not tried. The letter must come in lower case, as
    // DialogKey passes it.
    const Window* w = Find(dlg);
    if (w == nullptr) return false;
    const auto& kids = w->children;
    for (std::size_t i = 0; i < kids.size(); ++i) {
        const Window* c = Find(kids[i]);
        if (c == nullptr || (c->cls != WC_STATIC && c->cls != WC_BUTTON)) continue;
        if (c->cls == WC_STATIC && (c->style & DT_MNEMONIC) == 0) continue;
        if (ParseMnemonic(c->text).Mnemonic() != letter) continue;
        if (c->cls == WC_BUTTON) {
            if (!CanFocus(kids[i])) return false;
            SetFocusTo(kids[i]);
            Send(kids[i], BM_CLICK);
            return true;
        }
        // A static label cannot take the focus itself, so it hands it to the next sibling that
        // can, whether or not that one is a tab stop.
        for (std::size_t j = i + 1; j < kids.size(); ++j) {
            if (CanFocus(kids[j])) {
                FocusControl(kids[j]);
                return true;
            }
        }
        return false;
    }
    return false;
}

// Gets the keys a control left, which WinDefWindowProc sends up to the owner. TRUE means the key
// was used. Virtual keys come first; those with Alt, and the space bar, skip the switch and go on
// to the character test.
MRESULT DialogKey(HWND dlg, MPARAM mp1, MPARAM mp2) {
    const ULONG flags = static_cast<ULONG>(LONGFROMMP(mp1));
    const USHORT ch = SHORT1FROMMP(mp2);
    const USHORT vk = SHORT2FROMMP(mp2);
    if ((flags & KC_CTRL) != 0) return FALSE;
    if ((flags & KC_VIRTUALKEY) != 0 && (flags & KC_ALT) == 0 && vk != VK_SPACE) {
        switch (vk) {
            case VK_TAB:
                TabTo(dlg, 1);
                return TRUE;
            case VK_BACKTAB:
                TabTo(dlg, -1);
                return TRUE;
            case VK_NEWLINE:
            case VK_ENTER: {
                const HWND focused = FocusedChild(dlg);
                // IsPushButton is false for NULLHANDLE, so Enter with no focused child also falls
                // back to the default button. The key counts as used even when there is no button
                // to press.
                const HWND button = IsPushButton(focused) ? focused : DefaultButton(dlg);
                if (button != NULLHANDLE) Send(button, BM_CLICK);
                return TRUE;
            }
            case VK_ESC:
                // Posted to the dialog rather than dismissing it here, so the dialog's own
                // procedure sees the command first and may refuse to close.
                WinPostMsg(dlg, WM_COMMAND, MPFROMSHORT(DID_CANCEL),
                           MPFROM2SHORT(CMDSRC_OTHER, FALSE));
                return TRUE;
            case VK_UP:
            case VK_LEFT:
                MoveInGroup(dlg, -1);
                return TRUE;
            case VK_DOWN:
            case VK_RIGHT:
                MoveInGroup(dlg, 1);
                return TRUE;
            default:
                return FALSE;
        }
    }
    // The range test comes before isalnum, which keeps characters beyond ASCII out of the mnemonic
    // search.
    if ((flags & KC_CHAR) != 0 && ch < 0x80 && std::isalnum(ch) != 0) {
        return Mnemonic(dlg, static_cast<char>(std::tolower(ch))) ? TRUE : FALSE;
    }
    return FALSE;
}

}  // namespace

}  // namespace win

// FALSE for WM_INITDLG lets WinDlgBox put the focus on the first tab stop. Dismissing only marks
// and hides the dialog; RunModal notices the mark on its next turn and destroys the window, so the
// handle stays valid while this message is handled.
MRESULT WinDefDlgProc(HWND dlg, ULONG msg, MPARAM mp1, MPARAM mp2) {
    switch (msg) {
        case WM_INITDLG:
            return FALSE;
        case WM_CHAR:
            return win::DialogKey(dlg, mp1, mp2);
        case WM_COMMAND:
            // A command the dialog procedure left ends the dialog with its id.
            WinDismissDlg(dlg, SHORT1FROMMP(mp1));
            return 0;
        case WM_CLOSE:
            // Closing takes the same path as Esc, so a dialog procedure has one cancel command to
            // handle.
            WinPostMsg(dlg, WM_COMMAND, MPFROMSHORT(DID_CANCEL), MPFROM2SHORT(CMDSRC_OTHER, FALSE));
            return 0;
        case WM_CONTROL:
            return 0;
        default:
            return win::FrameWndProc(dlg, msg, mp1, mp2);
    }
}
