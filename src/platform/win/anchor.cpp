// Starting and ending the window system, and its message queue.
#include <string>

#include "platform/win/frame.h"
#include "platform/win/geometry.h"
#include "platform/win/menu.h"
#include "platform/win/paint.h"
#include "platform/win/palette.h"
#include "platform/win/window_ops.h"

namespace win {

namespace {

// Waits here from WinUseDisplay until WinInitialize takes it. It is preferred to the factory and
// serves one start only.
std::unique_ptr<Display> g_pendingDisplay;
DisplayFactory g_displayFactory = nullptr;
std::string g_initFailure;

// Builds the root window by hand under its fixed handle. The screen and cell sizes must already be
// in the state, since its pixel size comes from them.
void CreateDesktop() {
    WinState& s = St();
    auto desktop = std::make_unique<Window>();
    desktop->hwnd = HWND_DESKTOP;
    desktop->cls = "#desktop";
    desktop->proc = DesktopWndProc;
    desktop->style = WS_VISIBLE;
    s.windows.emplace(HWND_DESKTOP, std::move(desktop));
    Window& w = *Desktop();
    w.cx = s.screenCols * s.cellWidth;
    w.cy = s.screenRows * kCellHeightPx;
    SyncSurface(w);
}

}  // namespace

MRESULT DesktopWndProc(HWND hwnd, ULONG msg, MPARAM, MPARAM) {
    // Every message but painting is answered with 0 and goes no further.
    if (msg != WM_PAINT) return 0;
    Painter p(hwnd);
    p.Fill(p.Win().surface.Bounds(), theme::kWhite, theme::kDesktop);
    return 0;
}

}  // namespace win

void WinUseDisplay(std::unique_ptr<win::Display> display) {
    win::g_pendingDisplay = std::move(display);
}

void WinUseDisplayFactory(win::DisplayFactory factory) {
    win::g_displayFactory = factory;
}

HAB WinInitialize(ULONG) {
    // A repeated call while the system is up changes nothing; a display handed over in the
    // meantime stays pending.
    if (win::State() != nullptr) return win::kTheAnchor;
    std::unique_ptr<win::Display> display = std::move(win::g_pendingDisplay);
    if (!display) {
        if (win::g_displayFactory == nullptr) {
            win::g_initFailure = "no display back end";
            return NULLHANDLE;
        }
        std::string whyNot;
        display = win::g_displayFactory(whyNot);
        if (!display) {
            win::g_initFailure = whyNot.empty() ? "no usable terminal" : whyNot;
            return NULLHANDLE;
        }
    }
    // A reason left by an earlier failed attempt must not outlive a successful start.
    win::g_initFailure.clear();
    // The order matters from here: the state takes over the display, the sizes are read from it,
    // and the desktop is made last because it uses them.
    win::CreateState(std::move(display));
    win::WinState& s = win::St();
    s.screenCols = s.display->Columns();
    s.screenRows = s.display->Rows();
    s.cellWidth = win::CellWidthFor(s.screenCols);
    win::RegisterBuiltInClasses();
    win::CreateDesktop();
    return win::kTheAnchor;
}

const char* WinInitFailureReason() {
    // The pointer leads into the shared string, so it holds only until WinInitialize next changes
    // the reason.
    return win::g_initFailure.c_str();
}

BOOL WinTerminate(HAB) {
    if (win::State() == nullptr) return FALSE;
    // Menus and tracking are reset while the state still exists; DestroyState must come last.
    win::ResetMenus();
    win::ResetTracking();
    // Dropping the display restores the terminal.
    win::DestroyState();
    return TRUE;
}

HMQ WinCreateMsgQueue(HAB hab, LONG) {
    // Nothing is created: the one queue lives in the state, so its handle is good as long as the
    // state is.
    return hab == win::kTheAnchor && win::State() != nullptr ? win::kTheQueue : NULLHANDLE;
}

BOOL WinDestroyMsgQueue(HMQ hmq) {
    win::WinState* s = win::State();
    if (s == nullptr || hmq != win::kTheQueue) return FALSE;
    // The queue is emptied, not removed: pending messages and timers are lost, but the handle
    // would still be accepted.
    s->posted.clear();
    s->timers.clear();
    return TRUE;
}

LONG WinQuerySysValue(HWND, LONG index) {
    const win::WinState* s = win::State();
    if (s == nullptr) return 0;
    switch (index) {
        case SV_CXSCREEN:
            // In pixels, not cells: 80 columns of cells 8 wide would give 640.
            return s->screenCols * s->cellWidth;
        case SV_CYSCREEN:
            return s->screenRows * win::kCellHeightPx;
        default:
            return 0;
    }
}
