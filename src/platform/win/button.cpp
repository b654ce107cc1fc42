// Push buttons, check boxes and radio buttons.
#include <algorithm>

#include "platform/win/controls.h"
#include "platform/win/paint.h"
#include "platform/win/palette.h"
#include "platform/win/window_ops.h"

namespace win {

namespace {

// Push buttons carry this too, but their painting does not look at it.
struct ButtonData : ClassData {
    bool checked = false;
};

// Null when the window is gone or WM_CREATE has not attached the data yet.
ButtonData* DataOf(HWND hwnd) {
    Window* w = Find(hwnd);
    return w != nullptr ? w->Data<ButtonData>() : nullptr;
}

// The kind is a number within the style bits, to be compared whole after masking and not tested
// bit by bit.
ULONG KindOf(const Window& w) {
    return w.style & kButtonKindMask;
}

// Repaints only on a real change and notifies no one, so BM_SETCHECK, which comes straight here,
// sends no BN_CLICKED.
void SetChecked(HWND hwnd, bool checked) {
    ButtonData* d = DataOf(hwnd);
    if (d == nullptr || d->checked == checked) return;
    d->checked = checked;
    InvalidateWindow(hwnd, false);
}

// The common path for the mouse, the space bar and BM_CLICK. A push button posts WM_COMMAND with
// its id to the owner and sends no BN_CLICKED. The automatic kinds change their mark before the
// notification, so the owner finds the new state; the remaining kinds only notify.
void Click(HWND hwnd) {
    const Window* w = Find(hwnd);
    if (w == nullptr || (w->style & WS_DISABLED) != 0) return;
    switch (KindOf(*w)) {
        case BS_PUSHBUTTON:
            WinPostMsg(OwnerOf(hwnd), WM_COMMAND, MPFROMSHORT(static_cast<USHORT>(w->id)),
                       MPFROM2SHORT(CMDSRC_PUSHBUTTON, FALSE));
            return;
        case BS_AUTOCHECKBOX:
            SetChecked(hwnd, !DataOf(hwnd)->checked);
            break;
        case BS_AUTORADIOBUTTON:
            // The group may hold other controls, so class and kind are checked before one is
            // cleared. Clicking the button already set leaves the marks alone but still notifies
            // the owner.
            for (HWND other : GroupOf(hwnd)) {
                const Window* o = Find(other);
                if (other != hwnd && o != nullptr && o->cls == WC_BUTTON &&
                    KindOf(*o) == BS_AUTORADIOBUTTON) {
                    SetChecked(other, false);
                }
            }
            SetChecked(hwnd, true);
            break;
        default:
            break;
    }
    NotifyOwner(hwnd, BN_CLICKED);
}

// Fills the whole surface first, then draws everything on one row: a push button between its
// brackets, the other kinds as a three-cell mark followed by the label.
void PaintButton(HWND hwnd) {
    Painter p(hwnd);
    if (!p.Ok()) return;
    const Window& w = p.Win();
    const ButtonData* d = DataOf(hwnd);
    const bool focused = HasFocus(hwnd);
    const Rgb fg = (w.style & WS_DISABLED) != 0 ? theme::kDarkGray : WindowForeground(w);
    const Rgb bg = WindowBackground(w);
    p.Fill(w.surface.Bounds(), fg, bg);
    const int cols = p.Cols();
    // The middle row, the lower of two: a button two rows high has its label
    // on the row of a label beside it.
    const int row = p.Rows() / 2;
    const MnemonicText label = ParseMnemonic(w.text);
    const TextStyle normal{fg, bg, kAttrNone};
    const TextStyle lit{theme::kHighlightFg, theme::kHighlightBg, kAttrNone};

    if (KindOf(w) == BS_PUSHBUTTON) {
        const bool isDefault = (w.style & BS_DEFAULT) != 0;
        const std::uint8_t attr = isDefault ? kAttrBold : kAttrNone;
        // The highlight leaves out the first and last columns, so the brackets keep the normal
        // colours.
        if (focused) p.Fill({1, row, cols - 2, 1}, lit.fg, lit.bg);
        p.Put(0, row, {isDefault ? U'[' : U'<', fg, bg, attr});
        p.Put(cols - 1, row, {isDefault ? U']' : U'>', fg, bg, attr});
        const int len = static_cast<int>(label.text.size());
        TextStyle style = focused ? lit : normal;
        style.attr = attr;
        // Centred, but never over the left bracket: 6 characters in 12 columns start at column 3,
        // and a label wider than the button starts at 1.
        p.Label(std::max((cols - len) / 2, 1), row, label, style);
        SetCaret(hwnd, 0, row, false);
        return;
    }
    const bool radio = KindOf(w) == BS_RADIOBUTTON || KindOf(w) == BS_AUTORADIOBUTTON;
    const bool checked = d != nullptr && d->checked;
    const char32_t mark = checked ? (radio ? U'•' : U'X') : U' ';
    p.Put(0, row, {radio ? U'(' : U'[', fg, bg, 0});
    p.Put(1, row, {mark, fg, bg, 0});
    p.Put(2, row, {radio ? U')' : U']', fg, bg, 0});
    // A label one cell too long for the control closes up to its mark.
    const int labelCol = 4 + static_cast<int>(label.text.size()) > cols ? 3 : 4;
    // Column 4 leaves a blank after the mark. In 10 columns a label of 6 starts there; one of 7
    // would need 11, so it starts at 3.
    p.Label(labelCol, row, label, focused ? lit : normal);
    SetCaret(hwnd, 1, row, focused);
}

}  // namespace

MRESULT ButtonWndProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
    Window* w = Find(hwnd);
    if (w == nullptr) return 0;
    switch (msg) {
        case WM_CREATE:
            // A repeated WM_CREATE keeps the check state already there.
            if (w->Data<ButtonData>() == nullptr) w->data = std::make_unique<ButtonData>();
            return 0;
        case WM_PAINT:
            PaintButton(hwnd);
            return 0;
        case BM_QUERYCHECK: {
            const ButtonData* d = DataOf(hwnd);
            return d != nullptr && d->checked ? 1 : 0;
        }
        case BM_SETCHECK:
            // Any nonzero value checks the button. Unlike a click, this does not clear the other
            // radio buttons of the group.
            SetChecked(hwnd, SHORT1FROMMP(mp1) != 0);
            return TRUE;
        case BM_CLICK:
            Click(hwnd);
            return TRUE;
        case WM_SETFOCUS:
            InvalidateWindow(hwnd, false);
            // On losing the focus the caret is given up here; on gaining it, the repaint places
            // it.
            if (mp2 == FALSE) SetCaret(hwnd, 0, 0, false);
            return 0;
        case WM_BUTTON1DOWN:
        case WM_BUTTON1DBLCLK:
            // A disabled button uses up the press without taking the focus.
            if (!IsEnabled(hwnd)) return TRUE;
            SetFocusTo(hwnd);
            Click(hwnd);
            return TRUE;
        case WM_CHAR: {
            const ULONG flags = static_cast<ULONG>(LONGFROMMP(mp1));
            const bool space = (flags & KC_VIRTUALKEY) != 0 && SHORT2FROMMP(mp2) == VK_SPACE;
            // Space with Alt or Ctrl held is left to the default procedure, as are all other keys.
            if (space && (flags & (KC_ALT | KC_CTRL)) == 0) {
                Click(hwnd);
                return TRUE;
            }
            return WinDefWindowProc(hwnd, msg, mp1, mp2);
        }
        default:
            return WinDefWindowProc(hwnd, msg, mp1, mp2);
    }
}

}  // namespace win
