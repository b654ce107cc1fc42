/*
 * Holds a window's cells and draws text on them. DrawMnemonicText builds on DrawText, which hands
 * each cell to Put; Put and Fill cut their writes to the clip and the grid and report real changes
 * to NoteChanged, which widens the rectangle for TakeChanged and moves Version on. Resize has to
 * come first, since a default surface has no cells.
 */
#include "platform/win/surface.h"

#include <algorithm>
#include <cctype>

#include "platform/text/cp437.h"

namespace win {

CellRect Intersect(const CellRect& a, const CellRect& b) {
    const int left = std::max(a.col, b.col);
    const int top = std::max(a.row, b.row);
    const int right = std::min(a.col + a.cols, b.col + b.cols);
    const int bottom = std::min(a.row + a.rows, b.row + b.rows);
    // Rectangles that merely touch do not overlap: columns 0-4 and 5-9 give left 5 and right 5, so
    // the result is empty.
    if (right <= left || bottom <= top) return {left, top, 0, 0};
    return {left, top, right - left, bottom - top};
}

CellRect Union(const CellRect& a, const CellRect& b) {
    // An empty rectangle still has a position, 0,0 by default, which would stretch the box towards
    // it.
    if (a.Empty()) return b;
    if (b.Empty()) return a;
    const int left = std::min(a.col, b.col);
    const int top = std::min(a.row, b.row);
    const int right = std::max(a.col + a.cols, b.col + b.cols);
    const int bottom = std::max(a.row + a.rows, b.row + b.rows);
    return {left, top, right - left, bottom - top};
}

void Surface::Resize(int cols, int rows, const Cell& fill) {
    cols_ = std::max(cols, 0);
    rows_ = std::max(rows, 0);
    cells_.assign(static_cast<std::size_t>(cols_) * static_cast<std::size_t>(rows_), fill);
    // The old rectangle may reach beyond a smaller grid, so it must not be joined to the new
    // bounds.
    changed_ = CellRect{};
    NoteChanged(Bounds());
}

void Surface::Put(int col, int row, const Cell& cell, const CellRect& clip) {
    // Index checks no range: column cols_ would land on the next row's first cell.
    if (col < 0 || row < 0 || col >= cols_ || row >= rows_ || !clip.Contains(col, row)) return;
    Cell& at = cells_[Index(col, row)];
    if (at == cell) return;
    at = cell;
    NoteChanged({col, row, 1, 1});
}

void Surface::Fill(const CellRect& area, const Cell& cell, const CellRect& clip) {
    const CellRect r = Intersect(Intersect(area, clip), Bounds());
    for (int y = r.row; y < r.row + r.rows; ++y) {
        int first = -1;
        int last = -1;
        for (int x = r.col; x < r.col + r.cols; ++x) {
            Cell& at = cells_[Index(x, y)];
            if (at == cell) continue;
            at = cell;
            if (first < 0) first = x;
            last = x;
        }
        // One span per row: if columns 3 and 7 changed it is {3, y, 5, 1}, with the unchanged
        // cells between them included.
        if (first >= 0) NoteChanged({first, y, last - first + 1, 1});
    }
}

char MnemonicText::Mnemonic() const {
    if (mnemonicIndex < 0) return 0;
    // tolower is undefined for negative values, which bytes from 0x80 up become where char is
    // signed.
    return static_cast<char>(
        std::tolower(static_cast<unsigned char>(text[static_cast<std::size_t>(mnemonicIndex)])));
}

MnemonicText ParseMnemonic(std::string_view cp437) {
    MnemonicText out;
    for (std::size_t i = 0; i < cp437.size(); ++i) {
        // A ~ in last place stays as text, so the last byte is always kept and mnemonicIndex stays
        // inside text: "~File" gives "File" and 0, "a~" gives "a~" and -1.
        if (cp437[i] == '~' && i + 1 < cp437.size()) {
            if (out.mnemonicIndex < 0) out.mnemonicIndex = static_cast<int>(out.text.size());
            continue;
        }
        out.text.push_back(cp437[i]);
    }
    return out;
}

void DrawText(Surface& surface, const CellRect& clip, int col, int row, std::string_view cp437,
              const TextStyle& style) {
    if (row < 0 || row >= surface.Rows()) return;
    for (std::size_t i = 0; i < cp437.size(); ++i) {
        const int x = col + static_cast<int>(i);
        if (x < 0) continue;
        if (x >= surface.Cols()) break;
        Cell cell;
        cell.ch = Cp437ToUnicode(static_cast<unsigned char>(cp437[i]));
        cell.fg = style.fg;
        cell.bg = style.keepBackground ? surface.At(x, row).bg : style.bg;
        cell.attr = style.attr;
        cell.style = style.itemStyle;
        surface.Put(x, row, cell, clip);
    }
}

void DrawMnemonicText(Surface& surface, const CellRect& clip, int col, int row,
                      const MnemonicText& label, const TextStyle& style) {
    DrawText(surface, clip, col, row, label.text, style);
    if (label.mnemonicIndex >= 0) {
        TextStyle underlined = style;
        underlined.attr = static_cast<std::uint8_t>(style.attr | kAttrUnderline);
        DrawText(
            surface, clip, col + label.mnemonicIndex, row,
            std::string_view(label.text).substr(static_cast<std::size_t>(label.mnemonicIndex), 1),
            underlined);
    }
}

}  // namespace win
