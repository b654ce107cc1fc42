// Frame windows: creation with a client, layout, decorations, system commands.
#include "platform/win/frame.h"

#include <algorithm>
#include <cstdint>

#include "platform/text/cp437.h"
#include "platform/win/geometry.h"
#include "platform/win/menu.h"
#include "platform/win/paint.h"
#include "platform/win/palette.h"
#include "platform/win/resources.h"
#include "platform/win/window_ops.h"

namespace win {

namespace {

// Creates frame windows, draws them in box characters and keeps the client fitted inside. Windows
// are stored in pixels with y counted up from the bottom, while painting and hit tests use cells
// with row 0 at the top, so several functions here convert between the two. SetFrameShape and
// ScreenResized write a new rectangle, let FitOnScreen correct it, then call GeometryChanged with
// the old size; that brings the surfaces up to date, lays out the client and sends WM_SIZE.
// FrameWndProc hands commands, control messages, closing and focus on to the client when there is
// one.
struct BoxChars {
    char32_t h, v, tl, tr, bl, br;
};
constexpr BoxChars kSingle = {U'─', U'│', U'┌', U'┐', U'└', U'┘'};
constexpr BoxChars kDouble = {U'═', U'║', U'╔', U'╗', U'╚', U'╝'};

constexpr char32_t kSysMenuGlyph = U'≡';
constexpr char32_t kMinGlyph = U'▼';
constexpr char32_t kMaxGlyph = U'▲';
constexpr char32_t kRestoreGlyph = U'↕';

// left and right close in on the title as each button takes a column. The maximise button goes in
// at cols - 2 and the minimise button to the left of it; FrameMousePress works out the same
// columns on its own, so the two must change together.
void PaintTitleBar(Painter& p, const FrameData& fd, bool active) {
    const Window& w = p.Win();
    const int cols = p.Cols();
    const Rgb bg = active ? theme::kHighlightBg : theme::kInactiveTitleBg;
    const Rgb fg = theme::kHighlightFg;
    p.Fill({1, kTitleRow, std::max(cols - 2, 0), 1}, fg, bg);
    int left = 1;
    int right = cols - 1;  // exclusive
    if ((fd.flags & FCF_SYSMENU) != 0) p.Put(left++, kTitleRow, {kSysMenuGlyph, fg, bg, 0});
    if ((fd.flags & FCF_MAXBUTTON) != 0) {
        const char32_t glyph = fd.shape == FrameShape::Maximized ? kRestoreGlyph : kMaxGlyph;
        p.Put(--right, kTitleRow, {glyph, fg, bg, 0});
    }
    if ((fd.flags & FCF_MINBUTTON) != 0) {
        const char32_t glyph = fd.shape == FrameShape::Minimized ? kRestoreGlyph : kMinGlyph;
        p.Put(--right, kTitleRow, {glyph, fg, bg, 0});
    }
    // Keeps one blank on each side of the title. With 40 columns, a system menu and both buttons,
    // left is 2 and right is 37, which leaves room for 33 characters.
    const int room = right - left - 2;
    if (room <= 0) return;
    // Cutting the title to room also keeps the lower bound of the clamp below from passing the
    // upper one: 33 characters in that example give 3 for both.
    const std::string title = w.text.substr(0, static_cast<std::size_t>(room));
    const int len = static_cast<int>(title.size());
    // Centred on the whole frame, kept clear of the buttons.
    const int start = std::clamp((cols - len) / 2, left + 1, right - 1 - len);
    p.Text(start, kTitleRow, title, TextStyle{fg, bg, kAttrBold});
}

void PaintFrame(HWND hwnd) {
    Painter p(hwnd);
    if (!p.Ok()) return;
    const Window& w = p.Win();
    const FrameData* fd = FrameOf(hwnd);
    if (fd == nullptr) return;
    const int cols = p.Cols();
    const int rows = p.Rows();
    const Rgb fg = theme::kBlack;
    const Rgb bg = WindowBackground(w);
    const BoxChars& box = fd->isDialog ? kDouble : kSingle;
    const bool active = St().active == hwnd;

    p.Fill(w.surface.Bounds(), fg, bg);
    // A one-row frame is nothing but its title row, so sides and bottom are left out.
    if (rows >= 2) {
        for (int c = 1; c < cols - 1; ++c) p.Put(c, rows - 1, {box.h, fg, bg, 0});
        // The sides run through the corner rows as well; the corners are put afterwards and
        // replace them.
        for (int r = 0; r < rows; ++r) {
            p.Put(0, r, {box.v, fg, bg, 0});
            p.Put(cols - 1, r, {box.v, fg, bg, 0});
        }
        p.Put(0, rows - 1, {box.bl, fg, bg, 0});
        p.Put(cols - 1, rows - 1, {box.br, fg, bg, 0});
    }
    p.Put(0, kTitleRow, {box.tl, fg, bg, 0});
    p.Put(cols - 1, kTitleRow, {box.tr, fg, bg, 0});
    if ((fd->flags & FCF_TITLEBAR) != 0) {
        PaintTitleBar(p, *fd, active);
    } else {
        for (int c = 1; c < cols - 1; ++c) p.Put(c, kTitleRow, {box.h, fg, bg, 0});
    }
    const int menuRow = MenuBarRow(w);
    // In a very short frame the menu row can fall on the bottom border, and then the border wins.
    if (menuRow >= 0 && menuRow < rows - 1) DrawMenuBar(p, w, menuRow);
}

// Turns the interior into pixels relative to the frame's bottom left corner. A frame of 10 rows
// with a menu has its interior at row 2 with 7 rows, so y is (10 - 2 - 7) = 1 cell height, just
// above the bottom border. It reads the frame's surface, which must already have the current size.
void ClientRectFor(const Window& frame, LONG& x, LONG& y, LONG& cx, LONG& cy) {
    const CellRect in = FrameInterior(frame);
    const int cw = St().cellWidth;
    const int rows = frame.surface.Rows();
    x = in.col * cw;
    y = (rows - in.row - in.rows) * kCellHeightPx;
    cx = std::max(in.cols, 0) * cw;
    cy = std::max(in.rows, 0) * kCellHeightPx;
}

// Where a frame goes when the shell places it: inset from the screen edges.
void ShellPosition(LONG& x, LONG& y, LONG& cx, LONG& cy) {
    // On a screen of 80 by 25 cells this gives 76 by 21, with two columns free on each side, one
    // row below and three above. Small screens still get 12 by 4.
    const WinState& s = St();
    const int cols = std::max(s.screenCols - 4, 12);
    const int rows = std::max(s.screenRows - 4, 4);
    x = 2 * s.cellWidth;
    y = 1 * kCellHeightPx;
    cx = cols * s.cellWidth;
    cy = rows * kCellHeightPx;
}

}  // namespace

// Title row, one interior row and bottom border, plus a row for the menu bar.
int NormalMinRows(const FrameData& fd) {
    return (fd.flags & FCF_MENU) != 0 ? 4 : 3;
}

// Null for an unknown handle or a window without frame data, which is how callers tell frames from
// other windows.
FrameData* FrameOf(HWND hwnd) {
    Window* w = Find(hwnd);
    return w != nullptr ? w->Data<FrameData>() : nullptr;
}

// A minimised frame reports no menu bar even if it has a menu, as its single row is the title.
// Painting, layout and mouse handling all take the answer from here.
int MenuBarRow(const Window& frame) {
    const auto* fd = const_cast<Window&>(frame).Data<FrameData>();
    if (fd == nullptr || fd->menu == nullptr || fd->shape == FrameShape::Minimized) return -1;
    return kTitleRow + 1;
}

CellRect FrameInterior(const Window& frame) {
    const int cols = frame.surface.Cols();
    const int rows = frame.surface.Rows();
    const int top = MenuBarRow(frame) >= 0 ? 2 : 1;
    // A frame of 40 by 10 cells gives 38 by 8 from row 1, or 38 by 7 from row 2 with a menu bar.
    // Tiny frames give zero, not negative, sizes.
    return {1, top, std::max(cols - 2, 0), std::max(rows - top - 1, 0)};
}

void LayoutFrame(HWND frame) {
    Window* w = Find(frame);
    FrameData* fd = FrameOf(frame);
    if (w == nullptr || fd == nullptr) return;
    Window* client = Find(fd->client);
    if (client == nullptr) return;
    LONG x = 0, y = 0, cx = 0, cy = 0;
    ClientRectFor(*w, x, y, cx, cy);
    // An unchanged rectangle stops here, so repeated layouts cause no further work or messages for
    // the client.
    if (x == client->x && y == client->y && cx == client->cx && cy == client->cy) return;
    const LONG oldCx = client->cx;
    const LONG oldCy = client->cy;
    client->x = x;
    client->y = y;
    client->cx = cx;
    client->cy = cy;
    GeometryChanged(fd->client, oldCx, oldCy);
}

// The caller has already written the new rectangle and passes the old size for comparison.
// Surfaces are brought up to date first because LayoutFrame measures the frame by its surface. A
// client therefore gets its WM_SIZE before the frame around it does.
void GeometryChanged(HWND hwnd, LONG oldCx, LONG oldCy) {
    SyncSurfaceTree(hwnd);
    if (FrameOf(hwnd) != nullptr) LayoutFrame(hwnd);
    MarkScreenDirty();
    // Looked up only now, because the client's WM_SIZE handler may have destroyed the window. A
    // move without a change of size ends here without a message.
    const Window* w = Find(hwnd);
    if (w == nullptr || (w->cx == oldCx && w->cy == oldCy)) return;
    Send(hwnd, WM_SIZE, MPFROM2SHORT(static_cast<USHORT>(oldCx), static_cast<USHORT>(oldCy)),
         MPFROM2SHORT(static_cast<USHORT>(w->cx), static_cast<USHORT>(w->cy)));
}

// Changes only the fields of the window; the caller must bring the surfaces up to date afterwards.
void FitOnScreen(Window& w) {
    const WinState& s = St();
    const int cw = s.cellWidth;
    FrameData* fd = FrameOf(w.hwnd);
    CellRect r = LocalCells(w);
    if (fd != nullptr && (fd->flags & FCF_SIZEBORDER) != 0) {
        if (fd->shape == FrameShape::Normal) {
            // The first fit records the wanted size and later ones start from it. A frame of 100
            // columns is cut to 80 on an 80-column screen while chosenCx stays at 100 columns, so
            // a 120-column screen gets the full width back. Code that gives a normal frame a new
            // size has to update the chosen size too, or this puts the old one back.
            if (fd->chosenCx == 0 && fd->chosenCy == 0) {
                fd->chosenCx = w.cx;
                fd->chosenCy = w.cy;
            }
            w.cx = fd->chosenCx;
            w.cy = fd->chosenCy;
            r = LocalCells(w);
        }
        if (r.cols > s.screenCols) w.cx = s.screenCols * cw;
        if (r.rows > s.screenRows) w.cy = s.screenRows * kCellHeightPx;
        r = LocalCells(w);
    }
    // 64-bit sums: a stored position can be anywhere in the 32-bit range.
    long long x = w.x;
    long long y = w.y;
    const long long cwl = cw;
    // On an 80-column screen, a window at column -3 moves right by 3, and one of 20 columns at
    // column 70 moves left by 10. If it is wider than the screen, the left edge takes precedence.
    if (r.cols > s.screenCols || r.col < 0) {
        x -= r.col * cwl;  // left edge on the screen, the rest clipped
    } else if (static_cast<long long>(r.col) + r.cols > s.screenCols) {
        x -= (static_cast<long long>(r.col) + r.cols - s.screenCols) * cwl;
    }
    // Rows count down and y counts up, hence the plus signs: a top edge at row -2 lowers y by two
    // cell heights, and a bottom edge 5 rows too low raises it by five.
    if (r.rows > s.screenRows || r.row < 0) {
        y += static_cast<long long>(r.row) * kCellHeightPx;  // top edge on the screen
    } else if (static_cast<long long>(r.row) + r.rows > s.screenRows) {
        y += (static_cast<long long>(r.row) + r.rows - s.screenRows) * kCellHeightPx;
    }
    w.x = static_cast<LONG>(std::clamp<long long>(x, INT32_MIN, INT32_MAX));
    w.y = static_cast<LONG>(std::clamp<long long>(y, INT32_MIN, INT32_MAX));
}

void SetFrameShape(HWND frame, FrameShape shape) {
    Window* w = Find(frame);
    FrameData* fd = FrameOf(frame);
    if (w == nullptr || fd == nullptr || fd->shape == shape) return;
    const WinState& s = St();
    const LONG oldCx = w->cx;
    const LONG oldCy = w->cy;
    // Taken only when leaving the normal shape, so going from minimised to maximised keeps the
    // real normal rectangle. The RECTL holds x, y, width and height here, not two corners.
    if (fd->shape == FrameShape::Normal) fd->restore = RECTL{w->x, w->y, w->cx, w->cy};
    fd->shape = shape;
    switch (shape) {
        case FrameShape::Normal:
            w->x = fd->restore.xLeft;
            w->y = fd->restore.yBottom;
            w->cx = fd->restore.xRight;
            w->cy = fd->restore.yTop;
            w->minRows = NormalMinRows(*fd);
            break;
        case FrameShape::Maximized:
            w->x = 0;
            w->y = 0;
            w->cx = s.screenCols * s.cellWidth;
            w->cy = s.screenRows * kCellHeightPx;
            w->minRows = NormalMinRows(*fd);
            break;
        case FrameShape::Minimized: {
            // A one-row bar with the title at the bottom left of the screen.
            const int cols = std::min(static_cast<int>(w->text.size()) + 8, s.screenCols);
            w->x = 0;
            w->y = 0;
            // Eight columns are added to the title for buttons and spacing, within the screen
            // width but at least 12: a title of 10 characters gives 18 columns, one of 2 gives 12.
            w->cx = std::max(cols, 12) * s.cellWidth;
            w->cy = kCellHeightPx;
            w->minRows = 1;
            break;
        }
    }
    // Fitting comes before GeometryChanged so that WM_SIZE reports the size the frame really gets.
    FitOnScreen(*w);
    GeometryChanged(frame, oldCx, oldCy);
    InvalidateWindow(frame, false);
}

void ScreenResized(int cols, int rows) {
    WinState& s = St();
    s.screenCols = cols;
    s.screenRows = rows;
    // The cell width depends on the column count, so it is set before the pixel sizes below are
    // worked out from it.
    s.cellWidth = CellWidthFor(cols);
    Window* desktop = Desktop();
    desktop->cx = cols * s.cellWidth;
    desktop->cy = rows * kCellHeightPx;
    s.shown.clear();  // everything goes out again
    SyncSurfaceTree(HWND_DESKTOP);
    // A copy, because WM_SIZE handlers may create, raise or destroy windows and so change the
    // desktop's list. Those destroyed meanwhile are skipped by the Find in the loop.
    const std::vector<HWND> tops = desktop->children;
    for (HWND top : tops) {
        Window* w = Find(top);
        if (w == nullptr) continue;
        const LONG oldCx = w->cx;
        const LONG oldCy = w->cy;
        // A maximised frame follows the screen in both directions. For a normal sizeable frame,
        // FitOnScreen starts again from its chosen size.
        if (FrameData* fd = FrameOf(top); fd != nullptr && fd->shape == FrameShape::Maximized) {
            w->cx = cols * s.cellWidth;
            w->cy = rows * kCellHeightPx;
        }
        FitOnScreen(*w);
        GeometryChanged(top, oldCx, oldCy);
    }
    InvalidateWindow(HWND_DESKTOP, true);
    MarkScreenDirty();
}

void UpdateTerminalTitle() {
    WinState& s = St();
    std::string title;
    // The first frame in the list that still exists supplies the title; with none left the title
    // becomes empty.
    for (HWND frame : s.taskFrames) {
        if (const Window* w = Find(frame)) {
            const FrameData* fd = FrameOf(frame);
            title =
                Cp437ToUtf8(fd != nullptr && !fd->switchTitle.empty() ? fd->switchTitle : w->text);
            break;
        }
    }
    if (title == s.shownTitle) return;
    s.shownTitle = title;
    s.display->SetTitle(title);
    // A back end sends the title with its next flush, which must come even
    // when no cell changed (a node paging off the screen).
    MarkScreenDirty();
}

MRESULT FrameWndProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
    Window* w = Find(hwnd);
    FrameData* fd = FrameOf(hwnd);
    if (w == nullptr || fd == nullptr) return WinDefWindowProc(hwnd, msg, mp1, mp2);
    switch (msg) {
        case WM_PAINT:
            PaintFrame(hwnd);
            return 0;

        case WM_SETTEXT_INTERNAL:
            w->text = reinterpret_cast<const char*>(mp1);
            // The text shows in the title row alone, so the rest of the frame is not redrawn.
            InvalidateCells(hwnd, {0, kTitleRow, w->surface.Cols(), 1});
            UpdateTerminalTitle();
            return TRUE;

        case WM_BUTTON1DOWN:
        case WM_BUTTON1DBLCLK: {
            int col = 0;
            int row = 0;
            PixelToCell(*w, static_cast<SHORT>(SHORT1FROMMP(mp1)),
                        static_cast<SHORT>(SHORT2FROMMP(mp1)), col, row);
            Activate(TopLevelOf(hwnd));
            FrameMousePress(hwnd, col, row, msg == WM_BUTTON1DBLCLK);
            return TRUE;
        }

        case WM_SYSCOMMAND:
            switch (SHORT1FROMMP(mp1)) {
                case SC_CLOSE:
                    // Posted rather than sent, so the system command returns before closing
                    // starts. The WM_CLOSE then goes to the client, which decides what happens.
                    WinPostMsg(hwnd, WM_CLOSE, 0, 0);
                    break;
                case SC_MINIMIZE:
                    SetFrameShape(hwnd, FrameShape::Minimized);
                    break;
                case SC_MAXIMIZE:
                    SetFrameShape(hwnd, FrameShape::Maximized);
                    break;
                case SC_RESTORE:
                    SetFrameShape(hwnd, FrameShape::Normal);
                    break;
                case SC_MOVE:
                    StartKeyboardTracking(hwnd, false);
                    break;
                case SC_SIZE:
                    StartKeyboardTracking(hwnd, true);
                    break;
                default:
                    break;
            }
            return 0;

        case WM_CLOSE:
            if (fd->client != NULLHANDLE) return Send(fd->client, WM_CLOSE, mp1, mp2);
            return WinDefWindowProc(hwnd, msg, mp1, mp2);

        case WM_COMMAND:
        case WM_CONTROL:
            if (fd->client != NULLHANDLE) return Send(fd->client, msg, mp1, mp2);
            return 0;

        case WM_SETFOCUS:
            // A frame hands the focus on to its client.
            if (mp2 != FALSE && fd->client != NULLHANDLE && St().focus == hwnd) {
                // Setting the focus sends messages, and a handler may already have moved it
                // elsewhere. The test that the frame still has it keeps the frame from pulling it
                // back to the client.
                SetFocusTo(fd->client);
            }
            return 0;

        case WM_CHAR:
            return FALSE;

        default:
            return WinDefWindowProc(hwnd, msg, mp1, mp2);
    }
}

}  // namespace win

