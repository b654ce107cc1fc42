// WinDefWindowProc: what a window does with a message its procedure leaves.
#include "platform/tick_path.h"
#include "platform/win/paint.h"
#include "platform/win/window_ops.h"

using win::Find;

TICK_PATH MRESULT WinDefWindowProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
    win::Window* w = Find(hwnd);
    if (w == nullptr) return 0;
    switch (msg) {
        case WM_CLOSE:
            WinPostMsg(NULLHANDLE, WM_QUIT, 0, 0);
            return 0;

        case WM_PAINT: {
            // Nothing to draw, but the window must not stay invalid.
            HPS hps = WinBeginPaint(hwnd, NULLHANDLE, nullptr);
            WinEndPaint(hps);
            return 0;
        }

        case win::WM_SETTEXT_INTERNAL:
            w->text = reinterpret_cast<const char*>(mp1);
            win::InvalidateWindow(hwnd, false);
            return TRUE;

        case WM_CHAR:
        case WM_SYSCOMMAND: {
            // Keys a control does not use go to its owner (a dialog, a client).
            if (w->parent == HWND_DESKTOP) return FALSE;
            const HWND up = w->owner != NULLHANDLE ? w->owner : w->parent;
            return win::Send(up, msg, mp1, mp2);
        }

        case WM_BUTTON1DOWN:
        case WM_BUTTON1DBLCLK:
            win::Activate(win::TopLevelOf(hwnd));
            return FALSE;

        default:
            return 0;
    }
}
