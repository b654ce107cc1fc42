#include "platform/win/dialog_units.h"

#include <algorithm>

#include "platform/win/geometry.h"

namespace win {

namespace {

constexpr int kUnitsPerColumn = 4;
constexpr int kUnitsPerRow = 8;

}  // namespace

DialogCellBox DialogItemCells(const DLGITEMTEMPLATE& item) {
    // Position and size each rounded on their own: controls 9 or 10 units
    // high, a row apart in the template, stay one row each.
    DialogCellBox box;
    box.col = RoundDiv(item.x, kUnitsPerColumn);
    box.row = RoundDiv(item.y, kUnitsPerRow);
    box.cols = std::max(RoundDiv(item.cx, kUnitsPerColumn), 1);
    box.rows = std::max(RoundDiv(item.cy, kUnitsPerRow), 1);
    return box;
}

DialogCellBox DialogCells(const DLGTEMPLATE& dialog) {
    DialogCellBox box;
    box.col = RoundDiv(dialog.x, kUnitsPerColumn);
    box.row = RoundDiv(dialog.y, kUnitsPerRow);
    box.cols = std::max(RoundDiv(dialog.cx, kUnitsPerColumn), 3);
    const int titleRows = (dialog.frameFlags & FCF_TITLEBAR) != 0 ? 1 : 0;
    box.rows = std::max(RoundDiv(dialog.cy, kUnitsPerRow), 2) + titleRows;
    return box;
}

DialogCellBox DialogContentCells(const DLGTEMPLATE& dialog) {
    const DialogCellBox outer = DialogCells(dialog);
    // The top row is the title bar or the top border either way.
    return {1, 1, outer.cols - 2, outer.rows - 2};
}

}  // namespace win