HWND WinCreateStdWindow(HWND parent, ULONG frameStyle, ULONG* createFlags, const char* clientClass,
                        const char* title, ULONG clientStyle, HMODULE, ULONG resourceId,
                        HWND* clientOut) {
    using namespace win;
    // Cleared first, so that each failing return below leaves the caller a null client handle.
    if (clientOut != nullptr) *clientOut = NULLHANDLE;
    if (State() == nullptr) return NULLHANDLE;
    const ULONG flags = createFlags != nullptr ? *createFlags : 0;

    auto data = std::make_unique<FrameData>();
    data->flags = flags;
    // Stores the template and tests it in one step. A missing menu or accelerator table fails
    // here, before there is a window to destroy.
    if ((flags & FCF_MENU) != 0 && (data->menu = FindMenuTemplate(resourceId)) == nullptr) {
        return NULLHANDLE;
    }
    if ((flags & FCF_ACCELTABLE) != 0 && (data->accel = FindAccelTable(resourceId)) == nullptr) {
        return NULLHANDLE;
    }
    // Read now because data is moved into the creation parameters below and is empty afterwards.
    const int minRows = NormalMinRows(*data);

    CreateParams frame;
    frame.parent = parent == NULLHANDLE ? HWND_DESKTOP : parent;
    frame.cls = WC_FRAME;
    frame.text = title != nullptr ? title : "";
    frame.style = frameStyle;
    if ((flags & FCF_SHELLPOSITION) != 0) ShellPosition(frame.x, frame.y, frame.cx, frame.cy);
    frame.data = std::move(data);
    frame.minCols = 12;
    frame.minRows = minRows;
    const HWND hwnd = CreateWindowInternal(std::move(frame));
    if (hwnd == NULLHANDLE) return NULLHANDLE;
    if ((flags & FCF_TASKLIST) != 0) St().taskFrames.push_back(hwnd);
    // Positions of frames inside another window are not relative to the screen, so only top-level
    // ones are fitted.
    if (Window* w = Find(hwnd); w != nullptr && w->parent == HWND_DESKTOP) FitOnScreen(*w);
    // Needed after fitting and before the client is placed, as ClientRectFor measures the frame's
    // surface.
    SyncSurfaceTree(hwnd);

    if (clientClass != nullptr && *clientClass != '\0') {
        CreateParams client;
        client.parent = hwnd;
        client.cls = clientClass;
        client.style = clientStyle | WS_VISIBLE;
        client.owner = hwnd;
        // The id by which FocusTargetIn finds the client when the frame gets the focus.
        client.id = FID_CLIENT;
        ClientRectFor(*Find(hwnd), client.x, client.y, client.cx, client.cy);
        const HWND clientHwnd = CreateWindowInternal(std::move(client));
        if (clientHwnd == NULLHANDLE) {
            DestroyWindowInternal(hwnd);
            return NULLHANDLE;
        }
        // Until this is set the frame has no client to forward to, so commands reaching it while
        // the client is being created are not passed on.
        if (FrameData* fd = FrameOf(hwnd)) fd->client = clientHwnd;
        if (clientOut != nullptr) *clientOut = clientHwnd;
    }
    UpdateTerminalTitle();
    return hwnd;
}

BOOL WinSetSwitchTitle(HWND frame, const char* text) {
    win::FrameData* fd = win::FrameOf(frame);
    if (fd == nullptr) return FALSE;
    // Null or empty text makes the terminal title fall back to the frame's own text.
    fd->switchTitle = text != nullptr ? text : "";
    win::UpdateTerminalTitle();
    return TRUE;
}
