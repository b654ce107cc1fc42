// The headless back end: a grid of cells of any size, input from a script and
// a clock that only the test moves. The program under test blocks in its own
// message loop (WinGetMsg, WinDlgBox, WinMessageBox); each time that loop
// would wait, the display runs the script's next step. When the script has
// no steps left, WM_QUIT is posted so the program ends; a program that waits
// again after that makes WaitInput throw.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/win/display.h"

namespace win {

class HeadlessDisplay final : public Display {
  public:
    HeadlessDisplay(int cols, int rows);

    // ---- Display ----
    int Columns() const override { return cols_; }
    int Rows() const override { return rows_; }
    void Put(int row, int col, const Cell& cell) override;
    void SetCursor(int row, int col, bool visible) override;
    void Flush() override;
    bool ReadInput(InputEvent& event) override;
    void WaitInput(std::int64_t timeoutMicros) override;
    std::int64_t NowMicros() override { return now_; }
    void SetTitle(std::string_view utf8) override { title_ = utf8; }
    void Bell() override { ++bells_; }
    bool EightBitMetaIsAlt() const override { return eightBitMeta_; }
    // As the terminal says in a locale with no characters past ASCII.
    void SetEightBitMetaIsAlt(bool alt) { eightBitMeta_ = alt; }

    // ---- The script ----
    using Step = std::function<void(HeadlessDisplay&)>;
    void Then(Step step);
    // A step that lets ms pass, stopping at every timer due on the way, so
    // that each tick is delivered on its own.
    void ThenWait(std::int64_t ms);
    std::size_t StepsLeft() const { return steps_.size(); }
    bool RanOutOfSteps() const { return ranOut_; }

    // ---- Input, queued at once (from a step, or before the loop runs) ----
    void PressKey(Key key, bool alt = false, bool ctrl = false, bool shift = false);
    void TypeChar(char32_t ch, bool alt = false);
    void TypeText(std::string_view utf8);
    void Paste(std::string_view utf8);  // as a terminal in bracketed paste mode sends it
    void Press(int row, int col);
    void Drag(int row, int col);
    void Release(int row, int col);
    void Click(int row, int col);           // press and release
    void DoubleClick(int row, int col);     // two clicks at the same clock time
    void Wheel(int row, int col, bool up);  // one notch
    void ResizeTo(int cols, int rows);
    void Terminate();  // as SIGTERM would
    void Advance(std::int64_t ms) { now_ += ms * 1000; }

    // ---- The screen as last flushed ----
    const Cell& CellAt(int row, int col) const;
    std::string Line(int row) const;  // UTF-8
    std::vector<std::string> Lines() const;
    std::string Text() const;  // the lines joined by \n
    // The first place the UTF-8 text shows, row by row.
    bool Find(std::string_view utf8, int* row = nullptr, int* col = nullptr) const;
    bool Shows(std::string_view utf8) const { return Find(utf8); }

    int CursorRow() const { return cursorRow_; }
    int CursorCol() const { return cursorCol_; }
    bool CursorVisible() const { return cursorVisible_; }
    const std::string& Title() const { return title_; }
    int Bells() const { return bells_; }
    int Flushes() const { return flushes_; }
    // Cells sent since the flush before the last one: what the last flush changed.
    std::size_t CellsInLastFlush() const { return lastFlushCells_; }
    std::int64_t LastTimeoutMicros() const { return lastTimeout_; }

  private:
    void Queue(const InputEvent& event) { input_.push_back(event); }
    bool eightBitMeta_ = false;
    void Mouse(int row, int col, MouseAction action);
    void WaitFor(std::int64_t micros);

    int cols_;
    int rows_;
    std::vector<Cell> pending_;
    std::vector<Cell> shown_;
    std::vector<std::size_t> touched_;  // cells of pending_ put since the last flush
    std::size_t sentSinceFlush_ = 0;
    std::size_t lastFlushCells_ = 0;
    std::deque<InputEvent> input_;
    std::deque<Step> steps_;
    bool ranOut_ = false;
    std::int64_t now_ = 1'000'000'000;
    std::int64_t lastTimeout_ = -1;
    int cursorRow_ = 0;
    int cursorCol_ = 0;
    bool cursorVisible_ = false;
    std::string title_;
    int bells_ = 0;
    int flushes_ = 0;
};

// Makes a headless display the one the next WinInitialize uses, and gives it.
// The window system owns it; it lives until WinTerminate.
HeadlessDisplay& UseHeadlessDisplay(int cols, int rows);

}  // namespace win
