// Window position and size in pixels, origin at the parent's lower left.
#include <algorithm>

#include "platform/win/frame.h"
#include "platform/win/geometry.h"
#include "platform/win/paint.h"
#include "platform/win/window_ops.h"

namespace win {

namespace {

// Does nothing if the state is already right. Showing invalidates the window and its children,
// which got no paints while hidden; hiding only needs the screen composed again.
void Show(Window& w, bool show) {
    const bool shown = (w.style & WS_VISIBLE) != 0;
    if (shown == show) return;
    if (show) {
        w.style |= WS_VISIBLE;
        InvalidateWindow(w.hwnd, true);
    } else {
        w.style &= ~WS_VISIBLE;
    }
    MarkScreenDirty();
}

// The child list runs from bottom to top, so the front of the list is the lowest place. A window
// without a parent is left alone.
void MoveToBottom(HWND hwnd) {
    Window* w = Find(hwnd);
    Window* parent = w != nullptr ? Find(w->parent) : nullptr;
    if (parent == nullptr) return;
    std::erase(parent->children, hwnd);
    parent->children.insert(parent->children.begin(), hwnd);
    MarkScreenDirty();
}

}  // namespace

}  // namespace win

using win::Find;

// Applies the flags in a fixed order: frame shape, position and size, visibility, z-order,
// activation. The window is looked up again after the shape and geometry steps, and the call
// returns FALSE if it is gone.
BOOL WinSetWindowPos(HWND hwnd, HWND insertBehind, LONG x, LONG y, LONG cx, LONG cy, ULONG flags) {
    win::Window* w = Find(hwnd);
    if (w == nullptr || hwnd == HWND_DESKTOP) return FALSE;
    win::FrameData* fd = win::FrameOf(hwnd);

    // Minimize wins over maximize, and maximize over restore, when several are set. For windows
    // that are not frames these flags do nothing.
    if (fd != nullptr && (flags & SWP_MINIMIZE) != 0) {
        win::SetFrameShape(hwnd, win::FrameShape::Minimized);
    } else if (fd != nullptr && (flags & SWP_MAXIMIZE) != 0) {
        win::SetFrameShape(hwnd, win::FrameShape::Maximized);
    } else if (fd != nullptr && (flags & SWP_RESTORE) != 0) {
        win::SetFrameShape(hwnd, win::FrameShape::Normal);
    }
    if ((flags & (SWP_MOVE | SWP_SIZE)) != 0) {
        w = Find(hwnd);
        if (w == nullptr) return FALSE;
        // Read after the shape change, so GeometryChanged compares with the size that the new
        // shape left, not the size at the start of the call.
        const LONG oldCx = w->cx;
        const LONG oldCy = w->cy;
        if ((flags & SWP_MOVE) != 0) {
            w->x = x;
            w->y = y;
        }
        if ((flags & SWP_SIZE) != 0) {
            // A negative size counts as 0.
            w->cx = std::max<LONG>(cx, 0);
            w->cy = std::max<LONG>(cy, 0);
            if (fd != nullptr) {
                fd->chosenCx = w->cx;  // the size to keep through a small screen
                fd->chosenCy = w->cy;
            }
        }
        // A frame placed by the program is in its normal shape again.
        if (fd != nullptr && fd->shape != win::FrameShape::Normal &&
            (flags & (SWP_MINIMIZE | SWP_MAXIMIZE)) == 0) {
            // SWP_MOVE alone makes a maximized frame normal at its present size, while SWP_MOVE
            // with SWP_MAXIMIZE leaves it maximized. The shape and minimum rows are set before
            // FitOnScreen gets the window.
            fd->shape = win::FrameShape::Normal;
            w->minRows = win::NormalMinRows(*fd);
            win::InvalidateWindow(hwnd, false);
        }
        if (w->parent == HWND_DESKTOP) win::FitOnScreen(*w);
        win::GeometryChanged(hwnd, oldCx, oldCy);
    }
    w = Find(hwnd);
    if (w == nullptr) return FALSE;
    // With both flags set the window ends up hidden, as hiding comes last.
    if ((flags & SWP_SHOW) != 0) win::Show(*w, true);
    if ((flags & SWP_HIDE) != 0) win::Show(*w, false);
    if ((flags & SWP_ZORDER) != 0) {
        if (insertBehind == HWND_BOTTOM) {
            win::MoveToBottom(hwnd);
        } else {
            // A value other than HWND_BOTTOM raises the window to the top, a sibling's handle
            // included.
            win::RaiseToTop(hwnd);
        }
    }
    // A child is not activated itself; its top-level window is.
    if ((flags & SWP_ACTIVATE) != 0) win::Activate(win::TopLevelOf(hwnd));
    return TRUE;
}

BOOL WinQueryWindowPos(HWND hwnd, SWP* swp) {
    const win::Window* w = Find(hwnd);
    if (w == nullptr || swp == nullptr) return FALSE;
    *swp = SWP{};
    if ((w->style & WS_VISIBLE) != 0) swp->fl |= SWP_SHOW;
    if (const win::FrameData* fd = win::FrameOf(hwnd)) {
        if (fd->shape == win::FrameShape::Maximized) swp->fl |= SWP_MAXIMIZE;
        if (fd->shape == win::FrameShape::Minimized) swp->fl |= SWP_MINIMIZE;
    }
    swp->cy = w->cy;
    swp->cx = w->cx;
    swp->y = w->y;
    swp->x = w->x;
    // A fixed value, not the window's real place among its siblings.
    swp->hwndInsertBehind = HWND_TOP;
    swp->hwnd = hwnd;
    return TRUE;
}

// The rectangle is in the window's own coordinates: its lower left corner is 0, 0 and the position
// in the parent plays no part.
BOOL WinQueryWindowRect(HWND hwnd, RECTL* rect) {
    const win::Window* w = Find(hwnd);
    if (w == nullptr || rect == nullptr) return FALSE;
    *rect = RECTL{0, 0, w->cx, w->cy};
    return TRUE;
}
