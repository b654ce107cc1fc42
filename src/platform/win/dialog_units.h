// Dialog units to cells: x / 4 is a column and y / 8 a row, rounded to the
// nearest cell, so that a label and a field side by side in a template (y 64
// and y 63) share a row. Exposed so that tests can check templates.
#pragma once

#include "platform/win/win.h"

namespace win {

// Cells with the row counted up from the bottom, as the window system counts.
struct DialogCellBox {
    int col = 0;
    int row = 0;
    int cols = 0;
    int rows = 0;
};

// A control inside its dialog window, from the window's lower-left corner
// (the border's corner). Position and size are rounded each on its own; at
// least one cell each way.
DialogCellBox DialogItemCells(const DLGITEMTEMPLATE& item);
// The dialog window on the screen before it is moved to fit: the template's
// size, and one row more for the title bar, which sits above the template's
// area.
DialogCellBox DialogCells(const DLGTEMPLATE& dialog);
// Where controls may go: inside the border and below the title bar, in the
// dialog window's cells.
DialogCellBox DialogContentCells(const DLGTEMPLATE& dialog);

}  // namespace win
