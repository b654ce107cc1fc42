// A look inside the running window system, for tests: the message boxes that
// are open, the modal window, where a window is on the screen, and a way to
// deliver everything that is due without a message loop of one's own.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/win/win.h"

namespace win {

struct MessageBoxInfo {
    HWND hwnd = NULLHANDLE;
    std::string title;  // CP437, as given
    std::string text;   // CP437, as given (\r still in it)
    ULONG style = 0;
    HWND owner = NULLHANDLE;
};
// The open message boxes, the first opened first.
std::vector<MessageBoxInfo> OpenMessageBoxes();

// The innermost modal dialog or message box, or NULLHANDLE.
HWND ActiveModalWindow();
bool MenuIsOpen();

// Where a window shows on the screen: its cells, row 0 at the top, before
// clipping by its parents.
struct ScreenBox {
    int col = 0;
    int row = 0;
    int cols = 0;
    int rows = 0;
};
std::optional<ScreenBox> WindowScreenBox(HWND hwnd);

// Dispatches every message that is ready now (posted, input, due timers,
// paints), then brings the screen up to date. Gives true when WM_QUIT was
// among them. Never waits: the display's WaitInput is not called.
bool RunUntilIdle();

}  // namespace win
