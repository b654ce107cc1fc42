// The screen: every visible window's surface, bottom of the z-order first,
// each clipped to its parents. Only cells that differ from what the display
// already shows are sent, and the display is flushed once.
//
// When windows were only painted (nothing moved, opened or closed), only the
// cells whose surfaces changed are composed again: a timer tick that redraws
// one list line costs that line, and one that changes nothing costs nothing.
#include <algorithm>

#include "platform/text/cp437.h"
#include "platform/tick_path.h"
#include "platform/win/geometry.h"
#include "platform/win/loop.h"
#include "platform/win/window_state.h"

namespace win {

namespace {

// A rectangle of the screen being composed.
struct Canvas {
    CellRect area;
    std::vector<Cell> cells;
    std::vector<HWND> hit;

    std::size_t Index(int col, int row) const {
        return static_cast<std::size_t>(row - area.row) * static_cast<std::size_t>(area.cols) +
               static_cast<std::size_t>(col - area.col);
    }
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
            const std::size_t i = canvas.Index(c, r);
            canvas.cells[i] = w->surface.At(sc, sr);
            canvas.hit[i] = hwnd;
        }
    }
    if (shown.Empty()) return;
    for (HWND child : w->children) Blit(canvas, child, shown, rect.col, rect.row);
}

// True when the caret had to move, show or hide.
TICK_PATH bool SendCaret(WinState& s) {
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
        return true;
    }
    return false;
}

Canvas Compose(const CellRect& area) {
    Canvas canvas{area, {}, {}};
    const std::size_t n = static_cast<std::size_t>(area.cols) * static_cast<std::size_t>(area.rows);
    canvas.cells.assign(n, Cell{});
    canvas.hit.assign(n, NULLHANDLE);
    Blit(canvas, HWND_DESKTOP, area, 0, 0);
    return canvas;
}

CellRect WholeScreen(const WinState& s) {
    return CellRect{0, 0, s.screenCols, s.screenRows};
}

// The screen cells that changed on the surfaces of showing windows since the
// last composition, a rectangle per window; every surface's changes are
// taken, showing or not.
TICK_PATH std::vector<CellRect> TakeDamage(WinState& s) {
    std::vector<CellRect> damage;
    // Nothing drawn since the last take: each window's object would be one
    // more page for an idle tick to touch, to find nothing.
    if (Surface::AnyChange() == s.damageTakenAt) return damage;
    s.damageTakenAt = Surface::AnyChange();
    for (auto& [hwnd, w] : s.windows) {
        CellRect changed = w->surface.TakeChanged();
        if (changed.Empty() || !IsShowing(hwnd)) continue;
        const CellRect at = ScreenCells(*w);
        changed.col += at.col;
        changed.row += at.row;
        changed = Intersect(Intersect(changed, VisibleScreenCells(*w)), WholeScreen(s));
        if (!changed.Empty()) damage.push_back(changed);
    }
    return damage;
}

// Sends the cells of the canvas that differ from the screen; how many.
std::size_t SendChanged(WinState& s, const Canvas& canvas, bool all) {
    std::size_t sent = 0;
    const CellRect& a = canvas.area;
    for (int r = a.row; r < a.row + a.rows; ++r) {
        for (int c = a.col; c < a.col + a.cols; ++c) {
            const std::size_t from = canvas.Index(c, r);
            const std::size_t to = static_cast<std::size_t>(r) * s.screenCols + c;
            s.hit[to] = canvas.hit[from];
            if (!all && canvas.cells[from] == s.shown[to]) continue;
            s.display->Put(r, c, canvas.cells[from]);
            s.shown[to] = canvas.cells[from];
            ++sent;
        }
    }
    return sent;
}

}  // namespace

TICK_PATH void ComposeAndFlush() {
    WinState& s = St();
    s.inputSinceDraw = false;
    const std::size_t n = static_cast<std::size_t>(s.screenCols) * s.screenRows;
    const bool full = s.shown.size() != n || s.hit.size() != n;
    if (s.screenDirty || full) {
        s.screenDirty = false;
        TakeDamage(s);  // all of it is composed now
        Canvas canvas = Compose(WholeScreen(s));
        if (full) {
            s.shown.assign(n, Cell{});
            s.hit.assign(n, NULLHANDLE);
        }
        SendChanged(s, canvas, full);
        SendCaret(s);
        s.display->Flush();
        return;
    }
    std::size_t sent = 0;
    for (const CellRect& area : TakeDamage(s)) sent += SendChanged(s, Compose(area), false);
    if (SendCaret(s) || sent > 0) s.display->Flush();
}

HWND WindowAtCell(int col, int row) {
    WinState& s = St();
    if (col < 0 || row < 0 || col >= s.screenCols || row >= s.screenRows) return NULLHANDLE;
    const std::size_t i = static_cast<std::size_t>(row) * s.screenCols + col;
    // Input may arrive before the last changes reached the screen.
    if (s.screenDirty || s.hit.size() != static_cast<std::size_t>(s.screenCols) * s.screenRows) {
        return Compose(CellRect{col, row, 1, 1}).hit[0];
    }
    return s.hit[i];
}

}  // namespace win
