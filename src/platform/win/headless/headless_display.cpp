/*
 * Plays a terminal in memory from a script, on a clock that WaitFor advances instead of real time.
 * Input helpers queue events, which ReadInput hands out in order; once the queue is empty,
 * WaitInput runs the next step added by Then, and that step may queue more. Cells stored by Put
 * stay in a pending grid until Flush copies them to the shown grid, which CellAt, Line, Text and
 * Find read. A script that runs out first posts WM_QUIT; a further wait with nothing queued
 * throws, so a test fails instead of hanging.
 */
#include "platform/win/headless/headless_display.h"

#include <algorithm>
#include <memory>
#include <stdexcept>

#include "platform/text/cp437.h"
#include "platform/win/win.h"

namespace win {

namespace {

// Cells lie row by row: in 80 columns, row 2 column 5 is 165. With the row count as row and column
// 0 it gives the size of the whole grid, 2000 for 80 by 25.
std::size_t Index(int cols, int row, int col) {
    return static_cast<std::size_t>(row) * static_cast<std::size_t>(cols) +
           static_cast<std::size_t>(col);
}

// UTF-8 to code points; a broken sequence gives U+FFFD.
std::u32string Decode(std::string_view utf8) {
    std::u32string out;
    for (std::size_t i = 0; i < utf8.size();) {
        const auto b = static_cast<unsigned char>(utf8[i]);
        int extra = b < 0x80 ? 0 : (b >> 5) == 6 ? 1 : (b >> 4) == 14 ? 2 : (b >> 3) == 30 ? 3 : -1;
        // Only one byte is skipped, so decoding resumes at the next one: E2 82 at the end of the
        // text gives two U+FFFD.
        if (extra < 0 || i + static_cast<std::size_t>(extra) >= utf8.size()) {
            out.push_back(U'\uFFFD');
            ++i;
            continue;
        }
        // The mask keeps the lead byte's payload: 5, 4 or 3 bits for 1, 2 or 3 further bytes. E2
        // 82 AC starts as 2, becomes 0x82, then 0x20AC.
        char32_t ch = extra == 0 ? b : (b & (0x3F >> extra));
        for (int k = 1; k <= extra; ++k) {
            ch = (ch << 6) |
                 (static_cast<unsigned char>(utf8[i + static_cast<std::size_t>(k)]) & 0x3F);
        }
        out.push_back(ch);
        i += static_cast<std::size_t>(extra) + 1;
    }
    return out;
}

}  // namespace

HeadlessDisplay::HeadlessDisplay(int cols, int rows)
    : cols_(cols), rows_(rows), pending_(Index(cols, rows, 0)), shown_(Index(cols, rows, 0)) {}

void HeadlessDisplay::Put(int row, int col, const Cell& cell) {
    if (row < 0 || col < 0 || row >= rows_ || col >= cols_) return;
    const std::size_t i = Index(cols_, row, col);
    pending_[i] = cell;
    // A cell put twice is listed and counted twice; Flush then copies its latest value both times,
    // so lastFlushCells_ counts Put calls, not distinct cells.
    touched_.push_back(i);
    ++sentSinceFlush_;
}

void HeadlessDisplay::SetCursor(int row, int col, bool visible) {
    cursorRow_ = row;
    cursorCol_ = col;
    cursorVisible_ = visible;
}

void HeadlessDisplay::Flush() {
    // Only the cells sent since the last flush, so a flush costs what changed.
    for (const std::size_t i : touched_) shown_[i] = pending_[i];
    touched_.clear();
    lastFlushCells_ = sentSinceFlush_;
    sentSinceFlush_ = 0;
    ++flushes_;
}

bool HeadlessDisplay::ReadInput(InputEvent& event) {
    if (input_.empty()) return false;
    event = input_.front();
    input_.pop_front();
    if (event.kind == InputKind::Resize) {
        // The new size holds from the moment the event is read.
        cols_ = event.mouse.col;
        rows_ = event.mouse.row;
        pending_.assign(Index(cols_, rows_, 0), Cell{});
        shown_ = pending_;
        // The indexes were made with the old size and could lie outside the new grids at the next
        // Flush.
        touched_.clear();
    }
    return true;
}

void HeadlessDisplay::WaitInput(std::int64_t timeoutMicros) {
    // WaitFor, called from a step below, needs the time-out of the wait it runs in.
    lastTimeout_ = timeoutMicros;
    // Queued input ends the wait without using up a step or any time.
    if (!input_.empty()) return;
    if (steps_.empty()) {
        if (ranOut_) {
            throw std::logic_error(
                "headless display: the script has ended, WM_QUIT was posted, and the program "
                "still waits for input");
        }
        ranOut_ = true;
        WinPostMsg(NULLHANDLE, WM_QUIT, 0, 0);
        return;
    }
    // Taken off the list before it runs, because the step may itself push to the front of steps_,
    // as WaitFor does.
    Step step = std::move(steps_.front());
    steps_.pop_front();
    step(*this);
}

void HeadlessDisplay::Then(Step step) {
    steps_.push_back(std::move(step));
}

void HeadlessDisplay::ThenWait(std::int64_t ms) {
    const std::int64_t micros = ms * 1000;
    Then([micros](HeadlessDisplay& d) { d.WaitFor(micros); });
}

// Passes at most one loop time-out per wait, so that timers due on the way can run. 100 ms with a
// 30 ms time-out takes four waits: 30, 30, 30 and 10. A time-out of 0 or -1 lets it all pass at
// once.
void HeadlessDisplay::WaitFor(std::int64_t micros) {
    const std::int64_t step = lastTimeout_ > 0 ? std::min(lastTimeout_, micros) : micros;
    now_ += step;
    const std::int64_t rest = micros - step;
    // At the front, so the rest of the wait comes before the script's later steps.
    if (rest > 0) steps_.push_front([rest](HeadlessDisplay& d) { d.WaitFor(rest); });
}

void HeadlessDisplay::PressKey(Key key, bool alt, bool ctrl, bool shift) {
    InputEvent ev;
    ev.kind = InputKind::Key;
    ev.key = KeyEvent{key, 0, alt, ctrl, shift};
    Queue(ev);
}

void HeadlessDisplay::TypeChar(char32_t ch, bool alt) {
    InputEvent ev;
    ev.kind = InputKind::Key;
    ev.key = KeyEvent{Key::None, ch, alt, false, false};
    Queue(ev);
}

// One key event for each code point, unlike Paste, which queues the whole text as a single event.
void HeadlessDisplay::TypeText(std::string_view utf8) {
    for (char32_t ch : Decode(utf8)) TypeChar(ch);
}

void HeadlessDisplay::Paste(std::string_view utf8) {
    InputEvent ev;
    ev.kind = InputKind::Paste;
    ev.paste = Decode(utf8);
    Queue(ev);
}

void HeadlessDisplay::Mouse(int row, int col, MouseAction action) {
    InputEvent ev;
    ev.kind = InputKind::Mouse;
    ev.mouse = MouseEvent{row, col, 1, action};
    Queue(ev);
}

void HeadlessDisplay::Press(int row, int col) {
    Mouse(row, col, MouseAction::Press);
}

void HeadlessDisplay::Drag(int row, int col) {
    Mouse(row, col, MouseAction::Drag);
}

void HeadlessDisplay::Release(int row, int col) {
    Mouse(row, col, MouseAction::Release);
}

void HeadlessDisplay::Click(int row, int col) {
    Press(row, col);
    Release(row, col);
}

// No time passes between the clicks, since WaitInput leaves the clock alone while events are
// queued.
void HeadlessDisplay::DoubleClick(int row, int col) {
    Click(row, col);
    Click(row, col);
}

void HeadlessDisplay::Wheel(int row, int col, bool up) {
    InputEvent ev;
    ev.kind = InputKind::Mouse;
    ev.mouse = MouseEvent{row, col, up ? 4 : 5, MouseAction::Press};
    Queue(ev);
}

// The grid keeps its old size until the program reads the event, so check the new one in a later
// step.
void HeadlessDisplay::ResizeTo(int cols, int rows) {
    InputEvent ev;
    ev.kind = InputKind::Resize;
    ev.mouse.col = cols;  // carried here until the event is read
    ev.mouse.row = rows;
    Queue(ev);
}

void HeadlessDisplay::Terminate() {
    InputEvent ev;
    ev.kind = InputKind::Terminate;
    Queue(ev);
}

const Cell& HeadlessDisplay::CellAt(int row, int col) const {
    // Static, so that the reference returned for a position off the screen stays valid.
    static const Cell outside{};
    if (row < 0 || col < 0 || row >= rows_ || col >= cols_) return outside;
    return shown_[Index(cols_, row, col)];
}

std::string HeadlessDisplay::Line(int row) const {
    std::string out;
    for (int col = 0; col < cols_; ++col) out += Utf8FromCodePoint(CellAt(row, col).ch);
    return out;
}

std::vector<std::string> HeadlessDisplay::Lines() const {
    std::vector<std::string> lines;
    for (int row = 0; row < rows_; ++row) lines.push_back(Line(row));
    return lines;
}

std::string HeadlessDisplay::Text() const {
    std::string out;
    for (int row = 0; row < rows_; ++row) {
        if (row > 0) out += '\n';
        out += Line(row);
    }
    return out;
}

// Searches the flushed cells row by row, left to right; a match cannot run over into the next row.
// row and col receive screen columns, not byte offsets, and stay untouched when nothing is found.
bool HeadlessDisplay::Find(std::string_view utf8, int* row, int* col) const {
    const std::u32string needle = Decode(utf8);
    if (needle.empty()) return false;
    for (int r = 0; r < rows_; ++r) {
        for (int c = 0; c + static_cast<int>(needle.size()) <= cols_; ++c) {
            bool match = true;
            for (std::size_t k = 0; k < needle.size() && match; ++k) {
                match = CellAt(r, c + static_cast<int>(k)).ch == needle[k];
            }
            if (!match) continue;
            if (row != nullptr) *row = r;
            if (col != nullptr) *col = c;
            return true;
        }
    }
    return false;
}

HeadlessDisplay& UseHeadlessDisplay(int cols, int rows) {
    auto display = std::make_unique<HeadlessDisplay>(cols, rows);
    // Taken before the move: ownership passes on, but the object stays at its place on the heap.
    // The reference is good for as long as the new owner keeps the display.
    HeadlessDisplay& ref = *display;
    WinUseDisplay(std::move(display));
    return ref;
}

}  // namespace win
