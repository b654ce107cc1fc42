// Checks how a dialog template lands on the terminal's cells: no two controls
// overlap, every control lies inside the dialog (inside the border, below the
// title bar), and a label beside a field in the template (their heights
// overlapping by more than half) sits on the same row as it on the screen.
// Header-only, so that any test target linking korvane_win can use it.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "platform/win/dialog_units.h"
#include "platform/win/win.h"

namespace layout_check {

inline std::string Name(const DLGITEMTEMPLATE& item) {
    return std::string(item.text != nullptr && *item.text != '\0' ? item.text : "(no text)") +
           " [id " + std::to_string(item.id) + "]";
}

inline bool Overlap(const win::DialogCellBox& a, const win::DialogCellBox& b) {
    return a.col < b.col + b.cols && b.col < a.col + a.cols && a.row < b.row + b.rows &&
           b.row < a.row + a.rows;
}

// Side by side in the template: apart horizontally, and sharing more than
// half of the lower one's height.
inline bool SideBySide(const DLGITEMTEMPLATE& a, const DLGITEMTEMPLATE& b) {
    const bool apart = a.x + a.cx <= b.x || b.x + b.cx <= a.x;
    const LONG shared = std::min(a.y + a.cy, b.y + b.cy) - std::max(a.y, b.y);
    return apart && 2 * shared > std::min(a.cy, b.cy);
}

inline bool IsField(const DLGITEMTEMPLATE& item) {
    const std::string cls = item.cls;
    return cls == WC_ENTRYFIELD || cls == WC_LISTBOX;
}

inline bool LabelAndField(const DLGITEMTEMPLATE& a, const DLGITEMTEMPLATE& b) {
    const bool aLabel = std::string(a.cls) == WC_STATIC;
    const bool bLabel = std::string(b.cls) == WC_STATIC;
    return (aLabel && IsField(b)) || (bLabel && IsField(a));
}

}  // namespace layout_check

// The problems found, one sentence each; empty when the layout is sound.
inline std::vector<std::string> CheckDialogLayout(const DLGTEMPLATE& dialog) {
    using namespace layout_check;
    std::vector<std::string> problems;
    const std::string where = std::string("dialog ") + std::to_string(dialog.id) + ": ";
    const win::DialogCellBox content = win::DialogContentCells(dialog);
    const auto& items = dialog.items;
    for (std::size_t i = 0; i < items.size(); ++i) {
        const win::DialogCellBox a = win::DialogItemCells(items[i]);
        if (a.col < content.col || a.row < content.row ||
            a.col + a.cols > content.col + content.cols ||
            a.row + a.rows > content.row + content.rows) {
            problems.push_back(where + Name(items[i]) + " lies outside the dialog");
        }
        for (std::size_t j = i + 1; j < items.size(); ++j) {
            const win::DialogCellBox b = win::DialogItemCells(items[j]);
            if (Overlap(a, b)) {
                problems.push_back(where + Name(items[i]) + " and " + Name(items[j]) + " overlap");
            }
            if (LabelAndField(items[i], items[j]) && SideBySide(items[i], items[j]) &&
                a.row != b.row) {
                problems.push_back(where + Name(items[i]) + " and " + Name(items[j]) +
                                   " share a row in the template but not on the screen");
            }
        }
    }
    return problems;
}
