// Moving and sizing a frame with the mouse (title bar, border) or with the
// arrow keys after Move or Size from its system menu.
#include <algorithm>

#include "platform/win/frame.h"
#include "platform/win/geometry.h"
#include "platform/win/menu.h"
#include "platform/win/window_ops.h"

namespace win {

namespace {

// Moves and sizes one frame at a time, driven by the mouse or the arrow keys. Begin records the
// frame's rectangle in g_track, each step passes TrackTo the whole offset since then, and End
// clears the record. The edge bits say which sides follow the offset. Mouse tracking holds the
// capture until the button is released, while keyboard tracking lasts until Enter or Escape.
enum Edge : unsigned { kLeft = 1, kRight = 2, kBottom = 4, kMove = 8 };

// A null frame means that nothing is tracked. The starting rectangle stays fixed throughout, so a
// step held back by the minimum size leaves no error in the next one, and Escape can put it back.
struct Tracking {
    HWND frame = NULLHANDLE;
    unsigned edges = 0;
    bool keyboard = false;
    int startCol = 0;  // screen cell of the press, or the keyboard offset
    int startRow = 0;
    LONG x = 0, y = 0, cx = 0, cy = 0;  // the frame when tracking began
};

Tracking g_track;

void Begin(HWND frame, unsigned edges, bool keyboard, int col, int row) {
    const Window* w = Find(frame);
    if (w == nullptr) return;
    g_track = Tracking{frame, edges, keyboard, col, row, w->x, w->y, w->cx, w->cy};
    // The capture lets the frame follow the mouse beyond its own cells. Keyboard tracking does
    // without it.
    if (!keyboard) St().capture = frame;
}

void End() {
    WinState& s = St();
    if (s.capture == g_track.frame) s.capture = NULLHANDLE;
    g_track = Tracking{};
}

// Applies an offset in cells from where tracking began.
void TrackTo(int dc, int dr) {
    const Window* w = Find(g_track.frame);
    // The frame can be destroyed between two steps; tracking then ends instead of moving nothing.
    if (w == nullptr) {
        End();
        return;
    }
    const int cw = St().cellWidth;
    const LONG minCx = std::max(w->minCols, 1) * cw;
    const LONG minCy = std::max(w->minRows, 1) * kCellHeightPx;
    LONG x = g_track.x, y = g_track.y, cx = g_track.cx, cy = g_track.cy;
    if ((g_track.edges & kMove) != 0) {
        x += dc * cw;
        // Screen rows count down while y counts up, so moving down lowers y.
        y -= dr * kCellHeightPx;
    }
    if ((g_track.edges & kRight) != 0) cx = std::max(minCx, g_track.cx + dc * cw);
    if ((g_track.edges & kLeft) != 0) {
        // The right edge stays put even when the minimum stops the sizing. In cells: x 10, width
        // 20, minimum 12 and an offset of 15 give width 12 and x 18, so the right edge remains at
        // 30.
        cx = std::max(minCx, g_track.cx - dc * cw);
        x = g_track.x + g_track.cx - cx;
    }
    if ((g_track.edges & kBottom) != 0) {
        cy = std::max(minCy, g_track.cy + dr * kCellHeightPx);
        // The top edge stays put: y 5 and height 10, in rows, dragged down by 2 give height 12 and
        // y 3, with the top still at 15.
        y = g_track.y + g_track.cy - cy;
    }
    WinSetWindowPos(g_track.frame, NULLHANDLE, x, y, cx, cy, SWP_MOVE | SWP_SIZE);
}

}  // namespace

bool FrameMousePress(HWND frame, int col, int row, bool doubleClick) {
    const Window* w = Find(frame);
    FrameData* fd = FrameOf(frame);
    if (w == nullptr || fd == nullptr) return false;
    const int cols = w->surface.Cols();
    const int rows = w->surface.Rows();
    const CellRect screen = ScreenCells(*w);
    const bool hasMax = (fd->flags & FCF_MAXBUTTON) != 0;
    const bool hasMin = (fd->flags & FCF_MINBUTTON) != 0;

    if (row == kTitleRow) {
        // The same columns as in PaintTitleBar: with 40 columns the maximise button is at 38 and
        // the minimise button at 37, or at 38 when alone. The -1 for a missing button matches no
        // column of the frame.
        const int maxCol = hasMax ? cols - 2 : -1;
        const int minCol = hasMin ? cols - 2 - (hasMax ? 1 : 0) : -1;
        if ((fd->flags & FCF_SYSMENU) != 0 && col == 1) {
            OpenSystemMenu(frame);
        } else if ((col == maxCol) || (doubleClick && hasMax && col != minCol)) {
            SetFrameShape(frame, fd->shape == FrameShape::Maximized ? FrameShape::Normal
                                                                    : FrameShape::Maximized);
        } else if (col == minCol) {
            SetFrameShape(frame, fd->shape == FrameShape::Minimized ? FrameShape::Normal
                                                                    : FrameShape::Minimized);
        } else if (fd->moveable && (fd->flags & FCF_TITLEBAR) != 0) {
            Begin(frame, kMove, false, screen.col + col, screen.row + row);
        }
        // A press on the title row counts as taken even when it does nothing, so it does not go on
        // to the sizing test.
        return true;
    }
    if (MenuBarRow(*w) == row) {
        MenuBarPress(frame, col);
        return true;
    }
    if ((fd->flags & FCF_SIZEBORDER) == 0 || fd->shape != FrameShape::Normal) return false;
    // Bits combine at the corners: bottom left gives kLeft and kBottom, 5, and sizes both ways.
    // The top edge is the title row and was dealt with above.
    unsigned edges = 0;
    if (col == 0) edges |= kLeft;
    if (col == cols - 1) edges |= kRight;
    if (row == rows - 1) edges |= kBottom;
    if (edges == 0) return false;
    Begin(frame, edges, false, screen.col + col, screen.row + row);
    return true;
}

void FrameMouseMove(HWND frame, int screenCol, int screenRow) {
    if (g_track.frame != frame || g_track.keyboard) return;
    TrackTo(screenCol - g_track.startCol, screenRow - g_track.startRow);
}

void FrameMouseRelease(HWND frame) {
    if (g_track.frame == frame) End();
    WinState& s = St();
    // Lets go of the capture even if no tracking of this frame was running.
    if (s.capture == frame) s.capture = NULLHANDLE;
}

void StartKeyboardTracking(HWND frame, bool size) {
    FrameData* fd = FrameOf(frame);
    if (fd == nullptr) return;
    if (size && (fd->flags & FCF_SIZEBORDER) == 0) return;
    // Restored first, so that Begin records the normal rectangle as the one to start from and
    // return to.
    if (fd->shape != FrameShape::Normal) SetFrameShape(frame, FrameShape::Normal);
    Begin(frame, size ? (kRight | kBottom) : kMove, true, 0, 0);
}

void ResetTracking() {
    g_track = Tracking{};
}

bool KeyboardTracking() {
    // A frame destroyed during tracking no longer counts, so keys go back to their usual use.
    return g_track.keyboard && Find(g_track.frame) != nullptr;
}

bool KeyboardTrackingKey(const KeyEvent& key) {
    if (!KeyboardTracking()) return false;
    switch (key.key) {
        case Key::Left:
            // With the keyboard, startCol and startRow hold the running offset: Right, Right, Left
            // leaves 1 column.
            --g_track.startCol;
            break;
        case Key::Right:
            ++g_track.startCol;
            break;
        case Key::Up:
            --g_track.startRow;
            break;
        case Key::Down:
            ++g_track.startRow;
            break;
        case Key::Enter:
            End();
            return true;
        case Key::Escape:
            // Has to come before End, which clears the saved rectangle.
            WinSetWindowPos(g_track.frame, NULLHANDLE, g_track.x, g_track.y, g_track.cx, g_track.cy,
                            SWP_MOVE | SWP_SIZE);
            End();
            return true;
        default:
            // Other keys are swallowed while tracking lasts and leave the frame where it is.
            return true;
    }
    TrackTo(g_track.startCol, g_track.startRow);
    return true;
}

}  // namespace win
