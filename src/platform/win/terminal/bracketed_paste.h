// The terminal's bracketed paste mode: pasted text comes between ESC [ 200 ~
// and ESC [ 201 ~, and is read here as one paste, never as keys.
#pragma once

#include <curses.h>

#include <string>

#include "platform/win/display.h"

namespace win::terminal {

// Written straight to the terminal: on at start and after a resume, off at
// exit and before a suspend.
inline constexpr const char* kBracketedPasteOn = "\033[?2004h";
inline constexpr const char* kBracketedPasteOff = "\033[?2004l";

class BracketedPaste {
  public:
    // Makes the two markers keys of ncurses; call once ncurses has started.
    BracketedPaste();

    // Whether what get_wch gave belongs to a paste: its start marker, or
    // anything read after it up to and including the end marker.
    bool Takes(int kind, wint_t value) const;
    // Takes it; true, with event the whole paste, at the end marker. A key
    // sequence inside the paste is dropped, as is text past the limit.
    bool Feed(int kind, wint_t value, InputEvent& event);

  private:
    int startCode_ = 0;
    int endCode_ = 0;
    bool inPaste_ = false;
    std::u32string text_;
};

}  // namespace win::terminal
