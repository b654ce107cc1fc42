// The screen: every visible window's surface, bottom of the z-order first,
// each clipped to its parents. Only cells that differ from what the display
// already shows are sent, and the display is flushed once.
#include <algorithm>

#include "platform/text/cp437.h"
#include "platform/win/geometry.h"
#include "platform/win/loop.h"
#include "platform/win/window_state.h"

namespace win {

namespace {

struct Canvas {
    int cols;
    int rows;
    std::vector<Cell> cells;
    std::vector<HWND> hit;
};

void Blit(Canvas& canvas, HWND hwnd, const CellRect& clip, int originCol, int originRow) {
    const Window* w = Find(hwnd);
    if (w == nullptr || (w->style & WS_VISIBLE) == 0) return;
    CellRect rect = LocalCells(*w);
    rect.col += originCol;
    rect.row += originRow;
    const CellRect shown = Intersect(rect, clip);
    for (int r = shown.row; r < shown.row + shown.rows; ++r) {
        for (int c = shown.col; c < shown.col + shown.cols; ++c) {
            const int sc = c - rect.col;
            const int sr = r - rect.row;
            if (sc >= w->surface.Cols() || sr >= w->surface.Rows()) continue;
            const std::size_t i = static_cast<std::size_t>(r) * canvas.cols + c;
            canvas.cells[i] = w->surface.At(sc, sr);
            canvas.hit[i] = hwnd;
        }
    }
    if (shown.Empty()) return;
    for (HWND child : w->children) Blit(canvas, child, shown, rect.col, rect.row);
}

void SendCaret(WinState& s) {
    Caret want;
    const Window* w = Find(s.caret.hwnd);
    if (w != nullptr && s.caret.visible && s.caret.hwnd == s.focus) {
        const CellRect r = ScreenCells(*w);
        const int col = r.col + s.caret.col;
        const int row = r.row + s.caret.row;
        if (col >= 0 && row >= 0 && col < s.screenCols && row < s.screenRows &&
            s.hit[static_cast<std::size_t>(row) * s.screenCols + col] == s.caret.hwnd) {
            want = Caret{s.caret.hwnd, col, row, true};
        }
    }
    if (want.visible != s.shownCaret.visible || want.col != s.shownCaret.col ||
        want.row != s.shownCaret.row) {
        s.display->SetCursor(want.row, want.col, want.visible);
        s.shownCaret = want;
    }
}

Canvas Compose(const WinState& s) {
    Canvas canvas{s.screenCols, s.screenRows, {}, {}};
    const std::size_t n = static_cast<std::size_t>(canvas.cols) * canvas.rows;
    canvas.cells.assign(n, Cell{});
    canvas.hit.assign(n, NULLHANDLE);
    Blit(canvas, HWND_DESKTOP, CellRect{0, 0, canvas.cols, canvas.rows}, 0, 0);
    return canvas;
}

}  // namespace

void ComposeAndFlush() {
    WinState& s = St();
    if (!s.screenDirty) return;
    s.screenDirty = false;

    Canvas canvas = Compose(s);
    const std::size_t n = canvas.cells.size();
    const bool full = s.shown.size() != n;
    for (std::size_t i = 0; i < n; ++i) {
        if (full || !(canvas.cells[i] == s.shown[i])) {
            s.display->Put(static_cast<int>(i / canvas.cols), static_cast<int>(i % canvas.cols),
                           canvas.cells[i]);
        }
    }
    s.shown = std::move(canvas.cells);
    s.hit = std::move(canvas.hit);
    SendCaret(s);
    s.display->Flush();
}

HWND WindowAtCell(int col, int row) {
    WinState& s = St();
    if (col < 0 || row < 0 || col >= s.screenCols || row >= s.screenRows) return NULLHANDLE;
    const std::size_t i = static_cast<std::size_t>(row) * s.screenCols + col;
    // Input may arrive before the last changes reached the screen.
    if (s.screenDirty || s.hit.size() != static_cast<std::size_t>(s.screenCols) * s.screenRows) {
        return Compose(s).hit[i];
    }
    return s.hit[i];
}

}  // namespace win
