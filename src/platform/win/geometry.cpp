/*
 * Converts between pixels, counted upwards from a window's lower edge, and terminal cells, counted
 * downwards from the top. A window is first placed inside its parent; its place on the screen
 * comes from adding the parents' offsets, and its visible part from intersecting with each of
 * them. SyncSurface gives the surface the size found this way. The point and rectangle conversions
 * take their row count from the surface, so they need it synced first.
 */
#include "platform/win/geometry.h"

#include <algorithm>

namespace win {

int FloorDiv(long long v, int d) {
    long long q = v / d;
    // C++ division cuts towards zero, so a negative inexact quotient is one too high: -1 / 8 gives
    // 0 and becomes -1.
    if ((v % d != 0) && ((v < 0) != (d < 0))) --q;
    return static_cast<int>(q);
}

int RoundDiv(long long v, int d) {
    // Floor of v / d + 1/2, doubled to stay in integers: with d = 8, 4 gives 16 / 16 = 1 and -4
    // gives 0.
    return FloorDiv(2 * v + d, 2 * d);
}

int CellWidthFor(int screenCols) {
    return screenCols >= 101 ? 8 : 6;
}

CellRect LocalCells(const Window& w) {
    WinState& s = St();
    if (w.hwnd == HWND_DESKTOP) return {0, 0, s.screenCols, s.screenRows};
    const Window* parent = Find(w.parent);
    const int parentRows = parent != nullptr ? LocalCells(*parent).rows : s.screenRows;
    const int cw = s.cellWidth;

    // Position and size are rounded each on its own, so moving a window
    // never changes its size in cells.
    const int left = RoundDiv(w.x, cw);
    const int cols = std::max(RoundDiv(w.cx, cw), w.minCols);
    const int bottom = RoundDiv(w.y, kCellHeightPx);
    const int rows = std::max(RoundDiv(w.cy, kCellHeightPx), w.minRows);
    // Turns the y axis over: in a parent of 25 rows, a window 5 rows high whose bottom is at row 2
    // from below starts at row 25 - 7 = 18.
    return {left, parentRows - (bottom + rows), std::max(cols, 0), std::max(rows, 0)};
}

CellRect ScreenCells(const Window& w) {
    CellRect r = LocalCells(w);
    for (const Window* p = Find(w.parent); p != nullptr && p->hwnd != HWND_DESKTOP;
         p = Find(p->parent)) {
        const CellRect pr = LocalCells(*p);
        r.col += pr.col;
        r.row += pr.row;
    }
    return r;
}

CellRect VisibleScreenCells(const Window& w) {
    CellRect r = ScreenCells(w);
    for (const Window* p = Find(w.parent); p != nullptr; p = Find(p->parent)) {
        r = Intersect(r, ScreenCells(*p));
    }
    return r;
}

void SyncSurface(Window& w) {
    const CellRect r = LocalCells(w);
    if (r.cols == w.surface.Cols() && r.rows == w.surface.Rows()) return;
    w.surface.Resize(r.cols, r.rows, Cell{});
    w.invalid = w.surface.Bounds();
    St().paintPending = true;
    MarkScreenDirty();
}

void SyncSurfaceTree(HWND hwnd) {
    Window* w = Find(hwnd);
    if (w == nullptr) return;
    SyncSurface(*w);
    const std::vector<HWND> children = w->children;
    for (HWND child : children) SyncSurfaceTree(child);
}

POINTL CellToPixel(const Window& w, int col, int row) {
    const int cw = St().cellWidth;
    const int rows = w.surface.Rows();
    return {col * cw + cw / 2, (rows - 1 - row) * kCellHeightPx + kCellHeightPx / 2};
}

void PixelToCell(const Window& w, LONG x, LONG y, int& col, int& row) {
    col = FloorDiv(x, St().cellWidth);
    row = w.surface.Rows() - 1 - FloorDiv(y, kCellHeightPx);
}

CellRect PixelRectToCells(const Window& w, const RECTL& rect) {
    const int cw = St().cellWidth;
    const int left = FloorDiv(rect.xLeft, cw);
    // Negating before and after the floor rounds up: 17 pixels at width 8 give -FloorDiv(-17, 8) =
    // 3, so a partly covered column counts.
    const int right = -FloorDiv(-static_cast<long long>(rect.xRight), cw);
    const int bottom = FloorDiv(rect.yBottom, kCellHeightPx);
    const int top = -FloorDiv(-static_cast<long long>(rect.yTop), kCellHeightPx);
    const int rows = w.surface.Rows();
    return {left, rows - top, right - left, top - bottom};
}

RECTL CellsToPixelRect(const Window& w, const CellRect& cells) {
    const int cw = St().cellWidth;
    const int rows = w.surface.Rows();
    const LONG bottom = (rows - cells.row - cells.rows) * kCellHeightPx;
    return {cells.col * cw, bottom, (cells.col + cells.cols) * cw,
            bottom + cells.rows * kCellHeightPx};
}

}  // namespace win
