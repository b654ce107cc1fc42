// The back end's own output stage over terminfo strings: the cells wanted,
// the cells the terminal shows, and the bytes that turn one into the other.
// Only changed cells go out, and the pen (attributes and colours) is kept
// between updates: a colour the terminal already has is not sent again, and
// an update does not end in a reset that the next one would undo. ncurses'
// doupdate always ends in one, so it is no longer used for drawing.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace win::terminal {

// What one cell shows: the character and its pen.
struct OutCell {
    wchar_t ch = L' ';
    std::uint8_t attr = 0;  // kAttrBold, kAttrReverse, kAttrUnderline, kAttrDim
    std::int16_t fg = -1;   // palette indexes; -1 without colour
    std::int16_t bg = -1;

    bool operator==(const OutCell&) const = default;
};

// The current terminal's capabilities that the writer uses (terminfo must be
// set up: the strings are expanded with tiparm and tputs).
struct WriterCaps {
    bool autoMarginGlitch = false;  // am without xenl: the last cell would scroll
    bool backColourErase = false;   // bce: an erase takes the current background
    bool colour = false;            // setaf and setab, and colours are wanted
    static WriterCaps FromTerminfo(bool colourWanted);
};

class ScreenWriter {
  public:
    explicit ScreenWriter(const WriterCaps& caps);

    // Both after the terminal was cleared (by ncurses, at the start, after a
    // resize or a resume): blank in its default pen, the pen and the cursor
    // not known. The next update sends every cell that is not such a blank.
    void Resize(int rows, int cols);
    int Rows() const { return rows_; }
    int Cols() const { return cols_; }
    void Put(int row, int col, const OutCell& cell);
    void Cleared();
    // The bytes that bring the terminal to the cells wanted and the cursor
    // where asked; empty when nothing changed.
    std::string Update(bool cursorVisible, int cursorRow, int cursorCol);
    // The bytes that leave the pen as the terminal's default (before others
    // write to it); the pen is unknown afterwards.
    std::string ResetPen();

  private:
    std::size_t Index(int row, int col) const {
        return static_cast<std::size_t>(row) * static_cast<std::size_t>(cols_) +
               static_cast<std::size_t>(col);
    }
    void MoveTo(std::string& out, int row, int col);
    void SetPen(std::string& out, const OutCell& cell);
    void PutChar(std::string& out, wchar_t ch);
    const std::string& Setaf(int index);
    const std::string& Setab(int index);

    WriterCaps caps_;
    int rows_ = 0;
    int cols_ = 0;
    std::vector<OutCell> wanted_;
    std::vector<OutCell> shown_;
    std::vector<bool> rowChanged_;
    bool anyChanged_ = false;

    bool penKnown_ = false;
    OutCell pen_;
    int curRow_ = -1;  // -1: not known
    int curCol_ = -1;
    bool cursorShown_ = false;
    bool cursorKnown_ = false;

    std::string sgr0_;
    std::string civis_;
    std::string cnorm_;
    bool haveSgr_ = false;
    // terminfo's own strings (nullptr when absent), looked up once: they live
    // as long as the terminal is set up, and a flush that finds nothing
    // changed must cost next to nothing.
    const char* cup_ = nullptr;
    const char* hpa_ = nullptr;
    const char* cuf_ = nullptr;
    const char* ech_ = nullptr;  // only with bce
    std::vector<std::string> setaf_;
    std::vector<std::string> setab_;
};

}  // namespace win::terminal
