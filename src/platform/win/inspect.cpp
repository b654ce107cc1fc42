/*
 * Reads the window system's shared state for tests and drives its message queue by hand. The modal
 * and menu queries give an empty answer when no window system is running, and so does
 * RunUntilIdle.
 */
#include "platform/win/inspect.h"

#include <stdexcept>

#include "platform/win/geometry.h"
#include "platform/win/loop.h"
#include "platform/win/menu.h"
#include "platform/win/window_state.h"

namespace win {

HWND ActiveModalWindow() {
    const WinState* s = State();
    return s != nullptr && !s->modal.empty() ? s->modal.back() : NULLHANDLE;
}

bool MenuIsOpen() {
    return State() != nullptr && MenuActive();
}

std::optional<ScreenBox> WindowScreenBox(HWND hwnd) {
    const Window* w = Find(hwnd);
    if (w == nullptr) return std::nullopt;
    const CellRect r = ScreenCells(*w);
    return ScreenBox{r.col, r.row, r.cols, r.rows};
}

bool RunUntilIdle() {
    if (State() == nullptr) return false;
    bool quit = false;
    // A window that invalidates itself in every WM_PAINT would never let the
    // queue empty; say so rather than spin.
    for (long turn = 0; turn < 10'000'000; ++turn) {
        QMSG qmsg{};
        if (!PeekNext(qmsg)) {
            // The screen is composed once, after the queue has run dry, so it shows the result of
            // all the messages together.
            ComposeAndFlush();
            return quit;
        }
        if (qmsg.msg == WM_QUIT) {
            // Noted but not obeyed: messages behind WM_QUIT are still delivered, unlike in a usual
            // message loop.
            quit = true;
            continue;
        }
        Send(qmsg.hwnd, qmsg.msg, qmsg.mp1, qmsg.mp2);
    }
    throw std::runtime_error("RunUntilIdle: the message queue never empties");
}

}  // namespace win
