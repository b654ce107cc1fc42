// What ncurses' get_wch reads, as the window system's key events.
#pragma once

#include <unordered_map>

#include "platform/win/display.h"

namespace win::terminal {

class KeyTranslator {
  public:
    // Reads the modified cursor keys (kUP5 = Ctrl+Up, ...) the terminal's
    // terminfo entry defines; call once ncurses has started.
    KeyTranslator();

    // A function or cursor key (get_wch gave KEY_CODE_YES); false for a code
    // that means nothing to the window system.
    bool FromKeyCode(int code, KeyEvent& out) const;
    // A character (get_wch gave OK). Control characters become Enter, Tab,
    // Backspace, Escape or Ctrl+letter; false for the rest.
    static bool FromCharacter(char32_t ch, KeyEvent& out);

  private:
    std::unordered_map<int, KeyEvent> modified_;
};

}  // namespace win::terminal
