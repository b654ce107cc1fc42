// From the window system's pixels (origin lower left, y up) to the terminal's
// cells (row 0 at the top), at the last moment.
#pragma once

#include "platform/win/surface.h"
#include "platform/win/window_state.h"

namespace win {

// Rounds v / d to the nearest integer, halves away from minus infinity.
int RoundDiv(long long v, int d);
// Rounds down, also for negative v.
int FloorDiv(long long v, int d);

// Pixels per column: 8 on a terminal at least 101 columns wide, else 6.
int CellWidthFor(int screenCols);

// The window's cells inside its parent (row 0 = the parent's top row).
CellRect LocalCells(const Window& w);
// The window's cells on the screen, not clipped.
CellRect ScreenCells(const Window& w);
// The part of the window that its ancestors leave visible, on the screen.
CellRect VisibleScreenCells(const Window& w);

// Gives the surface the window's current size; a new size invalidates it all.
void SyncSurface(Window& w);
// The same for the window and everything below it.
void SyncSurfaceTree(HWND hwnd);

// A point in window pixels for a cell of the window (its centre), and back.
POINTL CellToPixel(const Window& w, int col, int row);
void PixelToCell(const Window& w, LONG x, LONG y, int& col, int& row);
// A window-pixel rectangle as window cells, rounded outwards, and back.
CellRect PixelRectToCells(const Window& w, const RECTL& rect);
RECTL CellsToPixelRect(const Window& w, const CellRect& cells);

}  // namespace win
