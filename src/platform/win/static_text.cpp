// Static text: one line of a label, left, centred or right, ~ marking a
// mnemonic that is underlined rather than shown.
#include <algorithm>

#include "platform/win/paint.h"
#include "platform/win/palette.h"
#include "platform/win/window_ops.h"

namespace win {

namespace {

void PaintStatic(HWND hwnd) {
    Painter p(hwnd);
    if (!p.Ok()) return;
    const Window& w = p.Win();
    const Rgb fg = WindowForeground(w);
    const Rgb bg = WindowBackground(w);
    p.Fill(w.surface.Bounds(), fg, bg);
    MnemonicText label;
    if ((w.style & DT_MNEMONIC) != 0) {
        label = ParseMnemonic(w.text);
    } else {
        label.text = w.text;
    }
    const int len = static_cast<int>(label.text.size());
    int col = 0;
    if ((w.style & DT_CENTER) != 0) col = std::max((p.Cols() - len) / 2, 0);
    if ((w.style & DT_RIGHT) != 0) col = std::max(p.Cols() - len, 0);
    const int row = (w.style & DT_VCENTER) != 0 ? (p.Rows() - 1) / 2 : 0;
    p.Label(col, row, label, TextStyle{fg, bg, kAttrNone});
}

}  // namespace

MRESULT StaticWndProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
    switch (msg) {
        case WM_PAINT:
            PaintStatic(hwnd);
            return 0;
        case WM_BUTTON1DOWN:
        case WM_BUTTON1DBLCLK:
            return FALSE;  // a label takes no focus
        default:
            return WinDefWindowProc(hwnd, msg, mp1, mp2);
    }
}

}  // namespace win
