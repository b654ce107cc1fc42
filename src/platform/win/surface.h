// A window's own grid of cells. Every window keeps what was last drawn on it,
// so a window that is covered and uncovered needs no repaint.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/win/display.h"

namespace win {

// A rectangle of cells; row 0 is the top row.
struct CellRect {
    int col = 0;
    int row = 0;
    int cols = 0;
    int rows = 0;

    bool Empty() const { return cols <= 0 || rows <= 0; }
    bool Contains(int c, int r) const {
        return c >= col && c < col + cols && r >= row && r < row + rows;
    }
};

CellRect Intersect(const CellRect& a, const CellRect& b);
CellRect Union(const CellRect& a, const CellRect& b);

class Surface {
  public:
    void Resize(int cols, int rows, const Cell& fill);
    int Cols() const { return cols_; }
    int Rows() const { return rows_; }
    CellRect Bounds() const { return {0, 0, cols_, rows_}; }
    const Cell& At(int col, int row) const { return cells_[Index(col, row)]; }

    // Both write only where the cell lies inside the surface and the clip.
    void Put(int col, int row, const Cell& cell, const CellRect& clip);
    void Fill(const CellRect& area, const Cell& cell, const CellRect& clip);

    // The cells whose value changed since the last TakeChanged (a cell
    // written with the value it holds does not count), so that the screen
    // is composed again only there; and a count that moves on with every
    // change, by which a painter can tell that its surface holds exactly
    // what it drew last.
    CellRect TakeChanged() {
        const CellRect r = changed_;
        changed_ = CellRect{};
        return r;
    }
    std::uint64_t Version() const { return version_; }
    // Moves on with a change to any surface: while it stands still, no
    // window has cells to take, and an idle turn need not walk the windows.
    static std::uint64_t AnyChange() { return anyChange_; }

  private:
    void NoteChanged(const CellRect& r) {
        changed_ = Union(changed_, r);
        ++version_;
        ++anyChange_;
    }
    std::size_t Index(int col, int row) const {
        return static_cast<std::size_t>(row) * static_cast<std::size_t>(cols_) +
               static_cast<std::size_t>(col);
    }
    int cols_ = 0;
    int rows_ = 0;
    std::vector<Cell> cells_;
    CellRect changed_;
    std::uint64_t version_ = 0;
    static inline std::uint64_t anyChange_ = 0;
};

// A label with its ~mnemonic marker removed: the shown text and the index of
// the mnemonic character in it (-1 when there is none).
struct MnemonicText {
    std::string text;
    int mnemonicIndex = -1;
    char Mnemonic() const;  // lower-case, or 0
};
MnemonicText ParseMnemonic(std::string_view cp437);

// Draws CP437 text one cell per byte, every byte through its glyph.
struct TextStyle {
    Rgb fg = 0x000000;
    Rgb bg = 0xC0C0C0;
    std::uint8_t attr = kAttrNone;
    bool keepBackground = false;  // leave the cells' background as it is
    ItemStyle itemStyle = kPlainItemStyle;
};
void DrawText(Surface& surface, const CellRect& clip, int col, int row, std::string_view cp437,
              const TextStyle& style);
// The same with the mnemonic character underlined.
void DrawMnemonicText(Surface& surface, const CellRect& clip, int col, int row,
                      const MnemonicText& label, const TextStyle& style);

}  // namespace win
