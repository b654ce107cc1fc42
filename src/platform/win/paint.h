// Invalid regions and drawing on a window's surface.
#pragma once

#include "platform/win/surface.h"
#include "platform/win/window_state.h"

namespace win {

void InvalidateWindow(HWND hwnd, bool includeChildren);
void InvalidateCells(HWND hwnd, const CellRect& cells);  // window cells

// A window procedure's view of its surface while it paints: the update
// region is the clip, and the window is valid again from the start.
class Painter {
  public:
    explicit Painter(HWND hwnd);
    ~Painter();
    Painter(const Painter&) = delete;
    Painter& operator=(const Painter&) = delete;

    bool Ok() const { return window_ != nullptr; }
    Window& Win() { return *window_; }
    const CellRect& Clip() const { return clip_; }
    int Cols() const { return window_->surface.Cols(); }
    int Rows() const { return window_->surface.Rows(); }

    void Fill(const CellRect& area, Rgb fg, Rgb bg, char32_t ch = U' ',
              std::uint8_t attr = kAttrNone);
    void Put(int col, int row, const Cell& cell);
    void Text(int col, int row, std::string_view cp437, const TextStyle& style);
    void Label(int col, int row, const MnemonicText& label, const TextStyle& style);

  private:
    Window* window_ = nullptr;
    CellRect clip_;
};

}  // namespace win
